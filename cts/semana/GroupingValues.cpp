#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
// GROUPING(e1, ..., en): the result bit of ei is the complement of the
// grouping-set id's bit of ei's grouping value; en gives the least
// significant bit and e1 the most significant, as the standard has it.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* groupingValuesSource = "cts/semana/GroupingValues";
/// The most arguments GROUPING takes: every mask and shift must fit a bigint
constexpr uint32_t groupingValuesMaxArguments = 63;
/// The most arguments whose result fits an integer: 32 would reach 2^32-1
constexpr uint32_t groupingValuesIntegerArguments = 31;
//---------------------------------------------------------------------------
/// Raises the grouping error of GROUPING
[[noreturn]] void groupingValuesError()
// 42803
{
    throw RuntimeException(sqlstate::GroupingError, sourceMessage(groupingValuesSource, "arguments to GROUPING must be grouping expressions of the associated query level"));
}
//---------------------------------------------------------------------------
/// A bigint constant, not nullable
std::unique_ptr<Expression> groupingValuesConstant(uint64_t value)
// A BigInt value
{
    return std::make_unique<ConstExpression>(Value::makeInt64(typeword::make(SqlTypeId::BigInt), static_cast<int64_t>(value)));
}
//---------------------------------------------------------------------------
/// The mask of bits first to first+count-1
uint64_t groupingValuesMask(uint32_t first, uint32_t count)
// count ones shifted to first; count < 64 by the argument bound
{
    return ((uint64_t(1) << count) - 1) << first;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::addGroupingRun(IU* groupingIU, uint64_t mask, uint32_t first, uint32_t position, std::unique_ptr<Expression>& accumulated)
// (id bitand mask) moved from bit first to bit position, or-ed into accumulated
{
    std::unique_ptr<Expression> term = std::make_unique<BinaryExpression>(operation::BitAnd, std::make_unique<IURefExpression>(groupingIU), groupingValuesConstant(mask));
    if (position > first)
        term = std::make_unique<BinaryExpression>(operation::ShiftLeft, std::move(term), groupingValuesConstant(position - first));
    else if (position < first)
        term = std::make_unique<BinaryExpression>(operation::ShiftRight, std::move(term), groupingValuesConstant(first - position));
    accumulated = accumulated ? std::make_unique<BinaryExpression>(operation::BitOr, std::move(accumulated), std::move(term)) : std::move(term);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeGroupingFunction(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr* /*input*/)
// Finds the arguments' grouping values, cuts them into runs of falling numbers, one term per run
{
    checkRecursionDepth();
    GroupingContext* context = scope.grouping;
    if (!context || !context->groupBy || context->inAggregate) groupingValuesError();

    std::vector<uint32_t> values;
    for (const ParseNode* cell = parseListBegin(node.child(0)); cell; parseListNext(cell)) {
        int64_t value = context->findGroupingExpression(*parseListValue(cell));
        if (value < 0) groupingValuesError();
        values.push_back(static_cast<uint32_t>(value));
    }
    auto count = static_cast<uint32_t>(values.size());
    if (!count) invalidAstNode();
    if (count > groupingValuesMaxArguments) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(groupingValuesSource, "GROUPING takes at most 63 arguments"));
    for (uint32_t value : values)
        if (value >= groupingValuesMaxArguments) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(groupingValuesSource, "GROUPING over more than 63 grouping values is not supported"));

    // Without grouping sets every key is grouped in every row
    if (context->groupBy->groupingSets.empty()) {
        out = AnalyzedExpression(makeIntegerConstant(0));
        return;
    }

    std::unique_ptr<Expression> accumulated;
    // Argument i goes to result bit count-1-i, so a run of arguments whose
    // values fall by one keeps its bits together; the run's last argument
    // holds its lowest bit
    for (uint32_t start = 0, end; start < count; start = end) {
        for (end = start + 1; end < count && values[end] + 1 == values[end - 1]; ++end) {}
        addGroupingRun(context->groupBy->groupingIU.get(), groupingValuesMask(values[end - 1], end - start), values[end - 1], count - end, accumulated);
    }
    std::unique_ptr<Expression> result = std::make_unique<BinaryExpression>(operation::BitXor, std::move(accumulated), groupingValuesConstant(groupingValuesMask(0, count)));
    if (count <= groupingValuesIntegerArguments) result = std::make_unique<CastExpression>(std::move(result), typeword::make(SqlTypeId::Integer));
    out = AnalyzedExpression(std::move(result));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
