#include "rts/statement/StatementAnalysis.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/DropIndexStatement.hpp"
#include "rts/statement/DropTableObjectStatement.hpp"
#include <array>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* dropAnalysisSource = "rts/statement/DropAnalysis";
/// The refusals by the Drop node's code; code 5 is decided by the object type
constexpr std::array<const char*, 12> dropCodeRefusals = {
    "DROP AGGREGATE not implemented yet", "DROP CAST not implemented yet", "DROP DATABASE not implemented yet", "DROP DOMAIN not implemented yet",
    "DROP FUNCTION not implemented yet", nullptr, "DROP INDEX CONCURRENTLY not implemented yet", "DROP OPERATOR CLASS not implemented yet",
    "DROP OPERATOR FAMILY not implemented yet", "DROP OPERATOR not implemented yet", "DROP TRANSFORM not implemented yet", "DROP TYPE not implemented yet"};
/// The object-type code of DROP FOREIGN TABLE under code 5
constexpr uint32_t dropForeignTableType = 6;
/// The object-type code of DROP INDEX under code 5
constexpr uint32_t dropIndexType = 7;
/// The object-type code of DROP VIEW under code 5
constexpr uint32_t dropViewType = 21;
/// The refusals by the object-type code under code 5; FOREIGN TABLE (6), INDEX (7), TABLE (19) and VIEW (21) are dropped
constexpr std::array<const char*, 22> dropTypeRefusals = {
    "DROP ACCESS METHOD not implemented yet", "DROP COLLATION not implemented yet", "DROP CONVERSION not implemented yet", "DROP EVENT TRIGGER not implemented yet",
    "DROP EXTENSION not implemented yet", "DROP FOREIGN DATA WRAPPER not implemented yet", nullptr, nullptr,
    "DROP MATERIALIZED VIEW not implemented yet", "DROP POLICY not implemented yet", "DROP PUBLICATION not implemented yet", "DROP RULE not implemented yet",
    "DROP SCHEMA not implemented yet", "DROP SEQUENCE not implemented yet", "DROP SERVER not implemented yet", "DROP TEXT SEARCH CONFIGURATION not implemented yet",
    "DROP TEXT SEARCH DICTIONARY not implemented yet", "DROP TEXT SEARCH PARSER not implemented yet", "DROP TEXT SEARCH TEMPLATE not implemented yet", nullptr,
    "DROP TRIGGER not implemented yet", nullptr};
