/*
 * Runs PREPARE, EXECUTE and DEALLOCATE against a test session, with a small statement that records
 * what it is given instead of a real query. Preparing compiles that statement while the parameter
 * types are published in the acceptor, and executing binds the arguments to a buffer the statement
 * decodes. The fixture shares one acceptor and one record of observations between these steps, so
 * a test can check what each step saw and that the acceptor's fields are cleared afterwards.
 * Errors come back from the helpers as text, the SQL state followed by the message, so success and
 * refusal are compared the same way.
 */
#include "rts/statement/PrepareStatement.hpp"
#include "StatementTestSupport.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/statement/DeallocateStatement.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace preparestatementtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::statementtest;
using boost::container::small_vector;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the prepared statements of a test saw
struct Observations {
    /// The parameter types each compile saw
    vector<vector<TypeWord>> compiled;
    /// Per execution: its integer parameter (null when NULL) and its text parameter, if any
    vector<pair<optional<int32_t>, string>> executed;
};
//---------------------------------------------------------------------------
/// A statement that stands for a compiled query: compile notes the types
/// published in the acceptor, execute reads the bound parameters and
/// answers the first one plus 1 as its count
class ParameterStatement : public Statement {
    public:
    /// Where it notes what it saw
    Observations* observations;
    /// Does it answer rows?
    bool rows;

    /// Constructor
    ParameterStatement(Observations* observations, bool rows) : observations(observations), rows(rows) {}

    bool returnsRows() const override { return rows; }
    void compile(ResultAcceptor& acceptor) override {
        // Copies the types, because the acceptor's pointer to them is gone once PREPARE has
        // finished. Each compile adds one entry, so the number of entries also tells how many
        // compiles ran.
        observations->compiled.emplace_back(acceptor.parameterTypes, acceptor.parameterTypes + acceptor.parameterCount);
    }
    // Decodes the parameter buffer: one slot of 16 bytes per parameter, then one null byte per
    // parameter. With two parameters the integer is at offset 0, the text at 16 and the null bytes
    // start at 32.
    uint64_t execute(ResultAcceptor& acceptor) override {
        const uint8_t* buffer = acceptor.parameterBuffer;
        // A statement without parameters gets no buffer at all; the marker text tells this case
        // from a NULL first parameter, which also leaves the integer empty.
        if (!buffer) {
            observations->executed.emplace_back(nullopt, "no parameters");
            return 0;
        }
        // The count comes from the latest compile, not from the buffer. A test must therefore
        // execute the statement it prepared last, or the null bytes are looked for at the wrong
        // offset.
        uint32_t count = observations->compiled.back().size();
        const uint8_t* nulls = buffer + 16 * count;
        optional<int32_t> first;
        if (!nulls[0]) {
            int32_t value;
            // The buffer is raw bytes, so the value is copied out rather than read through a cast
            // pointer.
            memcpy(&value, buffer, sizeof(value));
            first = value;
        }
        string text;
        // The second slot is read as a text without a look at its null byte, so tests bind a
        // non-NULL text there. The characters are copied into a string that stays valid after the
        // buffer is released.
        if (count > 1) {
            RuntimeString stored;
            memcpy(&stored, buffer + 16, sizeof(stored));
            text.assign(stored.data(), stored.length());
        }
        observations->executed.emplace_back(first, text);
        // 41 answers 42, while NULL counts as -1 and answers 0.
        return first.value_or(-1) + 1;
    }
};
//---------------------------------------------------------------------------
/// The integer and text types
const TypeWord integerType = typeword::make(SqlTypeId::Integer);
const TypeWord textType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// A session with prepared statements
class PrepareStatementTest : public ::testing::Test {
    protected:
    // Prepared statements kept by the session point to the observations, which are declared later
    // and so destroyed earlier. A destructor of ParameterStatement must not write to them.
    TestSession session;
    Observations observations;
    /// The target whose parameter fields the statements read
    UnusedAcceptor acceptor;

