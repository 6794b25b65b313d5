/*
 * Builds the catalog that tests of TPC-H queries run on and gives them a check for dependent joins
 * that are left in a plan. The set-up has two phases: the CREATE TABLE texts are first parsed and
 * analysed into definitions, then one exclusive block writes all the definitions into the catalog.
 * Shared schema access is given up before that block and taken again after it. All tables share
 * one relation object owned by the fixture, so the tear-down has to clear the pointers to it
 * before the base class cleans up.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/semana/SubqueryTestSupport.hpp"
#include "cts/optimizer/StatisticsTestSupport.hpp"
#include "rts/statement/CreateTableStatement.hpp"
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The eight tables of the TPC-H benchmark, with their primary keys, in s1
constexpr const char* tpchSchema[] = {
    "create table nation (n_nationkey integer not null primary key, n_name char(25) not null, n_regionkey integer not null, n_comment varchar(152))",
    "create table region (r_regionkey integer not null primary key, r_name char(25) not null, r_comment varchar(152))",
    "create table part (p_partkey integer not null primary key, p_name varchar(55) not null, p_mfgr char(25) not null, p_brand char(10) not null, p_type varchar(25) not null, p_size integer not null, p_container char(10) not null, p_retailprice decimal(15,2) not null, p_comment varchar(23) not null)",
    "create table supplier (s_suppkey integer not null primary key, s_name char(25) not null, s_address varchar(40) not null, s_nationkey integer not null, s_phone char(15) not null, s_acctbal decimal(15,2) not null, s_comment varchar(101) not null)",
    "create table partsupp (ps_partkey integer not null, ps_suppkey integer not null, ps_availqty integer not null, ps_supplycost decimal(15,2) not null, ps_comment varchar(199) not null, primary key (ps_partkey, ps_suppkey))",
    "create table customer (c_custkey integer not null primary key, c_name varchar(25) not null, c_address varchar(40) not null, c_nationkey integer not null, c_phone char(15) not null, c_acctbal decimal(15,2) not null, c_mktsegment char(10) not null, c_comment varchar(117) not null)",
    "create table orders (o_orderkey integer not null primary key, o_custkey integer not null, o_orderstatus char(1) not null, o_totalprice decimal(15,2) not null, o_orderdate date not null, o_orderpriority char(15) not null, o_clerk char(15) not null, o_shippriority integer not null, o_comment varchar(79) not null)",
    "create table lineitem (l_orderkey integer not null, l_partkey integer not null, l_suppkey integer not null, l_linenumber integer not null, l_quantity decimal(15,2) not null, l_extendedprice decimal(15,2) not null, l_discount decimal(15,2) not null, l_tax decimal(15,2) not null, l_returnflag char(1) not null, l_linestatus char(1) not null, l_shipdate date not null, l_commitdate date not null, l_receiptdate date not null, l_shipinstruct char(25) not null, l_shipmode char(10) not null, l_comment varchar(44) not null, primary key (l_orderkey, l_linenumber))",
};
//---------------------------------------------------------------------------
/// The query fixture with the TPC-H tables, whose definitions are analysed
/// as CREATE TABLE statements and placed into the catalog with a stand-in
/// storage and fresh statistics of 1000 rows; the optimizer is on
class SemanaTpchTest : public SemanaQueryTest {
    protected:
    /// The storage every table's logic names
    test::StatisticsTestRelation relation;

    /// Adds the tables
    void SetUp() override {
        // The base set-up has to run first, because analysis, arena and database are used from
        // here on.
        SemanaQueryTest::SetUp();
        // Holds the analysed definitions until the loop is done, so that analysis and catalog
        // writes do not interleave.
        std::vector<std::unique_ptr<CreateTableStatement>> definitions;
        for (const char* text : tpchSchema) {
            ParseNode* list = parseStatements(arena, text);
            std::unique_ptr<Statement> statement = analysis->dispatchStatement(*list->listElement());
            // A failed assertion leaves SetUp at once; statement still owns the object at that
            // point and frees it.
            auto* definition = dynamic_cast<CreateTableStatement*>(statement.get());
            ASSERT_TRUE(definition) << text;
            // Ownership passes from statement to definitions. Both pointers name the same object,
            // so statement has to let go of it or it would be deleted twice.
            statement.release();
            definitions.emplace_back(definition);
        }
        // Drops the analysis's shared access before the guard below asks for exclusive access to
        // the same schema.
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            for (auto& definition : definitions) {
                // The table starts with an empty column list; its columns and primary key are then
                // taken from the analysed definition, so they follow the CREATE TABLE text.
                uint32_t id = addColumnsTable(catalog, definition->name.c_str(), {});
                catalog.tables.at(id).columns = definition->columns;
                catalog.tables.at(id).primaryKey = definition->primaryKey;
                // The logic carries the table's own id, which is known only once the table has
                // been added.
                catalog.tables.at(id).logic = std::make_unique<test::StatisticsTestLogic>(TableObjectId(TableObjectKind::Table, id));
                auto sample = std::make_shared<TableSample>();
                sample->cardinality = 1000;
                sample->computedAt = test::statisticsTime;
                // There is one statistics entry per column, all with the same values: lineitem
                // with its 16 columns gets 16 entries.
                sample->columnStatistics.assign(definition->columns.size(), ColumnStatistics{100, 0, 0, 0});
                catalog.tables.at(id).statistics.store(sample);
                // The storage is indexed by table id, so it has to grow before the entry for id is
                // written.
                database.getTableStorage().growTo(id);
                database.getTableStorage().at(id) = static_cast<Relation*>(&relation);
            }
            guard.commit(0);
        }
        // Taken after the block above has ended the exclusive guard; from here on the analysis
        // sees the committed tables.
        analysis->schema = database.readSchema();
        // The same constant as computedAt in the samples, so the statistics have no age from the
        // optimizer's point of view.
        options.statisticsTimeStamp = test::statisticsTime;
        options.enabled = true;
    }
    /// Takes the stand-in storage out of the database again
    void TearDown() override {
        // Entries are found by comparing pointers, so no list of ids is needed and storage of
        // other tables stays in place. This has to happen before the base tear-down, and relation
        // itself is destroyed before the members of the base class.
        for (uint32_t id = 0; id < database.getTableStorage().size(); ++id)
            if (database.getTableStorage().at(id) == static_cast<Relation*>(&relation)) database.getTableStorage().at(id) = nullptr;
        SemanaQueryTest::TearDown();
    }
    /// The first read of an IU from outside the reading operator's subtree
    /// in the plan of a query ("none" when every dependent join was
    /// resolved), or the error
    std::string dependentRead(const char* text) {
        // The analysed query is a temporary that lives until the end of the return expression, so
        // the plan still exists while it is searched.
        return outcome([&] { return findDependentRead(analyzeQuery(text)->planRoot.get()); });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
