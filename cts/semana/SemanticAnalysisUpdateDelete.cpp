#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/WithScope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// UPDATE and DELETE: the rows to change and the SET list
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* updateDeleteSource = "cts/semana/SemanticAnalysisUpdateDelete";
//---------------------------------------------------------------------------
/// Child i of a node, or null when the node has fewer children
const ParseNode* modificationChild(const ParseNode& node, uint32_t i)
// Guards the child count
{
    return i < node.childCount() ? node.child(i) : nullptr;
}
//---------------------------------------------------------------------------
/// The clauses of an UPDATE or DELETE that find the rows to change
struct ModificationClauses {
    /// The target (Alias node)
    const ParseNode* target;
    /// FROM or USING (a List) or null
    const ParseNode* items;
    /// WHERE or CURRENT OF, or null
    const ParseNode* where;
    /// RETURNING (a List) or null
    const ParseNode* returning;
    /// WITH or null
    const ParseNode* with;
};
//---------------------------------------------------------------------------
/// The rows an UPDATE or DELETE changes and the scopes its expressions see
struct ModifiedRows {
    /// The statement's scope, the RETURNING output
    Scope statement{nullptr};
    /// The target's columns (under its alias, if any) and the FROM/USING items
    Scope target{&statement};
    /// The WITH names of the statement
    WithScope with;
    /// The target as written, for messages
    ObjectName name;
    /// The target table
    TableObjectId id;
    /// The target's catalog object
    const CatalogTableObject* object = nullptr;
    /// The scan of the target's rows
    TableScan* scan = nullptr;
    /// The tuple id of the target's rows
    IU* tid = nullptr;
    /// The rows in tuple-id order
    OperatorPtr plan;

