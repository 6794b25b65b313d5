/*
 * Turns the parse trees of transaction control, SET TRANSACTION, VACUUM and CREATE SCHEMA into
 * statement objects; nothing is executed here. Each analysis reads its node's children by
 * position, refuses the forms that are not supported and passes plain values to the statement's
 * constructor. BEGIN and SET TRANSACTION read their mode lists through the same helper, so both
 * refuse the same isolation level. VACUUM of a named table and CREATE SCHEMA also ask the catalog
 * for the needed right, so a missing privilege is raised before a statement object exists.
 */
#include "rts/statement/StatementAnalysis.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CreateSchemaStatement.hpp"
#include "rts/statement/SetTransactionStatement.hpp"
#include "rts/statement/TransactionStatement.hpp"
#include "rts/statement/VacuumStatement.hpp"
#include <optional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* utilityStatementAnalysisSource = "rts/statement/UtilityStatementAnalysis";
//---------------------------------------------------------------------------
/// The modes of a transaction mode list; a later mode overrides an earlier one
struct TransactionModes {
    /// READ ONLY or READ WRITE; empty when the list names neither
    std::optional<bool> readOnly;
    /// DEFERRABLE
    bool deferrable = false;
};
//---------------------------------------------------------------------------
/// The modes of a mode list of BEGIN or SET TRANSACTION
TransactionModes readTransactionModes(const ParseNode* modes)
// Two flags over the list; SERIALIZABLE is refused, the other isolation
// levels are what the system provides
{
    // Stays empty unless the list names an access mode, so that callers can tell "not named" from
    // READ WRITE.
    std::optional<bool> readOnly;
    bool deferrable = false;
    // The modes are applied in list order without a conflict check: READ ONLY followed by READ
    // WRITE ends as false.
    for (const ParseNode* cell = parseListBegin(modes); cell; parseListNext(cell)) {
        const ParseNode& mode = *parseListValue(cell);
        switch (mode.variant()) {
            case 0: deferrable = true; break;
            case 1:
                // Only level 3 is refused. Another level, or a missing child, passes without being
                // recorded, so the result does not tell which level was named.
                if (mode.child(0) && mode.child(0)->variant() == 3)
                    SemanticAnalysis::notImplemented(sourceMessage(utilityStatementAnalysisSource, "cannot guarantee serializability yet"));
                break;
            case 2: deferrable = false; break;
            case 3: readOnly = true; break;
            case 4: readOnly = false; break;
            default: SemanticAnalysis::invalidAstNode();
        }
    }
    return {readOnly, deferrable};
}
//---------------------------------------------------------------------------
/// The mode letters of BEGIN's mode list: "r" when read-only, "w" when
/// read-write is named, then "d" when deferrable
std::string transactionModeLetters(const ParseNode* modes)
// From the list's modes
{
    TransactionModes read = readTransactionModes(modes);
    std::string letters;
    // Tests whether a mode was named, not its value, so READ WRITE gives "w" and not nothing. The
    // access letter must come first because beginReadOnly looks only at the start of the text:
    // "rd" is read as read-only, while "d" alone leaves the choice to the session's default.
    if (read.readOnly) letters += *read.readOnly ? 'r' : 'w';
    if (read.deferrable) letters += 'd';
    return letters;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<TransactionStatement> analyzeTransaction(SemanticAnalysis& analysis, const ParseNode& node)
// The node's code selects the operation; child 0 is the savepoint name or BEGIN's modes
{
    uint32_t code = node.variant();
    // Null when the node has no children, as for a plain COMMIT without an argument.
    const ParseNode* argument = node.childCount() ? node.child(0) : nullptr;
    std::string text;
    // For code 0 the child is a mode list and not an identifier, so it must not be read as a name.
    if (code != 0 && argument) text = analysis.identifierText(*argument);
    switch (code) {
        case 0: return std::make_unique<TransactionStatement>(TransactionStatement::Begin, transactionModeLetters(argument));
        case 1: return std::make_unique<TransactionStatement>(TransactionStatement::Commit, std::move(text));
        case 2:
        case 3:
        // This group has no return of its own and relies on notImplemented raising; otherwise
        // control would run on into the Release case.
        case 6: analysis.notImplemented(sourceMessage(utilityStatementAnalysisSource, "prepared transactions are not supported"));
        case 4: return std::make_unique<TransactionStatement>(TransactionStatement::Release, std::move(text));
        case 5: return std::make_unique<TransactionStatement>(TransactionStatement::Rollback, std::move(text));
        case 7: return std::make_unique<TransactionStatement>(TransactionStatement::RollbackTo, std::move(text));
        case 8: return std::make_unique<TransactionStatement>(TransactionStatement::Savepoint, std::move(text));
        // With no letters beginReadOnly finds no access mode, so the block takes the session's
        // default.
        default: return std::make_unique<TransactionStatement>(TransactionStatement::Begin, std::string());
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<SetTransactionStatement> analyzeSetTransaction(SemanticAnalysis& analysis, const ParseNode& action, bool sessionDefault)
// Child 1 is the mode list; DEFERRABLE has no effect, as with BEGIN
{
    // The whole list is still walked, so a serializable level is refused here too, although only
    // the access mode is passed on.
    return std::make_unique<SetTransactionStatement>(readTransactionModes(action.child(1)).readOnly, sessionDefault, *analysis.settings);
}
//---------------------------------------------------------------------------
std::unique_ptr<VacuumStatement> analyzeVacuum(SemanticAnalysis& analysis, const ParseNode& node)
// Keyword flags, the ANALYZE part with its relation, the option list, then the table and its rights
{
    // The presence of a child is the flag: a non-null pointer converts to true.
    bool full = node.child(0), freeze = node.child(1), verbose = node.child(2), analyze = false;
    const ParseNode* relation = node.child(3);
    const ParseNode* columns = node.child(4);
    if (const ParseNode* analyzePart = node.child(5)) {
        // VACUUM ... ANALYZE asks for the analysis as the option list does
        analyze = true;
        // Or-ed, so a VERBOSE given before the ANALYZE part is kept.
        verbose |= analyzePart->child(0) != nullptr;
        // The relation and columns of the ANALYZE part replace those of children 3 and 4, even
        // when they are null.
        relation = analyzePart->child(1);
        columns = analyzePart->child(2);
    }
    // Options only switch flags on, so repeating one or combining it with its keyword changes
    // nothing.
    for (const ParseNode* cell = parseListBegin(node.child(6)); cell; parseListNext(cell)) {
        std::string option = analysis.identifierText(*parseListValue(cell));
        if (option == "analyze") {
            analyze = true;
        } else if (option == "verbose") {
            verbose = true;
        } else if (option == "full") {
            full = true;
        } else if (option == "freeze") {
            freeze = true;
        } else {
            throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(utilityStatementAnalysisSource, "unknown vacuum option '{0}'"), option));
        }
    }
    // Without a relation the id is a default one and the false beside it says that no table was
    // named; no privilege is checked on this path.
    if (!relation) return std::make_unique<VacuumStatement>(TableObjectId(), false, full, freeze, verbose, analyze);

    ObjectName name = analysis.objectNameFromColumnRef(*relation);
    TableObjectId id = analysis.lookupRelation(name).second;
    // The kind is tested before the id is used to fetch a table object below.
    if (!TableObjectId::isModifiableKind(id.kind()))
        analysis.notImplemented(sourceMessage(utilityStatementAnalysisSource, "VACUUM is not supported for ") + name.name);
    Catalog& catalog = *analysis.schema.getCatalog();
    const CatalogTableObject& object = catalog.tableObject(id);
    if (!catalog.checkPrivileges(analysis.resolved, object, privilege::Insert, privilege::TableAll, 0, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(utilityStatementAnalysisSource, "permission denied for table \"{0}\""), object.name));
    // A column list asks for the analysis even without the ANALYZE keyword. Only the flag reaches
    // the statement, not the columns.
    if (columns) analyze = true;
    return std::make_unique<VacuumStatement>(id, true, full, freeze, verbose, analyze);
}
//---------------------------------------------------------------------------
std::unique_ptr<CreateSchemaStatement> analyzeCreateSchema(SemanticAnalysis& analysis, const ParseNode& node)
// Refuses elements and AUTHORIZATION, checks CREATE on the session's database
{
    if (node.child(2)) analysis.notImplemented("schema elements not implemented yet");
    // Refused before the name is required, so a form with AUTHORIZATION and no name is reported as
    // not implemented and not as an invalid node.
    if (node.child(1)) analysis.notImplemented("AUTHORIZATION not implemented yet");
    if (!node.child(0)) analysis.invalidAstNode();
    std::string name = analysis.identifierText(*node.child(0));
    Catalog& catalog = *analysis.schema.getCatalog();
    uint32_t databaseId = static_cast<uint32_t>(analysis.resolved.databaseId);
    if (!catalog.checkPrivileges(analysis.resolved, catalog.databases.at(databaseId), privilege::Create, privilege::DatabaseAll, privilege::DatabaseDefaults, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(utilityStatementAnalysisSource, "permission denied in create schema"));
    // Whether the name is already taken is not looked up here; the presence of child 3 travels
    // with the statement as a flag.
    return std::make_unique<CreateSchemaStatement>(databaseId, analysis.resolved.roleId, std::move(name), node.child(3) != nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
