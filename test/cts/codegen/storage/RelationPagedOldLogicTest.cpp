#include "cts/codegen/storage/RelationPagedOldLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedoldlogictest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Emits the body of a test function
void emitPagedOldTestBody(void* state, SQLValue* /*arguments*/, SQLValue& output)
// The body, then the constant 0 as the result
{
    CodeGen& codegen = *output.codegen;
    (*static_cast<const std::function<void(CodeGen&)>*>(state))(codegen);
    output = SQLValue{&codegen, IRInt32(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0};
}
//---------------------------------------------------------------------------
/// A referenced table p (id integer PRIMARY KEY, n integer) and a
/// referencing table c (pid integer REFERENCES p), both of the older paged
/// format; inserts and deletes are emitted through the format's logic as
/// INSERT and DELETE statements emit them
class RelationPagedOldLogicTest : public StatementDatabaseTest {
    protected:
    /// Creates and fills the tables
    void SetUp() override {
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE p (id integer PRIMARY KEY, n integer) WITH (storage = paged_old)"), "ok");
        ASSERT_EQ(connection.run("CREATE TABLE c (pid integer REFERENCES p) WITH (storage = paged_old)"), "ok");
        ASSERT_EQ(run(connection, inserted("p", {{1, 10}, {2, 20}, {3, 30}})), "ok");
        ASSERT_EQ(run(connection, inserted("c", {{1}})), "ok");
    }
    /// The logic of a table
    RelationPagedOldLogic& logicOf(const char* name) {
        Catalog& catalog = *database->getCatalog();
        TableObjectId id;
        catalog.lookupTableObject(name, publicNamespace, id);
        return static_cast<RelationPagedOldLogic&>(*catalog.table(id).logic);
    }
    /// The relation of a table
    RelationPagedOld* relationOf(const char* name) {
        Catalog& catalog = *database->getCatalog();
        TableObjectId id;
        catalog.lookupTableObject(name, publicNamespace, id);
        return static_cast<RelationPagedOld*>(database->lookupStorage(id.value));
    }
    /// The global and local state of the statement being run
    std::vector<uint64_t> globalArea, localArea;
    /// What a plan's abort does with the states after an error; may be empty
    std::function<void(CodeGen&)> abortBody;

    /// Runs a body in a statement of its own: "ok" or the error; after an
    /// error the abort body runs before the statement is rolled back
    std::string run(Connection& connection, const std::function<void(CodeGen&)>& body) {
        abortBody = {};
        return connection.inContext([&]() -> std::string {
            Transaction& transaction = connection.getTransaction();
            transaction.startStatement();
            auto evaluate = [](const std::function<void(CodeGen&)>& emitted) { evaluateValueOperation(typeword::make(SqlTypeId::Integer), 0, nullptr, &emitPagedOldTestBody, const_cast<std::function<void(CodeGen&)>*>(&emitted), 0); };
            try {
                evaluate(body);
            } catch (const RuntimeException& error) {
                if (abortBody) evaluate(abortBody);
                transaction.abortStatement();
                return error.sqlState() + " " + error.what();
            }
            transaction.commitIfActive();
            return "ok";
        });
    }
    /// A statement inserting rows of integers through the table's insert logic
    std::function<void(CodeGen&)> inserted(const char* table, std::vector<std::vector<int32_t>> rows) {
        return [=, this](CodeGen& codegen) {
            RelationPagedOldLogic& logic = logicOf(table);
            Catalog& catalog = *database->getCatalog();
            TableObjectId id;
            catalog.lookupTableObject(table, publicNamespace, id);
            auto inserts = logic.createInsertLogic(false);
            IRVariable global = IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), (inserts->globalStateSize() + 7) / 8));
            IRVariable local = IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), (inserts->localStateSize() + 7) / 8));
            IRPtr globalState(&codegen, global.id), localState(&codegen, local.id);
            inserts->setupGlobalState(globalState, IRPtr(codegen, relationOf(table)));
            inserts->initializeLocalState(globalState, localState);
            for (auto& row : rows) {
                std::vector<SQLValue> values;
                for (size_t column = 0; column < row.size(); ++column) {
                    TypeWord type = catalog.table(id).columns[column].type;
                    SQLValue value{&codegen, IRInt32(codegen, row[column]).id, SQLValue::noValue, type, 2};
                    if (typeword::isNullable(type)) value.isNull = IRBool(codegen, false).id;
                    values.push_back(value);
                }
                inserts->insert(globalState, values.data(), static_cast<uint32_t>(values.size()), localState);
            }
            inserts->destroyLocalState(globalState, localState);
            inserts->cleanupGlobalState(globalState);
        };
    }
    /// A statement deleting the table's tuples with the ids through its delete logic
    std::function<void(CodeGen&)> deleted(const char* table, std::vector<uint64_t> tids) {
        return [=, this](CodeGen& codegen) {
            RelationPagedOldLogic& logic = logicOf(table);
            auto deletes = logic.createDeleteLogic(false);
            globalArea.assign((deletes->globalStateSize() + 7) / 8, 0);
            localArea.assign((deletes->localStateSize() + 7) / 8, 0);
            IRPtr globalState(codegen, globalArea.data()), localState(codegen, localArea.data());
            deletes->setupGlobalState(globalState, IRPtr(codegen, relationOf(table)));
            deletes->initializeLocalState(globalState, localState);
            for (uint64_t tid : tids) deletes->deleteTuple(globalState, IRUInt64(codegen, tid), localState);
            deletes->destroyLocalState(globalState, localState);
            deletes->cleanupGlobalState(globalState);
            // A failed tuple leaves the states to the plan's abort, which destroys them
            abortBody = [this, table](CodeGen& cg) {
                auto aborted = logicOf(table).createDeleteLogic(false);
                IRPtr global(cg, globalArea.data()), local(cg, localArea.data());
                aborted->destroyLocalState(global, local);
                aborted->cleanupGlobalState(global);
            };
        };
    }
    /// The ids of p that a query sees, ascending
    std::string ids(Connection& connection) {
        std::vector<int32_t> seen;
        connection.inStatement([&] {
            RelationPagedOld& relation = *relationOf("p");
            auto widths = ColumnGroupPage::Geometry::of(*relation.layout).widths;
            relation.forEachLeaf([&](uint64_t, const std::byte* page) {
                for (auto run : ColumnGroupPage::liveRuns(page, 0, -1))
                    for (uint32_t slot = run.begin; slot < run.end; ++slot) {
                        int32_t id;
                        memcpy(&id, ColumnGroupPage::element(const_cast<std::byte*>(page), widths, 0, slot), 4);
                        seen.push_back(id);
                    }
            });
        });
        std::sort(seen.begin(), seen.end());
        std::string text;
        for (auto id : seen) text += (text.empty() ? "" : ",") + std::to_string(id);
        return text;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationPagedOldLogicTest, DeletesMaintainIndexesAndCheckReferencingRows) {
    Connection connection(*database);
    const std::string referenced = "23503 delete or update on table \"p\" violates foreign key constraint";
    // p's ids 1, 2, 3 have tuple ids 0, 1, 2; c's row refers to 1
    EXPECT_EQ(run(connection, deleted("p", {0})), referenced);
    EXPECT_EQ(ids(connection), "1,2,3");
    EXPECT_EQ(run(connection, deleted("p", {1, 2})), "ok");
    EXPECT_EQ(ids(connection), "1");
    // The index entries went with the rows: the keys can be inserted again
    // and no longer satisfy a reference
    EXPECT_EQ(run(connection, inserted("c", {{2}})), "23503 insert or update on table \"c\" violates foreign key constraint");
    EXPECT_EQ(run(connection, inserted("p", {{2, 21}})), "ok");
    EXPECT_EQ(run(connection, inserted("p", {{1, 11}})), "23505 unique constraint violation");
    // A tuple that is gone is not read
    EXPECT_EQ(run(connection, deleted("p", {1})), "40001 could not serialize access due to concurrent delete");
    // Once the referencing row is deleted, its key may go
    EXPECT_EQ(run(connection, deleted("c", {0})), "ok");
    EXPECT_EQ(run(connection, deleted("p", {0})), "ok");
    EXPECT_EQ(ids(connection), "2");
    EXPECT_EQ(run(connection, inserted("p", {{1, 12}})), "ok");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
