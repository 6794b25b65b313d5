#include "rts/statement/CreateContinuousViewStatement.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/database/Catalog.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/statement/DropTableObjectStatement.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace createcontinuousviewstatementtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The record without the view's build: what apply, logging and revert do
/// is seen alone
class RecordOnly final : public CreateContinuousViewModification {
    public:
    void afterLogged() override {}
};
//---------------------------------------------------------------------------
/// A new database in a fresh directory with a table t
class ContinuousViewRecord : public StatementDatabaseTest {
    protected:
    /// Creates the table
    void SetUp() override {
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (k integer, v integer)"), "ok");
    }

    /// Fills a record named name (slot viewId) with the plan and outputs of
    /// a grouping over t
    static void fill(Connection& connection, CreateContinuousViewModification& record, const std::string& name, uint32_t viewId) {
        std::unique_ptr<Statement> statement = connection.analyze("SELECT k, count(*) AS c FROM t GROUP BY k");
        auto& query = dynamic_cast<QueryStatement&>(*statement);
        record.ownerId = 1;
        record.namespaceId = publicNamespace;
        record.viewId = viewId;
        record.name = name;
        record.relationIds = {7, 7};
        for (auto& column : query.output) record.columns.push_back(TableColumn{column.name, column.expression->getType(), column.collation, ""});
        record.tree = std::move(query.planRoot);
        for (auto& column : query.output) record.required.emplace_back(ExpressionParent(), std::unique_ptr<Expression>(std::move(column.expression)));
    }
    /// Performs a record under the exclusive access in the connection's transaction
    void perform(Connection& connection, CreateContinuousViewModification& record) {
        connection.inContext([&] {
            connection.getTransaction().startStatement();
            SchemaAccess::Exclusive::Guard access(database->writeSchema());
            record.perform(noLsn, access);
        });
    }
    /// A free continuous-view slot
    uint32_t allocateSlot(Connection& connection) {
        return connection.inStatement([&] {
            SchemaAccess::Exclusive access(database->writeSchema());
            return access.getCatalog()->continuousViews.allocate();
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewRecord, PayloadOrderAndRoundTrip) {
    Connection connection(*database);
    RecordOnly record;
    fill(connection, record, "v", 3);
    std::string text = record.serialize();
    // The owner comes before the namespace; the plan and the outputs are plan JSON
    EXPECT_EQ(text.rfind("{\"ownerId\":1, \"namespaceId\":2, \"viewId\":3, \"name\":\"v\", \"relationIds\":[7, 7], \"columns\":[", 0), 0u) << text;
    size_t tree = text.find("\"tree\":{");
    size_t required = text.find("\"required\":[{\"expression\":\"iuref\"");
    ASSERT_NE(tree, std::string::npos) << text;
    ASSERT_NE(required, std::string::npos) << text;
    EXPECT_LT(tree, required);
    EXPECT_NE(text.find("\"operator\":\"groupby\"", tree), std::string::npos) << text;
    EXPECT_NE(text.find("\"operator\":\"tablescan\"", tree), std::string::npos) << text;

    // The log's reading builds a record of kind 11; what it writes reads
    // back to the same text again
    auto readBack = [&](const std::string& payload) {
        auto read = createModificationForKind(static_cast<uint16_t>(LogRecordKind::CreateContinuousView));
        EXPECT_TRUE(read);
        connection.inStatement([&] {
            MemoryInputStream in(payload.size(), payload.data());
            JSONDocument document;
            ASSERT_TRUE(document.parse(in));
            auto access = database->readSchema();
            read->deserialize(document.root(), access.getCatalog());
        });
        auto& copy = dynamic_cast<CreateContinuousViewModification&>(*read);
        EXPECT_EQ(read->logKind(), 11u);
        EXPECT_EQ(copy.name, "v");
        EXPECT_EQ(copy.relationIds, (std::vector<uint32_t>{7, 7}));
        EXPECT_EQ(copy.columns, record.columns);
        EXPECT_TRUE(copy.tree && copy.tree->getKind() == OperatorKind::GroupBy);
        EXPECT_EQ(copy.required.size(), 2u);
        return read->serialize();
    };
    std::string once = readBack(text);
    EXPECT_EQ(once.rfind(text.substr(0, tree), 0), 0u);
    EXPECT_EQ(readBack(once), once);
    // A payload without the plan is refused
    std::string missing = text.substr(0, tree - 2) + "}";
    EXPECT_EQ(outcome([&] {
                  MemoryInputStream in(missing.size(), missing.data());
                  JSONDocument document;
                  ASSERT_TRUE(document.parse(in));
                  CreateContinuousViewModification empty;
                  empty.deserialize(document.root());
              }).rfind("error XX000", 0),
              0u)
        << missing;
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewRecord, RollbackFreesTheNameAndDefinitionSurvivesRestart) {
    {
        Connection connection(*database);
        connection.begin();
        RecordOnly record;
        fill(connection, record, "v", allocateSlot(connection));
        perform(connection, record);
        TableObjectId id;
        ASSERT_EQ(connection.lookup("v", id), 1u);
        EXPECT_EQ(id.kind(), TableObjectKind::ContinuousView);
        EXPECT_EQ(connection.columnNames("v"), "k,c");
        // The undo reads the logged record back and reverts it
        connection.rollback();
        EXPECT_EQ(connection.lookup("v"), 0u);

        RecordOnly again;
        fill(connection, again, "v", allocateSlot(connection));
        perform(connection, again);
        connection.inContext([&] { connection.getTransaction().commitIfActive(); });
    }
    reopen();
    Connection connection(*database);
    TableObjectId id;
    ASSERT_EQ(connection.lookup("v", id), 1u);
    EXPECT_EQ(id.kind(), TableObjectKind::ContinuousView);
    EXPECT_EQ(connection.columnNames("v"), "k,c");
    std::string definition = connection.readCatalog([&](Catalog& catalog) {
        const CatalogContinuousView& view = catalog.continuousViews.at(id.index());
        EXPECT_EQ(view.relationIds, (std::vector<uint32_t>{7, 7}));
        return view.definition;
    });
    // The definition reads back into a plan and its outputs
    RecordOnly reread;
    connection.inStatement([&] {
        auto access = database->readSchema();
        reread.readDefinition(definition, access.getCatalog());
    });
    ASSERT_TRUE(reread.tree);
    EXPECT_EQ(reread.tree->getKind(), OperatorKind::GroupBy);
    EXPECT_EQ(reread.required.size(), 2u);
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewRecord, NameInUse) {
    Connection connection(*database);
    ASSERT_EQ(connection.run("CREATE VIEW w AS SELECT k FROM t"), "ok");
    uint64_t lsn = database->getCatalogLsn();
    for (const char* name : {"t", "w"}) {
        RecordOnly record;
        fill(connection, record, name, 0);
        CreateContinuousViewStatement statement(record.ownerId, record.namespaceId, name, record.relationIds, record.columns, std::move(record.tree), {});
        EXPECT_EQ(outcome([&] { connection.execute(statement); }), std::string("error 42P07 a schema object with name \"") + name + "\" already exists") << name;
    }
    // Nothing was logged
    EXPECT_EQ(database->getCatalogLsn(), lsn);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace createcontinuousviewstatementtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A database file with a stream s and a continuous view v over it, used
/// through clients of the query runner
class ContinuousViewRestart : public StatementDatabaseTest {
    protected:
    /// Runs texts in a client of their own; the result of the last one,
    /// its rows joined by ";" and values by ","
    std::string run(std::initializer_list<std::string> texts) {
        Session session;
        Transaction transaction(database.get(), &session);
        QueryRunner runner(transaction);
        runner.compilationMode = CompilationMode::Interpreted;
        std::string result;
        for (auto& text : texts) {
            try {
                QueryResult answer = runner.query(text);
                result.clear();
                for (const TextRow& row : answer.sortedRows()) {
                    std::string line;
                    for (const TextCell& cell : row) line += (line.empty() ? "" : ",") + (cell ? *cell : std::string("NULL"));
                    result += (result.empty() ? "" : ";") + line;
                }
            } catch (const RuntimeException& error) {
                return "error " + error.sqlState() + " " + error.what();
            }
        }
        return result;
    }
    /// The continuous views whose callbacks the stream s holds
    std::vector<uint32_t> streamCallbacks() {
        Connection connection(*database);
        return connection.readCatalog([&](Catalog& catalog) {
            TableObjectId id;
            EXPECT_EQ(catalog.lookupTableObject("s", publicNamespace, id), 1u);
            return catalog.tables.at(id.index()).logic->insertCallbackViews();
        });
    }
    void TearDown() override {
        database.reset();
        shutdownScheduler();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewRestart, DefinitionSurvivesContentsDoNot) {
    EXPECT_EQ(run({"CREATE FOREIGN TABLE s (k integer, v integer) SERVER stream", "CREATE VIEW v AS SELECT k, sum(v) AS total FROM s GROUP BY k", "INSERT INTO s VALUES (1, 2), (1, 3), (2, 4)", "SELECT k, total FROM v"}), "1,5;2,4");
    reopen();
    // The view is built again, empty, and fed by new rows
    EXPECT_EQ(run({"SELECT k, total FROM v"}), "");
    EXPECT_EQ(streamCallbacks().size(), 1u);
    EXPECT_EQ(run({"INSERT INTO s VALUES (2, 10)", "SELECT k, total FROM v"}), "2,10");
    reopen();
    EXPECT_EQ(run({"INSERT INTO s VALUES (3, 1)", "SELECT k, total FROM v"}), "3,1");
    // A dropped view leaves the stream once no transaction can read it
    EXPECT_EQ(run({"DROP VIEW v", "SELECT 1", "SELECT 1"}), "1");
    EXPECT_EQ(streamCallbacks(), std::vector<uint32_t>{});
    reopen();
    EXPECT_EQ(run({"SELECT * FROM v"}), "error 42P01 relation \"v\" does not exist");
    EXPECT_EQ(run({"DROP TABLE s"}), "");
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewRestart, AViewAndADropOfItsStreamInConcurrentTransactionsDoNotBothCommit) {
    // A view over a dropped stream kept the database from opening
    for (bool dropFirst : {true, false}) {
        SCOPED_TRACE(dropFirst ? "drop first" : "view first");
        EXPECT_EQ(run({"CREATE FOREIGN TABLE s (k integer, v integer) SERVER stream", "SELECT 1"}), "1");
        {
            Connection dropper(*database);
            Connection creator(*database);
            Connection& first = dropFirst ? dropper : creator;
            first.begin();
            if (dropFirst) {
                ASSERT_EQ(dropper.run("DROP FOREIGN TABLE s"), "ok");
                EXPECT_EQ(creator.run("CREATE VIEW v AS SELECT count(*) AS n FROM s"), "error 40001 relation \"s\" modified by concurrent transaction");
            } else {
                ASSERT_EQ(creator.run("CREATE VIEW v AS SELECT count(*) AS n FROM s"), "ok");
                EXPECT_EQ(dropper.run("DROP FOREIGN TABLE s"), "error 2BP01 cannot drop foreign table s because other objects depend on it");
            }
            first.commit();
        }
        reopen();
        EXPECT_EQ(run({"INSERT INTO s VALUES (1, 2)", "SELECT n FROM v"}), dropFirst ? "error 42P01 relation \"s\" does not exist" : "1");
        EXPECT_EQ(run({"DROP VIEW IF EXISTS v", "DROP FOREIGN TABLE IF EXISTS s", "SELECT 1"}), "1");
    }
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewRestart, ADatabaseWithAViewOverADroppedStreamOpens) {
    // Such a view is left by an older server; the drop's record is
    // performed here without the statement's dependency check
    EXPECT_EQ(run({"CREATE FOREIGN TABLE s (k integer, v integer) SERVER stream", "CREATE VIEW v AS SELECT count(*) AS n FROM s", "SELECT 1"}), "1");
    {
        Connection connection(*database);
        TableObjectId stream;
        ASSERT_EQ(connection.lookup("s", stream), 1u);
        connection.inContext([&] {
            connection.getTransaction().startStatement();
            DropModification drop;
            drop.objectRefs.push_back(stream);
            SchemaAccess::Exclusive::Guard access(database->writeSchema());
            drop.perform(noLsn, access);
        });
        connection.inContext([&] { connection.getTransaction().commitIfActive(); });
    }
    reopen();
    EXPECT_EQ(run({"SELECT 1"}), "1");
    EXPECT_EQ(run({"SELECT n FROM v"}), "error 55000 continuous view \"v\" is not built");
    EXPECT_EQ(run({"CREATE FOREIGN TABLE s (k integer, v integer) SERVER stream", "INSERT INTO s VALUES (1, 2)", "SELECT 1"}), "1");
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Views whose update fails for some rows
class ContinuousViewFailures : public ContinuousViewRestart {
    protected:
    /// The run-time state of a continuous view
    ContinuousViewState* viewState(const char* name) {
        Connection connection(*database);
        return connection.readCatalog([&](Catalog& catalog) {
            TableObjectId id;
            EXPECT_EQ(catalog.lookupTableObject(name, publicNamespace, id), 1u);
            return dynamic_cast<ContinuousViewState*>(catalog.continuousViews.at(id.index()).viewState.get());
        });
    }
    /// The rows of every version that a continuous view's relation holds
    uint64_t storedRows(const char* name) {
        Connection connection(*database);
        uint32_t slot = connection.readCatalog([&](Catalog& catalog) {
            TableObjectId id;
            EXPECT_EQ(catalog.lookupTableObject(name, publicNamespace, id), 1u);
            return id.index();
        });
        return static_cast<RelationMapped*>(database->lookupStorage(uint64_t(slot) << 32 | 4))->tupleCount();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewFailures, RowsOfEarlierVersionsGoOnceNoTransactionCanReadThem) {
    // Every refresh writes all rows of the view anew, tagged with a new
    // version; the rows of the versions before stayed until the database closed
    EXPECT_EQ(run({"CREATE FOREIGN TABLE e (k integer) SERVER stream", "CREATE VIEW g AS SELECT k, count(*) AS c FROM e GROUP BY k", "INSERT INTO e VALUES (1), (2), (3)", "SELECT k, c FROM g"}), "1,1;2,1;3,1");
    for (int round = 0; round < 20; ++round) run({"INSERT INTO e VALUES (1)", "SELECT k, c FROM g"});
    EXPECT_EQ(run({"SELECT k, c FROM g"}), "1,21;2,1;3,1");
    EXPECT_EQ(storedRows("g"), 3u);

    // A block that read the view keeps the rows it may still read
    Session session;
    Transaction transaction(database.get(), &session);
    QueryRunner reader(transaction);
    reader.compilationMode = CompilationMode::Interpreted;
    auto readerRows = [&] {
        std::string rows;
        for (const TextRow& row : reader.query("SELECT k, c FROM g").sortedRows()) rows += (rows.empty() ? "" : ";") + *row[0] + "," + *row[1];
        return rows;
    };
    reader.query("BEGIN");
    EXPECT_EQ(readerRows(), "1,21;2,1;3,1");
    for (int round = 0; round < 5; ++round) EXPECT_EQ(run({"INSERT INTO e VALUES (2)", "SELECT k, c FROM g"}), "1,21;2," + std::to_string(round + 2) + ";3,1");
    EXPECT_EQ(storedRows("g"), 18u);
    EXPECT_EQ(readerRows(), "1,21;2,6;3,1");
    reader.query("COMMIT");
    EXPECT_EQ(run({"INSERT INTO e VALUES (3)", "SELECT k, c FROM g"}), "1,21;2,6;3,2");
    EXPECT_EQ(storedRows("g"), 3u);
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewFailures, QueuedRowsBehindAFailingOneAreKept) {
    // Rows inserted while the view is held exclusively wait in its queue. The
    // read that drains the queue fails at the row whose update fails, which is
    // dropped; the next read counts the rows queued behind it, once.
    EXPECT_EQ(run({"CREATE FOREIGN TABLE d (k integer) SERVER stream", "CREATE VIEW q AS SELECT count(*) AS c, sum(100 / k) AS s FROM d", "INSERT INTO d VALUES (5)", "SELECT c, s FROM q"}), "1,20");
    ContinuousViewState* state = viewState("q");
    ASSERT_NE(state, nullptr);
    ContinuousViewState::lock(state);
    std::string queued = run({"INSERT INTO d VALUES (10)", "INSERT INTO d VALUES (0)", "INSERT INTO d VALUES (4)", "INSERT INTO d VALUES (20)"});
    ContinuousViewState::unlock(state);
    EXPECT_EQ(queued, "");
    EXPECT_EQ(run({"SELECT c, s FROM q"}), "error 22012 division by zero");
    EXPECT_EQ(run({"SELECT c, s FROM q"}), "4,60");
    EXPECT_EQ(run({"INSERT INTO d VALUES (1)", "SELECT c, s FROM q"}), "5,160");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
