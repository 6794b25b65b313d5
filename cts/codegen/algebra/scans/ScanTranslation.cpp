#include <optional>
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/BitSet.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Loads one column of the current tuple when an operator first asks for its
/// IU, or ahead of every check where the accessor finds that cheap
class ColumnProvider final : public IUProvider {
    /// The loads of the current tuple
    AttributeAccessor* accessor;
    /// The attribute index
    uint32_t attribute;

    /// The value loaded ahead, if any
    std::optional<SQLValue> loaded;

    public:
    /// Constructor
    ColumnProvider(AttributeAccessor& accessor, uint32_t attribute) : accessor(&accessor), attribute(attribute) {}
    /// Loads the column now, for every later request
    void loadAhead() { loaded = accessor->loadAttribute(attribute); }
    /// Loads the column
    SQLValue provide(ConsumerContext& /*context*/, IU* /*iu*/) override { return loaded ? *loaded : accessor->loadAttribute(attribute); }
};
//---------------------------------------------------------------------------
/// Computes a computation of the scan where an operator first asks for its
/// IU, so that a conversion that may fail runs only for the tuples the
/// checks before that request let through
class ComputationProvider final : public IUProvider {
    /// The computation
    const ScanComputation* computation;
    /// The loads of the current tuple when the format stores computed paths, else null
    AttributeAccessor* accessor;
    /// The computation's position in the scan's list
    uint32_t index;

    public:
    /// Constructor
    ComputationProvider(const ScanComputation& computation, AttributeAccessor* accessor, uint32_t index) : computation(&computation), accessor(accessor), index(index) {}
    /// Loads or computes the value
    SQLValue provide(ConsumerContext& context, IU* /*iu*/) override {
        if (accessor) return loadScanComputation(context, *accessor, index, *computation);
        return context.evaluate(computation->expression.get());
    }
    /// As the computation's expression
    ErrorRisk errorRisk() const override { return talvo::errorRisk(*computation->expression); }
};
//---------------------------------------------------------------------------
/// Binds the computations of a scan in the context: those that allocate a
/// string are computed at once (their strings are freed where every check
/// ends, which they must dominate) and only look values up; the others
/// through providers, when first asked for
void bindScanComputations(ConsumerContext& context, const Scan& scan, AttributeAccessor* accessor, std::vector<TransientValue>& computed, std::vector<ComputationProvider>& providers)
// The providers must not move once bound
{
    const auto& computations = scan.getComputations();
    providers.reserve(computations.size());
    for (uint32_t index = 0; index < computations.size(); ++index) {
        const ScanComputation& computation = computations[index];
        AttributeAccessor* paths = (accessor && accessor->hasPathAttributes() && computation.mode == ComputationMode::Access) ? accessor : nullptr;
        if (!isStringRepresentation(computation.iu->type)) {
            providers.emplace_back(computation, paths, index);
            context.bindIUProvider(computation.iu.get(), &providers.back());
            continue;
        }
        computed.push_back(paths ? TransientValue::fromValue(loadScanComputation(context, *paths, index, computation)) : context.evaluateOwned(computation.expression.get()));
        context.bindIU(computation.iu.get(), computed.back().value);
    }
}
//---------------------------------------------------------------------------
/// The longest string constant of an IN list a batch compares (an inline string)
constexpr size_t batchInStringLimit = 12;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<uint32_t> computeRequiredColumns(const Scan& scan)
// Restricted attributes and used attributes, sorted and unique
{
    std::vector<uint32_t> result;
    for (const ScanRestriction& restriction : scan.getRestrictions())
        if (restriction.mode != RestrictionMode::False) result.push_back(restriction.attribute);
    const auto& attributes = scan.getAttributes();
    for (uint32_t index = 0; index < attributes.size(); ++index)
        if (attributes[index].iu && attributes[index].iu->firstUse()) result.push_back(index);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}