    /// Constructor
    explicit ModifiedRows(SemanticAnalysis& analysis) : with(analysis) {}
};
//---------------------------------------------------------------------------
/// A condition converted to boolean like a query's WHERE, analysed over input
std::unique_ptr<Expression> whereCondition(SemanticAnalysis& analysis, const ParseNode& where, Scope& scope, OperatorPtr& input)
// A parameter standing alone becomes boolean; a table function would repeat rows to change
{
    SetReturningRefusal refusal(analysis, input, sourceMessage(updateDeleteSource, "set-returning functions are not allowed in WHERE"));
    AnalyzedExpression value;
    analysis.analyzeExpression(value, where, scope, input, true);
    TypeWord type = value.expression->getType();
    if (typeword::isArray(type) || typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Bool))
        analysis.coerceKeepNullability(value.expression, typeword::make(SqlTypeId::Bool), "argument of WHERE must be type boolean");
    return value.expression.release();
}
//---------------------------------------------------------------------------
/// The common steps of UPDATE and DELETE: the target scanned, checked for
/// the writing privilege, joined with the items, filtered and sorted by tuple
/// id; reading the target's columns is checked once the statement is analysed
void findModifiedRows(SemanticAnalysis& analysis, const ModificationClauses& clauses, bool update, ModifiedRows& rows)
// In the order that decides which error a faulty statement reports
{
    if (clauses.where && clauses.where->kind() == ParseNodeKind::CurrentOf) SemanticAnalysis::notImplemented(sourceMessage(updateDeleteSource, "CURRENT OF not implemented yet"));
    if (clauses.with) analysis.analyzeWith(*clauses.with, rows.with, nullptr);

    const ParseNode* relation = clauses.target ? modificationChild(*clauses.target, 1) : nullptr;
    if (!relation || relation->kind() != ParseNodeKind::RelationExpr || !relation->child(0)) SemanticAnalysis::invalidAstNode();
    rows.name = analysis.objectNameFromColumnRef(*relation->child(0));
    // The target's reads are checked once the statement is analysed
    // (requireTargetSelect). The target is a catalog table: a WITH name of
    // the statement does not hide it
    OperatorPtr plan;
    {
        WithScope catalogOnly(analysis);
        analysis.withScope = nullptr;
        plan = analysis.analyzeRelation(*relation, rows.target, false);
    }
    if (plan->getKind() != OperatorKind::TableScan || !TableObjectId::isModifiableKind(static_cast<TableScan*>(plan.get())->getTableId().kind()))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(updateDeleteSource, update ? "cannot update {0}" : "cannot delete from {0}"), rows.name.name));
    rows.scan = static_cast<TableScan*>(plan.get());
    rows.id = rows.scan->getTableId();
    rows.tid = rows.scan->getTid();
    Catalog& catalog = *analysis.schema.getCatalog();
    rows.object = &catalog.tableObject(rows.id);
    if (!catalog.checkPrivileges(analysis.resolved, *rows.object, update ? privilege::Update : privilege::Delete, privilege::TableAll, 0, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(updateDeleteSource, "permission denied for table \"{0}\""), rows.object->name));
    analysis.requireNotDroppedConcurrently(*rows.object);

    if (const ParseNode* alias = modificationChild(*clauses.target, 0)) {
        std::vector<ColumnBinding> columns = std::move(rows.target.tables.front().columns);
        rows.target.reset(SemanticAnalysis::identifierText(*alias), std::move(columns));
    }

    if (clauses.items) {
        OperatorPtr other;
        for (const ParseNode* cell = parseListBegin(clauses.items); cell; parseListNext(cell)) {
            OperatorPtr item = analysis.analyzeFromItem(*parseListValue(cell), rows.target);
            if (!other)
                other = std::move(item);
            else
                other = OperatorPtr(new Join(std::move(other), std::move(item), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false));
        }
        std::unique_ptr<Expression> condition = clauses.where ? whereCondition(analysis, *clauses.where, rows.target, other) : makeBoolConstant(true);
        plan = OperatorPtr(new Join(std::move(plan), std::move(other), ExpressionPtr(nullptr, std::move(condition)), JoinType::Inner, false));
    } else if (clauses.where) {
        std::unique_ptr<Expression> condition = whereCondition(analysis, *clauses.where, rows.target, plan);
        plan = OperatorPtr(new Select(std::move(plan), std::move(condition)));
    }

    // A row that several combinations of the items match is changed once,
    // with the first of them
    std::vector<SortSpec> order(1);
    order[0].value = ExpressionPtr(nullptr, std::make_unique<IURefExpression>(rows.tid));
    rows.plan = OperatorPtr(new Sort(std::move(plan), std::move(order), 0, 0, clauses.items ? 1 : 0, true));
}
//---------------------------------------------------------------------------
/// The working state of the SET list of an UPDATE
struct UpdateAssignments {
    /// The analysis
    SemanticAnalysis& analysis;
    /// The rows to change
    ModifiedRows& rows;
    /// The target's column positions by name
    tsl::hopscotch_map<std::string, uint32_t> positions;
    /// Which columns are assigned already
    std::vector<bool> assigned;
    /// The names of RETURNING: the target's tables, the target's assigned
    /// columns carrying their new values
    Scope returning;
    /// The new values in SET order
    std::vector<UpdateValue> values;

