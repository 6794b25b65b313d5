#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/expressions/LiteralRestriction.hpp"
#include "cts/algebra/estimation/SampleEvaluation.hpp"
#include "cts/algebra/scans/SampleFilter.hpp"
#include "cts/algebra/estimation/SampleHitExtrapolation.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <new>
//---------------------------------------------------------------------------
// Estimation never fails a query: an error raised while estimating one
// predicate (a distribution refusing its parameters, a constant that does
// not convert) gives that predicate its fixed default selectivity, and an
// error while evaluating the sample gives the estimate without the sample.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* scanEstimationSource = "cts/algebra/scans/ScanEstimation";
/// The selectivity of a predicate set that no sample row satisfies, times the sample's size
constexpr double scanEstimationMissFactor = 0.6931471805599453;
//---------------------------------------------------------------------------
/// The result of compute, or fallback when it raises an error other than running out of memory
template <typename Compute>
double scanEstimationGuarded(Compute&& compute, double fallback)
// Errors of the estimates are caught here
{
    try {
        return compute();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return fallback;
    }
}
//---------------------------------------------------------------------------
/// The fixed selectivity of a restriction when its estimates fail
double scanEstimationDefaultSelectivity(RestrictionMode mode)
// The defaults without data: 0.1 for equality, 0.3 for ranges, 0.5 for
// other comparisons, 100 distinct values for IS NOT NULL
{
    using enum RestrictionMode;
    switch (mode) {
        case False: return 0.0;
        case IsNotNull: return 0.99;
        case Equal:
        case Is: return 0.1;
        case NotEqual:
        case IsNot: return 0.9;
        case Less:
        case LessOrEqual:
        case Greater:
        case GreaterOrEqual: return 0.5;
        case ClosedRange:
        case OpenClosedRange:
        case ClosedOpenRange:
        case OpenRange: return 0.3;
    }
    return 1.0;
}
//---------------------------------------------------------------------------
/// The selectivity of one restriction from the estimates of its attribute and bounds
double scanEstimationRestrictionSelectivity(OptimizerOptions& context, const ScanRestriction& restriction, const NamedIU& attribute)
// One rule per comparison; the default when the estimates raise an error
{
    auto compute = [&]() -> double {
        EstimationContext* estimationContext = getEstimationContext(context);
        auto estimate = attribute.iu->estimate ? attribute.iu->estimate : makeUnknownEstimate();
        auto value = restriction.value ? restriction.value->getEstimateGuarded(estimationContext) : nullptr;
        switch (restriction.mode) {
            case RestrictionMode::False: return 0.0;
            case RestrictionMode::IsNotNull: {
                double distinct = estimate->distinctCount();
                return (distinct < 1) ? 0.0 : 1.0 - 1.0 / distinct;
            }
            case RestrictionMode::Equal:
            case RestrictionMode::Is: return estimate->nullSafeEqualitySelectivity(*value);
            case RestrictionMode::NotEqual:
            case RestrictionMode::IsNot: return 1.0 - estimate->nullSafeEqualitySelectivity(*value);
            case RestrictionMode::Less:
            case RestrictionMode::LessOrEqual: return estimate->lessOrEqualSelectivity(*value);
            case RestrictionMode::Greater:
            case RestrictionMode::GreaterOrEqual: return value->lessOrEqualSelectivity(*estimate);
            case RestrictionMode::ClosedRange:
            case RestrictionMode::OpenClosedRange:
            case RestrictionMode::ClosedOpenRange:
            case RestrictionMode::OpenRange: return estimate->rangeSelectivity(*value, *restriction.upper->getEstimateGuarded(estimationContext));
        }
        return 1.0;
    };
    return scanEstimationGuarded(compute, scanEstimationDefaultSelectivity(restriction.mode));
}
//---------------------------------------------------------------------------
/// Extrapolates sample hits to the table's rows
struct SampleHitScale {
    /// The table's rows R
    uint64_t tableRows;
    /// The sample's rows n
    uint64_t sampleRows;

