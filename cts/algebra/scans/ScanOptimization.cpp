#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/LiteralRestriction.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <optional>
#include <tuple>
//---------------------------------------------------------------------------
// The scan's optimisation: residuals of simple shapes become restrictions,
// several comparisons of one attribute merge into one interval, and the
// filter is put in evaluation order. Only columns whose selection
// primitives read values take comparison restrictions, and bounds of the
// column's own type are ordered as those primitives order them, so that a
// merged restriction selects the rows its comparisons select.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The comparisons evaluating a predicate makes at most, at least one; a
/// comparison of strings counts twice, as their values take more bytes to
/// load and compare
double residualComparisons(Expression& predicate)
// A comparison counts one, BETWEEN two, IN one per value
{
    double comparisons = 0;
    auto visit = [&](auto& self, Expression& expression) -> void {
        double count = 0;
        if (expression.getKind() == ExpressionKind::Compare) count = 1;
        if (expression.getKind() == ExpressionKind::In) count = static_cast<double>(static_cast<InExpression&>(expression).getValues().size());
        if (expression.getKind() == ExpressionKind::Nary) {
            uint32_t operation = static_cast<NaryExpression&>(expression).getOperation();
            if (operation == operation::Between || operation == operation::BetweenSymmetric) count = 2;
        }
        ExpressionPtr* first = expression.getChildSlot(0);
        if (count > 0 && first && *first && isStringRepresentation((*first)->getType())) count *= 2;
        comparisons += count;
        for (uint32_t index = 0; ExpressionPtr* child = expression.getChildSlot(index); ++index)
            if (*child) callStackGuarded([&] { self(self, **child); });
    };
    visit(visit, predicate);
    return std::max(comparisons, 1.0);
}
//---------------------------------------------------------------------------
/// The comparison codes by name
constexpr uint32_t scanEqual = static_cast<uint32_t>(ComparisonMode::Equal);
constexpr uint32_t scanNotEqual = static_cast<uint32_t>(ComparisonMode::NotEqual);
constexpr uint32_t scanIs = static_cast<uint32_t>(ComparisonMode::Is);
constexpr uint32_t scanIsNot = static_cast<uint32_t>(ComparisonMode::IsNot);
constexpr uint32_t scanLess = static_cast<uint32_t>(ComparisonMode::Less);
constexpr uint32_t scanLessOrEqual = static_cast<uint32_t>(ComparisonMode::LessOrEqual);
constexpr uint32_t scanGreater = static_cast<uint32_t>(ComparisonMode::Greater);
constexpr uint32_t scanGreaterOrEqual = static_cast<uint32_t>(ComparisonMode::GreaterOrEqual);
//---------------------------------------------------------------------------
/// The restriction mode of a comparison code
RestrictionMode scanModeOfCode(uint32_t code)
// Codes 0 to 7 are modes 2 to 9
{
    return static_cast<RestrictionMode>(code + 2);
}
//---------------------------------------------------------------------------
/// The unary expression of an operation, or null
UnaryExpression* scanAsUnary(Expression& expression, uint32_t operation)
// Kind and operation
{
    if (expression.getKind() != ExpressionKind::Unary) return nullptr;
    auto& unary = static_cast<UnaryExpression&>(expression);
    return (unary.getOperation() == operation) ? &unary : nullptr;
}
//---------------------------------------------------------------------------
/// The n-ary expression of an operation with a number of arguments, or null
NaryExpression* scanAsNary(Expression& expression, uint32_t operation, size_t arity)
// Kind, operation and argument count
{
    if (expression.getKind() != ExpressionKind::Nary) return nullptr;
    auto& nary = static_cast<NaryExpression&>(expression);
    return (nary.getOperation() == operation && nary.getArguments().size() == arity) ? &nary : nullptr;
}
//---------------------------------------------------------------------------
/// The value of a constant expression, or null
const Value* scanConstantValue(const ExpressionPtr& expression)
// Constants only
{
    return (expression && expression->getKind() == ExpressionKind::Const) ? &static_cast<const ConstExpression&>(*expression).getValue() : nullptr;
}
//---------------------------------------------------------------------------
/// One end of the interval a restriction or comparison admits
struct ScanIntervalBound {
    /// The slot holding the bound; null when the end is open
    ExpressionPtr* slot = nullptr;
    /// Is the bound itself admitted?
    bool inclusive = false;
};
//---------------------------------------------------------------------------
/// The interval of a comparison code over a value
void scanIntervalOfCode(uint32_t code, ExpressionPtr& value, ScanIntervalBound& lower, ScanIntervalBound& upper)
// "=" is a point; the others bound one side
{
    switch (code) {
        case scanEqual: lower = upper = {&value, true}; break;
        case scanLess: upper = {&value, false}; break;
        case scanLessOrEqual: upper = {&value, true}; break;
        case scanGreater: lower = {&value, false}; break;
        case scanGreaterOrEqual: lower = {&value, true}; break;
        default: break;
    }
}
//---------------------------------------------------------------------------
/// The interval of a restriction of mode "=" to "()" except the null-safe and "!=" modes
void scanIntervalOfRestriction(ScanRestriction& restriction, ScanIntervalBound& lower, ScanIntervalBound& upper)
// The ranges by their names' brackets
{
    auto mode = restriction.mode;
    if (mode < RestrictionMode::ClosedRange) return scanIntervalOfCode(static_cast<uint32_t>(mode) - 2, restriction.value, lower, upper);
    lower = {&restriction.value, mode == RestrictionMode::ClosedRange || mode == RestrictionMode::ClosedOpenRange};
    upper = {&restriction.upper, mode == RestrictionMode::ClosedRange || mode == RestrictionMode::OpenClosedRange};
}
//---------------------------------------------------------------------------
/// The order of two constant bounds of an attribute of a type: -1, 0 or 1;
/// none when undecided. Literals of the attribute's own type are ordered by
/// its selection primitives, which evaluate the restriction; others of one
/// type by the SQL comparison of that type.
std::optional<int32_t> scanConstantOrder(const Value& a, const Value& b, TypeWord attributeType, const Collation& collate)
// NULL bounds are never decided, nor bounds of two types: the attribute may
// compare with each in another way (a text with a char ignoring trailing
// blanks and with a text byte by byte, a timestamp with a timestamptz as an
// instant and with a timestamp as a local time), and the two orders differ
{
    if (a.isNull || b.isNull) return std::nullopt;
    if (typeword::id(a.type) != typeword::id(b.type) || typeword::isArray(a.type) != typeword::isArray(b.type)) return std::nullopt;
    TypeWord own = typeword::withNullable(attributeType, false);
    if (hasComparableSelection(attributeType) && typeword::withNullable(a.type, false) == own && typeword::withNullable(b.type, false) == own) return compareLiteralsBySelection(own, a, b, resolveCollationWord(collate));
    uint8_t equal = Value::equals(a, b, &collate);
    if (equal != 0) return (equal == 2) ? std::optional<int32_t>(0) : std::nullopt;
    uint8_t less = Value::less(a, b, &collate);
    if (less == 1) return std::nullopt;
    return (less == 2) ? -1 : 1;
}
//---------------------------------------------------------------------------
/// The order of the constants in two slots; none when either is no constant
std::optional<int32_t> scanSlotOrder(const ExpressionPtr& a, const ExpressionPtr& b, TypeWord attributeType, const Collation& collate)
// Constants only
{
    const Value *first = scanConstantValue(a), *second = scanConstantValue(b);
    if (!first || !second) return std::nullopt;
    return scanConstantOrder(*first, *second, attributeType, collate);
}
//---------------------------------------------------------------------------
/// Merges two bounds of the same end into mine; false when undecided. With
/// greaterWins the greater value wins (a lower end), else the smaller one
bool scanMergeBound(ScanIntervalBound& mine, const ScanIntervalBound& theirs, bool greaterWins, TypeWord attributeType, const Collation& collate)
// An open end takes the other; two constants are compared, equal values keep mine
{
    if (!theirs.slot) return true;
    if (!mine.slot) {
        mine = theirs;
        return true;
    }
    auto order = scanSlotOrder(*mine.slot, *theirs.slot, attributeType, collate);
    if (!order) return false;
    if (*order == 0) {
        mine.inclusive = mine.inclusive && theirs.inclusive;
        return true;
    }
    if ((*order < 0) == greaterWins) mine = theirs;
    return true;
}
//---------------------------------------------------------------------------
/// The computation of an operand: the computation whose IU the operand
/// references directly or through up to castDepth casts; -1 when none
int32_t scanComputationOfOperand(const std::vector<ScanComputation>& computations, Expression* operand, unsigned castDepth)
// Casts are looked through first
{
    for (unsigned depth = 0; operand && operand->getKind() == ExpressionKind::Cast && depth < castDepth; ++depth) operand = static_cast<CastExpression*>(operand)->getInput().get();
    if (!operand || operand->getKind() != ExpressionKind::IURef) return -1;
    IU* iu = static_cast<IURefExpression*>(operand)->getIU();
    for (size_t index = 0; index < computations.size(); ++index)
        if (computations[index].iu.get() == iu) return static_cast<int32_t>(index);
    return -1;
}
//---------------------------------------------------------------------------
/// The prefix test's exclusive upper bound: the prefix with its last byte
/// increased; none for an empty prefix or one ending in 0xFF
std::optional<Value> scanPrefixUpperBound(const Value& prefix)
// The text's last byte
{
    if (prefix.isNull || prefix.text.empty() || static_cast<unsigned char>(prefix.text.back()) == 0xFF) return std::nullopt;
    std::string bound = prefix.text;
    bound.back() = static_cast<char>(static_cast<unsigned char>(bound.back()) + 1);
    return Value::makeText(prefix.type, bound);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t Scan::attributeIndexOf(const Expression& expression) const
// The first attribute holding the referenced IU
{
    if (expression.getKind() != ExpressionKind::IURef) return -1;
    IU* iu = static_cast<const IURefExpression&>(expression).getIU();
    for (size_t index = 0; index < attributes.size(); ++index)
        if (attributes[index].iu.get() == iu) return static_cast<int32_t>(index);
    return -1;
}
//---------------------------------------------------------------------------
bool Scan::rejectsNull(const ScanRestriction& restriction)
// "isnot" admits NULL; "is" admits it unless compared with a non-NULL
// constant (a parameter may be NULL at run time)
{
    if (restriction.mode == RestrictionMode::IsNot) return false;
    if (restriction.mode != RestrictionMode::Is) return true;
    const Value* value = scanConstantValue(restriction.value);
    return value && !value->isNull;
}
//---------------------------------------------------------------------------
void Scan::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// Simplifies each residual and turns it into restrictions where possible;
// "<>" and "is not" wait until the other comparisons are merged. A constant
// FALSE or NULL residual empties the scan. Then the estimate, the non-NULL
// attributes, the OrderJoins order and the unused computations.
{
    bool changed = false;
    std::vector<std::unique_ptr<Expression>> deferred;
    auto removeAt = [this](size_t index) {
        if (index + 1 != residuals.size()) residuals[index] = std::move(residuals.back());
        residuals.pop_back();
    };
    for (size_t index = 0; index < residuals.size();) {
        auto& residual = residuals[index];
        residual->simplifyGuarded(&context, phase, this, residual, 2);
        if (residual->getKind() == ExpressionKind::Const) {
            if (isBoolConstant(residual.get(), true)) {
                removeAt(index);
                changed = true;
                continue;
            }
            if (!attributes.empty()) {
                makeEmpty();
                setCardinality(-1.0);
                return;
            }
            ++index;
            continue;
        }
        if (residual->getKind() == ExpressionKind::Compare) {
            auto mode = static_cast<ComparisonExpression&>(*residual).getMode();
            if (mode == ComparisonMode::NotEqual || mode == ComparisonMode::IsNot) {
                deferred.push_back(residual.release());
                removeAt(index);
                continue;
            }
        }
        if (tryMakeRestriction(residual)) {
            removeAt(index);
            changed = true;
            continue;
        }
        if (markSkipNullValues(residual)) changed = true;
        ++index;
    }
    for (auto& comparison : deferred) {
        ExpressionPtr slot(this, std::move(comparison));
        if (tryMakeRestriction(slot)) {
            changed = true;
            continue;
        }
        auto& residual = residuals.emplace_back(std::move(slot));
        if (markSkipNullValues(residual)) changed = true;
    }
    orderResidualsByErrorRisk();
    if (changed) invalidateEstimates();
    estimateCardinalityGuarded(context);
    if (changed) {
        NullabilityWorklist worklist;
        for (auto& restriction : restrictions) {
            IU& iu = *attributes[restriction.attribute].iu;
            if (typeword::isNullable(iu.type) && rejectsNull(restriction)) refineIUNullability(worklist, iu);
        }
        processNullabilityWorklist(worklist);
    }
    if (phase == OptimizerPhase::OrderJoins) {
        auto distinctOf = [this](const ScanRestriction& restriction) {
            auto& estimate = attributes[restriction.attribute].iu->estimate;
            return estimate ? estimate->distinctCount() : makeUnknownEstimate()->distinctCount();
        };
        std::sort(restrictions.begin(), restrictions.end(), [&](const ScanRestriction& a, const ScanRestriction& b) {
            bool aString = isStringRepresentation(attributes[a.attribute].iu->type), bString = isStringRepresentation(attributes[b.attribute].iu->type);
            if (aString != bString) return bString;
            double aDistinct = distinctOf(a), bDistinct = distinctOf(b);
            if (aDistinct != bDistinct) return aDistinct > bDistinct;
            return a.attribute < b.attribute;
        });
        // A residual that may raise an error comes after those that cannot, which may remove the tuples it fails on;
        // within one risk the residuals go by the tuples they remove per comparison, (selectivity - 1) / comparisons
        std::vector<std::tuple<ErrorRisk, double, size_t>> order;
        for (size_t index = 0; index < residuals.size(); ++index) {
            double selectivity = residuals[index]->getEstimateGuarded(getEstimationContext(context))->truthSelectivity();
            order.emplace_back(residualErrorRisk(*residuals[index]), (selectivity - 1.0) / residualComparisons(*residuals[index]), index);
        }
        std::sort(order.begin(), order.end());
        std::vector<ExpressionPtr> sorted;
        sorted.reserve(residuals.size());
        for (auto& entry : order) sorted.push_back(std::move(residuals[std::get<2>(entry)]));
        residuals = std::move(sorted);
    }
    // The dependencies derived above may name the removed IUs
    if (std::erase_if(computations, [](const ScanComputation& computation) { return !computation.iu->firstUse(); })) invalidateEstimates();
    for (auto& attribute : attributes) attribute.iu->restoreNullability();
}
//---------------------------------------------------------------------------
void Scan::orderResidualsByErrorRisk()
// Stable: the residuals of one risk keep their order
{
    std::vector<ExpressionPtr> ordered;
    ordered.reserve(residuals.size());
    for (ErrorRisk risk : {ErrorRisk::None, ErrorRisk::Arithmetic, ErrorRisk::Conversion})
        for (auto& residual : residuals)
            if (residual && residualErrorRisk(*residual) == risk) ordered.push_back(std::move(residual));
    residuals = std::move(ordered);
}
//---------------------------------------------------------------------------
ErrorRisk Scan::residualErrorRisk(const Expression& residual) const
// The computations a residual reads are evaluated where it is
{
    ErrorRisk risk = errorRisk(residual);
    residual.forEachIURef([&](IURefExpression& ref) {
        for (auto& computation : computations)
            if (computation.iu.get() == ref.getIU()) risk = std::max(risk, errorRisk(*computation.expression));
        return true;
    });
    return risk;
}
//---------------------------------------------------------------------------
bool Scan::tryMakeRestriction(ExpressionPtr& residual)
// By shape: NULL tests, BETWEEN, prefix tests and comparisons of an attribute
{
    Expression& predicate = *residual;
    if (mayRaiseError(predicate)) return false;
    if (auto* test = scanAsUnary(predicate, operation::IsNotNull)) {
        int32_t attribute = attributeIndexOf(*test->getInput());
        if (attribute < 0) return false;
        for (auto& restriction : restrictions)
            if (restriction.attribute == static_cast<uint32_t>(attribute)) return restriction.mode != RestrictionMode::Is && restriction.mode != RestrictionMode::IsNot;
        appendRestriction(attribute, RestrictionMode::IsNotNull, nullptr, nullptr);
        return true;
    }
    if (auto* test = scanAsUnary(predicate, operation::IsNull)) {
        int32_t attribute = attributeIndexOf(*test->getInput());
        if (attribute < 0) return false;
        ExpressionPtr null(nullptr, makeNullConstant(attributes[attribute].iu->type));
        return addComparisonRestriction(attribute, null, scanIs, Collation{});
    }
    if (auto* between = scanAsNary(predicate, operation::Between, 3)) {
        auto& arguments = between->getArguments();
        int32_t attribute = attributeIndexOf(*arguments[0]);
        if (attribute < 0) return false;
        return addBoundsRestriction(residual, attribute, arguments[1], arguments[2], scanLessOrEqual, between->getCollation());
    }
    if (auto* prefixTest = scanAsNary(predicate, operation::StartsWith, 2)) {
        auto& arguments = prefixTest->getArguments();
        int32_t attribute = attributeIndexOf(*arguments[0]);
        const Value* prefix = scanConstantValue(arguments[1]);
        if (attribute < 0 || !prefix || prefixTest->getCollation() != Collation{}) return false;
        auto bound = scanPrefixUpperBound(*prefix);
        if (!bound) return false;
        // A char value compares with a text as if the text had no trailing
        // blanks, so a bound ending in one would admit the values that stop before it
        TypeWord attributeType = attributes[attribute].iu->type;
        bool blankPadded = isTypeId(attributeType, SqlTypeId::Char) || isTypeId(attributeType, SqlTypeId::Char1);
        if (blankPadded && (prefix->text.back() == ' ' || bound->text.back() == ' ')) return false;
        ExpressionPtr upper(nullptr, std::make_unique<ConstExpression>(std::move(*bound)));
        return addBoundsRestriction(residual, attribute, arguments[1], upper, scanLess, prefixTest->getCollation());
    }
    if (predicate.getKind() == ExpressionKind::Compare) {
        auto& comparison = static_cast<ComparisonExpression&>(predicate);
        uint32_t code = static_cast<uint32_t>(comparison.getMode());
        if (int32_t attribute = attributeIndexOf(*comparison.getLeft()); attribute >= 0) return addComparisonRestriction(attribute, comparison.getRight(), code, comparison.getCollation());
        if (int32_t attribute = attributeIndexOf(*comparison.getRight()); attribute >= 0) return addComparisonRestriction(attribute, comparison.getLeft(), static_cast<uint32_t>(mirrorComparison(comparison.getMode())), comparison.getCollation());
    }
    return false;
}
//---------------------------------------------------------------------------
bool Scan::addComparisonRestriction(uint32_t attribute, ExpressionPtr& value, uint32_t code, const Collation& collate)
// A new restriction for a free attribute; otherwise the rules of the
// existing restriction's mode, and for ordered comparisons the intersection
// of the two intervals
{
    if (!value->isConstant()) return false;
    TypeWord attributeType = attributes[attribute].iu->type;
    // Columns whose primitives do not read values (arrays, unknown, void) take NULL tests only
    const Value* constant = scanConstantValue(value);
    bool nullTest = (code == scanIs || code == scanIsNot) && constant && constant->isNull;
    if (!nullTest && !hasComparableSelection(attributeType)) return false;
    auto found = std::find_if(restrictions.begin(), restrictions.end(), [&](const ScanRestriction& restriction) { return restriction.attribute == attribute; });
    if (found == restrictions.end()) {
        appendRestriction(attribute, scanModeOfCode(code), value.release(), nullptr, collate);
        return true;
    }
    auto& restriction = *found;
    bool collationsAgree = sameCollation(restriction.collate, collate);
    auto constantOrder = [&]() { return scanSlotOrder(restriction.value, value, attributeType, collate); };
    auto equalConstants = [&]() { return constantOrder() == 0; };
    auto becomeFalse = [&]() {
        restriction.mode = RestrictionMode::False;
        restriction.value.reset();
        restriction.upper.reset();
        restriction.collate = {};
        invalidateEstimates();
        return true;
    };
    if (restriction.mode == RestrictionMode::False) return true;
    if (code == scanIs) {
        if (restriction.mode != RestrictionMode::Is || !collationsAgree) return false;
        auto order = constantOrder();
        if (!order) return false;
        return (*order == 0) || becomeFalse();
    }
    if (restriction.mode == RestrictionMode::Is) return false;
    if (restriction.mode == RestrictionMode::NotEqual || code == scanNotEqual) return restriction.mode == RestrictionMode::NotEqual && code == scanNotEqual && collationsAgree && equalConstants();
    if (restriction.mode == RestrictionMode::IsNot || code == scanIsNot) return restriction.mode == RestrictionMode::IsNot && code == scanIsNot && collationsAgree && equalConstants();
    if (restriction.mode == RestrictionMode::IsNotNull) {
        restriction.mode = scanModeOfCode(code);
        restriction.value.assign(this, value.release());
        restriction.collate = collate;
        invalidateEstimates();
        return true;
    }
    if (!collationsAgree) return false;
    ScanIntervalBound lower, upper, newLower, newUpper;
    scanIntervalOfRestriction(restriction, lower, upper);
    scanIntervalOfCode(code, value, newLower, newUpper);
    if (!scanMergeBound(lower, newLower, true, attributeType, collate) || !scanMergeBound(upper, newUpper, false, attributeType, collate)) return false;
    RestrictionMode mode;
    if (lower.slot && upper.slot) {
        if (lower.slot == upper.slot || (*lower.slot)->equalsGuarded(**upper.slot)) {
            if (!lower.inclusive || !upper.inclusive) return becomeFalse();
            mode = RestrictionMode::Equal;
            upper.slot = nullptr;
        } else {
            if (scanSlotOrder(*lower.slot, *upper.slot, attributeType, collate) > 0) return becomeFalse();
            static constexpr RestrictionMode ranges[2][2] = {{RestrictionMode::OpenRange, RestrictionMode::ClosedOpenRange}, {RestrictionMode::OpenClosedRange, RestrictionMode::ClosedRange}};
            mode = ranges[upper.inclusive][lower.inclusive];
        }
    } else if (lower.slot) {
        mode = lower.inclusive ? RestrictionMode::GreaterOrEqual : RestrictionMode::Greater;
    } else {
        mode = upper.inclusive ? RestrictionMode::LessOrEqual : RestrictionMode::Less;
    }
    std::unique_ptr<Expression> first = (lower.slot ? lower : upper).slot->release();
    std::unique_ptr<Expression> second = (lower.slot && upper.slot) ? upper.slot->release() : nullptr;
    restriction.mode = mode;
    restriction.value.assign(this, std::move(first));
    restriction.upper.reset();
    if (second) restriction.upper.assign(this, std::move(second));
    invalidateEstimates();
    return true;
}
//---------------------------------------------------------------------------
bool Scan::addBoundsRestriction(ExpressionPtr& residual, uint32_t attribute, ExpressionPtr& lower, ExpressionPtr& upper, uint32_t upperCode, const Collation& collate)
// Each bound on its own; the one not taken stays as a comparison
{
    bool lowerAdded = lower->getIUs().empty() && addComparisonRestriction(attribute, lower, scanGreaterOrEqual, collate);
    bool upperAdded = upper->getIUs().empty() && addComparisonRestriction(attribute, upper, upperCode, collate);
    if (lowerAdded == upperAdded) return lowerAdded;
    auto reference = std::make_unique<IURefExpression>(attributes[attribute].iu.get());
    std::unique_ptr<Expression> remaining = lowerAdded ? upper.release() : lower.release();
    auto code = static_cast<ComparisonMode>(lowerAdded ? upperCode : scanGreaterOrEqual);
    residual.replace(std::make_unique<ComparisonExpression>(std::move(reference), std::move(remaining), code, collate));
    return false;
}
//---------------------------------------------------------------------------
bool Scan::markSkipNullValues(const ExpressionPtr& residual)
// BETWEEN, comparisons and IS NOT NULL reject NULL operands; IS NULL and
// the null-safe comparisons keep them
{
    bool matched = false;
    auto mark = [&](Expression* operand, unsigned castDepth, bool skip) {
        int32_t index = scanComputationOfOperand(computations, operand, castDepth);
        if (index < 0) return;
        computations[index].skipNullValues = skip;
        matched = true;
    };
    Expression& predicate = *residual;
    if (auto* between = scanAsNary(predicate, operation::Between, 3)) {
        mark(between->getArguments()[0].get(), 2, true);
    } else if (predicate.getKind() == ExpressionKind::Compare) {
        auto& comparison = static_cast<ComparisonExpression&>(predicate);
        bool skip = comparison.getMode() != ComparisonMode::Is && comparison.getMode() != ComparisonMode::IsNot;
        mark(comparison.getLeft().get(), 1, skip);
        mark(comparison.getRight().get(), 1, skip);
    } else if (auto* test = scanAsUnary(predicate, operation::IsNotNull)) {
        mark(test->getInput().get(), 2, true);
    } else if (auto* test = scanAsUnary(predicate, operation::IsNull)) {
        mark(test->getInput().get(), 2, false);
    }
    return matched;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
