#include "cts/algebra/Scan.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "cts/optimizer/Selectivities.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
// Stand-in for the sample-based scan estimates, until they land: the
// selectivities come from the stand-in column estimates, and the estimate
// "from the sample" does not evaluate the sample yet but combines those
// selectivities for the sample's row count, as the estimate of a relation
// without sample rows does.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The estimate of an attribute, one without statistics when it has none
std::shared_ptr<ColumnEstimate> scanEstimationAttributeEstimate(const NamedIU& attribute)
// The IU's estimate
{
    return attribute.iu->estimate ? attribute.iu->estimate : makeUnknownEstimate();
}
//---------------------------------------------------------------------------
/// The selectivity of one restriction from the estimates of its attribute and bounds
double scanEstimationRestrictionSelectivity(const ScanRestriction& restriction, const ColumnEstimate& attribute)
// One rule per comparison
{
    auto value = restriction.value ? restriction.value->getEstimateGuarded(nullptr) : nullptr;
    switch (restriction.mode) {
        case RestrictionMode::False: return 0.0;
        case RestrictionMode::IsNotNull: {
            double distinct = attribute.distinctCount();
            return (distinct < 1) ? 0.0 : 1.0 - 1.0 / distinct;
        }
        case RestrictionMode::Equal: return attribute.equalitySelectivity(*value);
        case RestrictionMode::Is: return attribute.nullSafeEqualitySelectivity(*value);
        case RestrictionMode::NotEqual: return 1.0 - attribute.equalitySelectivity(*value);
        case RestrictionMode::IsNot: return 1.0 - attribute.nullSafeEqualitySelectivity(*value);
        case RestrictionMode::Less:
        case RestrictionMode::LessOrEqual: return attribute.lessOrEqualSelectivity(*value);
        case RestrictionMode::Greater:
        case RestrictionMode::GreaterOrEqual: return value->lessOrEqualSelectivity(attribute);
        case RestrictionMode::ClosedRange:
        case RestrictionMode::OpenClosedRange:
        case RestrictionMode::ClosedOpenRange:
        case RestrictionMode::OpenRange: return attribute.rangeSelectivity(*value, *restriction.upper->getEstimateGuarded(nullptr));
    }
    return 1.0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double Scan::estimateSelectivity(OptimizerOptions& context, double rows, bool skipRestrictions)
// The restrictions' selectivities give the scan's size for the column
// origins; the residuals' follow, then the computations are estimated
{
    std::vector<double> selectivities;
    if (!skipRestrictions)
        for (auto& restriction : restrictions) selectivities.push_back(scanEstimationRestrictionSelectivity(restriction, *scanEstimationAttributeEstimate(attributes[restriction.attribute])));
    double scanRows = std::max(1.0, combineConjunctiveSelectivities(selectivities, 0.5) * rows);
    for (uint32_t index = 0; index < attributes.size(); ++index) {
        auto& estimate = attributes[index].iu->estimate;
        if (estimate && estimate->source && !estimate->scanColumn) estimate->scanColumn = std::make_shared<ScanColumnInfo>(ScanColumnInfo{index, rows, scanRows});
    }
    for (auto& residual : residuals) selectivities.push_back(residual->getEstimateGuarded(nullptr)->truthSelectivity());
    for (uint32_t index = 0; index < computations.size(); ++index) estimateComputation(context, index);
    return combineConjunctiveSelectivities(selectivities, 0.5);
}
//---------------------------------------------------------------------------
double Scan::estimateWithSample(OptimizerOptions& context, const TypeWord* /*columnTypes*/, uint64_t /*columnCount*/, const TableSample& statistics)
// The relation's row count times the selectivity from the estimates, at least 1
{
    double rows = static_cast<double>(statistics.cardinality);
    return std::max(1.0, rows * estimateSelectivity(context, rows, false));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
