/*
 * Ties expression leaves to the IUs they read through a doubly linked list threaded through the
 * references themselves, with its head in the IU. link and unbind do the list surgery for the
 * constructors, moves, bind, remapIUs and the destructor. Hashing and equality rest on the type
 * word and the IU's address, so unbind, updateType and simplify invalidate when they change either
 * one. During optimization simplify can drop nullability from a single reference and records uses
 * whose producer lies outside the operator's subtree. findIUReference is a separate search over a
 * whole operator tree.
 */
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/rewrites/TypePropagation.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/Value.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The reading constructor
const ExpressionFactoryRegistration iuRefRegistration(ExpressionKind::IURef, [] { return std::unique_ptr<Expression>(new IURefExpression(IURefExpression::ForReading())); });
}
//---------------------------------------------------------------------------
IURefExpression::IURefExpression(IU* iu)
    : Expression(iu->type)
// Constructor
{
    link(iu);
}
//---------------------------------------------------------------------------
IURefExpression::IURefExpression()
    : Expression(placeholderType)
// Constructor
{
}
//---------------------------------------------------------------------------
IURefExpression::IURefExpression(ForReading)
    : Expression(0)
// Constructor
{
}
//---------------------------------------------------------------------------
IURefExpression::IURefExpression(IURefExpression&& other) noexcept
    : Expression(other.type)
