#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* consumerContextSource = "cts/codegen/algebra/driver/ConsumerContext";
/// The comparisons combineConditions joins before one branch
constexpr uint32_t combinedComparisonSlots = 8;
//---------------------------------------------------------------------------
/// Restores a context's position when a consume call ends, also by an exception
struct ConsumePositionGuard {
    /// The position
    uint32_t& position;
    /// Destructor
    ~ConsumePositionGuard() { --position; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IUProvider::~IUProvider()
// Nothing owned
{
}
//---------------------------------------------------------------------------
ErrorRisk IUProvider::errorRisk() const
// Loading a stored value raises nothing
{
    return ErrorRisk::None;
}
//---------------------------------------------------------------------------
size_t IUScope::ExpressionHasher::operator()(const Expression* expression) const
// The cached structural hash
{
    return expression->getHash();
}
//---------------------------------------------------------------------------
bool IUScope::ExpressionEqual::operator()(const Expression* a, const Expression* b) const
// Identity first, then hash and structure
{
    return a == b || (a->getHash() == b->getHash() && a->equalsGuarded(*b));
}
//---------------------------------------------------------------------------
IUScope::IUScope(CompilationContext& context, Pipeline* pipeline, uint32_t exitBlock)
    : context(&context), pipeline(pipeline), exitBlock(exitBlock)
// Three empty maps
{
    expressionCache.max_load_factor(0.9f);
    providers.max_load_factor(0.9f);
    values.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
IUScope::~IUScope()
// The contexts are gone already
{
}
//---------------------------------------------------------------------------
TransientValue::TransientValue(TransientValue&& other) noexcept
    : value(other.value), state(other.state)
// The source keeps nothing to free
{
    other.state = ownsNothing;
}
//---------------------------------------------------------------------------
TransientValue& TransientValue::operator=(TransientValue&& other) noexcept
// Frees what this owned first
{
    if (this != &other) {
        if (state == ownsString && !std::uncaught_exceptions()) freeTransientValue(value);
        value = other.value;
        state = other.state;
        other.state = ownsNothing;
    }
    return *this;
}
//---------------------------------------------------------------------------
TransientValue::~TransientValue()
// Nothing is emitted while an exception unwinds the code generation
{
    if (state == ownsString && !std::uncaught_exceptions() && !value.codegen->isTerminated()) freeTransientValue(value);
}
//---------------------------------------------------------------------------
TransientValue TransientValue::fromValue(const SQLValue& value)
// A computed string becomes transient, so that stores may keep it without copying
{
    if (value.lifetime != 0 || !isStringRepresentation(value.type)) return TransientValue(value, ownsNothing);
    CodeGen& codegen = *value.codegen;
    IRValue result = (value.isNull == SQLValue::noValue) ? emitRuntimeCall(codegen, TextRuntime::Descriptors::makeTemporaryTransient, {value.value}) : emitRuntimeCall(codegen, TextRuntime::Descriptors::makeTemporaryTransientNull, {value.value, value.isNull});
    return TransientValue(SQLValue{&codegen, result.id, value.isNull, value.type, 1}, ownsString);
}
//---------------------------------------------------------------------------
TransientValue TransientValue::fromCast(const SQLValue& value, TypeWord to, IRBool* failure)
// A cast that only drops the nullability keeps the string, whose payload a
// NULL may leave unset (a padded outer-join row): it is owned before the cast,
// while its NULL is known
{
    auto cast = [to, failure](const SQLValue& from) { return failure ? castValueChecked(from, to, *failure) : castValue(from, to, 0); };
    if (!isStringRepresentation(value.type) || value.isNull == SQLValue::noValue || typeword::withNullable(value.type, false) != to) return fromValue(cast(value));
    TransientValue owned = fromValue(value);
    SQLValue result = cast(owned.value);
    result.lifetime = owned.value.lifetime;
    TransientValue castOwned(result, owned.state);
    owned.state = ownsNothing;
    return castOwned;
}
//---------------------------------------------------------------------------
void TransientValue::free()
// Also after a free on another path
{
    if (state == ownsNothing) return;
    freeTransientValue(value);
    state = freed;
}
//---------------------------------------------------------------------------
SQLValue TransientValue::release()
// The consumer receives a temporary it owns
{
    if (state == ownsNothing) return value;
    SQLValue result = value;
    result.value = emitRuntimeCall(*value.codegen, TextRuntime::Descriptors::makeTransientTemporary, {value.value}).id;
    result.lifetime = 0;
    state = ownsNothing;
    return result;
}
//---------------------------------------------------------------------------
ConsumerContext::ConsumerContext(IUScope& scope, OperatorTranslator* translator)
    : scope(&scope), translator(translator), position(0)
// A linear search of the holder in the pipeline's list
{
    if (!translator || !scope.pipeline) return;
    auto& list = scope.pipeline->translators;
    auto iter = std::find(list.begin(), list.end(), translator);
    if (iter != list.end()) position = static_cast<uint32_t>(list.end() - iter - 1);
}
//---------------------------------------------------------------------------
ConsumerContext::ConsumerContext(const ConsumerContext& other)
    : scope(other.scope), translator(other.translator), position(other.position)
// Empty logs
{
}
//---------------------------------------------------------------------------
ConsumerContext::~ConsumerContext()
// Undone in reverse, so that repeated bindings end with the one from before
{
    for (const Expression* expression : cachedExpressions) scope->expressionCache.erase(expression);
    for (auto iter = providerLog.rbegin(); iter != providerLog.rend(); ++iter) {
        if (iter->second)
            scope->providers[iter->first] = iter->second;
        else
            scope->providers.erase(iter->first);
    }
    for (auto iter = valueLog.rbegin(); iter != valueLog.rend(); ++iter) {
        if (iter->second.value == SQLValue::noValue)
            scope->values.erase(iter->first);
        else
            scope->values[iter->first] = iter->second;
    }
}
//---------------------------------------------------------------------------
OperatorTranslator* ConsumerContext::nextTranslator() const
// As consume counts
{
    auto& list = scope->pipeline->translators;
    auto count = static_cast<uint32_t>(list.size());
    return position + 1 < count ? list[count - position - 2] : nullptr;
}
//---------------------------------------------------------------------------
void ConsumerContext::consume()
// The producer counts the tuple for analysed plans, then the consumer runs, on a fresh stack when the stack runs low
{
    auto& list = scope->pipeline->translators;
    uint32_t count = static_cast<uint32_t>(list.size());
    if (position + 1 >= count) throw RuntimeException(sqlstate::InternalError, sourceMessage(consumerContextSource, "should be unreachable"));
    ++position;
    ConsumePositionGuard guard{position};
    OperatorTranslator* producer = list[count - position];
    OperatorTranslator* consumer = list[count - position - 1];
    if (producer && producer->globalCounterOffset) {
        CompilationContext& context = *scope->context;
        IRPtr counter = scope->pipeline->localStatePointer(context, producer->localCounterOffset);
        IRType u64(IRTypeKind::Int64);
        IRUInt64 value(context.codegen, counter.load(u64));
        counter.store(u64, value + IRUInt64(*context.codegen, 1));
    }
    if (isStackLow())
        callWithLargeStack([&]() { consumer->consume(*this); });
    else
        consumer->consume(*this);
}
//---------------------------------------------------------------------------
SQLValue ConsumerContext::getIU(IU* iu)
// Bound value, else the provider's value bound by this context; a nullable value of a NOT NULL IU loses its indicator
{
    SQLValue result;
    if (auto iter = scope->values.find(iu); iter != scope->values.end()) {
        result = iter->second;
    } else if (auto provider = scope->providers.find(iu); provider != scope->providers.end() && provider->second) {
        result = bindIU(iu, provider->second->provide(*this, iu));
    } else {
        throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(consumerContextSource, "requested IU \"{0}\" not found"), iu->name));
    }
    if (typeword::isNullable(result.type) && typeword::withNullable(result.type, false) == iu->type) {
        result.isNull = SQLValue::noValue;
        result.type = iu->type;
    }
    return result;
}
//---------------------------------------------------------------------------
SQLValue ConsumerContext::bindIU(IU* iu, const SQLValue& value)
// Logs the previous value; a computed value becomes one bound to the IU
{
    SQLValue bound = value;
    if (bound.lifetime == 0 && isStringRepresentation(bound.type)) {
        boundStrings.push_back(TransientValue::fromValue(bound));
        bound = boundStrings.back().value;
    }
    SQLValue& slot = scope->values[iu];
    valueLog.emplace_back(iu, slot);
    slot = bound;
    if (slot.lifetime == 0) slot.lifetime = 1;
    return slot;
}
//---------------------------------------------------------------------------
void ConsumerContext::bindRenamed(const IURenames* renames, IU* iu, const SQLValue& value)
// Unrenamed IUs stay unbound
{
    if (!renames) {
        bindIU(iu, value);
        return;
    }
    auto [begin, end] = renames->equal_range(iu);
    for (auto iter = begin; iter != end; ++iter) bindIU(iter->second, value);
}
//---------------------------------------------------------------------------
void ConsumerContext::bindIUProvider(IU* iu, IUProvider* provider)
// The value binding goes, so that the next request asks the provider
{
    valueLog.emplace_back(iu, scope->values[iu]);
    scope->values.erase(iu);
    IUProvider*& slot = scope->providers[iu];
    providerLog.emplace_back(iu, slot);
    slot = provider;
}
//---------------------------------------------------------------------------
SQLValue ConsumerContext::evaluate(Expression* expression)
// Volatile expressions and computed strings (which their one consumer may
// free) are generated on every request; other values are shared by equal
// expressions, such as a product that two aggregates read
{
    bool isVolatile = expression->isVolatile();
    auto translator = scope->context->expressionTranslators.find(expression);
    if (translator == scope->context->expressionTranslators.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(consumerContextSource, "expression without translator"));
    // Translators evaluate their arguments: deep trees recurse
    auto generate = [&] { return callStackGuarded([&] { return translator->second->evaluate(*this); }); };
    if (isVolatile) return generate();
    if (auto cached = scope->expressionCache.find(expression); cached != scope->expressionCache.end()) return cached->second;
    SQLValue result = generate();
    bool shareable = result.lifetime != 0 || !isStringRepresentation(result.type);
    if (shareable && !scope->context->codegen->isTerminated() && scope->expressionCache.emplace(expression, result).second) cachedExpressions.push_back(expression);
    return result;
}
//---------------------------------------------------------------------------
TransientValue ConsumerContext::evaluateOwned(Expression* expression)
// A computed string is owned by the caller
{
    return TransientValue::fromValue(evaluate(expression));
}
//---------------------------------------------------------------------------
TransientValue ConsumerContext::evaluateAs(Expression* expression, TypeWord target, IRBool* failure, IRBool* nullIndicator)
// Without failure condition the cast raises its errors
{
    SQLValue value = evaluate(expression);
    if (nullIndicator) *nullIndicator = (value.isNull != SQLValue::noValue && !typeword::isNullable(target)) ? IRBool(value.codegen, value.isNull) : IRBool();
    return TransientValue::fromCast(value, target, failure);
}
//---------------------------------------------------------------------------
IRBool ConsumerContext::evaluateCondition(Expression* expression)
// The conjuncts that cannot raise joined without branches, then each one that
// may behind a branch on all before it, in a nested context: its values do
// not reach the code after the merge
{
    std::vector<Expression*> conjuncts;
    if (expression->getKind() == ExpressionKind::Nary && static_cast<NaryExpression&>(*expression).getOperation() == operation::And) {
        for (const ExpressionPtr& argument : static_cast<NaryExpression&>(*expression).getArguments()) conjuncts.push_back(argument.get());
    } else {
        conjuncts.push_back(expression);
    }
    CodeGen& codegen = *scope->context->codegen;
    IRBool result;
    std::vector<Expression*> guarded;
    for (Expression* conjunct : conjuncts) {
        if (errorRisk(conjunct) != ErrorRisk::None) {
            guarded.push_back(conjunct);
            continue;
        }
        IRBool value = conditionValue(evaluate(conjunct), false);
        result = result.isPresent() ? result.andIfPresent(value) : value;
    }
    orderByErrorRisk(guarded);
    for (Expression* conjunct : guarded) {
        uint32_t constant = result.isPresent() ? result.constantValue() : 1;
        if (constant == 2) break;
        if (constant == 1) {
            IRBool value = conditionValue(evaluate(conjunct), false);
            result = result.isPresent() ? result.andIfPresent(value) : value;
            continue;
        }
        uint32_t before = codegen.currentBlock(), thenBlock = codegen.createBlock("then"), contBlock = codegen.createBlock("cont");
        codegen.conditionalBranch(result, thenBlock, contBlock);
        codegen.setInsertBlock(thenBlock);
        IRBool value;
        {
            ConsumerContext nested(*this);
            value = conditionValue(nested.evaluate(conjunct), false);
        }
        uint32_t thenEnd = codegen.currentBlock();
        bool open = !codegen.isTerminated();
        if (open) codegen.branch(contBlock);
        codegen.setInsertBlock(contBlock);
        IRBool no(codegen, false);
        result = open ? IRBool(&codegen, codegen.mergeValues(result.id, thenEnd, value, before, no)) : no;
    }
    return result.isPresent() ? result : IRBool(codegen, true);
}
//---------------------------------------------------------------------------
void ConsumerContext::orderByErrorRisk(std::vector<Expression*>& conditions)
// Each condition's risk once, then a stable sort
{
    std::vector<std::pair<ErrorRisk, Expression*>> ranked;
    ranked.reserve(conditions.size());
    for (Expression* condition : conditions) ranked.emplace_back(condition ? errorRisk(condition) : ErrorRisk::None, condition);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t index = 0; index < ranked.size(); ++index) conditions[index] = ranked[index].second;
}
//---------------------------------------------------------------------------
ErrorRisk ConsumerContext::errorRisk(Expression* expression)
// The expression's own operations, then the providers of the IUs it reads that are still unasked
{
    ErrorRisk risk = talvo::errorRisk(*expression);
    expression->forEachIURef([&](IURefExpression& ref) {
        if (scope->values.count(ref.getIU())) return true;
        auto provider = scope->providers.find(ref.getIU());
        if (provider != scope->providers.end() && provider->second) risk = std::max(risk, provider->second->errorRisk());
        return true;
    });
    return risk;
}
//---------------------------------------------------------------------------
void ConsumerContext::checkCancellation()
// Relaxed reads of the flags suffice: the loop asks again on its next tuple.
// The loops that ask may run long within one morsel, so they also end the
// morsel once its job is stopped (only consumers of that job's morsels
// stop it, when they need no more tuples)
{
    CompilationContext& context = *scope->context;
    CodeGen& codegen = *context.codegen;
    IRUInt8 flag(&codegen, context.cancellationFlag().atomicLoad(IRType(IRTypeKind::Int8)));
    codegen.branchIf(flag != IRUInt8(codegen, 0), codegen.getFunctionBuilder()->cancellationBlock());
    if (!scope->exitBlock) return;
    IRUInt8 stopped(&codegen, context.jobStoppedFlag().atomicLoad(IRType(IRTypeKind::Int8)));
    codegen.branchIf(stopped != IRUInt8(codegen, 0), scope->exitBlock);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The required-IU row of the context's pipeline and the index of an IU in it
struct SpillRow {
    /// The pipeline
    Pipeline& pipeline;
    /// The row in the local state
    IRBytePtr row;

    /// Constructor
    SpillRow(CompilationContext& context, Pipeline& pipeline) : pipeline(pipeline), row(context.codegen, pipeline.localStatePointer(context, pipeline.rowOffset).id, 0) {}
    /// The attribute index of an IU; XX000 when the pipeline does not carry it
    uint32_t indexOf(const IU* iu) const {
        auto iter = pipeline.requiredIUs.find(iu);
        if (iter == pipeline.requiredIUs.end()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(consumerContextSource, "requested IU \"{0}\" not found"), iu->name));
        return iter->second;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ConsumerContext::spillIUs(const IUSet& ius)
// Strings are stored without copying: the row is read before the values end
{
    if (ius.empty()) return;
    SpillRow spill(*scope->context, *scope->pipeline);
    NullByteCache cache(spill.pipeline.row);
    for (IU* iu : ius) spill.pipeline.row.storeAttributeTransient(spill.row, spill.indexOf(iu), getIU(iu), cache);
}
//---------------------------------------------------------------------------
void ConsumerContext::spillNulls(const IUSet& ius)
// The null bits change; a boolean's value byte becomes false as well: the
// logic operators combine it with the null bit before testing it, and the
// slot may hold a byte no row wrote. An IU whose type is not nullable
// cannot be NULL.
{
    if (ius.empty()) return;
    SpillRow spill(*scope->context, *scope->pipeline);
    NullByteCache cache(spill.pipeline.row);
    for (IU* iu : ius) {
        uint32_t index = spill.indexOf(iu);
        TypeWord type = spill.pipeline.row.getTypes()[index];
        if (!typeword::isNullable(type)) continue;
        cache.setNull(spill.row, spill.pipeline.row.getEntries()[index].nullBit, true, false);
        if (physicalClassOf(type) == PhysicalClass::Bool)
            spill.row.store(static_cast<int32_t>(spill.pipeline.row.getEntries()[index].offset), IRType(IRTypeKind::Bool), IRBool(*scope->context->codegen, false));
    }
}
//---------------------------------------------------------------------------
void ConsumerContext::bindRequiredIUs(const IUSet& ius)
// Loads through the pipeline
{
    for (IU* iu : ius) bindIU(iu, scope->pipeline->loadRequiredIU(*scope->context, iu));
}
//---------------------------------------------------------------------------
void emitBumpResultValue(ConsumerContext& context)
// One run-time call on the step's global state
{
    CompilationContext& compilation = context.getContext();
    emitRuntimeCall(*compilation.codegen, RuntimeFunctions::Descriptors::bumpResultValue, {compilation.globalState().id});
}
//---------------------------------------------------------------------------
void combineConditions(const SQLValue* left, const SQLValue* right, const Collation* collations, uint32_t count, uint32_t target)
// Batches of up to eight comparisons ANDed as a balanced tree before one branch; a string comparison starts a batch
{
    if (!count) return;
    CodeGen& codegen = *left[0].codegen;
    IRBool slots[combinedComparisonSlots];
    uint32_t used = 0;
    auto flush = [&]() {
        while (used > 1) {
            uint32_t half = 0;
            for (uint32_t index = 0; index + 1 < used; index += 2) slots[half++] = slots[index].andIfPresent(slots[index + 1]);
            if (used % 2) slots[half++] = slots[used - 1];
            used = half;
        }
        codegen.branchIfNot(slots[0], target);
        used = 0;
    };
    for (uint32_t index = 0; index < count; ++index) {
        if (used == combinedComparisonSlots || (isStringRepresentation(left[index].type) && used > 0)) flush();
        slots[used++] = conditionValue(emitIsNotDistinctFrom(left[index], right[index], collations ? &collations[index] : nullptr), false);
    }
    flush();
}
//---------------------------------------------------------------------------
void freeTransientValue(const SQLValue& value)
// The run time leaves anything but a transient string alone
{
    emitRuntimeCall(*value.codegen, TextRuntime::Descriptors::freeTransient, {value.value});
}
//---------------------------------------------------------------------------
bool producesTemporaryString(const Expression& expression)
// Strings are the only values a computation allocates
{
    return isStringRepresentation(expression.getType());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
