#include "rts/statement/StatementAnalysis.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CreateIndexStatement.hpp"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* createIndexAnalysisSource = "rts/statement/CreateIndexAnalysis";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeCreateIndex(SemanticAnalysis& analysis, const ParseNode& node)
// Refusals, the table (owned by the session's role) and its namespace, then
// the key columns by name; the execution resolves the names
{
    if (node.childCount() != 10 || !node.child(4)) analysis.invalidAstNode();
    if (node.child(2)) analysis.notImplemented("concurrent indexes not implemented yet");
    if (node.child(5)) analysis.notImplemented("index access method not implemented yet");
    if (node.child(7)) analysis.notImplemented("index storage parameters not implemented yet");
    if (node.child(8)) analysis.notImplemented("table space not implemented yet");
    if (node.child(9)) analysis.notImplemented("partial indexes not implemented yet");
    std::string indexName = node.child(3) ? analysis.identifierText(*node.child(3)) : std::string();

    ObjectName tableName = analysis.objectNameFromColumnRef(*node.child(4));
    auto [namespaceId, id] = analysis.lookupRelation(tableName);
    // A stream keeps no rows to index: its ring buffer is read only by stream scans
    if (id.kind() != TableObjectKind::Table)
        throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(createIndexAnalysisSource, "cannot create an index on {0} because it is not a table"), std::string_view(tableName.text, tableName.textLength)));
    // An index belongs with its table: only the table's owner adds one, and
    // it goes into the table's namespace, whatever the search path found
    Catalog& catalog = *analysis.schema.getCatalog();
    const CatalogTable& table = catalog.table(id);
    if (!analysis.resolved.superuser && !rolesContain(analysis.resolved.roles, table.owner))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(createIndexAnalysisSource, "must be owner of table {0}"), table.name));
    analysis.creationNamespace(catalog.namespaces.at(namespaceId).name);

    std::vector<IndexKeyElement> columns;
    for (const ParseNode* cell = parseListBegin(node.child(6)); cell; parseListNext(cell)) {
        const ParseNode& element = *parseListValue(cell);
        if (element.kind() != ParseNodeKind::IndexElem || !element.child(0)) analysis.invalidAstNode();
        if (element.child(2)) analysis.notImplemented("custom operators in create index not implemented yet");
        if (element.variant() == 1) analysis.notImplemented("indexes on expressions are not implemented yet");
        std::string name = analysis.identifierText(*element.child(0));
        // A column named again adds nothing, whatever its options
        if (std::any_of(columns.begin(), columns.end(), [&](const IndexKeyElement& column) { return column.name == name; })) continue;
        IndexKeyElement column;
        column.name = std::move(name);
        if (element.child(1)) column.collate = analysis.collationOfName(*element.child(1));
        column.descending = element.child(3) ? 1 : 0;
        // nullsLow: NULL before the values in ascending order
        if (const ParseNode* nullOrder = element.child(4)) column.nullsLow = (nullOrder->variant() == 0 ? 1 : 0) ^ column.descending;
        columns.push_back(std::move(column));
    }
    return std::make_unique<CreateIndexStatement>(analysis.resolved.roleId, namespaceId, id.index(), std::move(indexName), std::move(columns), node.child(1) != nullptr, node.child(0) != nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