// Move constructor
{
    // The neighbours and the list head point at the object's address, so the links can't be
    // copied. For a moment both references are on the list: if other was the head, link makes it
    // second behind this one, and other.unbind then joins this one to the rest.
    if (other.iu) {
        link(other.iu);
        other.unbind();
    }
}
//---------------------------------------------------------------------------
IURefExpression& IURefExpression::operator=(IURefExpression&& other) noexcept
// Move assignment
{
    // Without this test a self-assignment would unbind first and then find no IU left to link to.
    if (this == &other) return *this;
    unbind();
    if (other.iu) {
        link(other.iu);
        other.unbind();
    }
    return *this;
}
//---------------------------------------------------------------------------
IURefExpression::~IURefExpression()
// Destructor
{
    unbind();
}
//---------------------------------------------------------------------------
void IURefExpression::link(IU* target)
// Links at the front of the use list
{
    // Expects a target that is not null and a reference that is on no list; a former IU must have
    // been left through unbind, since its links are overwritten here.
    iu = target;
    previousUse = nullptr;
    nextUse = target->useList;
    if (nextUse) nextUse->previousUse = this;
    target->useList = this;
    type = target->type;
}
//---------------------------------------------------------------------------
void IURefExpression::unbind()
// Leaves the IU
{
    // Makes a repeated call harmless, for instance when the destructor runs on a reference that
    // was moved from.
    if (!iu) return;
    // The cached estimate came from the old IU and the hash contains its address, so neither may
    // outlive the link. The type word stays as it was.
    resetEstimate();
    invalidate();
    // Without a predecessor this reference is the head, so the IU's own pointer has to move on.
    if (previousUse)
        previousUse->nextUse = nextUse;
    else
        iu->useList = nextUse;
    if (nextUse) nextUse->previousUse = previousUse;
    iu = nullptr;
    previousUse = nullptr;
    nextUse = nullptr;
}
//---------------------------------------------------------------------------
void IURefExpression::bind(IU* target)
// Rebinds
{
    if (target == iu) return;
    unbind();
    if (target) link(target);
}
//---------------------------------------------------------------------------
void IURefExpression::bindResolved(IU* target)
// Refreshes the type, then binds
{
    // bind returns early when the IU is unchanged and would then leave an old type in place, so
    // the type is taken first. The target must not be null.
    type = target->type;
    bind(target);
}
//---------------------------------------------------------------------------
bool IURefExpression::hasForcedNullability() const
// Nullable only by force?
{
    return typeword::isNullable(type) && iu && iu->nullabilityForced;
}
//---------------------------------------------------------------------------
ExpressionHash IURefExpression::computeHash() const
// Hashes kind, type and the IU's address
{
    // The words match those in hashWithMapping, with the same seed: a reference whose IU maps to X
    // hashes there like a plain reference to X of the same type. Since an address goes in, the
    // hash means nothing outside this process.
    uint64_t words[3] = {static_cast<uint64_t>(ExpressionKind::IURef), type, reinterpret_cast<uint64_t>(iu)};
    return {hashBytes(words, sizeof(words), 0), expressionflags::isStrict | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::optional<Value> IURefExpression::evaluateConstant(bool /*cheap*/) const
// Depends on the tuple
{
    return std::nullopt;
}
//---------------------------------------------------------------------------
ExpressionKind IURefExpression::getKind() const
// The kind
{
    return ExpressionKind::IURef;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> IURefExpression::clone(IURefReplacer* replacer) const
// The replacer's result, or a reference to the same IU
{
    if (replacer) return replacer->replace(*this);
    if (!iu) return std::make_unique<IURefExpression>();
    // The copy takes the IU's current type, so nullability that simplify removed from this
    // reference alone is not carried over.
    return std::make_unique<IURefExpression>(iu);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> IURefExpression::getEstimate(EstimationContext* /*context*/)
// The IU's estimate, shared
{
    if (!estimate) estimate = iu->estimate ? iu->estimate : makeUnknownEstimate();
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t IURefExpression::hashWithMapping(IUMapper& mapper) const
// Hashes the image of the IU
{
    uint64_t words[3] = {static_cast<uint64_t>(ExpressionKind::IURef), type, reinterpret_cast<uint64_t>(mapper.map(iu))};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
bool IURefExpression::equals(const Expression& other) const
// Same type and IU
{
    if (other.getKind() != ExpressionKind::IURef) return false;
    auto& ref = static_cast<const IURefExpression&>(other);
    return type == ref.type && iu == ref.iu;
}
//---------------------------------------------------------------------------
bool IURefExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Same type and the other's IU maps onto this one's
{
    if (other.getKind() != ExpressionKind::IURef) return false;
    auto& ref = static_cast<const IURefExpression&>(other);
    // Only the other side is mapped, so swapping the two expressions can change the answer.
    return type == ref.type && mapper.map(ref.iu) == iu;
}
//---------------------------------------------------------------------------
ExpressionPtr* IURefExpression::getChildSlot(uint32_t /*index*/)
// No children
{
    return nullptr;
}
//---------------------------------------------------------------------------
void IURefExpression::remapIUs(IUMapper& mapper)
// Rebinds to the image of the IU
{
    IU* target = mapper.map(iu);
    if (target == iu) return;
    unbind();
    // link takes over the new IU's type as well; when the mapper yields null the reference stays
    // unbound with its old type.
    if (target) link(target);
}
//---------------------------------------------------------------------------
void IURefExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& /*self*/, int32_t /*mode*/)
// Narrows forced nullability where no outer join lies between reference and
// producer; in UnnestDependentJoins records references to IUs produced outside op's subtree
{
    if (!iu || !iu->producer || !op || phase == OptimizerPhase::OrderJoins) return;
    Operator* producer = iu->producer;
    bool narrow = hasForcedNullability();
    // An operator that is the producer or its direct parent has the producer in its own subtree,
    // so this cheap test spares the tree walks below.
    bool record = phase == OptimizerPhase::UnnestDependentJoins && context && op != producer && op != producer->getParent();
    if (!narrow && !record) return;
    Operator* producerRoot = producer->findRoot();
    Operator* opRoot = op->findRoot();
    if (narrow && opRoot == producerRoot && !op->isNullSuppliedBetween(producer)) {
        // Only this reference becomes not nullable; the IU keeps its type for its other uses.
        // hasForcedNullability is false from then on, so the step is not repeated.
        type &= ~typeword::nullableBit;
        invalidate();
        // Enclosing expressions may derive their own nullability from this one and have to follow.
        propagateTypeChange(*this);
    }
    if (!record) return;
    if (opRoot == producerRoot) {
        Operator* lca = op->lowestCommonAncestor(producer);
        // If the lowest common ancestor is op itself, the producer lies below op and the use is
        // not correlated.
        if (lca != op) recordCorrelatedUse(context, lca, iu, op);
        return;
    }
    // The referencing tree reaches the producer's tree through temp scans
    SmallVector<Operator*, 64> chain;
    // Example: op sits in tree A, a temp scan in B reads A, and a temp scan in P, the producer's
    // tree, reads B. The chain becomes op, A's root, B's root, and scan ends as the one in P. P's
    // root is not added, because the loop stops first.
    chain.push_back(op);
    chain.push_back(opRoot);
    Operator* root = opRoot;
    Operator* scan = nullptr;
    while (true) {
        scan = Operator::firstTempScan(root);
        if (!scan) return; // a tree that nothing reads refers to nothing outside
        root = scan->findRoot();
        if (root == producerRoot) break;
        chain.push_back(root);
    }
    // Here scan lies in the producer's tree, so the two have a common ancestor although op itself
    // is in another tree.
    recordCorrelatedUseThroughTemps(context, producer->lowestCommonAncestor(scan), iu, chain.begin(), chain.size());
}
//---------------------------------------------------------------------------
bool IURefExpression::updateType()
// Takes the IU's type
{
    // Compares whole type words, so nullability removed by simplify comes back here if the IU's
    // type still has it. An unbound reference keeps its type.
    if (!iu || iu->type == type) return false;
    type = iu->type;
    invalidate();
    return true;
}
//---------------------------------------------------------------------------
void IURefExpression::fields(const PlanSerializer& serializer)
// The member "iu"
{
    serializer.iuReference("iu", *this);
}
//---------------------------------------------------------------------------
void IURefExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Reads "iu"
{
    PlanSerializer serializer(reader, object);
    fields(serializer);
}
//---------------------------------------------------------------------------
void IURefExpression::serialize(PlanWriter& writer) const
// Writes the header and "iu"
{
    PlanObjectScope scope(writer, *this);
    // fields serves reading and writing alike and is therefore not const; the cast lets both share
    // one member layout.
    const_cast<IURefExpression*>(this)->fields(scope.serializer);
}
//---------------------------------------------------------------------------
bool findIUReference(Operator* root, const std::function<bool(Operator* op, IU* iu)>& visit)
// Iterative walks over the operators and over the children of each expression
{
    std::vector<Operator*> operators{root};
    std::vector<ExpressionPtr*> slots;
    std::vector<Expression*> expressions;
    while (!operators.empty()) {
        Operator* op = operators.back();
        operators.pop_back();
        // Inputs are taken from the back of the stack, so the last input's subtree is visited
        // first.
        for (unsigned index = 0; Operator* input = op->getInput(index); ++index) operators.push_back(input);
        slots.clear();
        op->collectExpressions(slots);
        for (ExpressionPtr* slot : slots)
            if (slot->get()) expressions.push_back(slot->get());
        while (!expressions.empty()) {
            Expression* expression = expressions.back();
            expressions.pop_back();
            // A null slot pointer ends the children, while a slot that holds no expression is
            // merely skipped.
            for (uint32_t index = 0; ExpressionPtr* child = expression->getChildSlot(index); ++index)
                if (child->get()) expressions.push_back(child->get());
            if (expression->getKind() != ExpressionKind::IURef) continue;
            IU* iu = static_cast<IURefExpression*>(expression)->getIU();
            if (iu && visit(op, iu)) return true;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
