#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/WithScope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// INSERT and the column values shared with COPY FROM
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisInsertSource = "cts/semana/SemanticAnalysisInsert";
//---------------------------------------------------------------------------
/// Child i of a node, or null when the node has fewer children
const ParseNode* insertChild(const ParseNode& node, uint32_t i)
// Guards the child count
{
    return i < node.childCount() ? node.child(i) : nullptr;
}
//---------------------------------------------------------------------------
/// Does the plan read the table through a TableScan? A temp scan also reads
/// what it scans while a view or WITH name still holds that (visited once)
bool readsTable(Operator* op, TableObjectId table, const Operator* skip, std::vector<const Operator*>& scanned)
// Depth first over the inputs in input order
{
    if (op == skip) return false;
    if (op->getKind() == OperatorKind::TableScan && static_cast<TableScan*>(op)->getTableId() == table) return true;
    if (op->getKind() == OperatorKind::TempScan && !static_cast<TempScan*>(op)->getPipelineBreaker()) {
        Operator* source = static_cast<TempScan*>(op)->getScannedOperator();
        if (!source || std::find(scanned.begin(), scanned.end(), source) != scanned.end()) return false;
        scanned.push_back(source);
        return readsTable(source, table, skip, scanned);
    }
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i)
        if (readsTable(input, table, skip, scanned)) return true;
    return false;
}
//---------------------------------------------------------------------------
/// The VALUES list or select list of an INSERT's source whose positions
/// are the written columns, or null for other sources
const ParseNode* insertValueList(const ParseNode* query)
// Through ORDER BY and LIMIT to a plain SELECT or VALUES
{
    if (query && query->kind() == ParseNodeKind::SelectOptions) query = insertChild(*query, 1);
    if (!query) return nullptr;
    if (query->kind() == ParseNodeKind::Select) return insertChild(*query, 1);
    if (query->kind() == ParseNodeKind::ValuesList || query->kind() == ParseNodeKind::List) return query;
    return nullptr;
}
//---------------------------------------------------------------------------
/// Clears the value target of an analysis when the source is analysed
struct InsertValueTargetScope {
    /// The analysis
    SemanticAnalysis& analysis;
    /// Destructor; no list takes target types any more
    ~InsertValueTargetScope() {
        analysis.valueTargetList = nullptr;
        analysis.valueTargetTypes.clear();
        analysis.valueTargetStored = false;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeInsert(const ParseNode& node)
// ON CONFLICT, WITH, source, target, columns, values, then RETURNING
{
    if (node.kind() != ParseNodeKind::Insert) invalidAstNode();
    if (insertChild(node, 1)) notImplemented(sourceMessage(semanticAnalysisInsertSource, "ON CONFLICT not implemented yet"));
    Scope statement(nullptr);
    // The WITH names are seen by the source and RETURNING, never as the target
    WithScope with(*this);
    if (const ParseNode* clause = insertChild(node, 3)) analyzeWith(*clause, with, nullptr);

    const ParseNode* insertTarget = insertChild(node, 0);
    const ParseNode* rest = insertChild(node, 4);
    if (!insertTarget || !insertTarget->child(0) || !rest) invalidAstNode();

    // The source: a query whose visible columns are the values, or one empty row
    Scope source(&statement);
    OperatorPtr plan;
    std::vector<IU*> sourceColumns;
    if (const ParseNode* query = insertChild(*rest, 1)) {
        // The written columns type the source's untyped parameters
        InsertValueTargetScope targetScope{*this};
        valueTargetList = insertValueList(query);
        if (valueTargetList) valueTargetTypes = insertTargetTypes(*insertTarget->child(0), insertChild(*rest, 0));
        valueTargetStored = valueTargetList == query;
        plan = analyzeQueryExpression(*query, source);
        for (auto& table : source.tables)
            for (auto& column : table.columns)
                if (!column.hidden) sourceColumns.push_back(column.iu);
    } else {
        plan = OperatorPtr(new InlineTable({}, 1, {}));
    }

    ObjectName name = objectNameFromColumnRef(*insertTarget->child(0));
    TableObjectId id = lookupRelation(name).second;
    if (!TableObjectId::isModifiableKind(id.kind())) notImplemented(sourceMessage(semanticAnalysisInsertSource, "INSERT is not supported for ") + name.name);
    Catalog& catalog = *schema.getCatalog();
    const CatalogTableObject& object = catalog.tableObject(id);
    if (!catalog.checkPrivileges(resolved, object, privilege::Insert, privilege::TableAll, 0, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(semanticAnalysisInsertSource, "permission denied for table \"{0}\""), object.name));
    requireNotDroppedConcurrently(object);

    // Rows this statement inserts must not reach its own source
    if (id.kind() == TableObjectKind::Table && planReadsTable(plan.get(), id, nullptr)) plan = OperatorPtr(new Temp(std::move(plan)));

    std::vector<IU*> assigned(object.columns.size(), nullptr);
    if (const ParseNode* columnList = insertChild(*rest, 0)) {
        auto positions = columnPositions(object);
        size_t used = 0;
        for (const ParseNode* cell = parseListBegin(columnList); cell; parseListNext(cell)) {
            const ParseNode& target = *parseListValue(cell);
            if (target.kind() != ParseNodeKind::Target || !target.child(0)) invalidAstNode();
            if (insertChild(target, 1)) notImplemented(sourceMessage(semanticAnalysisInsertSource, "inserting sub-values not implemented yet"));
            std::string column = identifierText(*target.child(0));
            auto position = positions.find(column);
            if (position == positions.end()) throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(semanticAnalysisInsertSource, "column \"{0}\" of relation \"{1}\" does not exist"), column, name.name));
            if (assigned[position->second]) throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(semanticAnalysisInsertSource, "column \"{0}\" specified more than once"), column));
            if (used == sourceColumns.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisInsertSource, "INSERT has more target columns than expressions"));
            assigned[position->second] = sourceColumns[used++];
        }
        if (used < sourceColumns.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisInsertSource, "INSERT has more expressions than target columns"));
    } else {
        if (sourceColumns.size() > assigned.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisInsertSource, "INSERT has more expressions than target columns"));
        std::copy(sourceColumns.begin(), sourceColumns.end(), assigned.begin());
    }

    // RETURNING names the written row by the table's name, or its alias
    Scope target(&statement);
    const ParseNode* alias = insertChild(*insertTarget, 1);
    std::vector<ComputedIU> values = insertValues(object, assigned, &target, alias ? identifierText(*alias) : name.name);
    plan = OperatorPtr(new Insert(std::move(plan), std::move(values), id));

    return modificationStatement(std::move(plan), insertChild(node, 2), target, statement, with, statementkind::Insert);
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::modificationStatement(OperatorPtr plan, const ParseNode* returning, Scope& names, Scope& statement, WithScope& with, uint32_t kind, TableScan* readTarget)
// The output columns are taken and the reads checked before the plan is
// finished; the WITH definitions' Temps move into the plan when their scope ends
{
    Operator* writer = plan.get();
    if (returning) plan = analyzeSelectList(returning, names, std::move(plan), statement);
    std::vector<QueryOutputColumn> output = collectOutputColumns(statement);
    if (readTarget) requireTargetSelect(*readTarget, *writer);
    with.end();
    finishQuery(plan);
    return std::make_unique<QueryStatement>(std::move(plan), std::move(output), kind, returning != nullptr);
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::planReadsTable(Operator* plan, TableObjectId table, const Operator* skip)
// Each temp's source is visited once
{
    std::vector<const Operator*> scanned;
    return readsTable(plan, table, skip, scanned);
}
//---------------------------------------------------------------------------
std::vector<ComputedIU> SemanticAnalysis::insertValues(const CatalogTableObject& object, const std::vector<IU*>& sources, Scope* target, std::string targetName)
// Column by column, so the first failing column in table order is reported
{
    uint32_t table = target ? target->addTable(std::move(targetName)) : 0;
    std::vector<ComputedIU> values;
    values.reserve(object.columns.size());
    for (size_t i = 0; i < object.columns.size(); ++i) {
        const TableColumn& column = object.columns[i];
        auto iu = std::make_unique<IU>(column.type, explaining ? column.name : std::string());
        if (target) target->addColumn(table, column.name, iu.get(), catalogColumnCollation(column), false);
        ExpressionPtr value(nullptr, (i < sources.size() && sources[i]) ? std::make_unique<IURefExpression>(sources[i]) : columnDefault(column));
        coerceForStore(value, column.type);
        values.emplace_back(nullptr, std::move(iu), value.release());
    }
    return values;
}
//---------------------------------------------------------------------------
std::vector<TypeWord> SemanticAnalysis::insertTargetTypes(const ParseNode& target, const ParseNode* columnList)
// A look-ahead before the source: the target's faults are reported in
// their order after the source's, so a failing look-up types nothing here
// and records no name
{
    size_t recorded = nameReferences.size();
    std::vector<TypeWord> types;
    try {
        TableObjectId id = lookupRelation(objectNameFromColumnRef(target)).second;
        nameReferences.resize(recorded);
        if (!TableObjectId::isModifiableKind(id.kind())) return types;
        const CatalogTableObject& object = schema.getCatalog()->tableObject(id);
        if (!columnList) {
            for (const TableColumn& column : object.columns) types.push_back(column.type);
            return types;
        }
        auto positions = columnPositions(object);
        for (const ParseNode* cell = parseListBegin(columnList); cell; parseListNext(cell)) {
            const ParseNode& listed = *parseListValue(cell);
            TypeWord type = 0;
            if (listed.kind() == ParseNodeKind::Target && listed.child(0) && !insertChild(listed, 1)) {
                auto position = positions.find(identifierText(*listed.child(0)));
                if (position != positions.end()) type = object.columns[position->second].type;
            }
            types.push_back(type);
        }
    } catch (const RuntimeException&) {
        nameReferences.resize(recorded);
        types.clear();
    }
    return types;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> SemanticAnalysis::columnDefault(const TableColumn& column)
// The default text is analysed anew for every statement, seeing no columns
{
    if (!column.defaultValue.empty()) {
        AnalyzedExpression value;
        ParameterRefusal refusal(*this);
        analyzeExpressionText(value, column.defaultValue);
        return value.expression.release();
    }
    if (typeword::isNullable(column.type)) return makeNullConstant(column.type);
    throw RuntimeException(sqlstate::NotNullViolation, formatText(sourceMessage(semanticAnalysisInsertSource, "null value in column \"{0}\" violates not-null constraint"), column.name));
}
//---------------------------------------------------------------------------
tsl::hopscotch_map<std::string, uint32_t> SemanticAnalysis::columnPositions(const CatalogTableObject& object)
// Names are compared byte for byte
{
    tsl::hopscotch_map<std::string, uint32_t> positions;
    positions.max_load_factor(0.9f);
    for (uint32_t i = 0; i < object.columns.size(); ++i) positions.emplace(object.columns[i].name, i);
    return positions;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
