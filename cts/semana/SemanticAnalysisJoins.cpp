#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Joined tables: join types, null-supplying sides, ON, USING and NATURAL
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The Join node codes
enum JoinNodeCode : uint32_t { crossJoin = 0, naturalJoin = 1, qualifiedJoin = 2 };
//---------------------------------------------------------------------------
/// The join type of a JoinType node (null: inner) with the null-supplying sides
struct WrittenJoinType {
    /// The operator's join type
    JoinType type;
    /// Are the left side's rows null-extended?
    bool leftNullable;
    /// Are the right side's rows null-extended?
    bool rightNullable;
};
//---------------------------------------------------------------------------
/// The join type written in a JoinType node, by its code FULL, INNER, LEFT, RIGHT
WrittenJoinType writtenJoinType(const ParseNode* node)
// A table by the code; no node is an inner join
{
    static constexpr WrittenJoinType types[] = {{JoinType::FullOuter, true, true}, {JoinType::Inner, false, false}, {JoinType::LeftOuter, false, true}, {JoinType::RightOuter, true, false}};
    if (!node) return types[1];
    if (node->kind() != ParseNodeKind::JoinType || node->variant() > 3) SemanticAnalysis::invalidAstNode();
    return types[node->variant()];
}
//---------------------------------------------------------------------------
/// The argument of forceorder(x) when the condition is exactly such a call, else null
const ParseNode* forceOrderArgument(const ParseNode& condition)
// A plain call of the unqualified name with one argument
{
    if (condition.kind() != ParseNodeKind::FunctionCallFilter || condition.childCount() < 1) return nullptr;
    for (uint32_t i = 1; i < condition.childCount(); ++i)
        if (condition.child(i)) return nullptr;
    const ParseNode* call = condition.child(0);
    if (!call || call->kind() != ParseNodeKind::FunctionCall || call->variant() != 2 || !call->child(0)) return nullptr;
    for (uint32_t i = 2; i < call->childCount(); ++i)
        if (call->child(i)) return nullptr;
    const ParseNode& name = *call->child(0);
    if (name.kind() != ParseNodeKind::QualifiedName || (name.childCount() > 1 && name.child(1)) || !name.child(0)) return nullptr;
    if (SemanticAnalysis::identifierText(*name.child(0)) != "forceorder") return nullptr;
    const ParseNode* arguments = call->childCount() > 1 ? call->child(1) : nullptr;
    const ParseNode* cell = parseListBegin(arguments);
    if (!cell) return nullptr;
    const ParseNode* argument = parseListValue(cell);
    parseListNext(cell);
    if (cell || argument->kind() == ParseNodeKind::NamedArg) return nullptr;
    return argument;
}
//---------------------------------------------------------------------------
/// The path of the messages of this file
constexpr const char* joinsSource = "cts/semana/SemanticAnalysisJoins";
//---------------------------------------------------------------------------
/// Refuses a USING name that a side's own tables lack; the lookup would
/// otherwise find it on the other side or in an enclosing query
void checkUsingColumn(const Scope& side, const std::string& name, const char* message)
// The side's own column index, hidden columns included
{
    if (!side.columnIndex || !side.columnIndex->count(name)) throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(joinsSource, message), name));
}
//---------------------------------------------------------------------------
/// The names a NATURAL join compares: visible columns of the left side that the right side's own tables have
std::vector<std::string> naturalJoinNames(const Scope& left, const Scope& right)
// Right's own column index only, hidden columns included
{
    std::vector<std::string> names;
    for (auto& table : left.tables)
        for (auto& column : table.columns)
            if (!column.hidden && right.columnIndex && right.columnIndex->count(column.name)) names.push_back(column.name);
    return names;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeJoin(const ParseNode& join, Scope& target)
// Both sides in marked scopes (the right one below the left one), then the condition
{
    if (join.kind() != ParseNodeKind::Join || !join.child(0) || !join.child(1)) invalidAstNode();
    const ParseNode* typeNode = join.childCount() > 2 ? join.child(2) : nullptr;
    const ParseNode* qualification = join.childCount() > 3 ? join.child(3) : nullptr;
    WrittenJoinType written = writtenJoinType(typeNode);

    // A join nested on a null-supplying side stays null-extended as a whole
    Scope left(&target, written.leftNullable || target.nullable);
    OperatorPtr leftPlan = analyzeFromItem(*join.child(0), left);
    Scope right(&left, written.rightNullable || target.nullable);
    // The right side of a right or full join cannot read the left side's
    // columns: its rows are produced whether or not a left row exists
    left.refusesReferences = written.type == JoinType::RightOuter || written.type == JoinType::FullOuter;
    OperatorPtr rightPlan = analyzeFromItem(*join.child(1), right);
    left.refusesReferences = false;

    auto mergeSides = [&] {
        target.addTables(std::move(left.tables));
        target.addTables(std::move(right.tables));
    };
    ExpressionPtr condition;
    bool forceOrder = false;
    bool merged = join.variant() == naturalJoin || (join.variant() == qualifiedJoin && qualification && qualification->isList());
    std::vector<ComputedIU> mergedValues;
    if (merged) {
        std::vector<std::string> names;
        if (join.variant() == naturalJoin) {
            names = naturalJoinNames(left, right);
        } else {
            for (const ParseNode* cell = parseListBegin(qualification); cell; parseListNext(cell)) names.push_back(identifierText(*parseListValue(cell)));
        }
        // The merged columns come first in "*", in the order written
        std::vector<std::string> writtenOrder;
        for (auto& name : names)
            if (std::find(writtenOrder.begin(), writtenOrder.end(), name) == writtenOrder.end()) writtenOrder.push_back(name);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        std::vector<ExpressionPtr> comparisons;
        std::vector<std::pair<std::string, ColumnBinding>> mergedColumns;
        for (auto& name : names) {
            checkUsingColumn(left, name, "column {0} specified in USING clause does not exist in left table");
            checkUsingColumn(right, name, "column {0} specified in USING clause does not exist in right table");
            ColumnBinding* leftColumn = Scope::resolveColumn(&left, name, nullptr, nullptr);
            ColumnBinding* rightColumn = Scope::resolveColumn(&right, name, nullptr, nullptr);
            CollationInfo collation = leftColumn->collation;
            collation.merge(rightColumn->collation);
            Collation combined = collation.resolve();
            ExpressionPtr leftValue(nullptr, std::make_unique<IURefExpression>(leftColumn->iu));
            ExpressionPtr rightValue(nullptr, std::make_unique<IURefExpression>(rightColumn->iu));
            makeComparable(leftValue, rightValue, nullptr);
            // The merged column, of the sides' common type: the left value,
            // the right one for a right join, and the one that is not NULL
            // for a full join
            TypeGeneralizer generalizer(*this, "JOIN/USING types cannot be matched");
            generalizer.add(leftColumn->iu->type, leftColumn->collation);
            generalizer.add(rightColumn->iu->type, rightColumn->collation);
            auto sideValue = [&](const ColumnBinding& side) {
                ExpressionPtr sideRef(nullptr, std::make_unique<IURefExpression>(side.iu));
                CollationInfo ignored = side.collation;
                generalizer.coerceKeepNullability(sideRef, ignored);
                return sideRef;
            };
            std::unique_ptr<Expression> value;
            if (written.type == JoinType::FullOuter) {
                std::vector<ExpressionPtr> arguments;
                arguments.push_back(sideValue(*leftColumn));
                arguments.push_back(sideValue(*rightColumn));
                value = std::make_unique<CoalesceExpression>(std::move(arguments));
            } else {
                value = sideValue(written.type == JoinType::RightOuter ? *rightColumn : *leftColumn).release();
            }
            IU* iu;
            if (value->getKind() == ExpressionKind::IURef) {
                iu = static_cast<IURefExpression&>(*value).getIU();
            } else {
                auto computed = std::make_unique<IU>(value->getType(), explaining ? name : std::string());
                iu = computed.get();
                mergedValues.emplace_back(nullptr, std::move(computed), std::move(value));
            }
            mergedColumns.emplace_back(name, ColumnBinding{name, iu, collation, false});
            for (ColumnBinding* copy : {leftColumn, rightColumn}) {
                copy->hidden = true;
                copy->mergedCopy = true;
                copy->givesWay = true;
            }
            comparisons.emplace_back(nullptr, std::make_unique<ComparisonExpression>(std::unique_ptr<Expression>(leftValue.release()), std::unique_ptr<Expression>(rightValue.release()), ComparisonMode::Equal, combined));
        }
        if (comparisons.empty())
            condition = ExpressionPtr(nullptr, makeBoolConstant(true));
        else
            condition = ExpressionPtr(nullptr, std::make_unique<NaryExpression>(operation::And, std::move(comparisons)));
        std::vector<ColumnBinding> joinColumns;
        for (auto& name : writtenOrder)
            for (auto& [mergedName, column] : mergedColumns)
                if (mergedName == name) joinColumns.push_back(std::move(column));
        target.addJoinColumns(std::move(joinColumns));
        mergeSides();
    } else if (join.variant() == qualifiedJoin) {
        if (!qualification) invalidAstNode();
        mergeSides();
        const ParseNode* value = qualification;
        if (const ParseNode* argument = forceOrderArgument(*qualification)) {
            value = argument;
            forceOrder = true;
        }
        // Subqueries of the condition join the side whose rows the join
        // may drop: on a preserved side, a row they multiply that finds no
        // match would come out padded with NULLs once per copy. Under a
        // right join that is the left side, so the join becomes a left join
        // with its inputs exchanged: the subqueries then sit on its right
        // input, which may read the other input's columns
        // A table function would repeat the rows of a side
        const char* refused = sourceMessage(joinsSource, "set-returning functions are not allowed in JOIN conditions");
        AnalyzedExpression analyzed;
        if (written.type == JoinType::RightOuter) {
            Operator* before = leftPlan.get();
            {
                SetReturningRefusal refusal(*this, leftPlan, refused);
                analyzeExpression(analyzed, *value, target, leftPlan, true);
            }
            if (leftPlan.get() != before) {
                std::swap(leftPlan, rightPlan);
                written.type = JoinType::LeftOuter;
            }
        } else {
            SetReturningRefusal refusal(*this, rightPlan, refused);
            analyzeExpression(analyzed, *value, target, rightPlan, true);
        }
        TypeWord type = analyzed.expression->getType();
        if (typeword::isArray(type) || typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Bool))
            coerceKeepNullability(analyzed.expression, typeword::make(SqlTypeId::Bool), "argument of JOIN/ON must be type boolean");
        condition = std::move(analyzed.expression);
    } else if (join.variant() == crossJoin) {
        mergeSides();
        condition = ExpressionPtr(nullptr, makeBoolConstant(true));
    } else {
        invalidAstNode();
    }
    OperatorPtr plan(new Join(std::move(leftPlan), std::move(rightPlan), std::move(condition), written.type, forceOrder));
    if (!mergedValues.empty()) plan = OperatorPtr(new Map(std::move(plan), std::move(mergedValues)));
    return plan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