//---------------------------------------------------------------------------
/// An unqualified name made of a node's whole text
ObjectName dropTextName(const ParseNode& node)
// Forms that have no schema part of their own
{
    ObjectName result;
    result.textLength = node.length;
    result.text = node.text;
    result.name.assign(node.text, node.length);
    return result;
}
//---------------------------------------------------------------------------
/// Does a relation of that name exist in the namespace?
bool dropFindsRelation(const Catalog& catalog, const std::string& name, uint32_t namespaceId)
// Only a visible one
{
    TableObjectId id;
    return catalog.lookupTableObject(name, namespaceId, id) == 1;
}
//---------------------------------------------------------------------------
/// The name of one DROP target: an any_name, a name token, a function or
/// operator signature or a type name; forms without a schema part name
/// the object by their text
ObjectName dropTargetName(SemanticAnalysis& analysis, const ParseNode& target)
// By the target's kind; the parser gives any_name lists, name lists,
// signatures or type names depending on the object type
{
    switch (target.kind()) {
        case ParseNodeKind::AnyName: return analysis.objectNameFromAnyName(target);
        case ParseNodeKind::Token: return analysis.objectNameFromParts(target, nullptr);
        case ParseNodeKind::QualifiedName: return analysis.objectNameFromColumnRef(target);
        case ParseNodeKind::FunctionWithArgs:
            // Variant 0: a function or operator name with its argument types;
            // variant 1: a bare name, possibly dotted
            if (target.variant() == 1) return analysis.objectNameFromColumnRef(target);
            if (target.child(0)) return dropTargetName(analysis, *target.child(0));
            analysis.invalidAstNode();
        case ParseNodeKind::AnyOperator: {
            // The innermost operator is the name, the identifier beside it the schema
            const ParseNode* inner = &target;
            while (inner->child(0) && inner->child(0)->kind() == ParseNodeKind::AnyOperator) inner = inner->child(0);
            ObjectName result = dropTextName(*inner->child(0));
            result.textLength = target.length;
            result.text = target.text;
            if (target.child(1)) result.schema = analysis.identifierText(*target.child(1));
            return result;
        }
        case ParseNodeKind::TypeName: {
            // A generic type names a catalog object; builtin type keywords do not
            const ParseNode* type = target.child(0);
            if (type && type->kind() == ParseNodeKind::Type && type->variant() == 8 && type->child(0)) return analysis.objectNameFromParts(*type->child(0), type->child(1));
            return dropTextName(target);
        }
        default: return dropTextName(target);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeDrop(SemanticAnalysis& analysis, const ParseNode& node)
// DROP ... ON first, then the schema and its rights for every name, then the object type
{
    // DROP POLICY, RULE or TRIGGER name ON table, and DROP CAST (its types)
    if (node.child(2)) analysis.notImplemented((node.child(0) ? "DROP " + SemanticAnalysis::refusedForm(*node.child(0)) : SemanticAnalysis::refusedForm(node)) + " not implemented yet");
    Catalog& catalog = *analysis.schema.getCatalog();
    const ParseNode* objectType = node.child(0);
    bool dropsIndexes = node.variant() == 5 && objectType && objectType->variant() == dropIndexType;
    std::vector<std::string> names;
    std::vector<uint32_t> namespaceIds;
    auto addTarget = [&](const ParseNode& target) {
        ObjectName name = dropTargetName(analysis, target);
        // An unqualified name is the first relation of that name on the
        // search path; a name found nowhere stays in the creation schema
        if (name.schema.empty())
            for (uint32_t namespaceId : analysis.resolved.searchNamespaces)
                if (uint32_t index = 0; dropsIndexes ? catalog.lookupIndex(name.name, namespaceId, index) == 1 : dropFindsRelation(catalog, name.name, namespaceId)) {
                    name.schema = catalog.namespaces.at(namespaceId).name;
                    break;
                }
        // Without a creation schema the name is in none: the drop reports it
        // missing in pg_catalog, where the search did not find it either
        uint32_t namespaceId = 0;
        if (!name.schema.empty() || analysis.hasCreationNamespace()) {
            name.schema = analysis.creationNamespaceName(name);
            namespaceId = analysis.creationNamespace(name.schema);
        }
        names.push_back(std::move(name.name));
        namespaceIds.push_back(namespaceId);
    };
    // DROP DATABASE names its single target without a list
    if (const ParseNode* targets = node.child(1)) {
        if (targets->isList()) {
            for (const ParseNode* cell = parseListBegin(targets); cell; parseListNext(cell)) addTarget(*parseListValue(cell));
        } else {
            addTarget(*targets);
        }
    }

    uint32_t code = node.variant();
    if (code != 5) {
        if (code >= dropCodeRefusals.size()) analysis.invalidAstNode();
        analysis.notImplemented(dropCodeRefusals[code]);
    }
    if (!objectType || objectType->variant() >= dropTypeRefusals.size()) analysis.invalidAstNode();
    if (const char* refusal = dropTypeRefusals[objectType->variant()]) analysis.notImplemented(refusal);
    if (dropsIndexes) return std::make_unique<DropIndexStatement>(std::move(names), std::move(namespaceIds), node.child(4) != nullptr);
    auto statement = std::make_unique<DropTableObjectStatement>(std::move(names), std::move(namespaceIds), node.child(4) != nullptr);
    statement->dropsViews = objectType->variant() == dropViewType;
    statement->dropsForeignTables = objectType->variant() == dropForeignTableType;
    statement->cascade = node.child(3) != nullptr;
    return statement;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
