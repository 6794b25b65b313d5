/*
 * Analyses a call of a built-in window function and yields a reference to the IU that carries its
 * value. The place of the call is checked against the scope's grouping context, then its form, and
 * then the arguments are analysed while the context is flagged as inside a window function. A
 * switch on the function's code checks the argument count and reduces the arguments to a value, an
 * index and a default, along with the result type. These are registered together with the OVER
 * clause as a window operation.
 */
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisWindowFunctionsSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeWindowFunction(AnalyzedExpression& out, const ParseNode& call, const ParseNode* filterNode, uint32_t builtinCode, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input)
// Placement, call form and argument checks, then the registration of the
// operation whose IU is the call's value
{
    GroupingContext* context = scope.grouping;
    // Child 3 holds the OVER clause and child 2 the FILTER clause. Without a filterNode over is
    // null and the call is refused below, so later code can use filterNode without a test.
    const ParseNode* over = filterNode ? filterNode->child(3) : nullptr;
    if (!context) functionCallError(sqlstate::WindowingError, "window functions are not allowed here", name);
    if (context->inAggregate) functionCallError(sqlstate::GroupingError, "aggregate function calls cannot be nested", name);
    if (context->inWindowFunction) functionCallError(sqlstate::WindowingError, "window function calls cannot be nested", name);
    if (!over) functionCallError(sqlstate::WindowingError, "function \"{0}\" requires an OVER clause", name);
    // Has to follow the test of the same flag, or every call would refuse itself. It covers the
    // analysis of the arguments, so a window function inside one of them meets that test.
    GroupingContext::FlagScope flag(context->inWindowFunction);

    if (call.variant() == 1) functionCallError(sqlstate::FeatureNotSupported, "DISTINCT is not implemented for window functions", name);
    if (call.variant() == 3) functionCallError(sqlstate::WindowingError, "window function {0}(*) not found", name);
    refuseTableArguments(arguments, "window", name);
    std::vector<AnalyzedExpression> values;
    values.reserve(arguments.size());
    for (auto& argument : arguments) {
        // The expression moves into values, while the parse node stays in arguments, where LAG and
        // LEAD still need it.
        analyzeArgument(argument, scope, input);
        values.emplace_back(argument.value->expression.release());
    }
    if (filterNode->child(2)) functionCallError(sqlstate::FeatureNotSupported, "FILTER is not implemented for non-aggregate window functions", name);

    // The function's code sits above the low eight bits: 0x0503 gives 5.
    uint32_t code = builtinCode >> 8;
    size_t count = values.size();
    // Both bounds are inclusive. The count is that of the written arguments and does not change
    // when defaults are appended to values.
    auto requireCount = [&](size_t least, size_t most) {
        if (count < least) functionCallError(sqlstate::WindowingError, "too few arguments in call to aggregate function {0}", name);
        if (count > most) functionCallError(sqlstate::WindowingError, "too many arguments in call to aggregate function {0}", name);
    };
    // A function that has no use for one of these leaves it null for the registration.
    ExpressionPtr value, index, defaultValue;
    TypeWord resultType;
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    switch (static_cast<WindowFunction>(code)) {
        case WindowFunction::RowNumber:
        case WindowFunction::Rank:
        case WindowFunction::DenseRank:
            requireCount(0, 0);
            resultType = typeword::make(SqlTypeId::BigInt);
            break;
        case WindowFunction::PercentRank:
        case WindowFunction::CumeDist:
            requireCount(0, 0);
            resultType = typeword::make(SqlTypeId::Double);
            break;
        case WindowFunction::Ntile:
            requireCount(1, 1);
            coerceKeepNullability(values[0].expression, integer, sourceMessage(semanticAnalysisWindowFunctionsSource, "NTILE requires an integer argument"));
            value = std::move(values[0].expression);
            // Read after the coercion, so the result is an integer with the argument's
            // nullability.
            resultType = value->getType();
            break;
        case WindowFunction::Lag:
        case WindowFunction::Lead: {
            requireCount(1, 3);
            // Defaults are appended in order, so that index 1 is the position and index 2 the
            // default value. With one argument both steps run and lag(v) becomes lag(v, 1, NULL);
            // lag(v, 2) only gains the NULL.
            if (count == 1) values.emplace_back(makeIntegerConstant(1));
            coerceKeepNullability(values[1].expression, integer, sourceMessage(semanticAnalysisWindowFunctionsSource, "LAG requires an integer position"));
            if (count <= 2) values.emplace_back(makeNullConstant(typeword::withNullable(values[0].expression->getType(), true)));
            // A string literal beside a value of another type reads as that type,
            // as among the results of CASE
            std::vector<const ParseNode*> nodes{arguments[0].node, count == 3 ? arguments[2].node : nullptr};
            // These point into values, so nothing may be appended to it from here on: growth could
            // move the elements.
            std::vector<const AnalyzedExpression*> analyzed{&values[0], &values[2]};
            std::vector<bool> literals = literalsReadAsOthers(nodes, analyzed);
            TypeGeneralizer generalizer(*this, sourceMessage(semanticAnalysisWindowFunctionsSource, "type mismatch in LAG"));
            // Two entries only, the value and the default; the row position takes no part in the
            // common type.
            for (size_t position = 0; position < 2; ++position)
                if (!literals[position]) generalizer.add(analyzed[position]->expression->getType(), {});
            addDecimalLiterals(generalizer, analyzed, literals);
            CollationInfo collation;
            // Halving maps indexes 0 and 2 of values to entries 0 and 1 of literals. With an
            // integer v, the '0' in lag(v, 1, '0') is cast to the common type before the general
            // coercion.
            for (size_t position : {0, 2}) {
                if (literals[position / 2]) castStringConstant(values[position].expression, typeword::withNullable(generalizer.getType(), false));
                generalizer.coerce(values[position].expression, collation);
            }
            resultType = generalizer.getType();
            value = std::move(values[0].expression);
            index = std::move(values[1].expression);
            defaultValue = std::move(values[2].expression);
            break;
        }
        // Neither function converts its argument: the result has the type of the value as
        // analysed.
        case WindowFunction::FirstValue:
        case WindowFunction::LastValue:
            requireCount(1, 1);
            value = std::move(values[0].expression);
            resultType = value->getType();
            break;
        case WindowFunction::NthValue:
            requireCount(2, 2);
            // Only the position is coerced; the value keeps its own type.
            coerceKeepNullability(values[1].expression, integer, sourceMessage(semanticAnalysisWindowFunctionsSource, "NTH_VALUE requires an integer position"));
            value = std::move(values[0].expression);
            index = std::move(values[1].expression);
            // A position beyond the frame or a NULL position gives NULL, whatever the frame
            resultType = typeword::withNullable(value->getType(), true);
            break;
        default: invalidAstNode();
    }
    // Relies on the order of the enumerators: FirstValue and every code above it count as value
    // functions, so a new enumerator's place decides its group.
    bool valueFunction = code >= static_cast<uint32_t>(WindowFunction::FirstValue);
    IU* iu = registerWindowOperation(*over, true, code, {}, {}, value, index, defaultValue, resultType, scope, &input, valueFunction);
    // The call itself becomes a mere reference; the computation belongs to the registered
    // operation.
    out = AnalyzedExpression(std::make_unique<IURefExpression>(iu));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
