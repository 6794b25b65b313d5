#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include <algorithm>
#include <cstring>
#include <iostream>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IUMapper::~IUMapper()
// Destructor
{
}
//---------------------------------------------------------------------------
IURefReplacer::~IURefReplacer()
// Destructor
{
}
//---------------------------------------------------------------------------
Expression::~Expression()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> Expression::cloneIfIUsAvailable(Operator* root) const
// Copies when every referenced IU is produced in the tree of root
{
    bool available = forEachIURef([root](IURefExpression& ref) {
        Operator* producer = ref.getIU()->producer;
        return producer && producer->findRoot() == root;
    });
    return available ? clone(nullptr) : nullptr;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> Expression::cloneGuarded(IURefReplacer* replacer) const
// clone on a safe stack
{
    return callStackGuarded([&] { return clone(replacer); });
}
//---------------------------------------------------------------------------
std::optional<Value> Expression::foldedValue(std::optional<Value> value)
// A plan copies its constants, so a long one would cost its length many
// times over; 1 MiB is far above any literal a statement spells out
{
    constexpr size_t longestFoldedText = size_t(1) << 20;
    if (value && value->text.size() > longestFoldedText && !UnlimitedFoldingScope::active()) return std::nullopt;
    return value;
}
//---------------------------------------------------------------------------
std::optional<Value> Expression::evaluateConstantGuarded(bool cheap) const
// evaluateConstant on a safe stack
{
    return callStackGuarded([&] { return evaluateConstant(cheap); });
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> Expression::getEstimateGuarded(EstimationContext* context)
// getEstimate on a safe stack
{
    return callStackGuarded([&] { return getEstimate(context); });
}
//---------------------------------------------------------------------------
uint64_t Expression::hashWithMappingGuarded(IUMapper& mapper) const
// hashWithMapping on a safe stack; volatile expressions keep their identity hash
{
    if (isVolatile()) return getHash();
    return callStackGuarded([&] { return hashWithMapping(mapper); });
}
//---------------------------------------------------------------------------
bool Expression::equalsGuarded(const Expression& other) const
// equals on a safe stack; distinct volatile expressions differ
{
    if (this == &other) return true;
    if (isVolatile() || other.isVolatile()) return false;
    return callStackGuarded([&] { return equals(other); });
}
//---------------------------------------------------------------------------
bool Expression::equalsWithMappingGuarded(const Expression& other, IUMapper& mapper) const
// equalsWithMapping on a safe stack; distinct volatile expressions differ
{
    if (this != &other && (isVolatile() || other.isVolatile())) return false;
    return callStackGuarded([&] { return equalsWithMapping(other, mapper); });
}
//---------------------------------------------------------------------------
void Expression::remapIUsGuarded(IUMapper& mapper)
// remapIUs on a safe stack
{
    callStackGuarded([&] { remapIUs(mapper); });
}
//---------------------------------------------------------------------------
void Expression::simplifyGuarded(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// simplify on a safe stack
{
    callStackGuarded([&] { simplify(context, phase, op, self, mode); });
}
//---------------------------------------------------------------------------
void Expression::serializeGuarded(PlanWriter& writer) const
// serialize on a safe stack
{
    callStackGuarded([&] { serialize(writer); });
}
//---------------------------------------------------------------------------
void Expression::setType(TypeWord newType)
// Changes the type
{
    if (newType == type) return;
    type = newType;
    invalidate();
}
//---------------------------------------------------------------------------
void Expression::updateHash() const
// Computes hash and bits when invalid
{
    if (flags & expressionflags::isValid) return;
    ExpressionHash result = callStackGuarded([this] { return computeHash(); });
    if (result.flags & expressionflags::isVolatile) {
        const Expression* self = this;
        result.hash = hashBytes(&self, sizeof(self), 0);
    }
    hash = result.hash;
    flags = result.flags | expressionflags::isValid;
}
//---------------------------------------------------------------------------
uint64_t Expression::getHash() const
// The hash
{
    updateHash();
    return hash;
}
//---------------------------------------------------------------------------
ExpressionFlags Expression::getFlags() const
// The property bits
{
    updateHash();
    return flags;
}
//---------------------------------------------------------------------------
void Expression::invalidate()
// Clears the valid bits up to the first invalid ancestor
{
    if (!(flags & expressionflags::isValid)) return;
    flags &= ~expressionflags::isValid;
    for (Expression* current = parent.getExpression(); current; current = current->parent.getExpression()) {
        if (!(current->flags & expressionflags::isValid)) break;
        current->flags &= ~expressionflags::isValid;
    }
}
//---------------------------------------------------------------------------
Operator* Expression::getOperator() const
// Follows the parent links to the top
{
    const Expression* current = this;
    while (Expression* next = current->parent.getExpression()) current = next;
    return current->parent.getOperator();
}
//---------------------------------------------------------------------------
void Expression::resetEstimate()
// Drops the cached estimate
{
    estimate.reset();
}
//---------------------------------------------------------------------------
void Expression::setEstimate(std::shared_ptr<ColumnEstimate> newEstimate)
// Replaces the cached estimate
{
    estimate = std::move(newEstimate);
}
//---------------------------------------------------------------------------
bool Expression::foldToConstant(ExpressionPtr& self, int32_t mode, bool cheap)
// Replaces the expression by its value; this object may be gone afterwards
{
    if (getKind() == ExpressionKind::Const) return true;
    std::optional<Value> value;
    try {
        value = evaluateConstant(cheap);
    } catch (const RuntimeException& error) {
        self.replace(std::make_unique<ErrorExpression>(type, static_cast<uint32_t>(error.getCode()), error.what()));
        return true;
    }
    if (!value) return false;
    if (mode == 2 && value->isNull)
        self.replace(makeBoolConstant(false));
    else
        self.replace(std::make_unique<ConstExpression>(std::move(*value)));
    return true;
}
//---------------------------------------------------------------------------
std::optional<Value> Expression::tryEvaluateConstant(bool letErrorsThrough, bool cheap) const
// Evaluates, errors optionally giving no value
{
    if (letErrorsThrough) return evaluateConstant(cheap);
    try {
        return evaluateConstant(cheap);
    } catch (const RuntimeException&) {
        return std::nullopt;
    }
}
//---------------------------------------------------------------------------
bool Expression::walkIURefs(bool (*action)(void* state, IURefExpression& ref), void* state) const
// Visits the references on an explicit stack, last child first
{
    SmallVector<Expression*, 128> stack;
    stack.push_back(const_cast<Expression*>(this));
    while (!stack.empty()) {
        Expression* current = stack.back();
        stack.pop_back();
        if (current->getKind() == ExpressionKind::IURef) {
            if (!action(state, static_cast<IURefExpression&>(*current))) return false;
            continue;
        }
        for (uint32_t index = 0;; ++index) {
            ExpressionPtr* slot = current->getChildSlot(index);
            if (!slot || !*slot) break;
            stack.push_back(slot->get());
        }
    }
    return true;
}
//---------------------------------------------------------------------------
void Expression::collectIUs(IUSet& set) const
// Inserts every referenced IU
{
    forEachIURef([&set](IURefExpression& ref) {
        set.insert(ref.getIU());
        return true;
    });
}
//---------------------------------------------------------------------------
IUSet Expression::getIUs() const
// The referenced IUs
{
    IUSet result;
    collectIUs(result);
    return result;
}
//---------------------------------------------------------------------------
void Expression::dump(OutputStream& out) const
// Writes the JSON form and a line end
{
    {
        PlanWriter writer(out);
        serialize(writer);
    }
    out.newline();
    out.flush();
}
//---------------------------------------------------------------------------
void Expression::dump() const
// Writes the JSON form to standard error
{
    OStreamOutputStream out(std::cerr);
    dump(out);
}
//---------------------------------------------------------------------------
ExpressionPtr& ExpressionPtr::operator=(ExpressionPtr&& other) noexcept
// Takes the other's expression, deleting the own one
{
    if (this == &other) return *this;
    Expression* previous = expression;
    expression = std::exchange(other.expression, nullptr);
    if (expression) expression->ownerSlot = this;
    destroy(previous);
    return *this;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How deep deletions of expressions nest before further ones wait in the
/// outermost deletion's list: each level of a tree deletes its children from
/// its destructor, and a chain of hundreds of thousands of nodes (a long
/// array constructor) would otherwise exhaust the stack
constexpr uint32_t nestedDeletionLimit = 256;
/// The deletions in progress on this thread
thread_local uint32_t deletionDepth = 0;
/// The expressions waiting for the outermost deletion; null outside one
thread_local std::vector<Expression*>* waitingDeletions = nullptr;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ExpressionPtr::destroy(Expression* e)
// A deletion past the limit invalidates its ancestors as the expression's own
// destruction may, then detaches and waits: its parent is gone when it runs.
// Where the list cannot grow, it is deleted at once.
{
    if (!e) return;
    if (deletionDepth >= nestedDeletionLimit && waitingDeletions) {
        e->invalidate();
        try {
            waitingDeletions->push_back(e);
            e->ownerSlot = nullptr;
            e->parent = ExpressionParent();
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    std::vector<Expression*> waiting;
    bool outermost = !waitingDeletions;
    if (outermost) waitingDeletions = &waiting;
    ++deletionDepth;
    delete e;
    --deletionDepth;
    if (!outermost) return;
    while (!waiting.empty()) {
        Expression* next = waiting.back();
        waiting.pop_back();
        ++deletionDepth;
        delete next;
        --deletionDepth;
    }
    waitingDeletions = nullptr;
}
//---------------------------------------------------------------------------
void ExpressionPtr::reset()
// Deletes the expression
{
    destroy(std::exchange(expression, nullptr));
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ExpressionPtr::release()
// Detaches the expression
{
    Expression* result = std::exchange(expression, nullptr);
    if (result) {
        result->ownerSlot = nullptr;
        result->parent = nullptr;
    }
    return std::unique_ptr<Expression>(result);
}
//---------------------------------------------------------------------------
void ExpressionPtr::assign(ExpressionParent parent, std::unique_ptr<Expression> e)
// Replaces the expression with a parent
{
    reset();
    adopt(e.release(), parent);
}
//---------------------------------------------------------------------------
void ExpressionPtr::replace(std::unique_ptr<Expression> e)
// The new expression takes the place of the held one
{
    Expression* previous = expression;
    adopt(e.release(), previous->parent);
    if (expression) {
        // The parent's hash depends on its children
        if (Expression* parentExpression = expression->parent.getExpression()) parentExpression->invalidate();
    }
    destroy(previous);
}
//---------------------------------------------------------------------------
void ExpressionPtr::exchange(std::unique_ptr<Expression> newOne, std::unique_ptr<Expression>& out)
// Swaps in a new expression, handing the old one out
{
    ExpressionParent parent;
    if (expression) {
        parent = expression->parent;
        out = release();
    }
    adopt(newOne.release(), parent);
    if (expression)
        if (Expression* parentExpression = parent.getExpression()) parentExpression->invalidate();
}
//---------------------------------------------------------------------------
void ExpressionPtr::setParent(ExpressionParent parent)
// Re-places the held expression
{
    adopt(expression, parent);
}
//---------------------------------------------------------------------------
void ExpressionPtr::swap(ExpressionPtr& other)
// Exchanges the expressions, leaving their parents
{
    std::swap(expression, other.expression);
    if (expression) expression->ownerSlot = this;
    if (other.expression) other.expression->ownerSlot = &other;
}
//---------------------------------------------------------------------------
uint64_t collationHashTerm(const Collation& collation)
// Folds both words of the collation into one term
{
    uint64_t words[2];
    std::memcpy(words, collation.data(), sizeof(words));
    auto term = [](uint64_t w) { return w ^ ((w << 5) | (w >> 59)); };
    return term(words[0]) ^ (term(words[1]) * 0x9e3779b97f4a7c15ull);
}
//---------------------------------------------------------------------------
bool Expression::isStrictOperand() const
// The strict bit, but for the conditions that answer FALSE over a NULL
{
    if (!isStrict()) return false;
    if (getKind() == ExpressionKind::Unary) return static_cast<const UnaryExpression*>(this)->getOperation() != operation::IsNotNull;
    if (getKind() == ExpressionKind::Nary) return static_cast<const NaryExpression*>(this)->getOperation() != operation::And;
    return true;
}
//---------------------------------------------------------------------------
double combinedDistinctCountOf(EstimationContext* context, Expression* const* expressions, uint32_t count)
// Over the expressions' estimates
{
    std::vector<std::shared_ptr<ColumnEstimate>> estimates;
    estimates.reserve(count);
    for (uint32_t index = 0; index < count; ++index) estimates.push_back(expressions[index]->getEstimateGuarded(context));
    return combinedDistinctCount(estimates.data(), count);
}
//---------------------------------------------------------------------------
ErrorRisk errorRisk(const Expression& expression)
// The expression's own kind and operation, then the highest risk of its operands
{
    ErrorRisk own = ErrorRisk::Conversion;
    switch (expression.getKind()) {
        case ExpressionKind::IURef:
        case ExpressionKind::Const:
        case ExpressionKind::Param:
        case ExpressionKind::Compare:
        case ExpressionKind::In:
        case ExpressionKind::Coalesce:
        case ExpressionKind::NullIf:
        case ExpressionKind::GreatestLeast:
        case ExpressionKind::SearchedCase:
        case ExpressionKind::SimpleCase: own = ErrorRisk::None; break;
        case ExpressionKind::Unary: {
            uint32_t operation = static_cast<const UnaryExpression&>(expression).getOperation();
            if (operation == operation::IsNull || operation == operation::IsNotNull || operation == operation::Not)
                own = ErrorRisk::None;
            else if (operation == operation::Neg || operation == operation::Abs)
                own = ErrorRisk::Arithmetic;
            break;
        }
        case ExpressionKind::Binary: {
            uint32_t operation = static_cast<const BinaryExpression&>(expression).getOperation();
            switch (operation) {
                case operation::Add:
                case operation::Sub:
                case operation::Mul:
                case operation::Div:
                case operation::IDiv:
                case operation::Rem:
                case operation::BitAnd:
                case operation::BitOr:
                case operation::BitXor:
                case operation::ShiftLeft:
                case operation::ShiftRight: own = ErrorRisk::Arithmetic; break;
                default: break;
            }
            break;
        }
        case ExpressionKind::Nary: {
            auto& nary = static_cast<const NaryExpression&>(expression);
            uint32_t operation = nary.getOperation();
            size_t arity = nary.getArguments().size();
            // Looking up a member or element of a document only reads it; the typed accesses convert
            bool documentLookup = (operation == operation::Access || operation == operation::AccessText) && arity == 2 && isTypeId(nary.getArguments()[0]->getType(), SqlTypeId::JSONB);
            // With a constant pattern and escape a match fails on every row or on none
            bool constantPattern = (operation == operation::Like || operation == operation::ILike) && arity >= 2 && std::all_of(nary.getArguments().begin() + 1, nary.getArguments().end(), [](const ExpressionPtr& argument) { return argument->getKind() == ExpressionKind::Const; });
            if (operation == operation::And || operation == operation::Or || documentLookup || constantPattern || (operation == operation::Between && arity == 3) || (operation == operation::StartsWith && arity == 2)) own = ErrorRisk::None;
            break;
        }
        default: break;
    }
    ErrorRisk result = own;
    auto& walked = const_cast<Expression&>(expression);
    for (uint32_t index = 0; result != ErrorRisk::Conversion; ++index) {
        auto* child = walked.getChildSlot(index);
        if (!child) break;
        if (*child) result = std::max(result, callStackGuarded([&] { return errorRisk(**child); }));
    }
    return result;
}
//---------------------------------------------------------------------------
bool mayRaiseError(const Expression& expression)
// Any risk
{
    return errorRisk(expression) != ErrorRisk::None;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends the expressions that compute the IU; false where its producer
/// computes it in a way not followed here, which counts as a risk. A stored
/// column has no computation; a value of a map, a scan's computation, an
/// inline table's column and a grouping key have their expressions.
bool appendComputation(const IU& iu, std::vector<const Expression*>& computations)
// By the producer's kind
{
    Operator* producer = iu.producer;
    if (!producer) return true;
    if (producer->getKind() == OperatorKind::Map) {
        for (auto& value : static_cast<Map*>(producer)->values)
            if (value.iu.get() == &iu) {
                computations.push_back(value.expression.get());
                return true;
            }
        return false;
    }
    if (producer->getKind() == OperatorKind::GroupBy) {
        const Expression* key = groupingKeyComputation(iu);
        if (!key) return false;
        computations.push_back(key);
        return true;
    }
    auto* scan = dynamic_cast<Scan*>(producer);
    if (!scan) return false;
    for (auto& computation : scan->getComputations())
        if (computation.iu.get() == &iu) {
            computations.push_back(computation.expression.get());
            return true;
        }
    if (producer->getKind() == OperatorKind::InlineTable) {
        auto& table = static_cast<InlineTable&>(*producer);
        size_t columns = table.getAttributes().size();
        for (size_t column = 0; column < columns; ++column)
            if (table.getAttributes()[column].iu.get() == &iu)
                for (size_t cell = column; cell < table.getValues().size(); cell += columns) computations.push_back(table.getValues()[cell].get());
    }
    return true;
}
//---------------------------------------------------------------------------
/// Does a reference outside the skipped ones read the IU?
bool readElsewhere(const IU& iu, const std::unordered_set<const IURefExpression*>& skippedReferences)
// Along the use list
{
    for (IURefExpression* use : iu.uses())
        if (!skippedReferences.contains(use)) return true;
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool skippingMayHideError(const Expression& expression, bool readersElsewhereStay)
// The expression's own risk; then, for every IU it reads that no reference
// outside what is skipped reads (or every IU it reads, where the readers
// elsewhere may go as well), the risk of the computation that the plan
// then drops
{
    std::vector<const Expression*> skipped{&expression};
    std::unordered_set<const IURefExpression*> skippedReferences;
    std::unordered_set<const IU*> followed;
    std::vector<const IU*> read;
    while (!skipped.empty()) {
        const Expression* current = skipped.back();
        skipped.pop_back();
        if (mayRaiseError(*current)) return true;
        read.clear();
        current->forEachIURef([&](IURefExpression& reference) {
            skippedReferences.insert(&reference);
            read.push_back(reference.getIU());
            return true;
        });
        for (const IU* iu : read) {
            if (followed.contains(iu)) continue;
            if (readersElsewhereStay && readElsewhere(*iu, skippedReferences)) continue;
            followed.insert(iu);
            if (!appendComputation(*iu, skipped)) return true;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
