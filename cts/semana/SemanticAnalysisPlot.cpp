#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* plotSource = "cts/semana/SemanticAnalysisPlot";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzePlot(AnalyzedExpression& out, const ParseNode& call, std::string_view name, Scope& scope, OperatorPtr& input)
// The subquery aggregated once into a data set that every row of the block
// sees; the further arguments are analysed in the block
{
    const ParseNode* cell = parseListBegin(call.child(1));
    const ParseNode* subquery = cell ? parseListValue(cell) : nullptr;
    if (!subquery || subquery->kind() != ParseNodeKind::SubqueryExpression || !subquery->child(0) || subquery->child(1))
        throw RuntimeException(sqlstate::SyntaxError, sourceMessage(plotSource, "expected subquery as first argument in call to plot"));
    // The data set is joined into the block's plan, as a subquery is: where
    // the caller keeps no plan (VALUES, defaults) the aggregation would be
    // dropped with the slot and its value left without a producer
    requireCurrentOperator(input);

    // The subquery sees nothing of the enclosing query
    Scope columns(nullptr);
    OperatorPtr data = analyzeQueryExpression(*subquery->child(0), columns);
    std::vector<AnalyzedExpression> tuple;
    for (auto& table : columns.tables)
        for (auto& column : table.columns) {
            if (column.hidden) continue;
            // The name travels as a value; the run time writes it as an escaped JSON string
            tuple.emplace_back(makeTextConstant(column.name.data(), column.name.size()));
            tuple.emplace_back(std::make_unique<IURefExpression>(column.iu));
        }
    AnalyzedExpression tupleValue;
    makeOperationCall(tupleValue, operation::PlotTuple, tuple, "plot_tuple");

    // Without keys the grouping yields its one row also for an empty subquery
    auto* groupBy = new GroupBy(std::move(data), GroupingMode::Static);
    OperatorPtr grouping(groupBy);
    std::unique_ptr<Expression> aggregateArgument = tupleValue.expression.release();
    Collation noCollation{};
    IU* dataSet = groupBy->addAggregate(AggregateFunction::PlotAgg, &aggregateArgument, &noCollation, typeword::make(SqlTypeId::Text, 0, 0, true), 0, false, nullptr);

    std::vector<AnalyzedExpression> arguments;
    arguments.emplace_back(std::make_unique<IURefExpression>(dataSet));
    for (parseListNext(cell); cell; parseListNext(cell)) {
        AnalyzedExpression& argument = arguments.emplace_back();
        analyzeExpression(argument, *parseListValue(cell), scope, input, false);
    }
    input = OperatorPtr(new Join(std::move(input), std::move(grouping), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false));
    makeOperationCall(out, operation::PlotDataset, arguments, name);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
