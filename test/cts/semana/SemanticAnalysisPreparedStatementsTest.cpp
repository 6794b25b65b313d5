/*
 * Checks the analysis of PREPARE, EXECUTE and DEALLOCATE against a session that holds the prepared
 * statement "foo". Inner statements such as DROP TABLE cannot be written in a PREPARE, so
 * prepareOf grafts a separately parsed one into the node, and prepared returns the typed result.
 * Analysis alone does not store a statement in the session: a test that wants to look one up
 * passes it to registerPrepared first. EXECUTE and DEALLOCATE are then checked for name lookup,
 * argument count, conversion to the declared types and error texts.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/DeallocateStatement.hpp"
#include "rts/statement/DropTableObjectStatement.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/SetStatement.hpp"
#include "rts/statement/TransactionStatement.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysispreparedstatementstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable integer
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
/// A nullable text
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// Records the texts of the dispatched statements
class RecordingObserver : public StatementObserver {
    public:
    /// The texts in dispatch order
    std::vector<std::string> texts;

    // The text arrives as a view, so it is copied to outlive the call.
    void observeStatement(std::string_view text) override { texts.emplace_back(text); }
};
//---------------------------------------------------------------------------
/// The session holds "foo" with an integer and a text parameter
class PreparedStatements : public semanatest::StatementCatalogTest {
    protected:
    /// Prepares foo
    void SetUp() override {
        // This override replaces the base version, which therefore has to be called explicitly,
        // before the session is used.
        StatementCatalogTest::SetUp();
        // The tests never run foo; only its name and its two parameter types matter, so a plain
        // COMMIT serves as its statement.
        session.addPreparedStatement("foo", PreparedStatement(std::make_unique<TransactionStatement>(TransactionStatement::Commit, ""), {nullableInteger, nullableText}));
    }

    /// A PREPARE whose inner statement is the statement of innerText (the
    /// grammar allows only queries and DML there); the PREPARE's own
    /// statement in prepareText is replaced
    const ParseNode& prepareOf(const std::string& prepareText, const std::string& innerText) {
        // Both trees are used together below, so the second parse must leave the first one intact.
        const ParseNode& prepare = parse(prepareText);
        const ParseNode& inner = parse(innerText);
        // The new node copies length, text, header and the first two children of the PREPARE; only
        // the third child, its statement, is exchanged. The "SELECT 1" in the test texts is
        // therefore never analysed when an inner text is given.
        return *arena.makeNode(prepare.length, prepare.text, static_cast<uint32_t>(prepare.header), prepare.child(0), prepare.child(1), const_cast<ParseNode*>(&inner));
    }
    /// Analyses such a PREPARE
    AnalyzedStatement analyzePrepare(const std::string& prepareText, const std::string& innerText) {
        return analysis->analyzeStatement(prepareOf(prepareText, innerText));
    }
    /// The PrepareStatement of such a PREPARE
    std::unique_ptr<PrepareStatement> prepared(const std::string& prepareText, const std::string& innerText) {
        auto statement = analyzePrepare(prepareText, innerText).statement;
        auto* typed = dynamic_cast<PrepareStatement*>(statement.get());
        // The type is checked before release, so on a mismatch the original pointer still owns the
        // statement and frees it. After release, the typed pointer returned below is the sole
        // owner.
        if (!typed) throw std::runtime_error("not a PREPARE: " + prepareText);
        statement.release();
        return std::unique_ptr<PrepareStatement>(typed);
    }
    /// Registers a PREPARE's statement in the session, as its execution does
    void registerPrepared(std::unique_ptr<PrepareStatement> statement) {
        PreparedStatement entry;
        // The inner statement moves into the session's entry, and the emptied PrepareStatement is
        // destroyed on return.
        entry.statement = std::move(statement->statement);
        entry.parameterTypes = statement->parameterTypes;
        session.addPreparedStatement(statement->name, std::move(entry));
    }
};
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, PrepareAnalysesTheInnerStatement)
{
    // The drop found inside proves that the grafted statement was analysed. Its names hold "t"
    // without the schema s2, and the declared types come back nullable.
    auto statement = prepared("PREPARE p (integer, text) AS SELECT 1", "DROP TABLE s2.t");
    EXPECT_EQ(statement->getKind(), statementkind::Prepare);
    EXPECT_EQ(statement->name, "p");
    EXPECT_EQ(std::vector<TypeWord>(statement->parameterTypes.begin(), statement->parameterTypes.end()), (std::vector<TypeWord>{nullableInteger, nullableText}));
    auto* drop = dynamic_cast<DropTableObjectStatement*>(statement->statement.get());
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->names, std::vector<std::string>{"t"});

    // The analysis hands the parameter types out as well
    AnalyzedStatement analyzed = analyzePrepare("PREPARE p (bigint) AS SELECT 1", "SET datestyle TO iso");
    EXPECT_EQ(analyzed.parameterTypes, std::vector<TypeWord>{typeword::make(SqlTypeId::BigInt, 0, 0, true)});
    EXPECT_TRUE(dynamic_cast<SetStatement*>(static_cast<PrepareStatement&>(*analyzed.statement).statement.get()));
}
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, PrepareErrors)
{
    // A parameter left unknown is not inferred by a statement without expressions
    EXPECT_EQ(outcome([&] {
        // The type of $2 could only be inferred from its use in an expression, and DROP TABLE has
        // none, so the analysis has to report it.
        analyzePrepare("PREPARE p (integer, unknown) AS SELECT 1", "DROP TABLE t");
        return std::string("ok");
    }), "error 42P18 unable to infer the data type for parameter $2");
    // Errors of the inner statement surface unchanged
    EXPECT_EQ(outcome([&] {
        analyzePrepare("PREPARE p AS SELECT 1", "DROP TABLE nosuch.t");
        return std::string("ok");
    }), "error 3F000 schema \"nosuch\" does not exist");
    // The calls above ran on this same analysis object, so its parameter types are emptied to let
    // the next PREPARE start without any.
    analysis->parameterTypes.clear();
    EXPECT_EQ(failure("PREPARE p AS SELECT 1"), "ok");
    EXPECT_EQ(failure("PREPARE p (nosuchtype) AS SELECT 1"), "error 42704 type \"nosuchtype\" does not exist");
}
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, NestedDispatchObservesTheInnerStatement)
{
    RecordingObserver observer;
    options.statementObserver = &observer;
    prepared("PREPARE p AS SELECT 1", "DROP TABLE t");
    // The observer is a local of this test while options belongs to the fixture, so the pointer
    // must not remain set after the test.
    options.statementObserver = nullptr;
    // The PREPARE is observed first and its inner statement second, with the inner statement's own
    // text.
    ASSERT_EQ(observer.texts.size(), 2u);
    EXPECT_EQ(observer.texts[1], "DROP TABLE t");
}
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, PreparedNamesAreDecoded)
{
    // Unquoted names are folded to lower case, so Bar is stored as bar and EXECUTE BAR finds it.
    // Quoted names keep case and blanks, so "Bar" does not match bar.
    registerPrepared(prepared("PREPARE Bar AS SELECT 1", "DROP TABLE t"));
    registerPrepared(prepared("PREPARE \"My Stmt\" AS SELECT 1", "DROP TABLE t"));
    EXPECT_TRUE(session.findPreparedStatement("bar"));
    EXPECT_TRUE(session.findPreparedStatement("My Stmt"));
    EXPECT_EQ(analyzeAs<ExecuteStatement>("EXECUTE BAR")->name, "bar");
    EXPECT_EQ(analyzeAs<ExecuteStatement>("EXECUTE \"My Stmt\"")->name, "My Stmt");
    EXPECT_EQ(analyzeAs<DeallocateStatement>("DEALLOCATE PREPARE \"My Stmt\"")->name, "My Stmt");
    EXPECT_EQ(failure("EXECUTE my_stmt"), "error 26000 prepared statement \"my_stmt\" does not exist");
    EXPECT_EQ(failure("EXECUTE \"Bar\""), "error 26000 prepared statement \"Bar\" does not exist");
}
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, ExecuteArgumentsBecomeConstants)
{
    // Arguments are evaluated during analysis: 1 + 1 arrives as the value 2 and 'x' || 'y' as
    // "xy". They take the declared, nullable parameter types although neither value is NULL.
    auto statement = analyzeAs<ExecuteStatement>("EXECUTE foo (1 + 1, 'x' || 'y')");
    EXPECT_EQ(statement->getKind(), statementkind::Execute);
    EXPECT_EQ(statement->name, "foo");
    ASSERT_EQ(statement->arguments.size(), 2u);
    EXPECT_EQ(statement->arguments[0].type, nullableInteger);
    EXPECT_EQ(statement->arguments[0].getInt32(), 2);
    EXPECT_EQ(statement->arguments[1].type, nullableText);
    EXPECT_EQ(statement->arguments[1].text, "xy");
    // A NULL has no type of its own and takes that of the parameter, here integer.
    statement = analyzeAs<ExecuteStatement>("EXECUTE foo (NULL, 'z')");
    ASSERT_EQ(statement->arguments.size(), 2u);
    EXPECT_TRUE(statement->arguments[0].isNull);
    EXPECT_EQ(statement->arguments[0].type, nullableInteger);
}
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, ExecuteErrors)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // foo takes two arguments, so none, one and three all fail with the same message.
    // random()::integer has the right type but is no constant, and $1 is rejected for the same
    // reason. 99999999999 is a valid constant that exceeds the integer maximum of 2147483647, so
    // its conversion overflows.
    const Case cases[] = {
        {"EXECUTE nosuch", "error 26000 prepared statement \"nosuch\" does not exist"},
        {"EXECUTE foo", "error 42601 wrong number of parameters for prepared statement \"foo\", which requires 2"},
        {"EXECUTE foo (1)", "error 42601 wrong number of parameters for prepared statement \"foo\", which requires 2"},
        {"EXECUTE foo (1, 'z', 3)", "error 42601 wrong number of parameters for prepared statement \"foo\", which requires 2"},
        {"EXECUTE foo (c, 'x')", "error 42703 column c does not exist"},
        {"EXECUTE foo (DATE '2020-01-01', 'x')", "error 42804 unable to cast from date to integer"},
        {"EXECUTE foo ($1, 'x')", "error 42601 parameters must be constants in prepared statement \"foo\""},
        {"EXECUTE foo (random()::integer, 'x')", "error 42601 parameters must be constants in prepared statement \"foo\""},
        // A constant argument whose computation or conversion fails reports that error
        {"EXECUTE foo (1 / 0, 'x')", "error 22012 division by zero"},
        {"EXECUTE foo (99999999999, 'x')", "error 22003 numeric overflow"},
    };
    for (auto& c : cases) EXPECT_EQ(failure(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(PreparedStatements, Deallocate)
{
    struct Case {
        const char* text;
        const char* name;
        bool all;
    };
    const Case cases[] = {
        {"DEALLOCATE foo", "foo", false},
        {"DEALLOCATE PREPARE FOO", "foo", false},
        {"DEALLOCATE ALL", "", true},
        {"DEALLOCATE PREPARE ALL", "", true},
    };
    // Analysing a DEALLOCATE removes nothing: foo is still found by the second case. With ALL the
    // name stays empty and the flag decides.
    for (auto& c : cases) {
        auto statement = analyzeAs<DeallocateStatement>(c.text);
        EXPECT_EQ(statement->name, c.name) << c.text;
        EXPECT_EQ(statement->all, c.all) << c.text;
        EXPECT_EQ(statement->getKind(), statementkind::Deallocate) << c.text;
    }
    EXPECT_EQ(failure("DEALLOCATE x"), "error 26000 prepared statement \"x\" does not exist");
    // ALL names no particular statement, so it is accepted even when the session holds none,
    // unlike the unknown name x.
    session.deallocateAll();
    EXPECT_TRUE(analyzeAs<DeallocateStatement>("DEALLOCATE ALL")->all);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
