/*
 * Checks the registry of system tables: lookup by name and namespace, lookup by number, and the
 * column descriptions behind both. The two lookups report a miss differently, since
 * lookupSystemTable returns null and systemTableById throws, and both must lead to the same object
 * on a hit. A table enters the registry in its constructor and leaves it in its destructor, so the
 * last test creates one in an inner block and looks for it before and after the block ends.
 */
#include "rts/operator/SystemTables.hpp"
#include "rts/operator/PgClassTable.hpp"
#include "rts/operator/PgSettingsTable.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace systemtablestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table of a test, registered while it exists
class TestSystemTable final : public SystemTable {
    public:
    /// Constructor
    TestSystemTable(uint32_t number, std::string_view name, uint8_t selector) : SystemTable(number, name, selector, {{"x", typeword::make(SqlTypeId::Integer)}}) {}
    /// No rows
    uint64_t produceRows(SystemTableScanOperator::Reader& reader, uint64_t) override {
        // The tests here look this table up without scanning it, but a scan would still find a
        // valid header announcing zero rows.
        reader.writeHeader(0);
        return 0;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SystemTables, LookupByNameAndSelector) {
    struct Case {
        const char* name;
        unsigned selector;
        // Signed, so that -1 can mark a lookup that must find nothing; real table numbers start at
        // 0.
        int number;
    };
    // The misses cover the right name in the wrong namespace, a different case, a mere prefix and
    // an empty name, so a match needs the exact full name together with its namespace.
    const Case cases[] = {
        {"pg_class", systemtables::pgCatalogNamespace, 0},
        {"pg_settings", systemtables::pgCatalogNamespace, 1},
        {"pg_class", systemtables::talvoNamespace, -1},
        {"pg_settings", systemtables::talvoNamespace, -1},
        {"Pg_Class", systemtables::pgCatalogNamespace, -1},
        {"pg_clas", systemtables::pgCatalogNamespace, -1},
        {"", systemtables::pgCatalogNamespace, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.name) + " " + to_string(c.selector));
        SystemTable* table = lookupSystemTable(c.name, c.selector);
        if (c.number < 0) {
            EXPECT_EQ(table, nullptr);
            continue;
        }
        // An assertion that ends the test, because the following lines dereference the pointer.
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->getNumber(), uint32_t(c.number));
        // Addresses are compared, not contents: both lookups must return the one registered
        // object, not equal copies.
        EXPECT_EQ(&systemTableById(c.number), table);
        EXPECT_EQ(table->getTableObject().name, c.name);
    }
}
//---------------------------------------------------------------------------
TEST(SystemTables, UnknownNumberIsAnInternalFailure) {
    // 2 is the first number after pg_class (0) and pg_settings (1), and the other is the largest a
    // uint32_t can hold. A new permanent table numbered 2 would break this case.
    for (uint32_t number : {2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(number);
        try {
            systemTableById(number);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000");
        }
    }
}
//---------------------------------------------------------------------------
TEST(SystemTables, DescriptionsNameAndTypeTheColumns) {
    struct Case {
        uint32_t table;
        unsigned position;
        const char* name;
        TypeWord type;
    };
    // Nullability is part of the type word, so text and nullableText compare unequal. For the
    // array columns the flag is set on the element type before arrayOf wraps it.
    const TypeWord text = typeword::make(SqlTypeId::Text), nullableText = typeword::withNullable(text, true);
    const Case cases[] = {
        {0, 0, "oid", typeword::make(SqlTypeId::Integer)},
        {0, 1, "relname", text},
        {0, 10, "reltuples", typeword::make(SqlTypeId::Double)},
        {0, 13, "relhasindex", typeword::make(SqlTypeId::Bool)},
        {0, 15, "relpersistence", typeword::make(SqlTypeId::Char1)},
        {0, 17, "relnatts", typeword::make(SqlTypeId::SmallInt)},
        {0, 29, "relminxid", typeword::make(SqlTypeId::Integer)},
        {0, 30, "relacl", typeword::arrayOf(nullableText)},
        {0, 31, "reloptions", typeword::arrayOf(nullableText)},
        {0, 32, "relpartbound", nullableText},
        {1, 0, "name", text},
        {1, 1, "setting", text},
        {1, 2, "unit", nullableText},
        {1, 4, "short_desc", text},
        {1, 14, "sourcefile", nullableText},
        {1, 15, "sourceline", typeword::make(SqlTypeId::Integer, 0, 0, true)},
    };
    // The cases below are only samples, so the size check is what notices a column added or
    // dropped between or after them.
    EXPECT_EQ(systemTableById(0).getTableObject().columns.size(), size_t(PgClassTable::columnCount));
    EXPECT_EQ(systemTableById(1).getTableObject().columns.size(), size_t(PgSettingsTable::columnCount));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed size check doesn't stop the test, so at() matters here: on a description that
        // is too short it throws instead of reading past the end.
        auto& column = systemTableById(c.table).getTableObject().columns.at(c.position);
        EXPECT_EQ(column.name, c.name);
        EXPECT_EQ(column.type, c.type);
    }
}
//---------------------------------------------------------------------------
TEST(SystemTables, TablesRegisterWhileTheyExist) {
    {
        // The inner block sets the table's lifetime: its closing brace runs the destructor, and
        // the checks behind it see the registry without the table. Number 9 is then free for other
        // tests in the same binary.
        TestSystemTable table(9, "test_table", systemtables::talvoNamespace);
        EXPECT_EQ(lookupSystemTable("test_table", systemtables::talvoNamespace), &table);
        EXPECT_EQ(lookupSystemTable("test_table", systemtables::pgCatalogNamespace), nullptr);
        EXPECT_EQ(&systemTableById(9), &table);
    }
    EXPECT_EQ(lookupSystemTable("test_table", systemtables::talvoNamespace), nullptr);
    // Uses findByNumber because it returns null for an unknown number, where systemTableById would
    // throw.
    EXPECT_EQ(SystemTableRegistry::findByNumber(9), nullptr);
    // Removing one table must leave the others registered, which a lookup of pg_class confirms.
    EXPECT_NE(lookupSystemTable("pg_class", systemtables::pgCatalogNamespace), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
