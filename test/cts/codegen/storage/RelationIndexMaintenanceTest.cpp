#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationindexmaintenancetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::statementtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Emits the body of a test function
void emitMaintenanceTestBody(void* state, SQLValue* /*arguments*/, SQLValue& output)
// The body, then the constant 0 as the result
{
    CodeGen& codegen = *output.codegen;
    (*static_cast<const std::function<void(CodeGen&)>*>(state))(codegen);
    output = SQLValue{&codegen, IRInt32(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0};
}
//---------------------------------------------------------------------------
/// A referenced table p (id integer PRIMARY KEY) and a referencing table
/// c (pid integer REFERENCES p); the maintenance of their rows is emitted
/// directly, as the formats with updates and deletes will emit it
class RelationIndexMaintenance : public StatementDatabaseTest {
    protected:
    /// Creates the tables
    void SetUp() override {
        StatementDatabaseTest::SetUp();
        Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE p (id integer PRIMARY KEY)"), "ok");
        ASSERT_EQ(connection.run("CREATE TABLE c (pid integer REFERENCES p)"), "ok");
    }
    /// The logic of a table
    RelationLogic& logicOf(const char* name) {
        Catalog& catalog = *database->getCatalog();
        TableObjectId id;
        catalog.lookupTableObject(name, publicNamespace, id);
        return RelationLogic::of(*catalog.table(id).logic);
    }
    /// The value of the table's only column as a constant
    SQLValue valueOf(CodeGen& codegen, const char* table, int32_t value) {
        Catalog& catalog = *database->getCatalog();
        TableObjectId id;
        catalog.lookupTableObject(table, publicNamespace, id);
        TypeWord type = catalog.table(id).columns[0].type;
        SQLValue result{&codegen, IRInt32(codegen, value).id, SQLValue::noValue, type, 2};
        if (typeword::isNullable(type)) result.isNull = IRBool(codegen, false).id;
        return result;
    }
    /// Runs a body in a statement of its own: "ok" or the error
    std::string run(Connection& connection, const std::function<void(CodeGen&)>& body) {
        return connection.inContext([&]() -> std::string {
            Transaction& transaction = connection.getTransaction();
            transaction.startStatement();
            try {
                evaluateValueOperation(typeword::make(SqlTypeId::Integer), 0, nullptr, &emitMaintenanceTestBody, const_cast<std::function<void(CodeGen&)>*>(&body), 0);
            } catch (const RuntimeException& error) {
                transaction.abortStatement();
                return error.sqlState() + " " + error.what();
            }
            transaction.commitIfActive();
            return "ok";
        });
    }
    /// The insert of a value of the table's tuple tid
    std::function<void(CodeGen&)> inserted(const char* table, int32_t value, uint64_t tid) {
        return [=, this](CodeGen& codegen) {
            SQLValue values[] = {valueOf(codegen, table, value)};
            logicOf(table).afterInsert(values, IRUInt64(codegen, tid), {});
        };
    }
    /// The delete of the table's tuple tid holding the value
    std::function<void(CodeGen&)> deleted(const char* table, int32_t value, uint64_t tid) {
        return [=, this](CodeGen& codegen) {
            SQLValue values[] = {valueOf(codegen, table, value)};
            logicOf(table).beforeDelete(values, IRUInt64(codegen, tid), {});
        };
    }
    /// The update of p's tuple from one key to another as a re-insert: the
    /// key conditions, the delete of the old version (oldTid) and the insert
    /// of the new one (newTid)
    std::function<void(CodeGen&)> updated(int32_t from, int32_t to, uint64_t oldTid, uint64_t newTid) {
        return [=, this](CodeGen& codegen) {
            SQLValue oldValues[] = {valueOf(codegen, "p", from)};
            UpdatedColumn change{0, valueOf(codegen, "p", to)};
            RelationLogic& logic = logicOf("p");
            KeyConditions conditions = logic.unchangedKeyConditions(oldValues, &change, 1);
            EXPECT_EQ(conditions.size(), 1u);
            logic.beforeDelete(oldValues, IRUInt64(codegen, oldTid), conditions);
            logic.afterInsert(&change.value, IRUInt64(codegen, newTid), conditions);
        };
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationIndexMaintenance, ForeignKeysHoldOnInsertDeleteAndUpdate) {
    Connection connection(*database);
    const std::string missing = "23503 insert or update on table \"c\" violates foreign key constraint";
    const std::string referenced = "23503 delete or update on table \"p\" violates foreign key constraint";
    struct Case {
        const char* name;
        std::function<void(CodeGen&)> body;
        std::string expected;
    };
    const Case cases[] = {
        {"referenced key", inserted("p", 1, 0), "ok"},
        {"second referenced key", inserted("p", 2, 1), "ok"},
        {"duplicate referenced key", inserted("p", 1, 2), "23505 unique constraint violation"},
        {"referencing row", inserted("c", 1, 0), "ok"},
        {"missing key", inserted("c", 7, 1), missing},
        {"delete of a referenced key", deleted("p", 1, 0), referenced},
        {"update keeping a referenced key", updated(1, 1, 0, 3), "ok"},
        {"update changing a referenced key", updated(1, 5, 3, 4), referenced},
        {"update of an unreferenced key", updated(2, 6, 1, 5), "ok"},
        {"the old key is gone from the index", inserted("c", 2, 1), missing},
        {"the new key is there", inserted("c", 6, 1), "ok"},
        {"delete of the referencing rows", deleted("c", 1, 0), "ok"},
        {"the referencing entry is gone", deleted("p", 1, 3), "ok"},
        {"the deleted key is gone", inserted("c", 1, 2), missing},
    };
    for (auto& c : cases) EXPECT_EQ(run(connection, c.body), c.expected) << c.name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
