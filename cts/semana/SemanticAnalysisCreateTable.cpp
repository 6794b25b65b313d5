/*
 * Dispatches the elements of a table definition to the analysis for their kind and checks the
 * privileges needed to create the table. The element pass hands one shared definition to each
 * handler in turn. The privilege pass reads the foreign keys from such a definition, so it must
 * run once they are complete: a key added later would go unchecked.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TableDefinition.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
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
constexpr const char* createTableSource = "cts/semana/SemanticAnalysisCreateTable";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTableElements(TableDefinition& definition, const ParseNode* elements)
// Column definitions and table constraints in the order written
{
    // Each handler sees the definition as the earlier elements left it, and the first element that
    // throws ends the walk.
    for (const ParseNode* cell = parseListBegin(elements); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        switch (element->kind()) {
            case ParseNodeKind::ColumnDef: analyzeColumnDefinition(*element, definition); break;
            case ParseNodeKind::Constraint: analyzeTableConstraint(*element, definition); break;
            // No break follows, so this call must throw; if it returned, control would run on into
            // the default case.
            case ParseNodeKind::TableLike: notImplemented("table like not implemented yet");
            default: invalidAstNode();
        }
    }
}
//---------------------------------------------------------------------------
uint32_t SemanticAnalysis::tableCreationNamespace(const TableDefinition& definition, const std::string& schemaName)
// CREATE on the schema first, then the referenced tables in key order
{
    uint32_t namespaceId = creationNamespace(schemaName);
    Catalog& catalog = *schema.getCatalog();
    // Without foreign keys the loop is skipped and the schema check alone decides. Two keys to one
    // table check it twice.
    for (auto& key : definition.foreignKeys) {
        auto& referenced = catalog.tables.at(key.referencedTableId);
        if (!catalog.checkPrivileges(resolved, referenced, privilege::References, privilege::TableAll, 0, false))
            throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(createTableSource, "permission denied for table {0}"), referenced.name));
    }
    // Reached only when no referenced table was refused, so a caller never gets the id after a
    // failed check.
    return namespaceId;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