    /// X(k): the table rows estimated to qualify when k sample rows do
    double rows(uint64_t hits) const { return static_cast<double>(extrapolateSampleHits(tableRows, sampleRows, hits, !useSampleCorrectionSetting.get())); }
    /// X(k) divided by R, R taken as 1 below 1
    double share(uint64_t hits) const { return rows(hits) / std::max(1.0, static_cast<double>(tableRows)); }
    /// The selectivity of k > 0 qualifying sample rows: at least one table row
    double selectivity(uint64_t hits) const { return std::max(1.0, rows(hits)) / std::max(1.0, static_cast<double>(tableRows)); }
};
//---------------------------------------------------------------------------
/// The selectivities of the hits of a compiled evaluation: the running
/// intersection of the predicates' hits, restarted after every predicate
/// that empties it. The residuals' estimates become their hits' shares.
void scanEstimationWalkHits(const SampleEvaluation& evaluation, const std::vector<ExpressionPtr>& residuals, const SampleHitScale& scale, std::vector<double>& selectivities)
// In predicate order: the restrictions' sets first, then the residuals'
{
    size_t restrictionCount = evaluation.hits.size() - residuals.size();
    DynamicBitSet running;
    bool empty = true;
    for (size_t index = 0; index < evaluation.hits.size(); ++index) {
        const DynamicBitSet& hits = evaluation.hits[index];
        if (index >= restrictionCount) residuals[index - restrictionCount]->setEstimate(makeBooleanEstimate(scale.share(hits.count())));
        if (empty)
            running = hits;
        else
            running.intersectWith(hits);
        empty = (running.count() == 0);
        if (empty) selectivities.push_back(scanEstimationMissFactor / static_cast<double>(scale.sampleRows));
    }
    if (!empty) selectivities.push_back(scale.selectivity(running.count()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double Scan::restrictionSelectivity(OptimizerOptions& context, uint64_t rows)
// The restrictions' selectivities, the last step, combined with damping 0.5
{
    std::vector<double> selectivities;
    selectivities.reserve(restrictions.size() + residuals.size());
    for (auto& restriction : restrictions) selectivities.push_back(scanEstimationRestrictionSelectivity(context, restriction, attributes[restriction.attribute]));
    estimateResidualsAndComputations(context, selectivities, rows);
    return combineConjunctiveSelectivities(selectivities, 0.5);
}
//---------------------------------------------------------------------------
void Scan::estimateResidualsAndComputations(OptimizerOptions& context, std::vector<double>& selectivities, uint64_t rows)
// The origins record the size from the selectivities on entry; then the
// residuals' truth probabilities are appended and the computations estimated
{
    double tableRows = static_cast<double>(rows);
    std::vector<double> entry = selectivities;
    double scanRows = std::max(1.0, combineConjunctiveSelectivities(entry, 0.5) * tableRows);
    for (uint32_t index = 0; index < attributes.size(); ++index) {
        auto& estimate = attributes[index].iu->estimate;
        if (estimate && estimate->source && !estimate->scanColumn) estimate->scanColumn = std::make_shared<ScanColumnInfo>(ScanColumnInfo{index, tableRows, scanRows});
    }
    double residualDefault = makeUnknownEstimate()->truthSelectivity();
    for (auto& residual : residuals) selectivities.push_back(scanEstimationGuarded([&] { return residual->getEstimateGuarded(getEstimationContext(context))->truthSelectivity(); }, residualDefault));
    for (uint32_t index = 0; index < computations.size(); ++index)
        scanEstimationGuarded([&] {
            estimateComputation(context, index);
            return 0.0;
        }, 0.0);
}
//---------------------------------------------------------------------------
double Scan::estimateFromSample(OptimizerOptions& context, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& statistics)
// With residuals a compiled evaluation of all predicates where one is
// available; otherwise the restrictions with constant bounds are evaluated
// as filters and the others estimated. Without a usable sample, the estimates.
{
    uint64_t tableRows = statistics.cardinality;
    double rows = static_cast<double>(tableRows);
    uint32_t sampleRows = statistics.rowCount();
    if (sampleRows == 0) return std::max(1.0, rows * restrictionSelectivity(context, tableRows));
    SampleHitScale scale{tableRows, sampleRows};

    if (!residuals.empty() && compileSampleResidualsSetting.get()) {
        std::optional<SampleEvaluation> evaluation;
        try {
            evaluation = evaluateSampleCompiled(*this, columnTypes, columnCount, statistics);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            evaluation.reset();
        }
        if (evaluation && evaluation->hits.size() == restrictions.size() + residuals.size()) {
            std::vector<double> selectivities;
            double result;
            if (evaluation->qualifying > 0) {
                for (size_t index = 0; index < residuals.size(); ++index) residuals[index]->setEstimate(makeBooleanEstimate(scale.share(evaluation->hits[restrictions.size() + index].count())));
                double selectivity = scale.selectivity(evaluation->qualifying);
                selectivities.push_back(selectivity);
                result = std::max(1.0, selectivity * rows);
            } else {
                scanEstimationWalkHits(*evaluation, residuals, scale, selectivities);
                std::vector<double> combined = selectivities;
                result = std::max(1.0, combineConjunctiveSelectivities(combined, 0.5) * rows);
            }
            // Run for the origins and the computations; the residuals' entries do not count
            estimateResidualsAndComputations(context, selectivities, tableRows);
            return result;
        }
    }

    std::vector<double> selectivities;
    try {
        SampleFilterList filters;
        for (auto& restriction : restrictions) {
            uint32_t attribute = restriction.attribute;
            unsigned boundCount = LiteralRestriction::constantCount(restriction.mode);
            Value bounds[2];
            bool constant = attribute < columnCount;
            const ExpressionPtr* boundSlots[2] = {&restriction.value, &restriction.upper};
            for (unsigned index = 0; constant && index < boundCount; ++index) {
                const ExpressionPtr& bound = *boundSlots[index];
                constant = bound && bound->getKind() == ExpressionKind::Const;
                if (constant) bounds[index] = static_cast<const ConstExpression&>(*bound).getValue();
            }
            if (constant && SampleFilterList::canEvaluate(columnTypes[attribute], restriction.collate, bounds, boundCount))
                filters.add(SampleFilter{restriction.mode, attribute, columnTypes[attribute], resolveCollationWord(restriction.collate)}, bounds);
            else
                selectivities.push_back(scanEstimationRestrictionSelectivity(context, restriction, attributes[attribute]));
        }
        filters.normalize();
        RowFormat layout;
        layout.setTypes(columnTypes, static_cast<uint32_t>(columnCount));
        if (statistics.buffer.size() < TableSample::headerSize + TableSample::roundedRows(sampleRows) * layout.getTotalSize()) throw RuntimeException(sqlstate::InternalError, sourceMessage(scanEstimationSource, "sample buffer smaller than its rows"));
        uint32_t remaining = filters.evaluate(statistics, layout, selectivities);
        if (remaining > 0) selectivities.push_back(scale.selectivity(remaining));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::max(1.0, rows * restrictionSelectivity(context, tableRows));
    }
    estimateResidualsAndComputations(context, selectivities, tableRows);
    return std::max(1.0, combineConjunctiveSelectivities(selectivities, 0.5) * rows);
}
//---------------------------------------------------------------------------
size_t Scan::estimateColumnsFromStatistics(const TableSample& statistics, const std::shared_ptr<EstimateSource>& source)
// Attribute i pairs with column record i, as far as both go
{
    size_t described = std::min(attributes.size(), statistics.columnStatistics.size());
    for (size_t index = 0; index < described; ++index) {
        auto& column = statistics.columnStatistics[index];
        auto& iu = *attributes[index].iu;
        if (isPromotableToDouble(iu.type)) {
            iu.estimate = makeSkewNormalEstimate(column.mean, column.standardDeviation, column.skewness, column.distinctCount);
            iu.estimate->source = source;
        } else {
            iu.estimate = makeDistinctEstimate(source, column.distinctCount);
        }
    }
    return described;
}
//---------------------------------------------------------------------------
double Scan::estimateFromStatistics(OptimizerOptions& context, const TableSample& statistics, CatalogTableObject& relation, bool useSample)
// Attribute i pairs with column record i, as far as both go
{
    uint64_t tableRows = statistics.cardinality;
    double rows = static_cast<double>(tableRows);
    size_t described = estimateColumnsFromStatistics(statistics, std::make_shared<EstimateSource>(EstimateSource{rows, &relation, nullptr}));
    double cardinality;
    if (useSample) {
        std::vector<TypeWord> columnTypes;
        columnTypes.reserve(relation.columns.size());
        for (auto& column : relation.columns) columnTypes.push_back(column.type);
        cardinality = estimateFromSample(context, columnTypes.data(), columnTypes.size(), statistics);
    } else {
        cardinality = std::max(1.0, restrictionSelectivity(context, tableRows) * rows);
    }
    for (size_t index = 0; index < described; ++index) attributes[index].iu->estimate->scanColumn = std::make_shared<ScanColumnInfo>(ScanColumnInfo{static_cast<uint32_t>(index), rows, cardinality});
    return cardinality;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
