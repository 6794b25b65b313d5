#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <vector>
//---------------------------------------------------------------------------
// ARRAY[...] as appends to an empty array of the elements' common type, and
// subscripts and slices after a parenthesised expression.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisArraysSource = "cts/semana/SemanticAnalysisArrays";
/// The open lower bound of a slice
constexpr int32_t arraysOpenLower = -2147483647 - 1;
/// The open upper bound of a slice
constexpr int32_t arraysOpenUpper = 2147483647;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeArrayConstructor(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The element list of the node
{
    analyzeArrayElements(out, node.child(0), scope, input);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeArrayElements(AnalyzedExpression& out, const ParseNode* list, Scope& scope, OperatorPtr& input)
// Every element analysed (a nested bracket list as a constructor of its
// own) and generalized, then appended in order to the empty array; string
// literals are read as the type of the other elements
{
    // Nested bracket lists recurse here without the expression entry
    checkRecursionDepth();
    std::vector<AnalyzedExpression> elements;
    std::vector<const ParseNode*> nodes;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        // A nested empty bracket pair is an empty nested array
        if (!element || element->isList()) {
            analyzeArrayElements(elements.emplace_back(), element, scope, input);
            nodes.push_back(nullptr);
        } else {
            analyzeExpression(elements.emplace_back(), *element, scope, input, false);
            nodes.push_back(element);
        }
    }
    std::vector<const AnalyzedExpression*> analyzed;
    for (auto& element : elements) analyzed.push_back(&element);
    std::vector<bool> literals = literalsReadAsOthers(nodes, analyzed);
    TypeGeneralizer generalizer(*this, "array types cannot be matched");
    for (size_t index = 0; index < elements.size(); ++index)
        if (!literals[index]) generalizer.add(elements[index].expression->getType(), elements[index].collation);
    addDecimalLiterals(generalizer, analyzed, literals);
    TypeWord type = generalizer.getType();
    ExpressionPtr value(nullptr, std::make_unique<ConstExpression>(Value::makeText(typeword::arrayOf(type), {})));
    for (size_t index = 0; index < elements.size(); ++index) {
        auto& element = elements[index];
        if (literals[index]) castStringConstant(element.expression, typeword::withNullable(type, false));
        coerce(element.expression, type, "array types cannot be matched");
        std::vector<ExpressionPtr> operands;
        operands.push_back(std::move(value));
        operands.push_back(std::move(element.expression));
        value = ExpressionPtr(nullptr, std::make_unique<NaryExpression>(operation::ArrayAppend, std::move(operands)));
    }
    out = AnalyzedExpression(value.release());
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeIndirection(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Field selections are refused (0A000); subscripts and slices over an array
// become one access, or one slice when any slice is written
{
    if (!node.child(0)) invalidAstNode();
    analyzeExpression(out, *node.child(0), scope, input, false);
    bool subscript = false, slice = false;
    for (const ParseNode* cell = parseListBegin(node.child(1)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (!element) invalidAstNode();
        subscript |= element->variant() == 0;
        slice |= element->variant() == 3;
        // A field selection cannot be evaluated: refused, never dropped
        if (element->variant() != 0 && element->variant() != 3) notImplemented("field selection not implemented yet");
    }
    if (!subscript && !slice) return;
    TypeWord type = out.expression->getType();
    if (!typeword::isArray(type) && typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Array)) throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(semanticAnalysisArraysSource, "not an array"));

    std::vector<ExpressionPtr> arguments;
    arguments.push_back(std::move(out.expression));
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    // An absent bound is the open bound; a present one is analysed and converted
    auto addBound = [&](const ParseNode* bound, int32_t open, const char* message) {
        if (!bound) {
            arguments.push_back(ExpressionPtr(nullptr, makeIntegerConstant(open)));
            return;
        }
        AnalyzedExpression analyzed;
        analyzeExpression(analyzed, *bound, scope, input, false);
        coerceKeepNullability(analyzed.expression, integer, message);
        arguments.push_back(std::move(analyzed.expression));
    };
    for (const ParseNode* cell = parseListBegin(node.child(1)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (element->variant() == 0) {
            if (!element->child(0)) invalidAstNode();
            if (slice) arguments.push_back(ExpressionPtr(nullptr, makeIntegerConstant(arraysOpenLower)));
            addBound(element->child(0), 0, "array access needs integer argument");
        } else if (element->variant() == 3) {
            addBound(element->child(0), arraysOpenLower, "array slice needs integer arguments");
            addBound(element->child(1), arraysOpenUpper, "array slice needs integer arguments");
        }
    }
    out = AnalyzedExpression(std::make_unique<NaryExpression>(slice ? operation::ArraySlice : operation::ArrayAccess, std::move(arguments)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