    /// Constructor; no column assigned yet
    UpdateAssignments(SemanticAnalysis& analysis, ModifiedRows& rows) : analysis(analysis), rows(rows), positions(SemanticAnalysis::columnPositions(*rows.object)), assigned(rows.object->columns.size()), returning(&rows.statement) {}
};
//---------------------------------------------------------------------------
/// The position of the column one SET target (a SetTarget node) names,
/// recorded as assigned
uint32_t claimUpdateTarget(UpdateAssignments& state, const ParseNode& target)
// Unknown and repeated columns fail here, before the value is analysed
{
    if (target.kind() != ParseNodeKind::SetTarget || !target.child(0)) SemanticAnalysis::invalidAstNode();
    if (modificationChild(target, 1)) SemanticAnalysis::notImplemented(sourceMessage(updateDeleteSource, "inserting sub-values not implemented yet"));
    std::string name = SemanticAnalysis::identifierText(*target.child(0));
    auto found = state.positions.find(name);
    if (found == state.positions.end()) throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(updateDeleteSource, "column \"{0}\" of relation \"{1}\" does not exist"), name, state.rows.name.name));
    uint32_t position = found->second;
    if (state.assigned[position]) throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(updateDeleteSource, "column \"{0}\" specified more than once"), name));
    state.assigned[position] = true;
    return position;
}
//---------------------------------------------------------------------------
/// Appends the new value of the column at position, converted to its type
void storeUpdateValue(UpdateAssignments& state, uint32_t position, ExpressionPtr expression)
// The new value's IU carries the column's type
{
    const TableColumn& column = state.rows.object->columns[position];
    state.analysis.coerceForStore(expression, column.type);
    state.values.push_back(UpdateValue{position, std::make_unique<IU>(column.type, std::string()), std::move(expression)});
}
//---------------------------------------------------------------------------
/// Assigns one SET target (a SetTarget node) the value node
void assignUpdateTarget(UpdateAssignments& state, const ParseNode& target, const ParseNode& value)
// The value sees the old row and the FROM items, its subqueries join above the sort
{
    SemanticAnalysis& analysis = state.analysis;
    uint32_t position = claimUpdateTarget(state, target);
    ExpressionPtr expression;
    if (value.kind() == ParseNodeKind::Literal && value.variant() == 3) {
        expression = ExpressionPtr(nullptr, analysis.columnDefault(state.rows.object->columns[position]));
    } else {
        // A table function would change a row once per value
        SetReturningRefusal refusal(analysis, state.rows.plan, sourceMessage(updateDeleteSource, "set-returning functions are not allowed in UPDATE"));
        AnalyzedExpression analyzed;
        analysis.analyzeExpression(analyzed, value, state.rows.target, state.rows.plan, false);
        expression = std::move(analyzed.expression);
    }
    storeUpdateValue(state, position, std::move(expression));
}
//---------------------------------------------------------------------------
/// Assigns the targets of a multi-column SET clause the columns of a
/// scalar subquery (a SubqueryExpression node), in order
void assignUpdateTargetsFromSubquery(UpdateAssignments& state, const ParseNode& targets, const ParseNode& subquery)
// The subquery sees the old row and the FROM items and joins above the sort
// like a scalar subquery: no row sets NULLs, several fail at run time
{
    SemanticAnalysis& analysis = state.analysis;
    if (!subquery.child(0)) SemanticAnalysis::invalidAstNode();
    if (modificationChild(subquery, 1)) SemanticAnalysis::notImplemented("indirections not implemented yet");
    // The subquery's own columns are never NULL-extended by the enclosing block
    Scope columns(&state.rows.target, false);
    OperatorPtr plan;
    {
        ExpressionSubqueryLevel level(analysis);
        plan = analysis.analyzeQueryExpression(*subquery.child(0), columns);
    }
    std::vector<const ColumnBinding*> values;
    for (auto& table : columns.tables)
        for (auto& column : table.columns) values.push_back(&column);
    std::vector<uint32_t> positions;
    for (const ParseNode* cell = parseListBegin(&targets); cell; parseListNext(cell)) {
        if (positions.size() == values.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(updateDeleteSource, "number of columns does not match number of values"));
        positions.push_back(claimUpdateTarget(state, *parseListValue(cell)));
    }
    if (positions.size() < values.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(updateDeleteSource, "number of columns does not match number of values"));
    analysis.joinRowSubquery(std::move(plan), columns, state.rows.plan);
    for (size_t index = 0; index < positions.size(); ++index) storeUpdateValue(state, positions[index], ExpressionPtr(nullptr, std::make_unique<IURefExpression>(values[index]->iu)));
}
//---------------------------------------------------------------------------
/// Pairs the targets of a multi-column SET clause with the values of its row
void assignUpdateTargets(UpdateAssignments& state, const ParseNode& targets, const ParseNode& value)
// Each pair is assigned as it is formed; a count mismatch fails where the shorter side ends
{
    if (value.kind() == ParseNodeKind::SubqueryExpression && value.variant() == 2) {
        assignUpdateTargetsFromSubquery(state, targets, value);
        return;
    }
    std::vector<const ParseNode*> values;
    if (value.kind() == ParseNodeKind::RowExpression) {
        for (const ParseNode* cell = parseListBegin(modificationChild(value, 0)); cell; parseListNext(cell)) values.push_back(parseListValue(cell));
        if (const ParseNode* last = modificationChild(value, 1)) values.push_back(last);
    } else {
        values.push_back(&value);
    }
    size_t next = 0;
    for (const ParseNode* cell = parseListBegin(&targets); cell; parseListNext(cell)) {
        if (next == values.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(updateDeleteSource, "number of columns does not match number of values"));
        assignUpdateTarget(state, *parseListValue(cell), *values[next++]);
    }
    if (next < values.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(updateDeleteSource, "number of columns does not match number of values"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeUpdate(const ParseNode& node)
// The rows, the SET list in order, the Update, then RETURNING
{
    if (node.kind() != ParseNodeKind::Update) invalidAstNode();
    ModifiedRows rows(*this);
    findModifiedRows(*this, {modificationChild(node, 0), modificationChild(node, 2), modificationChild(node, 3), modificationChild(node, 4), modificationChild(node, 5)}, true, rows);

    UpdateAssignments state(*this, rows);
    const Operator* order = rows.plan.get();
    for (const ParseNode* cell = parseListBegin(modificationChild(node, 1)); cell; parseListNext(cell)) {
        const ParseNode& clause = *parseListValue(cell);
        if (clause.kind() != ParseNodeKind::SetClause || !clause.child(0) || !clause.child(1)) invalidAstNode();
        if (clause.variant() == 1)
            assignUpdateTarget(state, *clause.child(0), *clause.child(1));
        else
            assignUpdateTargets(state, *clause.child(0), *clause.child(1));
    }
    // RETURNING sees the target and the FROM items under their names, the
    // target's assigned columns with their new values
    std::vector<IU*> newValues(rows.object->columns.size());
    for (auto& value : state.values) newValues[value.column] = value.iu.get();
    std::vector<TableBinding> tables = rows.target.tables;
    for (auto& column : tables.front().columns) {
        auto position = state.positions.find(column.name);
        if (position != state.positions.end() && newValues[position->second]) column.iu = newValues[position->second];
    }
    state.returning.addTables(std::move(tables));
    // Subqueries of the values join above the ordered rows; one that reads
    // the target reads it in full before the first row is written
    if (rows.plan.get() != order && planReadsTable(rows.plan.get(), rows.scan->getTableId(), order)) rows.plan = OperatorPtr(new Temp(std::move(rows.plan)));
    OperatorPtr plan(new Update(std::move(rows.plan), std::make_unique<IURefExpression>(rows.tid), std::move(state.values), rows.id));
    return modificationStatement(std::move(plan), modificationChild(node, 4), state.returning, rows.statement, rows.with, statementkind::Update, rows.scan);
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeDelete(const ParseNode& node)
// The rows, the Delete, then RETURNING over the deleted rows
{
    if (node.kind() != ParseNodeKind::Delete) invalidAstNode();
    ModifiedRows rows(*this);
    findModifiedRows(*this, {modificationChild(node, 0), modificationChild(node, 1), modificationChild(node, 2), modificationChild(node, 3), modificationChild(node, 4)}, false, rows);
    OperatorPtr plan(new Delete(std::move(rows.plan), std::make_unique<IURefExpression>(rows.tid), rows.id));
    return modificationStatement(std::move(plan), modificationChild(node, 3), rows.target, rows.statement, rows.with, statementkind::Delete, rows.scan);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::requireTargetSelect(TableScan& scan, Operator& writer)
// The use lists hold every reference (plan, output, subqueries); any but the two tuple-id slots reads
{
    std::vector<std::unique_ptr<IU>*> ius;
    scan.collectProducedIUs(ius, true);
    writer.collectProducedIUs(ius, true);
    const Expression* writerTid = nullptr;
    if (writer.getKind() == OperatorKind::Update) writerTid = static_cast<Update&>(writer).getTupleId().get();
    if (writer.getKind() == OperatorKind::Delete) writerTid = static_cast<Delete&>(writer).getTid().get();
    // The sort nearest above the scan orders by the tuple id; were it another
    // one, the tuple-id sort's own reference would still count as a read
    Operator* order = scan.getParent();
    while (order && order != &writer && order->getKind() != OperatorKind::Sort) order = order->getParent();
    bool reads = false;
    for (auto* slot : ius)
        for (IURefExpression* ref : (*slot)->uses()) {
            bool writing = slot->get() == scan.getTid() && (ref == writerTid || (order && order != &writer && ref->getOperator() == order));
            reads |= !writing;
        }
    if (!reads) return;
    Catalog& catalog = *schema.getCatalog();
    const CatalogTableObject& object = catalog.tableObject(scan.getTableId());
    if (!catalog.checkPrivileges(resolved, object, privilege::Select, privilege::TableAll, 0, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(updateDeleteSource, "permission denied for table \"{0}\""), object.name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
