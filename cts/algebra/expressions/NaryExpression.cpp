#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/ir/IRType.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include <algorithm>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// With the cheap flag, constant evaluation looks at no more arguments
constexpr size_t cheapArgumentLimit = 16;
//---------------------------------------------------------------------------
/// Does the operation carry the property bit?
bool hasProperty(uint32_t operation, uint32_t bit)
// From the operation table
{
    return operationProperties(operation) & bit;
}
//---------------------------------------------------------------------------
/// Does a NULL argument make the result NULL? Adding an element to an array
/// keeps a NULL element and counts a NULL array as the empty one, and
/// joining two arrays leaves a NULL one out
bool propagatesNull(uint32_t operation, const std::vector<ExpressionPtr>& arguments)
// Concatenation is the one operation whose strictness depends on its arguments: strict for texts only
{
    if (hasProperty(operation, operationproperty::NotNullPropagating)) return false;
    if (operation != operation::Concat) return true;
    return std::none_of(arguments.begin(), arguments.end(), [](const ExpressionPtr& a) { return typeword::isArray(a->getType()); });
}
//---------------------------------------------------------------------------
/// The argument types in order
std::vector<TypeWord> argumentTypes(const std::vector<ExpressionPtr>& arguments)
// One per argument
{
    std::vector<TypeWord> types;
    types.reserve(arguments.size());
    for (auto& argument : arguments) types.push_back(argument->getType());
    return types;
}
//---------------------------------------------------------------------------
/// What the generator of a constant evaluation needs
struct GeneratorState {
    /// The function
    const NaryFunction* function;
    /// The result type
    TypeWord resultType;
    /// The constant argument values
    const Value* values;
    /// Their number
    uint32_t count;
    /// The collation
    const Collation* collation;
};
//---------------------------------------------------------------------------
/// Emits the function over the arguments, with its state when it needs one
void generateNary(void* state, SQLValue* arguments, SQLValue& output)
// The mode value 2 of constant evaluation
{
    auto& s = *static_cast<const GeneratorState*>(state);
    CodeGen& codegen = *output.codegen;
    std::vector<SQLValue> copies(arguments, arguments + s.count);
    uint32_t stateSize = s.function->stateSize(s.values, s.count);
    std::optional<IRVariable> stateVariable;
    IRPtr statePointer;
    if (stateSize) {
        stateVariable.emplace(codegen, IRType::makeArray(IRType(IRTypeKind::Int8), stateSize), "state");
        statePointer = stateVariable->pointer();
        s.function->initState(codegen, statePointer, s.values, s.count);
    }
    s.function->generate(output, codegen, copies.data(), s.count, s.resultType, s.values, s.count, stateVariable ? &statePointer : nullptr, 0, 2, s.collation);
    if (stateVariable) s.function->finishState(codegen, statePointer, s.values, s.count);
}
//---------------------------------------------------------------------------
/// The plan reader's constructor and operation accessor of the n-ary operations
const OperationFactoryRegistration naryRegistration(
    2, [](uint32_t operation) -> std::unique_ptr<Expression> { return std::make_unique<NaryExpression>(operation); },
    [](const Expression& expression) { return static_cast<const NaryExpression&>(expression).getOperation(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TypeWord naryResultType(uint32_t operation, const std::vector<ExpressionPtr>& arguments)
// The function's result type for the parameter types it expects
{
    auto types = argumentTypes(arguments);
    std::vector<TypeWord> parameters;
    auto& function = requireNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
    return function.resultType(parameters.data(), static_cast<uint32_t>(parameters.size()));
}
//---------------------------------------------------------------------------
NaryExpression::NaryExpression()
// Filled by deserialize
{
}
//---------------------------------------------------------------------------
NaryExpression::NaryExpression(uint32_t operation)
    : operation(operation)
// Filled by deserialize
{
}
//---------------------------------------------------------------------------
NaryExpression::NaryExpression(uint32_t operation, std::vector<ExpressionPtr> arguments, Collation collation)
    : arguments(std::move(arguments)), collation(collation), operation(operation)
// The arguments take this expression as parent
{
    adoptChildren(this->arguments, this);
    type = naryResultType(operation, this->arguments);
}
//---------------------------------------------------------------------------
NaryExpression::~NaryExpression()
// The arguments in order, then the base
{
    for (auto& argument : arguments) argument.reset();
}
//---------------------------------------------------------------------------
void NaryExpression::setOperation(uint32_t newOperation)
// The type follows the new function
{
    operation = newOperation;
    type = naryResultType(operation, arguments);
    invalidate();
}
//---------------------------------------------------------------------------
uint64_t NaryExpression::hashWith(IUMapper* mapper) const
// Kind, type, operation, collation term, then the arguments
{
    ExpressionHashBuilder builder(ExpressionKind::Nary, type, mapper);
    builder.add(operation);
    builder.addCollation(collation);
    builder.addChildren(arguments);
    return builder.getHash();
}
//---------------------------------------------------------------------------
ExpressionHash NaryExpression::computeHash() const
// Volatile operations make the expression volatile and never constant
{
    ExpressionHashBuilder builder(ExpressionKind::Nary, type);
    builder.add(operation);
    builder.addCollation(collation);
    builder.addChildren(arguments);
    ExpressionHash result = builder.finish(false);
    // A conjunction cannot be TRUE where a conjunct cannot; any other operation needs operands that are NULL over a NULL
    bool conjunction = operation == operation::And;
    bool strict = propagatesNull(operation, arguments) || conjunction;
    strict = strict && std::all_of(arguments.begin(), arguments.end(), [&](const ExpressionPtr& a) { return conjunction ? a->isStrict() : a->isStrictOperand(); });
    if (strict) result.flags |= expressionflags::isStrict;
    if (hasProperty(operation, operationproperty::Volatile)) result.flags = (result.flags | expressionflags::isVolatile) & ~expressionflags::isConstant;
    return result;
}
//---------------------------------------------------------------------------
uint64_t NaryExpression::hashWithMapping(IUMapper& mapper) const
// The arguments' mapped hashes in place of their cached ones
{
    return hashWith(&mapper);
}
//---------------------------------------------------------------------------
bool NaryExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same operation, type, collation (all 16 bytes) and equal arguments in order
{
    if (other.getKind() != ExpressionKind::Nary) return false;
    auto& o = static_cast<const NaryExpression&>(other);
    // Two evaluations of a volatile operation may differ, however alike they look
    if (hasProperty(operation, operationproperty::Volatile)) return false;
    return type == o.type && operation == o.operation && sameCollation(collation, o.collation) && childrenEqual(arguments, o.arguments, mapper);
}
//---------------------------------------------------------------------------
bool NaryExpression::equals(const Expression& other) const
// Without mapping
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool NaryExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Arguments compared under the mapper
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionKind NaryExpression::getKind() const
// Kind 9
{
    return ExpressionKind::Nary;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> NaryExpression::clone(IURefReplacer* replacer) const
// The constructor derives the type of the copy
{
    auto copy = std::make_unique<NaryExpression>(operation, cloneChildren(arguments, replacer), collation);
    if (hasProperty(operation, operationproperty::ExplicitResultType)) copy->type = type;
    return copy;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> NaryExpression::cloneIfIUsAvailable(Operator* root) const
// A conjunction keeps the conjuncts that can be copied, a disjunction needs all of them
{
    if (auto whole = Expression::cloneIfIUsAvailable(root)) return whole;
    if (operation != operation::And && operation != operation::Or) return nullptr;
    std::vector<ExpressionPtr> copies;
    for (auto& argument : arguments) {
        auto copy = argument->cloneIfIUsAvailable(root);
        if (copy) {
            copies.emplace_back(nullptr, std::move(copy));
        } else if (operation == operation::Or) {
            return nullptr;
        }
    }
    if (copies.empty()) return nullptr;
    if (copies.size() == 1) return copies.front().release();
    return std::make_unique<NaryExpression>(operation, std::move(copies), collation);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> NaryExpression::getEstimate(EstimationContext* context)
// The function's estimate over the arguments' estimates and literal values
{
    if (estimate) return estimate;
    // A conjunction is estimated as a whole, so that equalities binding a
    // key are recognised; without an optimizer context the function's
    // product of the conjuncts' probabilities stands in
    if (operation == operation::And) {
        if (OptimizerOptions* options = getOptimizerOptions(context)) {
            std::vector<Expression*> conjuncts;
            for (auto& argument : arguments) conjuncts.push_back(argument.get());
            bool keyEquality;
            estimate = makeBooleanEstimate(estimateConjunctionSelectivity(*options, conjuncts.data(), static_cast<uint32_t>(conjuncts.size()), keyEquality));
            return estimate;
        }
    }
    std::vector<TypeWord> types;
    std::vector<std::shared_ptr<ColumnEstimate>> estimates;
    std::vector<Value> values;
    for (auto& argument : arguments) {
        types.push_back(argument->getType());
        estimates.push_back(argument->getEstimateGuarded(context));
        if (auto* value = constantValue(argument.get())) {
            values.push_back(*value);
        } else {
            values.emplace_back();
            values.back().type = argument->getType();
        }
    }
    std::vector<TypeWord> parameters;
    estimate = requireNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters).buildEstimate(estimates.data(), static_cast<uint32_t>(estimates.size()), values.data(), static_cast<uint32_t>(values.size()));
    return estimate;
}
//---------------------------------------------------------------------------
std::optional<Value> NaryExpression::evaluateConstant(bool cheap) const
// The function folds the constants itself or generated code computes the value
{
    if (cheap && arguments.size() > cheapArgumentLimit) return std::nullopt;
    std::vector<Value> values;
    values.reserve(arguments.size());
    for (auto& argument : arguments) {
        auto* value = constantValue(argument.get());
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    if (hasProperty(operation, operationproperty::Volatile)) return std::nullopt;
    std::vector<TypeWord> types, parameters;
    for (auto& value : values) types.push_back(value.type);
    auto* function = &requireNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
    for (size_t index = 0; index < values.size(); ++index)
        if (values[index].type != parameters[index]) values[index] = values[index].castTo(parameters[index]);
    auto count = static_cast<uint32_t>(values.size());
    bool refuse = false;
    if (auto folded = function->foldConstants(values.data(), count, type, &collation, refuse)) return foldedValue(std::move(folded));
    if (refuse) return std::nullopt;
    GeneratorState state{function, type, values.data(), count, &collation};
    return foldedValue(evaluateValueOperation(type, count, values.data(), &generateNary, &state, 0));
}
//---------------------------------------------------------------------------
ExpressionPtr* NaryExpression::getChildSlot(uint32_t index)
// The argument at index
{
    return index < arguments.size() ? &arguments[index] : nullptr;
}
//---------------------------------------------------------------------------
void NaryExpression::remapIUs(IUMapper& mapper)
// Every argument in order
{
    remapChildren(arguments, mapper);
}
//---------------------------------------------------------------------------
bool NaryExpression::updateType()
// By the function for the current argument types
{
    TypeWord newType = naryResultType(operation, arguments);
    if (newType == type) return false;
    type = newType;
    invalidate();
    return true;
}
//---------------------------------------------------------------------------
void NaryExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Arguments first, then folding, NULL propagation and the operation's own rewrite
{
    // The access operations and "and" hand their mode on
    int32_t argumentMode = (operation >= operation::Access && operation <= operation::And) ? mode : 0;
    if (operation == operation::ArrayAppend) {
        simplifyAppendChain(context, phase, op, self, mode);
        return;
    }
    for (auto& argument : arguments) argument->simplifyGuarded(context, phase, op, argument, argumentMode);
    simplifyOwn(context, phase, op, self, mode);
}
//---------------------------------------------------------------------------
void NaryExpression::simplifyOwn(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// The arguments are simplified already
{
    bool isVolatile = hasProperty(operation, operationproperty::Volatile);
    bool allConstant = std::all_of(arguments.begin(), arguments.end(), [](const ExpressionPtr& a) { return constantValue(a.get()); });
    if (allConstant && !isVolatile && foldToConstant(self, mode, false)) return;
    if (propagatesNull(operation, arguments) && std::any_of(arguments.begin(), arguments.end(), [](const ExpressionPtr& a) { return isNullConstant(a.get()); })) {
        if (mode == 2)
            self.replace(makeBoolConstant(false));
        else
            self.replace(makeNullConstant(type));
        return;
    }
    switch (operation) {
        case operation::Access:
        case operation::AccessChar1:
        case operation::AccessInt:
        case operation::AccessDouble:
        case operation::AccessNumeric:
        case operation::AccessTimestamp:
        case operation::AccessText:
            if (phase == OptimizerPhase::PushDownPredicates) pushAccessIntoScan(context, self);
            return;
        case operation::And: simplifyAnd(context, phase, op, self, mode); return;
        case operation::Between:
        case operation::BetweenSymmetric: simplifyBetween(context, phase, op, self, mode); return;
        case operation::Like: simplifyLike(context, phase, op, self, mode); return;
        case operation::Or: simplifyOr(context, phase, op, self, mode); return;
        default: invalidate(); return;
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Adds the constant element of an append to the appender when the level
/// would fold to the appended array; false leaves the level to simplifyOwn
bool appendConstantElement(ArrayElementAppender& appender, TypeWord arrayType, const Expression& element)
// The function the level's folding would choose, its element converted as folding converts it
{
    const Value* value = constantValue(&element);
    if (!value) return false;
    TypeWord types[2] = {arrayType, value->type};
    std::vector<TypeWord> parameters;
    try {
        requireNaryFunction(operation::ArrayAppend, types, 2, parameters);
        if (typeword::isArray(parameters[1]) || parameters[0] != arrayType) return false;
        if (value->type == parameters[1]) {
            appender.append(*value);
        } else {
            appender.append(value->castTo(parameters[1]));
        }
    } catch (const RuntimeException&) {
        // simplifyOwn folds the level into the error
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void NaryExpression::simplifyAppendChain(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// The levels are collected outermost first and simplified from the
// innermost; a level whose array and element are constants joins the
// appender, which holds the value of the last level it took (and exists only
// while it holds one)
{
    std::vector<ExpressionPtr*> levels;
    for (ExpressionPtr* level = &self;;) {
        levels.push_back(level);
        ExpressionPtr& inner = static_cast<NaryExpression&>(**level).arguments[0];
        if (inner->getKind() != ExpressionKind::Nary || static_cast<NaryExpression&>(*inner).operation != operation::ArrayAppend) break;
        level = &inner;
    }
    ExpressionPtr& base = static_cast<NaryExpression&>(**levels.back()).arguments[0];
    base->simplifyGuarded(context, phase, op, base, 0);
    std::unique_ptr<ArrayElementAppender> appender;
    TypeWord appenderType = 0;
    // The appended array as a constant
    auto appendedConstant = [&] { return std::make_unique<ConstExpression>(Value::makeText(appenderType, appender->bytes())); };
    for (size_t index = levels.size(); index-- > 0;) {
        ExpressionPtr& slot = *levels[index];
        auto& level = static_cast<NaryExpression&>(*slot);
        int32_t levelMode = index ? 0 : mode;
        for (size_t a = 1; a < level.arguments.size(); ++a) level.arguments[a]->simplifyGuarded(context, phase, op, level.arguments[a], 0);
        if (level.arguments.size() == 2) {
            TypeWord arrayType = appender ? appenderType : level.arguments[0]->getType();
            std::unique_ptr<ArrayElementAppender> started;
            if (!appender) {
                const Value* array = constantValue(level.arguments[0].get());
                if (array && !array->isNull && array->type == arrayType && typeword::isArray(arrayType))
                    started = std::make_unique<ArrayElementAppender>(array->text, typeword::elementOf(arrayType));
            }
            ArrayElementAppender* target = appender ? appender.get() : started.get();
            if (target && appendConstantElement(*target, arrayType, *level.arguments[1])) {
                if (started) appender = std::move(started);
                appenderType = level.getType();
                // The inner level is in the appender now; dropped at once, so
                // that no deep chain is freed recursively at the end
                level.arguments[0].replace(std::make_unique<ConstExpression>(Value::makeNull(arrayType)));
                continue;
            }
        }
        // The appender holds the inner level
        if (appender) {
            level.arguments[0].replace(appendedConstant());
            appender.reset();
        }
        level.simplifyOwn(context, phase, op, slot, levelMode);
    }
    if (appender) self.replace(appendedConstant());
}
//---------------------------------------------------------------------------
void NaryExpression::pushAccessIntoScan(OptimizerContext* context, ExpressionPtr& self)
// An access to a JSONB column of a table scan becomes a column the scan
// computes; the scan is found through the column estimate's source. The
// expression may be gone afterwards. The simplification mode does not say
// whether a NULL access rejects the row (an operand of "or", of a CASE
// condition or of IS DISTINCT FROM is simplified in the same mode as a
// conjunct's), so the scan learns that from its residuals alone.
{
    if (!context || arguments.empty() || arguments[0]->getKind() != ExpressionKind::IURef) return;
    IU* iu = static_cast<IURefExpression&>(*arguments[0]).getIU();
    if (typeword::id(iu->type) != static_cast<uint8_t>(SqlTypeId::JSONB) || typeword::isArray(iu->type) || !iu->estimate || !iu->estimate->source) return;
    Operator* scan = iu->estimate->source->scan;
    if (!scan || scan->getKind() != OperatorKind::TableScan) return;
    static_cast<TableScan*>(scan)->addComputation(*context, self, ComputationMode::Access, 0);
}
//---------------------------------------------------------------------------
void NaryExpression::visit(const PlanSerializer& serializer)
// "input", then "type" for explicitly typed and "collate" for collated operations
{
    serializer.expressionList("input", arguments, this, false);
    if (hasProperty(operation, operationproperty::ExplicitResultType)) {
        serializer.type("type", type);
    } else if (serializer.isReading()) {
        type = naryResultType(operation, arguments);
    }
    if (hasProperty(operation, operationproperty::UsesCollation)) {
        if (serializer.isReading()) collation = {};
        serializer.member("collate", &collation, &readJsonCollation, &writeJsonCollation, JSONSerializer::Optional);
    }
}
//---------------------------------------------------------------------------
void NaryExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the visit function; the factory has stored the operation
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void NaryExpression::serialize(PlanWriter& writer) const
// The header carries the operation name
{
    PlanObjectScope scope(writer, *this);
    const_cast<NaryExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
