#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/estimation/GroupCountEstimation.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/estimation/SampleDistinctEstimator.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A row count as a bound: a count not estimated yet bounds nothing
double groupCountBound(double rows)
// Negative counts mean not estimated
{
    return (rows >= 0) ? rows : std::numeric_limits<double>::infinity();
}
//---------------------------------------------------------------------------
/// The distinct count of an estimate bounded by the rows from its scan to op
double boundedDistinctCount(const ColumnEstimate& estimate, Operator* op)
// Only estimates of a scan's columns know their scan
{
    double result = estimate.distinctCount();
    if (op && estimate.source && estimate.source->scan) result = std::min(result, rowBoundOnPath(op, estimate.source->scan));
    return result;
}
//---------------------------------------------------------------------------
/// The group count from the sample of the table that all estimates come
/// from; none without a shared source, a table, statistics or a sample
std::optional<double> sampledGroupCount(OptimizerOptions& context, const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count)
// A key among the columns makes every scanned row its own group
{
    auto& source = estimates[0]->source;
    for (uint32_t index = 0; index < count; ++index)
        if (!estimates[index]->scanColumn || !estimates[index]->source || estimates[index]->source != source) return std::nullopt;
    for (uint32_t index = 0; index < count; ++index)
        if (estimates[index]->kind() == ColumnEstimate::Kind::Key) return estimates[index]->scanColumn->scanRows;

    Transaction* transaction = currentTransaction();
    if (!source->table || !transaction || !transaction->getDatabase()) return std::nullopt;
    std::shared_ptr<TableSample> statistics;
    try {
        statistics = source->table->getStatistics(*transaction->getDatabase(), context.statisticsTimeStamp, false);
    } catch (const std::exception&) {
        // Statistics that cannot be read leave the distinct counts
        return std::nullopt;
    }
    if (!statistics || !statistics->dictionary.rowsPerColumn) return std::nullopt;
    std::vector<uint32_t> columns;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t column = estimates[index]->scanColumn->attribute;
        if (column >= statistics->dictionary.distinctCounts.size()) return std::nullopt;
        columns.push_back(column);
    }
    std::vector<double> columnDistinct;
    if (auto* scan = dynamic_cast<Scan*>(source->scan)) {
        for (auto& attribute : scan->getAttributes()) columnDistinct.push_back(attribute.iu->estimate ? attribute.iu->estimate->distinctCount() : 100.0);
    } else {
        for (auto& column : statistics->columnStatistics) columnDistinct.push_back(column.distinctCount);
    }
    return SampleDistinctEstimator(statistics, std::move(columnDistinct)).estimateCombinations(columns);
}
//---------------------------------------------------------------------------
/// A pending tree on the way from a scan to the asking operator
struct GroupCountPathEntry {
    /// The smallest row count on the way so far; infinite at the start
    double minimum;
    /// The root of the tree
    Operator* root;
    /// The operator of the tree the way enters at
    Operator* entry;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double estimateDistinctCombinations(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op)
// The damped product of the bounded distinct counts
{
    if (count == 0) return 1;
    if (count == 1) return boundedDistinctCount(*estimates[0], op);
    std::vector<double> counts(count);
    for (uint32_t index = 0; index < count; ++index) counts[index] = boundedDistinctCount(*estimates[index], op);
    return distinctCombinationCount(counts.data(), count);
}
//---------------------------------------------------------------------------
double estimateGroupCount(OptimizerOptions& context, const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op)
// The sample when all columns come from one scanned table, else the distinct counts
{
    if (count <= 1 || !sampleGroupByEstimatesSetting.get()) return estimateDistinctCombinations(estimates, count, op);
    std::optional<double> sampled = sampledGroupCount(context, estimates, count);
    if (!sampled) return estimateDistinctCombinations(estimates, count, op);
    Operator* scan = estimates[0]->source->scan;
    return (op && scan) ? std::min(*sampled, rowBoundOnPath(op, scan)) : *sampled;
}
//---------------------------------------------------------------------------
double rowBoundOnPath(Operator* op, Operator* scan)
// Within one tree the path minimum below the common ancestor; across trees
// a depth-first walk over the trees that reference the scan's tree
{
    if (Operator* partner = magicJoinLeftInput(op)) op = partner;
    double best = groupCountBound(scan->getCardinality());
    if (op == scan) return best;
    Operator* opRoot = op->findRoot();
    Operator* scanRoot = scan->findRoot();
    if (opRoot == scanRoot) return std::min(best, groupCountBound(op->lowestCommonAncestor(scan)->minCardinalityBetween(scan)));

    std::vector<GroupCountPathEntry> pending;
    pending.reserve(64);
    pending.push_back({std::numeric_limits<double>::infinity(), scanRoot, scan});
    std::vector<Operator*> visited;
    while (!pending.empty()) {
        GroupCountPathEntry entry = pending.back();
        pending.pop_back();
        // A tree reached twice adds nothing (and a cycle would not end)
        if (std::find(visited.begin(), visited.end(), entry.root) != visited.end()) continue;
        visited.push_back(entry.root);
        double a = std::min(entry.minimum, groupCountBound(entry.root->minCardinalityBetween(entry.entry)));
        for (const OperatorRef* reference = entry.root->firstReference(); reference; reference = Operator::nextReference(reference)) {
            Operator* referencing = reference->getOwner();
            if (!referencing) continue;
            Operator* referencingRoot = referencing->findRoot();
            if (referencingRoot == opRoot) {
                Operator* common = referencing->lowestCommonAncestor(op);
                if (common == op || common->getCardinality() > 0) return std::min(a, groupCountBound(common->minCardinalityBetween(referencing)));
            } else {
                pending.push_back({a, referencingRoot, referencing});
            }
        }
    }
    return best;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
