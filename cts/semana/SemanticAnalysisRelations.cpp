#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/OutputColumn.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/algebra/scans/SystemTableScan.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/WithScope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Relation references: catalog objects, system columns, views and pg_settings
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisRelationsSource = "cts/semana/SemanticAnalysisRelations";
/// The system-table index of pg_settings
constexpr uint32_t pgSettingsTable = 1;
/// The columns of pg_settings filled from a session-level setting: name, setting, short_desc
constexpr uint32_t pgSettingsName = 0, pgSettingsSetting = 1, pgSettingsDescription = 4;
//---------------------------------------------------------------------------
/// Gives the analysis the rights of a view's owner while the view is expanded
class ViewOwnerRights {
    /// The analysis context
    SemanticAnalysis& analysis;
    /// The session's resolution, restored at the end
    ResolvedSessionSettings saved;

    public:
    /// Constructor; the owner's role set replaces the session's
    ViewOwnerRights(SemanticAnalysis& analysis, const Catalog& catalog, uint32_t owner) : analysis(analysis), saved(analysis.resolved) { resolveRoleSet(catalog, owner, analysis.resolved); }
    /// Destructor; the session's rights again
    ~ViewOwnerRights() { analysis.resolved = std::move(saved); }
    ViewOwnerRights(const ViewOwnerRights&) = delete;
    ViewOwnerRights& operator=(const ViewOwnerRights&) = delete;
};
//---------------------------------------------------------------------------
/// A text constant of a pg_settings column's type
std::unique_ptr<Expression> settingText(const std::string& text, TypeWord type)
// Typed like the column
{
    return std::make_unique<ConstExpression>(Value::makeText(type, text));
}
//---------------------------------------------------------------------------
/// pg_settings: the session-level settings as an inline table united with
/// the system table's rows; the bindings are pointed at the union's columns
OperatorPtr unionWithSessionSettings(OperatorPtr scan, const std::vector<IU*>& scanColumns, TableBinding& binding, const SessionSettings& settings, bool named)
// Rows of name, setting and description; NULL elsewhere
{
    std::vector<SettingRow> rows = SessionSettings::sessionSettingRows(settings);
    std::vector<NamedIU> inlineColumns;
    for (IU* column : scanColumns) inlineColumns.push_back(NamedIU{column->name, std::make_unique<IU>(column->type, column->name)});
    std::vector<ExpressionPtr> values;
    for (auto& row : rows)
        for (uint32_t i = 0; i < scanColumns.size(); ++i) {
            TypeWord type = scanColumns[i]->type;
            if (i == pgSettingsName)
                values.emplace_back(nullptr, settingText(row.name, type));
            else if (i == pgSettingsSetting)
                values.emplace_back(nullptr, settingText(row.setting, type));
            else if (i == pgSettingsDescription)
                values.emplace_back(nullptr, settingText(row.description, type));
            else
                values.emplace_back(nullptr, makeNullConstant(type));
        }
    std::vector<IU*> inlineIUs;
    for (auto& column : inlineColumns) inlineIUs.push_back(column.iu.get());
    OperatorPtr inlineTable(new InlineTable(std::move(inlineColumns), rows.size(), std::move(values)));

    std::vector<SetOperation::Argument> inputs(2);
    inputs[0].input = std::move(inlineTable);
    inputs[1].input = std::move(scan);
    std::vector<OutputColumn> output;
    for (uint32_t i = 0; i < scanColumns.size(); ++i) {
        inputs[0].columns.emplace_back(nullptr, std::make_unique<IURefExpression>(inlineIUs[i]));
        inputs[1].columns.emplace_back(nullptr, std::make_unique<IURefExpression>(scanColumns[i]));
        output.emplace_back(nullptr, std::make_unique<IU>(scanColumns[i]->type, named ? scanColumns[i]->name : std::string()), Collation{});
    }
    for (auto& column : binding.columns)
        for (uint32_t i = 0; i < scanColumns.size(); ++i)
            if (column.iu == scanColumns[i]) column.iu = output[i].iu.get();
    return OperatorPtr(new SetOperation(std::move(inputs), std::move(output), SetOperation::Operation::UnionAll));
}
//---------------------------------------------------------------------------
/// Fails when a view's query no longer returns the columns stored with the view
void checkViewColumns(const CatalogView& view, const std::vector<ColumnBinding>& columns)
// The view's text is analysed again on every use; a relation it reads may have
// been created anew with other columns. Type 0 means a view stored without types.
{
    if (columns.size() != view.columns.size())
        throw RuntimeException(sqlstate::InvalidTableDefinition, formatText(sourceMessage(semanticAnalysisRelationsSource, "view \"{0}\" has {1} columns but its query now returns {2}"), view.name, view.columns.size(), columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        TypeWord stored = view.columns[i].type, current = columns[i].iu->type;
        if (stored && typeword::withNullable(stored, false) != typeword::withNullable(current, false))
            throw RuntimeException(sqlstate::InvalidTableDefinition, formatText(sourceMessage(semanticAnalysisRelationsSource, "column \"{0}\" of view \"{1}\" has type {2} but its query now returns type {3}"), view.columns[i].name, view.name, sqlTypeSpelling(stored), sqlTypeSpelling(current)));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CollationInfo catalogColumnCollation(const TableColumn& column)
// All zero means no collation
{
    CollationInfo result;
    result.spec = column.collate;
    result.derivation = (column.collate == Collation{}) ? CollationDerivation::None : CollationDerivation::Implicit;
    return result;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeRelation(const ParseNode& relation, Scope& target, bool requireSelect)
// WITH names first, then the catalog; SELECT on the object unless the caller checks the reads
{
    if (relation.kind() != ParseNodeKind::RelationExpr || !relation.child(0)) invalidAstNode();
    const ParseNode& qualifiedName = *relation.child(0);
    if (!qualifiedName.child(0)) invalidAstNode();
    bool qualified = qualifiedName.childCount() > 1 && qualifiedName.child(1);
    if (!qualified) {
        std::string name = identifierText(*qualifiedName.child(0));
        for (WithScope* with = withScope; with; with = with->previous)
            if (CteDefinition* definition = with->find(name)) return referenceCommonTable(*definition, name, target);
    }

    ObjectName name = objectNameFromColumnRef(qualifiedName);
    TableObjectId id = lookupRelation(name).second;
    Catalog& catalog = *schema.getCatalog();
    CatalogTableObject& object = catalog.tableObject(id);
    // System tables are readable by every role unless granted otherwise
    uint32_t everyone = (id.kind() == TableObjectKind::SystemTable) ? privilege::Select : 0;
    if (requireSelect && !catalog.checkPrivileges(resolved, object, privilege::Select, 0x7f, everyone, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(semanticAnalysisRelationsSource, "permission denied for table \"{0}\""), object.name));

    uint32_t table = target.addTable(name.name);
    if (id.kind() == TableObjectKind::View) {
        uint32_t viewIndex = id.index();
        auto cached = viewCache.find(viewIndex);
        if (cached != viewCache.end() && !cached->second) throw RuntimeException(sqlstate::InternalError, sourceMessage(semanticAnalysisRelationsSource, "infinite recursion in view expansion"));
        if (cached == viewCache.end()) {
            auto& view = static_cast<CatalogView&>(object);
            viewCache.emplace(viewIndex, nullptr);
            auto expansion = std::make_unique<ExpandedView>();
            // Names resolved inside the view's text do not qualify the statement's text
            size_t referenceCount = nameReferences.size();
            try {
                ParseArena arena;
                ParseNode* statements = parseStatements(arena, view.query);
                if (!statements || !statements->listElement()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(semanticAnalysisRelationsSource, "view \"{0}\" has no query"), view.name));
                ViewOwnerRights rights(*this, catalog, view.owner);
                // The view's text sees none of the statement's WITH names; the scope restores them
                WithScope statementNames(*this);
                withScope = nullptr;
                Scope viewScope(nullptr);
                ParameterRefusal refusal(*this);
                OperatorPtr plan = analyzeQueryExpression(*statements->listElement(), viewScope);
                // The visible columns, as CREATE VIEW counted them: TABLE t leaves t's hidden system columns
                for (auto& table : viewScope.tables)
                    for (auto& column : table.columns)
                        if (!column.hidden) expansion->columns.push_back(column);
                checkViewColumns(view, expansion->columns);
                for (size_t i = 0; i < expansion->columns.size(); ++i) expansion->columns[i].name = view.columns[i].name;
                expansion->temp = OperatorPtr(new Temp(std::move(plan)));
                expansion->name = view.name;
            } catch (...) {
                nameReferences.resize(referenceCount);
                viewCache.erase(viewIndex);
                throw;
            }
            nameReferences.resize(referenceCount);
            viewCache[viewIndex] = std::move(expansion);
        }
        ExpandedView& expansion = *viewCache[viewIndex];
        std::vector<OutputMapping> mapping;
        for (auto& column : expansion.columns) {
            auto iu = std::make_unique<IU>(column.iu->type, explaining ? column.iu->name : std::string());
            target.addColumn(table, column.name, iu.get(), column.collation, false);
            mapping.emplace_back(column.iu, std::move(iu));
        }
        // The entry holds the Temp until the query is finished
        return OperatorPtr(new TempScan(expansion.temp.get(), std::move(mapping)));
    }

    std::vector<NamedIU> columns;
    std::vector<IU*> columnIUs;
    for (auto& column : object.columns) {
        columns.push_back(NamedIU{column.name, std::make_unique<IU>(column.type, explaining ? column.name : std::string())});
        columnIUs.push_back(columns.back().iu.get());
    }
    OperatorPtr plan;
    switch (id.kind()) {
        case TableObjectKind::Table: {
            auto* scan = new TableScan(static_cast<CatalogTable*>(&object), std::move(columns), id);
            plan = OperatorPtr(scan);
            const std::pair<const char*, IU*> systemColumns[] = {{"ctid", scan->getTid()}, {"tableoid", scan->getTableOid()}, {"cmin", scan->getRowState()}, {"cmax", scan->getRowState()}, {"xmin", scan->getRowState()}, {"xmax", scan->getRowState()}};
            for (auto& [systemName, iu] : systemColumns) {
                bool shadowed = std::any_of(object.columns.begin(), object.columns.end(), [&](const TableColumn& column) { return column.name == systemName; });
                if (!shadowed) target.addColumn(table, systemName, iu, CollationInfo{}, true);
            }
            break;
        }
        case TableObjectKind::SystemTable: plan = OperatorPtr(new SystemTableScan(std::move(columns), id.index())); break;
        case TableObjectKind::Stream: plan = OperatorPtr(new StreamScan(static_cast<CatalogTable*>(&object), std::move(columns), id, streamQueryTimeout)); break;
        case TableObjectKind::ContinuousView:
            // A view whose build failed when the database opened has no relation
            if (!object.logic) throw RuntimeException(sqlstate::ObjectNotInPrerequisiteState, formatText(sourceMessage(semanticAnalysisRelationsSource, "continuous view \"{0}\" is not built"), object.name));
            plan = OperatorPtr(new ContinuousViewScan(static_cast<CatalogContinuousView*>(&object), std::move(columns), id));
            break;
        default: invalidAstNode();
    }
    for (size_t i = 0; i < object.columns.size(); ++i) target.addColumn(table, object.columns[i].name, columnIUs[i], catalogColumnCollation(object.columns[i]), false);
    if (id.kind() == TableObjectKind::SystemTable && id.index() == pgSettingsTable) plan = unionWithSessionSettings(std::move(plan), columnIUs, target.tables[table], *settings, explaining);
    return plan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
