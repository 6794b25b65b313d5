#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Set operations: UNION, INTERSECT and EXCEPT with and without ALL
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* setOperationsSource = "cts/semana/SemanticAnalysisSetOperations";
/// The SetOperation node codes
enum SetOperationNodeCode : uint32_t { exceptNode = 0, intersectNode = 1, unionNode = 2 };
//---------------------------------------------------------------------------
/// The operator's operation for a SetOperation node
SetOperation::Operation setOperationOf(const ParseNode& node)
// The distinct form is the ALL form's code plus one
{
    bool all = node.childCount() > 0 && node.child(0);
    uint8_t base = 0;
    switch (node.variant()) {
        case unionNode: base = static_cast<uint8_t>(SetOperation::Operation::UnionAll); break;
        case intersectNode: base = static_cast<uint8_t>(SetOperation::Operation::IntersectAll); break;
        case exceptNode: base = static_cast<uint8_t>(SetOperation::Operation::ExceptAll); break;
        default: SemanticAnalysis::invalidAstNode();
    }
    return static_cast<SetOperation::Operation>(all ? base : base + 1);
}
/// The select-list computation of a result column, or null
ExpressionPtr* selectListValueOf(const IU* column)
// Select lists compute their columns in a Map
{
    if (!column->producer || column->producer->getKind() != OperatorKind::Map) return nullptr;
    for (auto& value : static_cast<Map*>(column->producer)->values)
        if (value.iu.get() == column) return &value.expression;
    return nullptr;
}
/// The computation of a result column that is a parameter of unknown type, or null
ExpressionPtr* untypedParameterOf(const IU* column)
{
    if (!isUntyped(column->type)) return nullptr;
    ExpressionPtr* value = selectListValueOf(column);
    return value && (*value)->getKind() == ExpressionKind::Param ? value : nullptr;
}
/// The computation of a result column that is a string constant, or null
ExpressionPtr* stringConstantOf(const IU* column)
{
    ExpressionPtr* value = selectListValueOf(column);
    return value && isStringConstant(**value) ? value : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::addSetOperationColumns(TypeGeneralizer& generalizer, const ColumnBinding& left, const ColumnBinding& right)
// A parameter takes its type where it is computed; the column IU follows
{
    const ColumnBinding* sides[2] = {&left, &right};
    for (unsigned side = 0; side < 2; ++side) {
        ExpressionPtr* parameter = untypedParameterOf(sides[side]->iu);
        if (!parameter) continue;
        TypeWord other = sides[1 - side]->iu->type;
        if (isUntyped(other)) {
            uint32_t number = static_cast<ParamExpression*>(parameter->get())->getIndex() + 1;
            throw RuntimeException(sqlstate::IndeterminateDatatype, formatText(sourceMessage(setOperationsSource, "unable to infer data type, use ${0}::type to specify a type"), number));
        }
        coerce(*parameter, typeword::withNullable(untypedOperandType(**parameter, other), true), nullptr);
        sides[side]->iu->type = (*parameter)->getType();
    }
    // A string constant is read as the other side's type where that has no
    // collation, as comparisons read it
    CollationInfo collations[2] = {left.collation, right.collation};
    for (unsigned side = 0; side < 2; ++side) {
        TypeWord other = sides[1 - side]->iu->type;
        if (isUntyped(other) || isTextType(other)) continue;
        ExpressionPtr* constant = stringConstantOf(sides[side]->iu);
        if (!constant) continue;
        // A fixed-point or bit string type widens to hold the value the constant spells
        TypeWord target = typeword::withNullable(other, typeword::isNullable((*constant)->getType()));
        const Value& value = static_cast<const ConstExpression&>(**constant).getValue();
        if (!value.isNull)
            if (TypeWord spelled = spelledLiteralType(other, value.toText())) {
                TypeGeneralizer widened(*this, sourceMessage(setOperationsSource, "set operations require identical data types on both sides"));
                widened.add(target, CollationInfo{});
                widened.add(typeword::withNullable(spelled, typeword::isNullable(target)), CollationInfo{});
                target = widened.getType();
            }
        castStringConstant(*constant, target);
        sides[side]->iu->type = (*constant)->getType();
        collations[side] = CollationInfo{};
    }
    generalizer.add(left.iu->type, collations[0]);
    generalizer.add(right.iu->type, collations[1]);
}
//---------------------------------------------------------------------------
std::vector<ColumnBinding> visibleOutputColumns(const Scope& scope)
// Hidden columns (system columns of TABLE r) are no result columns
{
    std::vector<ColumnBinding> result;
    for (auto& table : scope.tables)
        for (auto& column : table.columns)
            if (!column.hidden) result.push_back(column);
    return result;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeSetOperation(const ParseNode& node, Scope& output)
// Both operands first, then one common type per column position
{
    if (node.childCount() < 3 || !node.child(1) || !node.child(2)) invalidAstNode();
    SetOperation::Operation operation = setOperationOf(node);

    Scope leftScope(&output), rightScope(&output);
    std::vector<SetOperation::Argument> arguments(2);
    // A recursive term may not read its working table where rows it removes
    // could come back: under EXCEPT's right side, EXCEPT ALL or INTERSECT ALL
    const char* enclosingRefusal = recursionRefusingSetOperation;
    bool all = operation == SetOperation::Operation::ExceptAll || operation == SetOperation::Operation::IntersectAll;
    if (all) recursionRefusingSetOperation = operation == SetOperation::Operation::ExceptAll ? "EXCEPT" : "INTERSECT";
    try {
        arguments[0].input = analyzeQueryExpression(*node.child(1), leftScope);
        if (operation == SetOperation::Operation::Except) recursionRefusingSetOperation = "EXCEPT";
        arguments[1].input = analyzeQueryExpression(*node.child(2), rightScope);
    } catch (...) {
        recursionRefusingSetOperation = enclosingRefusal;
        throw;
    }
    recursionRefusingSetOperation = enclosingRefusal;
    std::vector<ColumnBinding> left = visibleOutputColumns(leftScope), right = visibleOutputColumns(rightScope);
    if (left.size() != right.size())
        throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(setOperationsSource, "each {0} query must have the same number of columns"), std::string(SetOperation::operationName(static_cast<uint32_t>(operation)))));

    std::vector<OutputColumn> columns;
    std::vector<ColumnBinding> bindings;
    for (size_t i = 0; i < left.size(); ++i) {
        TypeGeneralizer generalizer(*this, sourceMessage(setOperationsSource, "set operations require identical data types on both sides"));
        addSetOperationColumns(generalizer, left[i], right[i]);
        ExpressionPtr leftValue(nullptr, std::make_unique<IURefExpression>(left[i].iu));
        ExpressionPtr rightValue(nullptr, std::make_unique<IURefExpression>(right[i].iu));
        CollationInfo collation;
        generalizer.coerceKeepNullability(leftValue, collation);
        generalizer.coerceKeepNullability(rightValue, collation);
        Collation resolved = collation.resolve();
        auto iu = std::make_unique<IU>(generalizer.getType(), explaining ? left[i].name : std::string());
        bindings.push_back(ColumnBinding{left[i].name, iu.get(), collation, false});
        columns.emplace_back(nullptr, std::move(iu), resolved);
        arguments[0].columns.push_back(std::move(leftValue));
        arguments[1].columns.push_back(std::move(rightValue));
    }
    output.reset(std::string(), std::move(bindings));
    return OperatorPtr(new SetOperation(std::move(arguments), std::move(columns), operation));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
