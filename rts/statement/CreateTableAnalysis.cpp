/*
 * Turns the parse trees of CREATE TABLE and CREATE FOREIGN TABLE into executable statements. Both
 * analyses first refuse the clauses that are not implemented, then resolve the name, collect the
 * table elements in a TableDefinition and settle the namespace, and finally move the collected
 * parts into the statement. For ordinary tables the storage format is read before the partition
 * key, which depends on it and on the columns already collected. Nothing here changes the catalog;
 * problems are raised as exceptions.
 */
#include "rts/statement/StatementAnalysis.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TableDefinition.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CreateForeignTableStatement.hpp"
#include "rts/statement/CreateTableStatement.hpp"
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
constexpr const char* createTableAnalysisSource = "rts/statement/CreateTableAnalysis";
//---------------------------------------------------------------------------
/// Raises 42601 with a message naming {0}
[[noreturn]] void createTableSyntaxError(const char* message, std::string_view name)
// Options the system does not know
{
    throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(createTableAnalysisSource, message), name));
}
//---------------------------------------------------------------------------
/// The text of a storage option's value: a token decoded like an
/// identifier (so quoted strings and keywords count), the other value forms
/// the grammar accepts exactly as written
std::string storageOptionText(const ParseNode& value)
// By the node kinds of a definition argument
{
    // Only tokens are decoded; for the other kinds the node's text is copied by its length, so the
    // later comparison sees the spelling of the statement, inner spaces included.
    switch (value.kind()) {
        case ParseNodeKind::Token: return SemanticAnalysis::identifierText(value);
        case ParseNodeKind::TypeName:
        case ParseNodeKind::FuncType:
        case ParseNodeKind::AnyOperator:
        case ParseNodeKind::MathOp:
        case ParseNodeKind::UnaryExpression: return std::string(value.text, value.length);
        default: SemanticAnalysis::invalidAstNode();
    }
}
//---------------------------------------------------------------------------
/// The storage format selected by a WITH clause (a List of RelOption, a
/// WITH OIDS token, or null for none)
StorageKind storageOption(const ParseNode* options)
// The only table option is storage, given at most once
{
    // No WITH clause gives the mapped format, and the initial value below gives the same for a
    // list without entries.
    if (!options) return StorageKind::Mapped;
    // Has to come before the loop, because a token is not a list that could be walked.
    if (options->isToken()) SemanticAnalysis::notImplemented("WITH OID not implemented yet");
    static constexpr std::pair<std::string_view, StorageKind> storageNames[] = {{"mapped", StorageKind::Mapped}, {"paged_old", StorageKind::PagedOld}, {"tiles", StorageKind::Tiles}, {"paged", StorageKind::Paged}};
    StorageKind storage = StorageKind::Mapped;
    bool seen = false;
    for (const ParseNode* cell = parseListBegin(options); cell; parseListNext(cell)) {
        const ParseNode* option = parseListValue(cell);
        // Child 1 is the option's name and child 2 its value; a missing name is a malformed tree,
        // while a missing value is the user's mistake and gets its own message below.
        if (option->kind() != ParseNodeKind::RelOption || !option->child(1)) SemanticAnalysis::invalidAstNode();
        // A qualifier (x.storage) is not examined
        std::string name = SemanticAnalysis::identifierText(*option->child(1));
        if (name != "storage") createTableSyntaxError("unknown table option '{0}'", name);
        // Repeating the option is an error even when both values agree, as in WITH (storage =
        // paged, storage = paged).
        if (seen) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(createTableAnalysisSource, "redundant storage option"));
        seen = true;
        if (!option->child(2)) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(createTableAnalysisSource, "storage type required"));
        std::string value = storageOptionText(*option->child(2));
        auto known = std::find_if(std::begin(storageNames), std::end(storageNames), [&](auto& entry) { return entry.first == value; });
        if (known == std::end(storageNames)) createTableSyntaxError("unknown storage option '{0}'", value);
        storage = known->second;
    }
    return storage;
}
//---------------------------------------------------------------------------
/// The hash partition key of a PartitionSpec node (or null): the column
/// positions, ascending, each once
std::vector<uint32_t> partitionKeyOf(const ParseNode* spec, StorageKind storage, const TableDefinition& definition)
// Only the partitioned format takes one, and only by hash over named columns
{
    std::vector<uint32_t> key;
    if (!spec) return key;
    // This also refuses a partition clause without a WITH clause, since the storage is then
    // mapped; the user has to write storage = paged.
    if (storage != StorageKind::Paged) SemanticAnalysis::notImplemented("partitioning not supported for this storage option");
    if (!spec->child(0)) SemanticAnalysis::invalidAstNode();
    std::string strategy = SemanticAnalysis::identifierText(*spec->child(0));
    if (strategy != "hash") createTableSyntaxError("unknown partition strategy '{0}'", strategy);
    for (const ParseNode* cell = parseListBegin(spec->child(1)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (element->kind() != ParseNodeKind::PartitionElem) SemanticAnalysis::invalidAstNode();
        // A key element without a column name is an expression.
        if (!element->child(0)) SemanticAnalysis::notImplemented("partition keys on expressions not implemented yet");
        std::string column = SemanticAnalysis::identifierText(*element->child(0));
        // The column index is filled by the analysis of the table elements, which therefore has to
        // run first.
        auto position = definition.columnIndex.find(column);
        if (position == definition.columnIndex.end())
            throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(createTableAnalysisSource, "column \"{0}\" named in partition key does not exist"), column));
        key.push_back(position->second);
    }
    // Sorting comes first because unique only removes neighbours. With columns a, b, c, the clause
    // hash (c, a, c) collects 2, 0, 2, which sorts to 0, 2, 2 and ends as 0, 2. The order in which
    // the user wrote the columns thus has no effect.
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    return key;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeCreateTable(SemanticAnalysis& analysis, const ParseNode& node)
// Refusals, elements, storage, partition key, then schema and privileges
{
    // The fixed child count makes the positions used below valid; an absent optional clause is a
    // null child at its position.
    if (node.childCount() != 11 || !node.child(1)) analysis.invalidAstNode();
    if (node.child(0)) analysis.notImplemented("temp tables not implemented yet");
    if (node.child(2)) analysis.notImplemented("type specifications for tables not implemented yet");
    if (node.child(3)) analysis.notImplemented("table inheritance not implemented yet");
    if (node.child(5)) analysis.notImplemented("partitioned tables not implemented yet");
    if (node.child(8)) analysis.notImplemented("on commit clauses not implemented yet");
    if (node.child(9)) analysis.notImplemented("tablespaces not implemented yet");

    ObjectName name = analysis.objectNameFromColumnRef(*node.child(1));
    std::string schemaName = analysis.creationNamespaceName(name);
    // The mere presence of the node stands for IF NOT EXISTS. Whether the name is taken is left to
    // the statement's execution.
    bool ifNotExists = node.child(10);

    TableDefinition definition;
    analysis.analyzeTableElements(definition, node.child(4));
    StorageKind storage = storageOption(node.child(7));
    std::vector<uint32_t> partitionKey = partitionKeyOf(node.child(6), storage, definition);

    // Comes after the elements because it takes the finished definition; errors in columns,
    // storage or partition key are therefore reported before those of the schema or its
    // privileges.
    uint32_t namespaceId = analysis.tableCreationNamespace(definition, schemaName);

    // Elements of a set are const, so each key is extracted as a node to move its vector out
    // instead of copying it. The keys arrive in the set's iteration order, and the statement later
    // creates their indexes in that order.
    std::vector<std::vector<uint32_t>> uniqueKeys;
    while (!definition.uniqueKeys.empty()) uniqueKeys.push_back(std::move(definition.uniqueKeys.extract(definition.uniqueKeys.begin()).value()));
    // The resolved role becomes the table's owner. The definition and the name are moved from
    // here, so nothing may read them afterwards.
    return std::make_unique<CreateTableStatement>(analysis.resolved.roleId, namespaceId, std::move(name.name), std::move(definition.columns), std::move(definition.primaryKey), std::move(uniqueKeys), std::move(definition.foreignKeys), std::move(partitionKey), storage, ifNotExists);
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeCreateForeignTable(SemanticAnalysis& analysis, const ParseNode& node)
// Refusals, name, server, elements, then schema and privilege; only the
// columns reach the statement
{
    // The layout differs from CREATE TABLE: the name is child 0, the elements child 1, the server
    // child 4 and IF NOT EXISTS child 6.
    if (node.childCount() != 7 || !node.child(0) || !node.child(4)) analysis.invalidAstNode();
    if (node.child(2)) analysis.notImplemented("table inheritance not implemented yet");
    if (node.child(3)) analysis.notImplemented("partitioned tables not implemented yet");
    bool ifNotExists = node.child(6);
    ObjectName name = analysis.objectNameFromColumnRef(*node.child(0));
    std::string schemaName = analysis.creationNamespaceName(name);
    std::string server = analysis.identifierText(*node.child(4));
    // The server name is compared with a fixed word and not looked up in the catalog; other
    // servers are refused before the elements are analysed.
    if (server != "stream") analysis.notImplemented("only stream foreign tables are implemented yet");

    TableDefinition definition;
    analysis.analyzeTableElements(definition, node.child(1));
    // Unlike for ordinary tables, the namespace is settled from the schema name alone, without the
    // definition.
    uint32_t namespaceId = analysis.creationNamespace(schemaName);
    return std::make_unique<CreateForeignTableStatement>(analysis.resolved.roleId, namespaceId, std::move(name.name), std::move(definition.columns), ifNotExists, std::move(server));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
