#include "cts/algebra/InExpression.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/TableScan.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "cts/optimizer/EstimationContext.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* tableScanEstimationSource = "cts/algebra/TableScanEstimation.cpp";
//---------------------------------------------------------------------------
/// The current statistics of a table; fresh ones are reused within one
/// optimisation through the context's clock reading
std::shared_ptr<TableSample> tableScanStatistics(CatalogTable* table, OptimizerOptions& context)
// Through the catalog's statistics cache, never forced
{
    Transaction* transaction = currentTransaction();
    if (!table || !table->logic || !transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanEstimationSource, "a table scan is estimated only with its table's storage inside a transaction"));
    return table->getStatistics(*transaction->getDatabase(), context.statisticsTimeStamp, false);
}
//---------------------------------------------------------------------------
/// The estimate of a single-column primary key: every row a distinct value.
/// Stand-in for the key estimate of the column estimates, which answers
/// the same distinct count (the source's row count).
std::shared_ptr<ColumnEstimate> tableScanKeyEstimate(const std::shared_ptr<EstimateSource>& source)
// A distinct count of the table's rows
{
    return makeDistinctEstimateWithSource(source, source->rows);
}
//---------------------------------------------------------------------------
/// The estimate of one column of a primary key of several columns. Stand-in
/// for the key-part estimate of the column estimates: the column
/// statistic's distinct count, which that estimate reports for the column
/// on its own.
std::shared_ptr<ColumnEstimate> tableScanKeyPartEstimate(const std::shared_ptr<EstimateSource>& source, double distinctCount)
// A distinct count
{
    return makeDistinctEstimateWithSource(source, distinctCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double TableScan::estimateCardinality(OptimizerOptions& context)
// Column estimates from the table statistics (distributions for numeric
// columns, distinct counts otherwise, keys for the primary key), the row
// count from the sample or from the estimates, then the caps of IN lists
// on distinct counts and the provenance records of the columns
{
    if (getCardinality() >= 0) return getCardinality();
    std::shared_ptr<TableSample> statistics = tableScanStatistics(table, context);
    const double rows = static_cast<double>(statistics->cardinality);
    auto source = std::make_shared<EstimateSource>(EstimateSource{rows, table, this});
    auto& columns = statistics->columnStatistics;
    const size_t described = estimateColumnsFromStatistics(*statistics, source);
    auto& primaryKey = table->primaryKey;
    if (primaryKey.size() == 1 && primaryKey[0] < attributes.size()) {
        attributes[primaryKey[0]].iu->estimate = tableScanKeyEstimate(source);
    } else if (primaryKey.size() > 1) {
        // A key column without a statistic keeps the estimate it has
        for (uint32_t column : primaryKey)
            if (column < described) attributes[column].iu->estimate = tableScanKeyPartEstimate(source, columns[column].distinctCount);
    }
    tableSize = rows;
    if ((!restrictions.empty() || !residuals.empty()) && useSampleSetting.get()) {
        std::vector<TypeWord> columnTypes;
        columnTypes.reserve(table->columns.size());
        for (auto& column : table->columns) columnTypes.push_back(column.type);
        setCardinality(estimateFromSample(context, columnTypes.data(), columnTypes.size(), *statistics));
    } else {
        setCardinality(std::max(1.0, restrictionSelectivity(context, statistics->cardinality) * tableSize));
    }
    tsl::hopscotch_map<IU*, double> caps;
    for (auto& residual : residuals) {
        if (residual->getKind() != ExpressionKind::In) continue;
        auto& list = static_cast<InExpression&>(*residual);
        if (!list.getInputCount()) continue;
        double tuples = static_cast<double>(list.getRowCount());
        for (uint32_t index = 0; index < list.getInputCount(); ++index) {
            Expression* input = list.getInput(index);
            if (input->getKind() != ExpressionKind::IURef) continue;
            double& cap = caps[static_cast<IURefExpression*>(input)->getIU()];
            cap = (cap == 0) ? tuples : std::min(cap, tuples);
        }
    }
    if (!caps.empty())
        for (auto& attribute : attributes) {
            auto found = caps.find(attribute.iu.get());
            auto& estimate = attribute.iu->estimate;
            if (found != caps.end() && estimate && estimate->distinctCount() > found->second) estimate = withDistinctCount(*estimate, found->second);
        }
    for (size_t index = 0; index < described; ++index) attributes[index].iu->estimate->origin = std::make_shared<ScanColumnOrigin>(ScanColumnOrigin{static_cast<uint32_t>(index), rows, getCardinality()});
    return getCardinality();
}
//---------------------------------------------------------------------------
void TableScan::estimateComputation(OptimizerOptions& context, uint32_t index)
// The estimate of the computation's expression, which the table's rows
// are the source of. The storage offers no estimates of computed values
// yet, so the expression's own estimate is taken.
{
    auto& computation = computations[index];
    std::shared_ptr<TableSample> statistics = tableScanStatistics(table, context);
    auto& estimate = computation.iu->estimate;
    estimate = computation.expression->getEstimateGuarded(getEstimationContext(context));
    if (!estimate) estimate = makeUnknownEstimate();
    estimate->source = std::make_shared<EstimateSource>(EstimateSource{static_cast<double>(statistics->cardinality), table, this});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
