#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/index/IndexKeyTestSupport.hpp"
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace partitionedindexlogictest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A stand-in for a run-time index: its leading flag byte and the entries inserted
struct FlaggedIndex {
    /// The leading flag byte
    uint8_t skipInserts = 0;
    /// The entries the generated code inserted
    int32_t inserted = 0;
};
/// Counts an inserted entry
void insertIndexEntry(FlaggedIndex* index) { ++index->inserted; }
/// Sets the flag while the generated code runs
void setIndexSkipFlag(FlaggedIndex* index) { index->skipInserts = 1; }
/// The descriptor of insertIndexEntry
const RuntimeFunctionDescriptor insertIndexEntryDescriptor = RuntimeFunctionDescriptor::describe("insertIndexEntry", &insertIndexEntry, 0);
/// The descriptor of setIndexSkipFlag
const RuntimeFunctionDescriptor setIndexSkipFlagDescriptor = RuntimeFunctionDescriptor::describe("setIndexSkipFlag", &setIndexSkipFlag, 0);
//---------------------------------------------------------------------------
/// Emits a guarded insertion, sets the flag, then a second guarded insertion
void emitFlagRun(void* state, SQLValue* /*arguments*/, SQLValue& output) {
    auto* index = static_cast<FlaggedIndex*>(state);
    CodeGen& codegen = *output.codegen;
    IRPtr address(codegen, index);
    auto insert = [&] {
        const uint32_t arguments[] = {address.id};
        codegen.callRuntime(insertIndexEntryDescriptor, arguments, 1);
    };
    PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, address, insert);
    const uint32_t arguments[] = {address.id};
    codegen.callRuntime(setIndexSkipFlagDescriptor, arguments, 1);
    PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, address, insert);
    output = SQLValue{&codegen, IRInt32(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0};
}
/// A column type, nullable or not
TypeWord columnType(SqlTypeId id, bool nullable) { return typeword::make(id, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// Prepares the logic of an index over columns of a table partitioned by partitionKey
std::unique_ptr<PartitionedIndexLogic> preparePartitioned(const std::vector<TableColumn>& columns, const std::vector<uint32_t>& partitionKey, const std::vector<IndexColumn>& keys) {
    CatalogTable table;
    table.columns = columns;
    table.partitionKey = partitionKey;
    CatalogIndex index;
    index.columns = keys;
    auto logic = std::make_unique<PartitionedIndexLogic>(3);
    logic->prepare(table, index);
    return logic;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, TheKeyDescriptionFollowsTheKeyLayout) {
    // (smallint null, text, bigint, double null, bool null, bignumeric, date) and the tid
    std::vector<IndexTestColumn> columns = {{columnType(SqlTypeId::SmallInt, true)}, {columnType(SqlTypeId::Text, false)}, {columnType(SqlTypeId::BigInt, false)}, {columnType(SqlTypeId::Double, true)}, {columnType(SqlTypeId::Bool, true)}, {columnType(SqlTypeId::BigNumeric, false)}, {columnType(SqlTypeId::Date, false)}};
    IndexTestCatalog catalog(columns, true);
    PartitionedIndexLogic logic(4);
    EXPECT_FALSE(logic.isPrepared());
    logic.prepare(catalog.table, catalog.index);
    ASSERT_TRUE(logic.isPrepared());
    KeyDescription& description = logic.keyDescription();
    struct Expected {
        uint32_t kind, offset, nullBit;
    };
    const Expected expected[] = {{7, 0, 0}, {5, 2, 0}, {3, 18, 0}, {9, 26, 1}, {6, 34, 2}, {4, 35, 0}, {2, 51, 0}, {3, 55, 0}};
    ASSERT_EQ(description.attributeCount, 8u);
    ASSERT_EQ(description.attributes.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(description.attributes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(description.attributes[i].offset, expected[i].offset) << i;
        EXPECT_EQ(description.attributes[i].nullBit, expected[i].nullBit) << i;
    }
    EXPECT_EQ(description.fixedSize, 63u);
    EXPECT_EQ(description.nullBytes, 1u);
    EXPECT_EQ(description.keySize, 64u);
    EXPECT_EQ(description.unique, 1);
    EXPECT_EQ(description.hasStrings, 1);
    EXPECT_TRUE(description.fullCompare);
    for (uint32_t s = 0; s < 8; ++s) EXPECT_TRUE(description.entryKeyCompare[s] && description.entryEntryCompare[s] && description.binarySearch[s]) << s;
    EXPECT_EQ(logic.getKeyLayout().getTotalSize(), 64u);
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, AnIndexWithoutColumnsComparesTupleIds) {
    IndexTestCatalog catalog({}, false);
    PartitionedIndexLogic logic(4);
    logic.prepare(catalog.table, catalog.index);
    KeyDescription& description = logic.keyDescription();
    ASSERT_EQ(description.attributeCount, 1u);
    EXPECT_EQ(description.attributes[0].kind, 3u);
    EXPECT_EQ(description.keySize, 8u);
    EXPECT_EQ(description.hasStrings, 0);
    ASSERT_EQ(description.binarySearch.size(), 1u);
    // The four flag bits take no part
    uint64_t a = 5 | (uint64_t(0xf) << 60), b = 5, c = 6;
    EXPECT_EQ(description.fullCompare(0, reinterpret_cast<uint64_t>(&a), reinterpret_cast<uint64_t>(&b)), 0u);
    EXPECT_LT(static_cast<int32_t>(description.fullCompare(0, reinterpret_cast<uint64_t>(&a), reinterpret_cast<uint64_t>(&c))), 0);
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, ColumnFlagsOfCreateIndexGiveTheSqlOrder) {
    // The catalog flags that CREATE INDEX stores for each spelling: ascending
    // is the ascending order, nullsFirst NULL at the front of the key order
    struct Case {
        const char* spelling;
        bool ascending, nullsFirst;
        const char* order;
    };
    const Case cases[] = {
        {"a", true, false, "1 2 NULL"},
        {"a ASC NULLS FIRST", true, true, "NULL 1 2"},
        {"a DESC", false, true, "NULL 2 1"},
        {"a DESC NULLS LAST", false, false, "2 1 NULL"},
    };
    for (auto& c : cases) {
        IndexTestColumn column{columnType(SqlTypeId::Integer, true), c.ascending, c.nullsFirst};
        IndexTestCatalog catalog({column}, false);
        PartitionedIndexLogic logic(4);
        logic.prepare(catalog.table, catalog.index);
        KeyDescription& description = logic.keyDescription();
        IndexTestKeys builder(description);
        std::vector<IndexTestKey> keys(3);
        keys[0].values = {IndexTestValue{false, 2, 0, 0, {}}};
        keys[1].values = {IndexTestValue{true, 0, 0, 0, {}}};
        keys[2].values = {IndexTestValue{false, 1, 0, 0, {}}};
        std::vector<std::vector<uint64_t>> stored;
        for (auto& key : keys) stored.push_back(builder.materialise({column}, key));
        std::vector<uint32_t> order = {0, 1, 2};
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return static_cast<int32_t>(description.fullCompare(0, reinterpret_cast<uint64_t>(stored[a].data()), reinterpret_cast<uint64_t>(stored[b].data()))) < 0; });
        std::string text;
        for (uint32_t position : order) text += (text.empty() ? "" : " ") + (keys[position].values[0].null ? std::string("NULL") : std::to_string(keys[position].values[0].integer));
        EXPECT_EQ(text, c.order) << c.spelling;
    }
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, PartitionColumnsAreFoundAmongTheIndexColumns) {
    Collation ci = parseCollationName("en_CI");
    std::vector<TableColumn> columns = {{"a", columnType(SqlTypeId::Integer, false), {}, ""}, {"b", columnType(SqlTypeId::Text, false), ci, ""}, {"c", columnType(SqlTypeId::BigInt, false), {}, ""}};
    auto key = [](uint32_t column, const Collation& collate = {}) { return IndexColumn{column, true, false, collate}; };
    struct Case {
        const char* name;
        std::vector<uint32_t> partitionKey;
        std::vector<IndexColumn> keys;
        bool partitioned;
        std::vector<uint32_t> positions;
        uint32_t searchValues;
        bool knowsPartition;
    };
    const Case cases[] = {
        {"unpartitioned", {}, {key(0)}, false, {}, 0, true},
        {"partition column missing", {0, 1}, {key(0), key(2)}, true, {}, 2, false},
        {"index in another order", {0, 1}, {key(1, ci), key(0)}, true, {1, 0}, 2, true},
        {"too few search values", {0, 1}, {key(1, ci), key(2), key(0)}, true, {2, 0}, 2, false},
        {"all search values", {0, 1}, {key(1, ci), key(2), key(0)}, true, {2, 0}, 3, true},
        {"another collation", {1}, {key(1), key(0)}, true, {}, 2, false},
        {"first matching column", {1}, {key(1), key(1, ci)}, true, {1}, 2, true},
    };
    for (auto& c : cases) {
        auto logic = preparePartitioned(columns, c.partitionKey, c.keys);
        EXPECT_EQ(logic->isPartitioned(), c.partitioned) << c.name;
        std::vector<uint32_t> positions;
        for (auto& column : logic->getPartitionColumns()) positions.push_back(column.keyPosition);
        EXPECT_EQ(positions, c.positions) << c.name;
        for (auto& column : logic->getPartitionColumns()) EXPECT_EQ(column.collate, c.keys[column.keyPosition].collate) << c.name;
        EXPECT_EQ(logic->searchKnowsPartition(c.searchValues), c.knowsPartition) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, PreparingAgainReplacesTheKeyDescription) {
    IndexTestCatalog narrow({{columnType(SqlTypeId::Integer, false)}}, false);
    IndexTestCatalog wide({{columnType(SqlTypeId::Text, true)}, {columnType(SqlTypeId::Integer, false)}}, true);
    PartitionedIndexLogic logic(4);
    logic.prepare(narrow.table, narrow.index);
    EXPECT_EQ(logic.keyDescription().attributeCount, 2u);
    logic.prepare(wide.table, wide.index);
    EXPECT_EQ(logic.keyDescription().attributeCount, 3u);
    EXPECT_EQ(logic.keyDescription().unique, 1);
    EXPECT_EQ(logic.attributeCount(), 3u);
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, UsingTheLogicBeforePreparingFails) {
    PartitionedIndexLogic logic(4);
    try {
        logic.keyDescription();
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::InternalError);
    }
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, TheInsertFlagIsReadWhenTheCodeRuns) {
    // A flag read at compile time would insert twice, or never
    struct Case {
        uint8_t flag;
        int32_t inserted;
    };
    const Case cases[] = {{0, 1}, {1, 0}};
    for (auto& c : cases) {
        FlaggedIndex index;
        index.skipInserts = c.flag;
        Transaction transaction(nullptr);
        TransactionContextScope scope(&transaction);
        evaluateValueOperation(typeword::make(SqlTypeId::Integer), 0, nullptr, &emitFlagRun, &index, 0);
        EXPECT_EQ(index.inserted, c.inserted) << int(c.flag);
        EXPECT_EQ(index.skipInserts, 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