//---------------------------------------------------------------------------
void emitScanReaderSetup(CodeGen& codegen, RelationScanLogic& scanLogic, IRPtr globalState, const std::vector<uint32_t>& requiredColumns)
// The column list as a global data block, else a null pointer and 0
{
    IRPtr required(codegen);
    uint32_t requiredCount = 0;
    if (scanLogic.needsRequiredColumns()) {
        static const uint32_t noColumn = 0;
        required = codegen.globalData(requiredColumns.empty() ? &noColumn : requiredColumns.data(), 4 * requiredColumns.size(), 15, "requiredColumns");
        requiredCount = static_cast<uint32_t>(requiredColumns.size());
    }
    scanLogic.setupGlobalState(globalState, required, IRUInt32(codegen, requiredCount), IRPtr(codegen), IRPtr(codegen), IRUInt32(codegen, 0u));
}
//---------------------------------------------------------------------------
void createScanExpressionTranslators(CompilationContext& context, const Scan& scan, Pipeline& pipeline)
// Computations, restriction bounds, residuals
{
    for (const ScanComputation& computation : scan.getComputations()) context.createExpressionTranslator(computation.expression.get(), &pipeline);
    for (const ScanRestriction& restriction : scan.getRestrictions()) {
        if (restriction.value) context.createExpressionTranslator(restriction.value.get(), &pipeline);
        if (restriction.upper) context.createExpressionTranslator(restriction.upper.get(), &pipeline);
    }
    for (const ExpressionPtr& residual : scan.getResiduals()) context.createExpressionTranslator(residual.get(), &pipeline);
}
//---------------------------------------------------------------------------
SQLValue indexKeyValue(const SQLValue& value, TypeWord columnType)
// The value's nullability is kept; a trimmed key takes no length bound, so
// that a longer text finds nothing instead of failing
{
    bool nullable = typeword::isNullable(value.type);
    switch (indexKeyConversion(columnType, value.type)) {
        case IndexKeyConversion::Cast: return castValue(value, typeword::withNullable(columnType, nullable), 0);
        case IndexKeyConversion::Trim: return castValue(value, typeword::make(SqlTypeId::Char, 0, 0, nullable), 0);
        default: return value;
    }
}
//---------------------------------------------------------------------------
SQLValue indexEqualityKeyValue(const SQLValue& value, TypeWord columnType)
// The checked cast: a number out of the column's range, or with digits
// past its scale, has no exact image there and is no key of it
{
    if (indexEqualityKeyConversion(columnType, value.type) != IndexKeyConversion::Exact) return indexKeyValue(value, columnType);
    CodeGen& codegen = *value.codegen;
    IRBool failure;
    SQLValue key = castValueChecked(value, typeword::withNullable(columnType, true), failure);
    if (!failure.isPresent()) return key;
    if (key.isNull != SQLValue::noValue) failure = failure.orIfPresent(IRBool(&codegen, key.isNull));
    key.isNull = failure.id;
    key.type = typeword::withNullable(columnType, true);
    return key;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The comparison of a single-value mode (Equal to GreaterOrEqual) of the
/// attribute's value with a value, NULL as false
IRBool comparisonCondition(RestrictionMode mode, const SQLValue& attribute, const SQLValue& value, const PackingInfo* collation)
// The operands swapped for > and >=
{
    auto condition = [](const SQLValue& comparison) { return conditionValue(comparison, false); };
    switch (mode) {
        case RestrictionMode::Equal: return condition(emitEqual(attribute, value, collation));
        case RestrictionMode::NotEqual: return condition(emitNotEqual(attribute, value, collation));
        case RestrictionMode::Is: return condition(emitIsNotDistinctFrom(attribute, value, collation));
        case RestrictionMode::IsNot: return condition(emitIsDistinctFrom(attribute, value, collation));
        case RestrictionMode::Less: return condition(emitLess(attribute, value, collation));
        case RestrictionMode::LessOrEqual: return condition(emitLessOrEqual(attribute, value, collation));
        case RestrictionMode::Greater: return condition(emitLess(value, attribute, collation));
        case RestrictionMode::GreaterOrEqual: return condition(emitLessOrEqual(value, attribute, collation));
        default: return IRBool();
    }
}
//---------------------------------------------------------------------------
/// Is the type one whose comparisons a batch checks: fixed-width, compared
/// without a branch
bool isBatchComparable(TypeWord type)
// Numbers, dates, times, timestamps
{
    static constexpr SqlTypeId fixedWidth[] = {SqlTypeId::SmallInt, SqlTypeId::Integer, SqlTypeId::BigInt, SqlTypeId::Numeric, SqlTypeId::Date, SqlTypeId::Time, SqlTypeId::Timestamp};
    return std::any_of(std::begin(fixedWidth), std::end(fixedWidth), [type](SqlTypeId id) { return isTypeId(type, id); });
}
//---------------------------------------------------------------------------
/// Can values of the two types be compared as they are stored? Equal types,
/// integers of any widths (after a sign extension), numerics of one scale
bool batchComparableTypes(TypeWord a, TypeWord b)
// Without nullability
{
    a = typeword::withNullable(a, false);
    b = typeword::withNullable(b, false);
    auto isInteger = [](TypeWord t) { return isTypeId(t, SqlTypeId::SmallInt) || isTypeId(t, SqlTypeId::Integer) || isTypeId(t, SqlTypeId::BigInt); };
    if (a == b || (isInteger(a) && isInteger(b))) return true;
    return isTypeId(a, SqlTypeId::Numeric) && isTypeId(b, SqlTypeId::Numeric) && typeword::modifier2(a) == typeword::modifier2(b);
}
//---------------------------------------------------------------------------
/// The scan's attribute holding the IU an expression references, or -1
int32_t scanAttributeOf(const Scan& scan, const Expression& expression)
// The first attribute holding the IU
{
    if (expression.getKind() != ExpressionKind::IURef) return -1;
    const IU* iu = static_cast<const IURefExpression&>(expression).getIU();
    const auto& attributes = scan.getAttributes();
    for (size_t index = 0; index < attributes.size(); ++index)
        if (attributes[index].iu.get() == iu) return static_cast<int32_t>(index);
    return -1;
}
//---------------------------------------------------------------------------
/// The comparison of two of the scan's attributes a batch can check, or null
const ComparisonExpression* batchColumnComparison(const Expression& residual, const Scan& scan)
// Single-value modes without "is" and "is not", no collation
{
    if (residual.getKind() != ExpressionKind::Compare) return nullptr;
    const auto& comparison = static_cast<const ComparisonExpression&>(residual);
    ComparisonMode mode = comparison.getMode();
    if (mode == ComparisonMode::Is || mode == ComparisonMode::IsNot || comparison.getCollation() != Collation{}) return nullptr;
    int32_t left = scanAttributeOf(scan, *comparison.getLeft());
    int32_t right = scanAttributeOf(scan, *comparison.getRight());
    if (left < 0 || right < 0) return nullptr;
    TypeWord leftType = scan.getAttributes()[left].iu->type;
    TypeWord rightType = scan.getAttributes()[right].iu->type;
    if (!isBatchComparable(typeword::withNullable(leftType, false)) || !batchComparableTypes(leftType, rightType)) return nullptr;
    return &comparison;
}
//---------------------------------------------------------------------------
/// The deepest expression a batch evaluates for every tuple
constexpr uint32_t batchExpressionDepth = 8;
//---------------------------------------------------------------------------
/// Is an expression cheap to evaluate for every tuple of a batch, whatever
/// the checks before it: comparisons, arithmetic and logic over the scan's
/// attributes, constants and parameters of numbers (doubles too), dates
/// and times; no string, call, computation or subquery. Collects the
/// attributes it reads.
bool isCheapBatchExpression(Expression& expression, const Scan& scan, uint32_t depth, std::vector<uint32_t>& attributes)
// By kind and type, recursively over the children
{
    if (depth > batchExpressionDepth) return false;
    TypeWord type = typeword::withNullable(expression.getType(), false);
    if (!isTypeId(type, SqlTypeId::Bool) && !isTypeId(type, SqlTypeId::Double) && !isBatchComparable(type)) return false;
    switch (expression.getKind()) {
        case ExpressionKind::Const:
        case ExpressionKind::Param: return true;
        case ExpressionKind::IURef: {
            int32_t attribute = scanAttributeOf(scan, expression);
            if (attribute < 0) return false;
            attributes.push_back(static_cast<uint32_t>(attribute));
            return true;
        }
        case ExpressionKind::Compare:
            if (static_cast<const ComparisonExpression&>(expression).getCollation() != Collation{}) return false;
            [[fallthrough]];
        case ExpressionKind::Binary:
        case ExpressionKind::Unary:
        case ExpressionKind::Nary:
            for (uint32_t index = 0; ExpressionPtr* child = expression.getChildSlot(index); ++index)
                if (!*child || !isCheapBatchExpression(**child, scan, depth + 1, attributes)) return false;
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// The attributes a residual that a batch evaluates whole reads; false
/// when it is none such
bool cheapBatchResidual(const Expression& residual, const Scan& scan, std::vector<uint32_t>& attributes)
// Boolean, unable to fail
{
    attributes.clear();
    if (!isTypeId(typeword::withNullable(residual.getType(), false), SqlTypeId::Bool) || errorRisk(residual) != ErrorRisk::None) return false;
    return isCheapBatchExpression(const_cast<Expression&>(residual), scan, 0, attributes);
}
//---------------------------------------------------------------------------
/// A range of a column that holds no NULL between two constants, as one
/// comparison of the distance from the lower bound: x in [lo, hi] exactly
/// when x - lo, wrapping, is at most hi - lo unsigned, in either order of
/// the integers. Dates compare their day numbers unsigned; integers and
/// numerics of one scale compare signed. Empty where that does not apply.
IRBool distanceRangeCondition(const ScanRestriction& restriction, const Scan& scan, const SQLValue& attribute)
// Open bounds become closed ones a step inside; an empty range stays with the comparisons
{
    if (attribute.isNull != SQLValue::noValue || restriction.collate != Collation{} || !restriction.value || !restriction.upper) return IRBool();
    if (restriction.value->getKind() != ExpressionKind::Const || restriction.upper->getKind() != ExpressionKind::Const) return IRBool();
    TypeWord type = typeword::withNullable(scan.getAttributes()[restriction.attribute].iu->type, false);
    bool date = isTypeId(type, SqlTypeId::Date);
    bool numeric = isTypeId(type, SqlTypeId::Numeric) && logicForType(type).physicalClass() == static_cast<uint8_t>(PhysicalClass::Int64);
    bool integer = isTypeId(type, SqlTypeId::SmallInt) || isTypeId(type, SqlTypeId::Integer) || isTypeId(type, SqlTypeId::BigInt);
    if (!date && !numeric && !integer) return IRBool();
    const Value& lowValue = static_cast<const ConstExpression&>(*restriction.value).getValue();
    const Value& highValue = static_cast<const ConstExpression&>(*restriction.upper).getValue();
    if (lowValue.isNull || highValue.isNull || !batchComparableTypes(restriction.value->getType(), type) || !batchComparableTypes(restriction.upper->getType(), type)) return IRBool();
    // A numeric bound of more digits holds 128 bits
    for (const ExpressionPtr* bound : {&restriction.value, &restriction.upper})
        if (numeric && logicForType((*bound)->getType()).physicalClass() != static_cast<uint8_t>(PhysicalClass::Int64)) return IRBool();
    // The bounds in the order of the comparison: unsigned days, else signed integers
    auto bits = [date](const Value& value, TypeWord boundType) -> uint64_t {
        if (date) return static_cast<uint32_t>(value.getInt32());
        if (isTypeId(boundType, SqlTypeId::SmallInt)) return static_cast<uint64_t>(static_cast<int64_t>(value.getInt16()));
        if (isTypeId(boundType, SqlTypeId::Integer)) return static_cast<uint64_t>(static_cast<int64_t>(value.getInt32()));
        return static_cast<uint64_t>(value.getInt64());
    };
    constexpr uint64_t signBit = uint64_t(1) << 63;
    // Flipping the sign bit maps the signed order onto the unsigned one
    uint64_t flip = date ? 0 : signBit;
    uint64_t low = bits(lowValue, typeword::withNullable(restriction.value->getType(), false)) ^ flip;
    uint64_t high = bits(highValue, typeword::withNullable(restriction.upper->getType(), false)) ^ flip;
    bool openLower = restriction.mode == RestrictionMode::OpenClosedRange || restriction.mode == RestrictionMode::OpenRange;
    bool openUpper = restriction.mode == RestrictionMode::ClosedOpenRange || restriction.mode == RestrictionMode::OpenRange;
    if (openLower) {
        if (low == ~uint64_t(0)) return IRBool();
        ++low;
    }
    if (openUpper) {
        if (high == 0) return IRBool();
        --high;
    }
    if (low > high) return IRBool();
    CodeGen& codegen = *attribute.codegen;
    IRUInt64 x = date ? IRUInt64(IRUInt32(&codegen, attribute.value)) : IRUInt64(&codegen, int64Of(codegen, attribute.value).id);
    return (x - (low ^ flip)) <= (high - low);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRBool restrictionCondition(ConsumerContext& consumer, const ScanRestriction& restriction, const Scan& scan)
// The comparisons of the mode table over the attribute's value, NULL as false
{
    CodeGen& codegen = *consumer.getContext().codegen;
    if (restriction.mode == RestrictionMode::False) return IRBool(codegen, false);
    SQLValue attribute = consumer.getIU(scan.getAttributes()[restriction.attribute].iu.get());
    if (restriction.mode == RestrictionMode::IsNotNull) {
        if (attribute.isNull == SQLValue::noValue) return IRBool(codegen, true);
        return !IRBool(&codegen, attribute.isNull);
    }
    const PackingInfo* collation = &restriction.collate;
    SQLValue value = consumer.evaluate(restriction.value.get());
    if (restriction.mode <= RestrictionMode::GreaterOrEqual) return comparisonCondition(restriction.mode, attribute, value, collation);
    auto condition = [](const SQLValue& comparison) { return conditionValue(comparison, false); };
    if (IRBool distance = distanceRangeCondition(restriction, scan, attribute); distance.isPresent()) return distance;
    SQLValue upper = consumer.evaluate(restriction.upper.get());
    bool openLower = restriction.mode == RestrictionMode::OpenClosedRange || restriction.mode == RestrictionMode::OpenRange;
    bool openUpper = restriction.mode == RestrictionMode::ClosedOpenRange || restriction.mode == RestrictionMode::OpenRange;
    IRBool lowerHolds = condition(openLower ? emitLess(value, attribute, collation) : emitLessOrEqual(value, attribute, collation));
    IRBool upperHolds = condition(openUpper ? emitLess(attribute, upper, collation) : emitLessOrEqual(attribute, upper, collation));
    return lowerHolds.andIfPresent(upperHolds);
}
//---------------------------------------------------------------------------
bool isBatchRestriction(const ScanRestriction& restriction, const Scan& scan)
// Comparable types rule out a conversion that could overflow
{
    switch (restriction.mode) {
        case RestrictionMode::Equal:
        case RestrictionMode::NotEqual:
        case RestrictionMode::Less:
        case RestrictionMode::LessOrEqual:
        case RestrictionMode::Greater:
        case RestrictionMode::GreaterOrEqual:
        case RestrictionMode::ClosedRange:
        case RestrictionMode::OpenClosedRange:
        case RestrictionMode::ClosedOpenRange:
        case RestrictionMode::OpenRange: break;
        default: return false;
    }
    const IU* iu = scan.getAttributes()[restriction.attribute].iu.get();
    if (!iu || restriction.collate != Collation{}) return false;
    TypeWord type = typeword::withNullable(iu->type, false);
    if (!isBatchComparable(type)) return false;
    auto fits = [type](const ExpressionPtr& bound) {
        if (!bound || (bound->getKind() != ExpressionKind::Const && bound->getKind() != ExpressionKind::Param)) return false;
        return batchComparableTypes(bound->getType(), type);
    };
    return fits(restriction.value) && (restriction.upper ? fits(restriction.upper) : restriction.mode < RestrictionMode::ClosedRange);
}
//---------------------------------------------------------------------------
bool isStringHeadRestriction(const ScanRestriction& restriction, const Scan& scan)
// A constant, so that the halves are known when the code is generated
{
    if (restriction.mode != RestrictionMode::Equal || restriction.collate != Collation{}) return false;
    const IU* iu = scan.getAttributes()[restriction.attribute].iu.get();
    if (!iu || !restriction.value || restriction.value->getKind() != ExpressionKind::Const) return false;
    TypeWord type = typeword::withNullable(iu->type, false);
    if (!isTypeId(type, SqlTypeId::Char) && !isTypeId(type, SqlTypeId::Text)) return false;
    const Value& value = static_cast<const ConstExpression&>(*restriction.value).getValue();
    return !value.isNull && typeword::withNullable(value.type, false) == type;
}
//---------------------------------------------------------------------------
bool isBatchResidual(const Expression& residual, const Scan& scan)
// A comparison of two attributes
{
    return batchColumnComparison(residual, scan) != nullptr;
}
//---------------------------------------------------------------------------
IRBool batchRestrictionCondition(ConsumerContext& consumer, const Scan& scan, AttributeAccessor& accessor, const DynamicBitSet& chosen, const DynamicBitSet& heads)
// Lazy column providers as for a tuple, the conditions joined without branches
{
    ConsumerContext context(consumer);
    const auto& restrictions = scan.getRestrictions();
    const auto& residuals = scan.getResiduals();
    // Each attribute is bound once: the providers never move
    std::vector<ColumnProvider> providers;
    providers.reserve(scan.getAttributes().size());
    std::vector<uint32_t> bound;
    auto bindAttribute = [&](uint32_t attribute) {
        if (std::find(bound.begin(), bound.end(), attribute) != bound.end()) return;
        bound.push_back(attribute);
        providers.emplace_back(accessor, attribute);
        context.bindIUProvider(scan.getAttributes()[attribute].iu.get(), &providers.back());
    };
    IRBool condition;
    for (uint32_t position : heads) {
        const ScanRestriction& restriction = restrictions[position];
        bindAttribute(restriction.attribute);
        SQLValue attribute = context.getIU(scan.getAttributes()[restriction.attribute].iu.get());
        condition = condition.andIfPresent(emitStringHeadEqual(attribute, context.evaluate(restriction.value.get())));
    }
    for (uint32_t position : chosen) {
        if (position < restrictions.size()) {
            const ScanRestriction& restriction = restrictions[position];
            bindAttribute(restriction.attribute);
            condition = condition.andIfPresent(restrictionCondition(context, restriction, scan));
            continue;
        }
        const ComparisonExpression& comparison = *batchColumnComparison(*residuals[position - restrictions.size()], scan);
        uint32_t left = static_cast<uint32_t>(scanAttributeOf(scan, *comparison.getLeft()));
        uint32_t right = static_cast<uint32_t>(scanAttributeOf(scan, *comparison.getRight()));
        bindAttribute(left);
        bindAttribute(right);
        SQLValue leftValue = context.getIU(scan.getAttributes()[left].iu.get());
        SQLValue rightValue = context.getIU(scan.getAttributes()[right].iu.get());
        RestrictionMode mode = static_cast<RestrictionMode>(static_cast<uint32_t>(comparison.getMode()) + static_cast<uint32_t>(RestrictionMode::Equal));
        condition = condition.andIfPresent(comparisonCondition(mode, leftValue, rightValue, nullptr));
    }
    return condition;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> batchResidualColumns(Expression& residual, const Scan& scan)
// A column in a list of its own type's constants (strings inline), without
// a collation; else the columns of a cheap condition that is not a batched
// comparison of two columns
{
    if (residual.getKind() != ExpressionKind::In) {
        std::vector<uint32_t> attributes;
        if (batchColumnComparison(residual, scan) || !cheapBatchResidual(residual, scan, attributes)) return {};
        std::sort(attributes.begin(), attributes.end());
        attributes.erase(std::unique(attributes.begin(), attributes.end()), attributes.end());
        return attributes;
    }
    if (errorRisk(residual) != ErrorRisk::None) return {};
    const auto& in = static_cast<const InExpression&>(residual);
    if (in.getInputCount() != 1 || in.isMatch() || in.getValues().empty()) return {};
    int32_t column = scanAttributeOf(scan, *in.getInput(0));
    if (column < 0) return {};
    for (const Collation& collation : in.getCollations())
        if (collation != Collation{}) return {};
    TypeWord type = typeword::withNullable(in.getInput(0)->getType(), false);
    bool text = isTypeId(type, SqlTypeId::Char) || isTypeId(type, SqlTypeId::Text);
    if (!text && !isBatchComparable(type)) return {};
    for (const Value& value : in.getValues())
        if (value.isNull || typeword::withNullable(value.type, false) != type || (text && value.toText().size() > batchInStringLimit)) return {};
    return {static_cast<uint32_t>(column)};
}
//---------------------------------------------------------------------------
IRBool batchResidualCondition(ConsumerContext& consumer, const Scan& scan, AttributeAccessor& accessor, const DynamicBitSet& chosen)
// As for the restrictions: lazy columns in a nested context, no branches between the conditions
{
    ConsumerContext context(consumer);
    const auto& residuals = scan.getResiduals();
    auto first = static_cast<uint32_t>(scan.getRestrictions().size());
    // Each attribute is bound once: the providers never move
    std::vector<ColumnProvider> providers;
    providers.reserve(scan.getAttributes().size());
    std::vector<uint32_t> bound;
    IRBool condition;
    for (uint32_t position : chosen) {
        if (position < first) continue;
        Expression& residual = *residuals[position - first];
        for (uint32_t column : batchResidualColumns(residual, scan)) {
            if (std::find(bound.begin(), bound.end(), column) != bound.end()) continue;
            bound.push_back(column);
            providers.emplace_back(accessor, column);
            context.bindIUProvider(scan.getAttributes()[column].iu.get(), &providers.back());
        }
        condition = condition.andIfPresent(conditionValue(context.evaluate(&residual), false));
    }
    return condition;
}
//---------------------------------------------------------------------------
void withScanColumns(ConsumerContext& consumer, const Scan& scan, AttributeAccessor& accessor, const std::vector<uint32_t>& columns, const std::function<void(ConsumerContext&)>& body)
// The providers never move
{
    ConsumerContext context(consumer);
    std::vector<ColumnProvider> providers;
    providers.reserve(columns.size());
    for (uint32_t column : columns) {
        providers.emplace_back(accessor, column);
        context.bindIUProvider(scan.getAttributes()[column].iu.get(), &providers.back());
    }
    body(context);
}
//---------------------------------------------------------------------------
void emitScanPredicateChecks(ConsumerContext& consumer, uint32_t skipBlock, const Scan& scan, bool checkRestrictions, const DynamicBitSet& skip)
// A branch to the skip block per failing check
{
    CodeGen& codegen = *consumer.getContext().codegen;
    const auto& restrictions = scan.getRestrictions();
    if (checkRestrictions) {
        for (uint32_t position = 0; position < restrictions.size(); ++position)
            if (!skip.contains(position)) codegen.branchIfNot(restrictionCondition(consumer, restrictions[position], scan), skipBlock);
    }
    const auto& residuals = scan.getResiduals();
    for (uint32_t index = 0; index < residuals.size(); ++index)
        if (!skip.contains(static_cast<uint32_t>(restrictions.size()) + index)) codegen.branchIfNot(consumer.evaluateCondition(residuals[index].get()), skipBlock);
}
//---------------------------------------------------------------------------
void bindScanValue(ConsumerContext& row, IU* iu, const SQLValue& value, uint32_t skipBlock)
// The branch before the binding, which drops the indicator
{
    if (!typeword::isNullable(iu->type) && value.isNull != SQLValue::noValue) row.getContext().codegen->branchIfNot(!IRBool(row.getContext().codegen, value.isNull), skipBlock);
    row.bindIU(iu, value);
}
//---------------------------------------------------------------------------
void consumeScanRow(ConsumerContext& consumer, const Scan& scan)
// The hand-over as the body
{
    consumeScanRow(consumer, scan, true, [](ConsumerContext& row) { row.consume(); });
}
//---------------------------------------------------------------------------
void consumeScanRow(ConsumerContext& consumer, const Scan& scan, bool checkPredicates, const std::function<void(ConsumerContext&)>& body)
// The computations in a nested context, then a failing restriction or
// residual skips to "contScan", where computed strings are freed
{
    CodeGen& codegen = *consumer.getContext().codegen;
    ConsumerContext row(consumer);
    std::vector<TransientValue> computed;
    std::vector<ComputationProvider> providers;
    bindScanComputations(row, scan, nullptr, computed, providers);
    uint32_t contScan = codegen.createBlock("contScan");
    if (checkPredicates) emitScanPredicateChecks(row, contScan, scan, true, DynamicBitSet());
    if (!codegen.isTerminated()) body(row);
    codegen.branch(contScan);
    codegen.setInsertBlock(contScan);
    for (TransientValue& value : computed) value.free();
}
//---------------------------------------------------------------------------
SQLValue loadScanComputation(ConsumerContext& context, AttributeAccessor& accessor, uint32_t index, const ScanComputation& computation)
// Branches only when neither side is known while generating
{
    CodeGen& codegen = *context.getContext().codegen;
    IRValue accessKind;
    SQLValue loaded = accessor.loadPathAttribute(index, accessKind, computation.expression->getType());
    if (loaded.isNull == SQLValue::noValue) return loaded;
    IRUInt8 kind(&codegen, accessKind.id);
    IRBool useLoaded = (!IRBool(&codegen, loaded.isNull)).orIfPresent((kind != uint8_t(3)).andIfPresent(kind != uint8_t(0)));
    return chooseValue(codegen, useLoaded, [&] { return loaded; }, [&] {
        ConsumerContext nested(context);
        SQLValue computed = nested.evaluate(computation.expression.get());
        computed.type = loaded.type;
        return computed;
    });
}
//---------------------------------------------------------------------------
void consumeStoredTuple(ConsumerContext& consumer, const Scan& scan, const std::vector<uint32_t>& requiredColumns, AttributeAccessor& accessor, const DynamicBitSet& skip, const std::function<void(ConsumerContext&)>& bindMore, const std::function<void(ConsumerContext&)>& body)
// Lazy columns, computations, further IUs, checks, the body, releases in "contScan"
{
    CodeGen& codegen = *consumer.getContext().codegen;
    ConsumerContext context(consumer);
    const auto& attributes = scan.getAttributes();
    std::vector<ColumnProvider> providers;
    providers.reserve(requiredColumns.size());
    for (uint32_t column : requiredColumns) {
        providers.emplace_back(accessor, column);
        if (accessor.loadsAheadCheaply() && !isStringRepresentation(attributes[column].iu->type)) providers.back().loadAhead();
        context.bindIUProvider(attributes[column].iu.get(), &providers.back());
    }
    std::vector<TransientValue> computed;
    std::vector<ComputationProvider> computationProviders;
    bindScanComputations(context, scan, &accessor, computed, computationProviders);
    if (bindMore) bindMore(context);
    uint32_t contScan = codegen.createBlock("contScan");
    // The optimizer makes the IU of a column non-nullable when a predicate
    // rejects its NULLs; a stored NULL of such a column ends the tuple here,
    // as the IU's value carries no NULL indicator
    for (uint32_t column : requiredColumns) {
        if (typeword::isNullable(attributes[column].iu->type)) continue;
        SQLValue stored = accessor.loadAttribute(column);
        if (stored.isNull != SQLValue::noValue) codegen.branchIfNot(!IRBool(&codegen, stored.isNull), contScan);
    }
    emitScanPredicateChecks(context, contScan, scan, true, skip);
    if (!codegen.isTerminated()) body(context);
    codegen.branch(contScan);
    codegen.setInsertBlock(contScan);
    for (TransientValue& value : computed) value.free();
}
//---------------------------------------------------------------------------
void consumeTableTuple(ConsumerContext& consumer, const TableScan& scan, const std::vector<uint32_t>& requiredColumns, AttributeAccessor& accessor, IRUInt64 tupleId, const DynamicBitSet& skip, const std::function<void(ConsumerContext&)>& body)
// A stored tuple with the used pseudo-columns
{
    CodeGen& codegen = *consumer.getContext().codegen;
    consumeStoredTuple(consumer, scan, requiredColumns, accessor, skip, [&](ConsumerContext& context) {
        if (IU* tid = scan.getTid(); tid && tid->firstUse()) context.bindIU(tid, SQLValue{&codegen, tupleId.id, SQLValue::noValue, tid->type, 0});
        if (IU* tableoid = scan.getTableOid(); tableoid && tableoid->firstUse()) context.bindIU(tableoid, SQLValue{&codegen, IRUInt32(codegen, scan.getTableId().index()).id, SQLValue::noValue, tableoid->type, 0});
        if (IU* rowstate = scan.getRowState(); rowstate && rowstate->firstUse()) context.bindIU(rowstate, SQLValue{&codegen, IRUInt64(codegen, uint64_t(0)).id, SQLValue::noValue, rowstate->type, 0});
    }, body);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