    /// PREPARE name (types) AS a parameter statement; "" or the error
    string prepare(string name, small_vector<TypeWord, 8> types, bool rows = true) {
        PrepareStatement statement(std::move(name), std::move(types), make_unique<ParameterStatement>(&observations, rows));
        try {
            session.transaction.startStatement();
            EXPECT_EQ(statement.execute(acceptor), 1u);
            session.transaction.commitIfActive();
        } catch (const RuntimeException& e) {
            // A refused PREPARE leaves its statement open in the transaction; it is aborted here
            // so that the next call can start a new one.
            session.transaction.abortStatement();
            return e.sqlState() + " " + e.what();
        }
        // The types are published for the compile only. Left in place, they would point to memory
        // the acceptor does not own.
        EXPECT_EQ(acceptor.parameterTypes, nullptr);
        EXPECT_EQ(acceptor.parameterCount, 0u);
        return "";
    }
    /// Runs an EXECUTE through its execution; the count, or the error
    string execute(ExecuteStatement& statement) {
        // An error can arrive in two ways: thrown, and caught below, or recorded by the task group
        // while its tasks run. Both give the same text.
        try {
            auto execution = statement.createExecution(acceptor);
            test::RecordingGroup caller;
            execution->run(&session.transaction, caller);
            scheduleTaskGroup(caller);
            // The result is complete only after the group's tasks have finished, so the wait must
            // come before the check for an error and the read of the count.
            caller.wait();
            if (caller.reported) return caller.reported->sqlState() + " " + caller.reported->what();
            string result = to_string(execution->result());
            EXPECT_NE(acceptor.parameterBuffer, nullptr);
            // The execution keeps the buffer bound for as long as it lives; destroying it must
            // clear the acceptor's pointer.
            execution.reset();
            EXPECT_EQ(acceptor.parameterBuffer, nullptr);
            return result;
        } catch (const RuntimeException& e) {
            return e.sqlState() + " " + e.what();
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, Properties) {
    // No statement is needed here, as only the properties are asked and nothing is executed.
    PrepareStatement prepare("p", {}, nullptr);
    ExecuteStatement execute("p", {}, {});
    DeallocateStatement deallocate("p", false);
    EXPECT_EQ(prepare.getKind(), statementkind::Prepare);
    EXPECT_EQ(execute.getKind(), statementkind::Execute);
    EXPECT_EQ(deallocate.getKind(), statementkind::Deallocate);
    for (Statement* statement : initializer_list<Statement*>{&prepare, &execute, &deallocate}) {
        EXPECT_FALSE(statement->returnsRows());
        EXPECT_FALSE(statement->readsClientData());
        EXPECT_EQ(statement->getCategory(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, ExecuteBindsTheArguments) {
    ASSERT_EQ(prepare("p", {integerType, textType}), "");
    ASSERT_EQ(observations.compiled.size(), 1u);
    EXPECT_EQ(observations.compiled[0], (vector<TypeWord>{integerType, textType}));
    PreparedStatement* entry = session.session.findPreparedStatement("p");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->parameterTypes.size(), 2u);

    ExecuteStatement statement("p", {Value::makeInt32(integerType, 41), Value::makeText(textType, "a text longer than twelve bytes")}, {integerType, textType});
    // The answer is that of the prepared statement found by name, which prepare() makes return
    // rows unless told otherwise.
    EXPECT_TRUE(statement.returnsRows());
    EXPECT_EQ(execute(statement), "42");
    // The same statement object runs again, with NULL this time
    statement.arguments[0] = Value::makeNull(integerType);
    EXPECT_EQ(execute(statement), "0");
    ASSERT_EQ(observations.executed.size(), 2u);
    EXPECT_EQ(observations.executed[0], make_pair(optional<int32_t>(41), string("a text longer than twelve bytes")));
    EXPECT_EQ(observations.executed[1].first, nullopt);
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, ExecuteWithoutParametersBindsNothing) {
    ASSERT_EQ(prepare("p", {}, false), "");
    ExecuteStatement statement("p", {}, {});
    EXPECT_FALSE(statement.returnsRows());
    // The steps are spelled out because the fixture's execute() expects a bound buffer, and here
    // there must be none.
    auto execution = statement.createExecution(acceptor);
    test::RecordingGroup caller;
    execution->run(&session.transaction, caller);
    scheduleTaskGroup(caller);
    caller.wait();
    ASSERT_FALSE(caller.reported);
    EXPECT_EQ(acceptor.parameterBuffer, nullptr);
    EXPECT_EQ(observations.executed.at(0).second, "no parameters");
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, RefusedPreparesLeaveTheSessionUnchanged) {
    ASSERT_EQ(prepare("p", {integerType}), "");
    EXPECT_EQ(prepare("p", {}), "42P05 prepared statement \"p\" already exists");
    // The refused PREPARE had no parameters, so a count of 1 shows that the first entry is still
    // there.
    EXPECT_EQ(session.session.findPreparedStatement("p")->parameterTypes.size(), 1u);
    // Parameters are numbered from 1 in the message, so the second type is $2.
    EXPECT_EQ(prepare("q", {integerType, typeword::make(SqlTypeId::Unknown)}), "42P18 could not determine data type of parameter $2, please explicitly specify its type");
    EXPECT_EQ(session.session.findPreparedStatement("q"), nullptr);
    // Only the compile of p ran
    EXPECT_EQ(observations.compiled.size(), 1u);
    // An unknown element type of an array is a type
    EXPECT_EQ(prepare("r", {typeword::make(SqlTypeId::Unknown) | typeword::arrayBit}), "");
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, TheUnnamedStatementIsReplaced) {
    ASSERT_EQ(prepare("", {integerType}), "");
    ASSERT_EQ(prepare("", {integerType, textType}, false), "");
    // Unlike a named statement, the empty name can be prepared twice; the one entry left has the
    // two types of the second PREPARE.
    EXPECT_EQ(session.session.preparedStatements.size(), 1u);
    EXPECT_EQ(session.session.findPreparedStatement("")->parameterTypes.size(), 2u);
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, ExecuteOfAMissingStatement) {
    ExecuteStatement statement("p", {Value::makeInt32(integerType, 1)}, {integerType});
    EXPECT_FALSE(statement.returnsRows());
    EXPECT_EQ(execute(statement), "26000 prepared statement \"p\" does not exist");
    // Deallocated after the EXECUTE was built and once run
    ASSERT_EQ(prepare("p", {integerType}), "");
    // The name is looked up anew for each run, so the object that failed before now finds the
    // statement and answers 1 + 1.
    EXPECT_EQ(execute(statement), "2");
    DeallocateStatement deallocate("p", false);
    EXPECT_EQ(session.run(deallocate), "");
    EXPECT_FALSE(statement.returnsRows());
    EXPECT_EQ(execute(statement), "26000 prepared statement \"p\" does not exist");
    // Prepared again with another number of parameters
    ASSERT_EQ(prepare("p", {integerType, textType}), "");
    // One argument against two parameters is refused before anything is bound.
    EXPECT_EQ(execute(statement), "42601 wrong number of parameters for prepared statement \"p\", which requires 2");
    EXPECT_EQ(acceptor.parameterBuffer, nullptr);
    // As many parameters of another type: the integer is not read as a text
    EXPECT_EQ(session.run(deallocate), "");
    ASSERT_EQ(prepare("p", {textType}), "");
    EXPECT_EQ(execute(statement), "0A000 prepared statement \"p\" was replaced by one of other parameter types");
    EXPECT_EQ(acceptor.parameterBuffer, nullptr);
}
//---------------------------------------------------------------------------
TEST_F(PrepareStatementTest, DeallocateOneOrAll) {
    ASSERT_EQ(prepare("p", {}), "");
    ASSERT_EQ(prepare("q", {}), "");
    Portal portal;
    portal.statementName = "q";
    // The portal and the prepared statement are linked by hand in both directions: the portal
    // points to the statement, and the entry lists the portal's name.
    portal.statement = session.session.findPreparedStatement("q")->statement.get();
    session.session.findPreparedStatement("q")->portalNames.push_back("c");
    session.session.addPortal("c", std::move(portal));

    DeallocateStatement one("p", false), unknown("x", false), all("", true);
    EXPECT_EQ(session.run(one), "");
    EXPECT_EQ(session.session.findPreparedStatement("p"), nullptr);
    EXPECT_NE(session.session.findPreparedStatement("q"), nullptr);
    // An unknown name is an error, and q with its portal outlives both this and the removal of p.
    EXPECT_EQ(session.run(unknown), "26000 prepared statement \"x\" does not exist");
    EXPECT_EQ(session.run(all), "");
    EXPECT_TRUE(session.session.preparedStatements.empty());
    // Deallocating all statements must take q's portal along, since it points to a statement that
    // no longer exists.
    EXPECT_TRUE(session.session.portals.empty());
    // ALL of nothing succeeds
    EXPECT_EQ(session.run(all), "");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
