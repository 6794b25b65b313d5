#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/scans/TableScan.hpp"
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
constexpr const char* tableScanEstimationSource = "cts/algebra/scans/TableScanEstimation.cpp";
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
        attributes[primaryKey[0]].iu->estimate = makeKeyEstimate(source);
    } else if (primaryKey.size() > 1) {
        // A key column without a statistic keeps the estimate it has
        for (uint32_t position = 0; position < primaryKey.size(); ++position) {
            uint32_t column = primaryKey[position];
            if (column < described) attributes[column].iu->estimate = makeKeyPartEstimate(source, static_cast<uint32_t>(primaryKey.size()), position, columns[column].distinctCount);
        }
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
    // Every primary-key column fixed: at most one row, whatever the sample says
    if (producesSingleTuple(false)) setCardinality(std::min(getCardinality(), 1.0));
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
            if (found != caps.end() && estimate && estimate->distinctCount() > found->second) estimate = ColumnEstimate::withDistinctCount(estimate, found->second);
        }
    for (size_t index = 0; index < described; ++index) attributes[index].iu->estimate->scanColumn = std::make_shared<ScanColumnInfo>(ScanColumnInfo{static_cast<uint32_t>(index), rows, getCardinality()});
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
