/*
 * Turns one parsed SQL statement into an analysed statement, choosing the route by parse-node
 * kind. analyzeStatement calls dispatchStatement, which reads the schema and settings for the
 * current transaction and then builds a query plan, calls an analyser the statement layer
 * registered, or refuses the kind with a message naming the SQL form. The routes share the members
 * of SemanticAnalysis: parameter types, the view cache and the flags that postpone optimization,
 * so each is reset on success and on a reported error. Registration has to come before the first
 * statement of a kind, since an empty slot raises an internal error.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/StatementAnalyzer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <array>
#include <atomic>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* statementAnalysisSource = "cts/semana/SemanticAnalysisStatements";
//---------------------------------------------------------------------------
/// Is a parameter type still unknown?
bool isUnknownParameterType(TypeWord type)
{
    // Both tests are needed: an array type whose id is 0 counts as known, and only a non-array
    // word with id 0 is reported as unresolved.
    return typeword::id(type) == 0 && !typeword::isArray(type);
}
//---------------------------------------------------------------------------
/// Settles the views a statement expanded when its analysis ends, also for
/// statements that never finish a query plan and on errors
class StatementViewRelease {
    /// The analysis context
    SemanticAnalysis& analysis;

    public:
    /// Constructor
    explicit StatementViewRelease(SemanticAnalysis& analysis) : analysis(analysis) {}
    /// Destructor; the statement's plan, if any, exists still
    ~StatementViewRelease() { analysis.viewCache.clear(); }
    // Copying is deleted because a copy would empty the shared cache when it died, while the
    // statement of the first guard could still be using it.
    StatementViewRelease(const StatementViewRelease&) = delete;
    StatementViewRelease& operator=(const StatementViewRelease&) = delete;
};
//---------------------------------------------------------------------------
/// The registered analysers by parse-node kind; written at start-up, read
/// by every analysis
std::array<std::atomic<StatementAnalyzer>, parseNodeKindCount> statementAnalyzers{};
//---------------------------------------------------------------------------
/// The statement of a kind whose analysis the statement layer registers;
/// XX000 when it registered none
std::unique_ptr<Statement> analyzeRegisteredStatement(SemanticAnalysis& analysis, const ParseNode& node)
// Through the kind's analyser
{
    // The lookup returns null both for an empty slot and for a kind beyond the table, so the two
    // cases end in the same error below.
    StatementAnalyzer analyzer = registeredStatementAnalyzer(node.kind());
    if (!analyzer) {
        // The kind goes through a stream to get its printed form, because formatText is given text
        // here and not the enum value.
        std::ostringstream kind;
        kind << node.kind();
        throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(statementAnalysisSource, "no analysis is registered for statements of kind {0}"), kind.str()));
    }
    // The analyser works on this same analysis object and so sees the schema and settings that
    // dispatchStatement has just prepared. Its exceptions pass through the handler there.
    return analyzer(analysis, node);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
StatementAnalyzer registerStatementAnalyzer(ParseNodeKind kind, StatementAnalyzer analyzer)
// Replaces the kind's slot
{
    // Returns the analyser that held the slot before, or null for the first registration, so a
    // caller can put it back later. Passing null empties the slot. A kind beyond the table makes
    // at() throw std::out_of_range instead of writing past the end. The exchange is atomic, so a
    // concurrent reader sees either the old or the new pointer.
    return statementAnalyzers.at(static_cast<uint32_t>(kind)).exchange(analyzer);
}
//---------------------------------------------------------------------------
StatementAnalyzer registeredStatementAnalyzer(ParseNodeKind kind)
// The kind's slot
{
    // Unlike registration, the lookup accepts a kind beyond the table and answers null. Slots
    // nobody filled hold null as well, from the array's empty initializer, so callers have one
    // value to test.
    uint32_t index = static_cast<uint32_t>(kind);
    return index < statementAnalyzers.size() ? statementAnalyzers[index].load() : nullptr;
}
//---------------------------------------------------------------------------
AnalyzedStatement::AnalyzedStatement() = default;
AnalyzedStatement::~AnalyzedStatement() = default;
// Moving is noexcept, which lets a container such as std::vector move its elements when it grows.
AnalyzedStatement::AnalyzedStatement(AnalyzedStatement&&) noexcept = default;
AnalyzedStatement& AnalyzedStatement::operator=(AnalyzedStatement&&) noexcept = default;
//---------------------------------------------------------------------------
AnalyzedStatement SemanticAnalysis::analyzeStatement(const ParseNode& node)
// Dispatches, then requires every parameter type to be known
{
    // The parameter list is not cleared on entry, so types already in it when the call starts take
    // part in the analysis and in the check below.
    AnalyzedStatement result;
    try {
        result.statement = dispatchStatement(node);
        // The check waits until the whole statement is analysed, so a type settled late still
        // counts. Positions are zero-based here and one-based in SQL: if parameterTypes[1] is the
        // first unknown entry, the message names parameter $2. The first unknown one ends the
        // loop, and a statement without parameters passes at once.
        for (size_t index = 0; index < parameterTypes.size(); ++index)
            if (isUnknownParameterType(parameterTypes[index]))
                throw RuntimeException(sqlstate::IndeterminateDatatype, formatText(sourceMessage(statementAnalysisSource, "unable to infer the data type for parameter ${0}"), static_cast<uint64_t>(index + 1)));
    } catch (...) {
        // A failed statement leaves no parameter types behind for the next one
        parameterTypes.clear();
        // Rethrows the same exception, so the SQLSTATE and message reach the caller unchanged.
        throw;
    }
    // The caller takes over the list without a copy.
    result.parameterTypes = std::move(parameterTypes);
    // A moved-from container is in general only promised to be valid, not empty. The explicit
    // clear guarantees that the next statement starts with no entries.
    parameterTypes.clear();
    return result;
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::observedStatementText(const ParseNode& node) const
// The node's source text with every password literal replaced by a mask
{
    // Builds the text by copying the stretches between the literals and writing the mask in place
    // of each one. For PASSWORD 'abc' VALID the copy runs up to the first quote, the mask follows,
    // and copying resumes at the blank before VALID. The mask has a fixed width, so it does not
    // reveal the literal's length.
    std::vector<const ParseNode*> passwords;
    collectPasswordLiterals(passwords, node);
    std::string text;
    const char* copied = node.text;
    // The literals must come in source order without overlapping, and must point into the same
    // buffer as node.text. Otherwise the range from copied to literal->text would run backwards or
    // across buffers.
    for (const ParseNode* literal : passwords) {
        text.append(copied, literal->text);
        text += "'********'";
        // Continues just behind the literal, so none of its characters are copied later.
        copied = literal->text + literal->length;
    }
    // The tail runs to the end of wholeText, not merely to node.text + node.length. With no
    // password literals the loop does nothing and this single append copies everything.
    std::string_view whole = node.wholeText();
    text.append(copied, whole.data() + whole.size());
    return text;
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::refusedForm(const ParseNode& node, std::string_view action)
// Words of letters only: comments between the keywords are left out
{
    // Finds where the leading keywords stop: at the earliest child that starts inside the node, or
    // at the node's end if there is none. Each accepted child lowers the limit, so the order of
    // the children does not matter. Null children and those whose text lies outside the node are
    // ignored.
    const char* end = node.text + node.length;
    for (uint32_t index = 0; index < node.childCount(); ++index)
        if (const ParseNode* child = node.child(index); child && child->text >= node.text && child->text < end) end = child->text;
    std::vector<std::string> words;
    // Has no step of its own, because the two inner loops advance position. The first skips
    // everything that is not a letter, and the second takes letters and underscores, so a word
    // starts with a letter but may contain an underscore.
    for (const char* position = node.text; position < end;) {
        while (position < end && !std::isalpha(static_cast<unsigned char>(*position))) ++position;
        const char* start = position;
        while (position < end && (std::isalpha(static_cast<unsigned char>(*position)) || *position == '_')) ++position;
        // The skipping loop stops at a letter or at the end, so an empty word means the end was
        // reached. Leaving here keeps trailing blanks from adding an empty word.
        if (start == position) break;
        std::string word(start, position);
        // Upper case makes the message independent of how the statement was typed. The cast to
        // unsigned char is required because toupper is undefined for negative char values other
        // than EOF.
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(std::move(word));
    }
    // Drops the pair only at the very end, directly before the object's name: ALTER, TABLE, IF,
    // EXISTS becomes ALTER, TABLE. The size test comes first because size() - 2 would wrap around
    // for fewer than two words.
    if (words.size() >= 2 && words[words.size() - 2] == "IF" && words.back() == "EXISTS") words.resize(words.size() - 2);
    std::string form;
    for (const std::string& word : words) form += (form.empty() ? "" : " ") + word;
    // The dots stand for the object's name and whatever else was cut off. ALTER TABLE with the
    // action RENAME gives "ALTER TABLE ... RENAME"; without an action the words stand alone.
    if (!action.empty()) form += " ... " + std::string(action);
    return form;
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::firstWord(const ParseNode* node)
// Letters only
{
    // Null gives an empty string, and so does text that does not begin with a letter, as no blanks
    // are skipped. An underscore ends the word here, unlike in refusedForm: "set_x" yields "SET".
    std::string word;
    for (uint64_t index = 0; node && index < node->length && std::isalpha(static_cast<unsigned char>(node->text[index])); ++index) word += static_cast<char>(std::toupper(static_cast<unsigned char>(node->text[index])));
    return word;
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> SemanticAnalysis::dispatchStatement(const ParseNode& node)
// Prepares transaction and catalog, then analyses by kind
{
    resetIUCounter();
    // The observer is told before the analysis starts, so statements that are refused or fail
    // later are reported too. The masked text is only built when there is an observer.
    if (options && options->statementObserver) options->statementObserver->observeStatement(observedStatementText(node));
    // A deferral is the outermost statement's: a nested dispatch optimizes its own plan
    bool defer = std::exchange(deferOptimization, false);
    // Cleared at the start so that the answer for an earlier statement cannot linger. It becomes
    // true again only after a deferred plan has been analysed successfully.
    planAwaitsOptimization = false;

    // Without a current transaction (checks of script bodies outside a
    // statement) the context keeps the catalog and settings it was given
    Transaction* transaction = currentTransaction();
    // Transaction statements skip this block and run with the schema and settings the context
    // already holds.
    if (transaction && node.kind() != ParseNodeKind::Transaction) {
        // The order matters: the statement is started before the schema is read, and the settings
        // are resolved last because they need the catalog of the schema just assigned.
        transaction->startStatement();
        schema = transaction->getDatabase()->readSchema();
        settings->resolve(*schema.getCatalog(), resolved);
    }
    // Declared outside the try block, so on an error the cache is emptied only after the handler
    // has run. On a return the result is constructed before this guard is destroyed.
    StatementViewRelease views(*this);
    try {
        if (isPlanStatement(node)) {
            // Holds only while the plan is analysed. It is taken back right after the call, and in
            // the handler if the call throws, so that it cannot affect a later statement.
            finishWithoutOptimizing = defer;
            std::unique_ptr<QueryStatement> statement = analyzePlanStatement(node);
            finishWithoutOptimizing = false;
            // Tells the caller that the returned plan is still unoptimized. Without a deferral it
            // stays false.
            planAwaitsOptimization = defer;
            return statement;
        }
        switch (node.kind()) {
        case ParseNodeKind::Explain:
            return analyzeExplain(node);
        // The statements that change the catalog, the session or the
        // transaction: analysed by the statement layer
        case ParseNodeKind::Transaction:
        case ParseNodeKind::Vacuum:
        case ParseNodeKind::CreateSchema:
        case ParseNodeKind::Drop:
        case ParseNodeKind::Prepare:
        case ParseNodeKind::Execute:
        case ParseNodeKind::Deallocate:
        case ParseNodeKind::AlterRole:
        case ParseNodeKind::CreateRole:
        case ParseNodeKind::Copy:
        case ParseNodeKind::CreateFunction:
        case ParseNodeKind::CreateTable:
        case ParseNodeKind::CreateIndex:
        case ParseNodeKind::CreateView:
        case ParseNodeKind::CreateForeignTable:
        case ParseNodeKind::SetVariable:
        case ParseNodeKind::ResetVariable:
            // A kind listed in this group also needs a registerStatementAnalyzer call. Without one
            // it fails with XX000 and not with a "not implemented" message.
            return analyzeRegisteredStatement(*this, node);
        case ParseNodeKind::ShowVariable:
            return analyzeShow(node);
        case ParseNodeKind::Visualize:
            return analyzeVisualize(node);
        case ParseNodeKind::AlterDatabase:
            // The refusals have no break or return and rely on notImplemented never returning. If
            // it did, control would fall into the next case and report the wrong command.
            notImplemented("ALTER DATABASE not implemented yet");
        case ParseNodeKind::AlterEnum:
            notImplemented("ALTER TYPE not implemented yet");
        case ParseNodeKind::AlterDefaultPrivileges:
            notImplemented("ALTER DEFAULT PRIVILEGES not implemented yet");
        case ParseNodeKind::AlterDependsOn:
            // The object type varies within this kind, so the leading words come from the source.
            // For ALTER FUNCTION f with f as the first child, the message starts "ALTER FUNCTION
            // ... DEPENDS ON EXTENSION".
            notImplemented(refusedForm(node, "DEPENDS ON EXTENSION") + " not implemented yet");
        case ParseNodeKind::AlterDomain:
            notImplemented("ALTER DOMAIN not implemented yet");
        case ParseNodeKind::AlterEventTrigger:
            notImplemented("ALTER EVENT TRIGGER not implemented yet");
        case ParseNodeKind::AlterExtension:
        case ParseNodeKind::AlterExtensionContent:
            notImplemented("ALTER EXTENSION not implemented yet");
        case ParseNodeKind::AlterFdw:
            notImplemented("ALTER FOREIGN DATA WRAPPER not implemented yet");
        case ParseNodeKind::AlterForeignTable:
            notImplemented("ALTER FOREIGN TABLE not implemented yet");
        case ParseNodeKind::AlterFunction:
            notImplemented("ALTER FUNCTION not implemented yet");
        case ParseNodeKind::AlterGroup:
            notImplemented("ALTER GROUP not implemented yet");
        case ParseNodeKind::AlterInTablespace:
            // No action is passed, so the message is made only of the words before the first
            // child.
            notImplemented(refusedForm(node) + " not implemented yet");
        case ParseNodeKind::AlterTablespace:
            notImplemented("ALTER TABLESPACE not implemented yet");
        case ParseNodeKind::AlterIndex:
            notImplemented("ALTER INDEX not implemented yet");
        case ParseNodeKind::AlterMaterializedView:
            notImplemented("ALTER MATERIALIZED VIEW not implemented yet");
        case ParseNodeKind::AlterOperator:
            notImplemented("ALTER OPERATOR not implemented yet");
        case ParseNodeKind::AlterOperatorFamily:
            notImplemented("ALTER OPERATOR FAMILY not implemented yet");
        case ParseNodeKind::AlterOwner:
            notImplemented(refusedForm(node, "OWNER TO") + " not implemented yet");
        case ParseNodeKind::AlterPolicy:
            notImplemented("ALTER POLICY not implemented yet");
        case ParseNodeKind::AlterPublication:
            notImplemented("ALTER PUBLICATION not implemented yet");
        // Only SET is tested for. A clause starting with any other word, or a null third child,
        // whose first word is empty, is reported as RESET.
        case ParseNodeKind::AlterRoleSet:
            // The clause's text starts with SET, or behind RESET with its parameter
            notImplemented(refusedForm(node, firstWord(node.child(2)) == "SET" ? "SET" : "RESET") + " not implemented yet");
        case ParseNodeKind::AlterSequence:
            notImplemented("ALTER SEQUENCE not implemented yet");
        case ParseNodeKind::AlterServer:
            notImplemented("ALTER SERVER not implemented yet");
        case ParseNodeKind::AlterSetSchema:
            notImplemented(refusedForm(node, "SET SCHEMA") + " not implemented yet");
        case ParseNodeKind::AlterSubscription:
            notImplemented("ALTER SUBSCRIPTION not implemented yet");
        case ParseNodeKind::AlterSystem:
            notImplemented("ALTER SYSTEM not implemented yet");
        case ParseNodeKind::AlterTSConfiguration:
            notImplemented("ALTER TEXT SEARCH CONFIGURATION not implemented yet");
        case ParseNodeKind::AlterTSDictionary:
            notImplemented("ALTER TEXT SEARCH DICTIONARY not implemented yet");
        case ParseNodeKind::AlterTable:
            notImplemented("ALTER TABLE not implemented yet");
        case ParseNodeKind::AlterType:
            notImplemented("ALTER TYPE not implemented yet");
        case ParseNodeKind::AlterUserMapping:
            notImplemented("ALTER USER MAPPING not implemented yet");
        case ParseNodeKind::AlterView:
            notImplemented("ALTER VIEW not implemented yet");
        case ParseNodeKind::Rename:
            notImplemented(refusedForm(node, "RENAME") + " not implemented yet");
        case ParseNodeKind::Analyze:
            notImplemented(refusedForm(node) + " not implemented yet");
        case ParseNodeKind::Checkpoint:
            notImplemented("CHECKPOINT not implemented yet");
        case ParseNodeKind::ClosePortal:
            notImplemented("CLOSE not implemented yet");
        case ParseNodeKind::Cluster:
            notImplemented("CLUSTER not implemented yet");
        case ParseNodeKind::Comment:
            notImplemented("COMMENT not implemented yet");
        case ParseNodeKind::CreateAccessMethod:
            notImplemented("CREATE ACCESS METHOD not implemented yet");
        case ParseNodeKind::CreateAssertion:
            notImplemented("CREATE ASSERTION not implemented yet");
        case ParseNodeKind::CreateCast:
            notImplemented("CREATE CAST not implemented yet");
        case ParseNodeKind::CreateConversion:
            notImplemented("CREATE CONVERSION not implemented yet");
        case ParseNodeKind::CreateDatabase:
            notImplemented("CREATE DATABASE not implemented yet");
        case ParseNodeKind::CreateDomain:
            notImplemented("CREATE DOMAIN not implemented yet");
        case ParseNodeKind::CreateEventTrigger:
            notImplemented("CREATE EVENT TRIGGER not implemented yet");
        case ParseNodeKind::CreateExtension:
            notImplemented("CREATE EXTENSION not implemented yet");
        case ParseNodeKind::CreateFdw:
            notImplemented("CREATE FOREIGN DATA WRAPPER not implemented yet");
        case ParseNodeKind::CreateLanguage:
            notImplemented("CREATE LANGUAGE not implemented yet");
        case ParseNodeKind::CreateMaterializedView:
            notImplemented("CREATE MATERIALIZED VIEW not implemented yet");
        case ParseNodeKind::CreateOperatorClass:
            notImplemented("CREATE OPERATOR CLASS not implemented yet");
        case ParseNodeKind::CreateOperatorFamily:
            notImplemented("CREATE OPERATOR FAMILY not implemented yet");
        case ParseNodeKind::CreatePolicy:
            notImplemented("CREATE POLICY not implemented yet");
        case ParseNodeKind::CreatePublication:
            notImplemented("CREATE PUBLICATION not implemented yet");
        case ParseNodeKind::CreateRule:
            notImplemented("CREATE RULE not implemented yet");
        case ParseNodeKind::CreateSequence:
            notImplemented("CREATE SEQUENCE not implemented yet");
        case ParseNodeKind::CreateServer:
            notImplemented("CREATE SERVER not implemented yet");
        case ParseNodeKind::CreateSubscription:
            notImplemented("CREATE SUBSCRIPTION not implemented yet");
        case ParseNodeKind::CreateTableAs:
            notImplemented("CREATE TABLE AS not implemented yet");
        case ParseNodeKind::CreateTablespace:
            notImplemented("CREATE TABLESPACE not implemented yet");
        case ParseNodeKind::CreateTransform:
            notImplemented("CREATE TRANSFORM not implemented yet");
        case ParseNodeKind::CreateTrigger:
            notImplemented("CREATE TRIGGER not implemented yet");
        case ParseNodeKind::CreateUserMapping:
            notImplemented("CREATE USER MAPPING not implemented yet");
        case ParseNodeKind::DeclareCursor:
            notImplemented("DECLARE not implemented yet");
        case ParseNodeKind::Define:
            notImplemented(refusedForm(node) + " not implemented yet");
        case ParseNodeKind::Discard:
            notImplemented("DISCARD not implemented yet");
        case ParseNodeKind::Do:
            notImplemented("DO not implemented yet");
        case ParseNodeKind::DropAssertion:
            notImplemented("DROP ASSERTION not implemented yet");
        case ParseNodeKind::DropGroup:
            notImplemented("DROP GROUP not implemented yet");
        case ParseNodeKind::DropLanguage:
            notImplemented("DROP LANGUAGE not implemented yet");
        case ParseNodeKind::DropOwned:
            notImplemented("DROP OWNED not implemented yet");
        case ParseNodeKind::DropRole:
            // The words are taken as typed, so different spellings that share this kind each get
            // their own name. "drop user if exists a", with a as the first child, is reported as
            // DROP USER.
            notImplemented(refusedForm(node) + " not implemented yet");
        case ParseNodeKind::DropSubscription:
            notImplemented("DROP SUBSCRIPTION not implemented yet");
        case ParseNodeKind::DropTablespace:
            notImplemented("DROP TABLESPACE not implemented yet");
        case ParseNodeKind::DropUserMapping:
            notImplemented("DROP USER MAPPING not implemented yet");
        case ParseNodeKind::Fetch:
            notImplemented(refusedForm(node) + " not implemented yet");
        case ParseNodeKind::Grant:
        case ParseNodeKind::GrantRole:
            // Takes one word only, so the privileges or roles that follow stay out of the message:
            // "revoke select on t" gives REVOKE.
            notImplemented(firstWord(&node) + " not implemented yet");
        case ParseNodeKind::ImportForeignSchema:
            notImplemented("IMPORT FOREIGN SCHEMA not implemented yet");
        case ParseNodeKind::Listen:
            notImplemented("LISTEN not implemented yet");
        case ParseNodeKind::Load:
            notImplemented("LOAD not implemented yet");
        case ParseNodeKind::Lock:
            notImplemented("LOCK not implemented yet");
        case ParseNodeKind::Notify:
            notImplemented("NOTIFY not implemented yet");
        case ParseNodeKind::ReassignOwned:
            notImplemented("REASSIGN OWNED not implemented yet");
        case ParseNodeKind::RefreshMaterializedView:
            notImplemented("REFRESH MATERIALIZED VIEW not implemented yet");
        case ParseNodeKind::Reindex:
            notImplemented("REINDEX not implemented yet");
        case ParseNodeKind::SecurityLabel:
            notImplemented("SECURITY LABEL not implemented yet");
        case ParseNodeKind::SetConstraints:
            notImplemented("SET CONSTRAINTS not implemented yet");
        case ParseNodeKind::Truncate:
            notImplemented("TRUNCATE not implemented yet");
        case ParseNodeKind::Unlisten:
            notImplemented("UNLISTEN not implemented yet");
        default:
            // Reached by kinds that are neither plan statements nor listed above. Like
            // notImplemented it must not return, because no statement is produced after it.
            invalidAstNode();
        }
    } catch (const RuntimeException&) {
        // The flag may still be true if the plan analysis threw before its own reset ran.
        finishWithoutOptimizing = false;
        // The pointer is null when the analysis ran without a current transaction, so the callee
        // has to cope with that.
        abortFailedStatement(transaction);
        // Passes the error on to analyzeStatement, which then drops the parameter types.
        throw;
    }
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::isPlanStatement(const ParseNode& node)
// Query expressions and the data modifications
{
    // Must agree with analyzePlanStatement: a modification added only here would reach that
    // method's default branch and be analysed as a query.
    switch (node.kind()) {
        case ParseNodeKind::Insert:
        case ParseNodeKind::Update:
        case ParseNodeKind::Delete:
            return true;
        default: return isQueryExpression(node);
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzePlanStatement(const ParseNode& node)
// By kind; a query expression is a statement of its own
{
    switch (node.kind()) {
        case ParseNodeKind::Insert: return analyzeInsert(node);
        case ParseNodeKind::Update: return analyzeUpdate(node);
        case ParseNodeKind::Delete: return analyzeDelete(node);
        // dispatchStatement has already checked the kind, so only query expressions arrive here.
        // There is no enclosing scope at the top level, and the plan is to be finished at once.
        default: return analyzeQueryStatement(node, nullptr, true);
    }
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::isQueryExpression(const ParseNode& node)
// The kinds of the grammar's select statements
{
    // The node kind alone decides, without a look at the children. Every List therefore counts as
    // VALUES, and callers should ask only about nodes in statement or query position.
    switch (node.kind()) {
        case ParseNodeKind::Select:
        case ParseNodeKind::SelectOptions:
        case ParseNodeKind::SelectTable:
        case ParseNodeKind::SetOperation:
        case ParseNodeKind::ValuesList:
        case ParseNodeKind::List: // VALUES: the parser's List of row Lists
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeQueryStatement(const ParseNode& node, Scope* enclosing, bool finish)
// The query into a new output scope, whose columns become the result
{
    // The scope is local to this call. The enclosing one may be null, as it is for a top-level
    // query.
    Scope output(enclosing);
    OperatorPtr plan = analyzeQueryExpression(node, output);
    // Has to follow the analysis, which fills the scope. The list is built while the scope still
    // exists, and it is what the returned statement keeps of it.
    std::vector<QueryOutputColumn> columns = collectOutputColumns(output);
    // With finish false the plan is returned without this step, which is then left to the caller.
    if (finish) finishQuery(plan);
    return std::make_unique<QueryStatement>(std::move(plan), std::move(columns), statementkind::Select, true);
}
//---------------------------------------------------------------------------
std::vector<QueryOutputColumn> SemanticAnalysis::collectOutputColumns(const Scope& scope)
// The visible columns of every table in order
{
    // The order is that of the tables and, within each, of its columns. A first table with a,
    // hidden b and c, followed by a second with d, gives a, c, d.
    std::vector<QueryOutputColumn> columns;
    for (auto& table : scope.tables)
        for (auto& column : table.columns) {
            if (column.hidden) continue;
            auto derivation = column.collation.derivation;
            // Only an implicit or explicit derivation passes its collation on to the result. For
            // any other derivation the column gets a default-constructed Collation, whatever its
            // spec holds.
            Collation collation = (derivation == CollationDerivation::Implicit || derivation == CollationDerivation::Explicit) ? column.collation.spec : Collation{};
            // Each result column gets its own new reference expression to the IU, so the list can
            // outlive the scope's column entries.
            columns.emplace_back(column.name, std::make_unique<IURefExpression>(column.iu), collation);
        }
    return columns;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
