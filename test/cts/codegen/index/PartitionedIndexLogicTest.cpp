/*
 * Prepares PartitionedIndexLogic from small catalogs and checks what follows: the key description,
 * the mapping of partition columns to index columns, the run-time index it creates and the code it
 * emits. Tests of emitted code hand evaluateValueOperation an emit function and a state pointer;
 * the emit function builds code that works on the same state when it runs. IndexDatabase supplies
 * the database, the current transaction and the prepared logic. The logic is also the partition
 * factory of the index, so tests destroy the index while the logic is still alive.
 */
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/index/IndexKeyTestSupport.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/database/InMemoryDatabase.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/PartitionedIndex.hpp"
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
    // The output arrives with its code generator set, so this is read before output is overwritten
    // at the end.
    CodeGen& codegen = *output.codegen;
    // The address of the host object becomes a constant in the code, so the object must stay in
    // place until the code has run.
    IRPtr address(codegen, index);
    // Calling this lambda emits a call; the counter changes later, when the emitted code runs.
    auto insert = [&] {
        const uint32_t arguments[] = {address.id};
        codegen.callRuntime(insertIndexEntryDescriptor, arguments, 1);
    };
    // With a starting flag of 0 the first insertion counts 1, the call below sets the flag and the
    // second guard skips, leaving 1. With a starting flag of 1 both guards skip, leaving 0.
    PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, address, insert);
    const uint32_t arguments[] = {address.id};
    // This call stands outside the guards, so the flag ends as 1 whatever it was at the start.
    codegen.callRuntime(setIndexSkipFlagDescriptor, arguments, 1);
    PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, address, insert);
    // The caller asks for an Integer, so a constant 0 without a null indicator is returned; the
    // test looks at the index instead.
    output = SQLValue{&codegen, IRInt32(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0};
}
/// A column type, nullable or not
TypeWord columnType(SqlTypeId id, bool nullable) { return typeword::make(id, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// Prepares the logic of an index over columns of a table partitioned by partitionKey
std::unique_ptr<PartitionedIndexLogic> preparePartitioned(const std::vector<TableColumn>& columns, const std::vector<uint32_t>& partitionKey, const std::vector<IndexColumn>& keys) {
    // Both catalog objects end with this function, so the returned logic must not depend on them
    // after prepare.
    CatalogTable table;
    table.columns = columns;
    table.partitionKey = partitionKey;
    CatalogIndex index;
    index.columns = keys;
    // The 3 is the number that the run-time index later reports as its index number.
    auto logic = std::make_unique<PartitionedIndexLogic>(3);
    logic->prepare(table, index);
    return logic;
}
//---------------------------------------------------------------------------
/// An in-memory database with a current transaction and the logic of an
/// index over (a integer, b text) of a table partitioned by partitionKey
struct IndexDatabase {
    /// The database
    InMemoryDatabase database;
    /// The transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The logic
    std::unique_ptr<PartitionedIndexLogic> logic;

    /// Constructor; the index columns are table columns in key order
    IndexDatabase(const std::vector<uint32_t>& partitionKey, const std::vector<uint32_t>& keyColumns) {
        // Members are built in declaration order, so the transaction already belongs to the
        // database and is current here. They are destroyed in reverse after the destructor body,
        // so the commit still finds the scope, the transaction and the database alive.
        transaction.startStatement();
        std::vector<TableColumn> columns = {{"a", columnType(SqlTypeId::Integer, false), {}, ""}, {"b", columnType(SqlTypeId::Text, false), {}, ""}};
        std::vector<IndexColumn> keys;
        // The order of keyColumns becomes the key order: {1, 0} gives an index on (b, a) while the
        // table columns stay (a, b).
        for (uint32_t column : keyColumns) keys.push_back(IndexColumn{column, true, false, {}});
        logic = preparePartitioned(columns, partitionKey, keys);
    }
    /// Destructor
    ~IndexDatabase() { transaction.commitIfActive(); }
};
//---------------------------------------------------------------------------
/// What the generated loop over the partitions saw
struct PartitionVisits {
    /// The run-time index
    PartitionedIndex* index = nullptr;
    /// The logic
    const PartitionedIndexLogic* logic = nullptr;
    /// Emit a single-match loop?
    bool singleMatch = false;
    /// The partition numbers whose lookup reports a match
    std::vector<uint32_t> matching;
    /// The partition numbers visited, in order
    std::vector<uint32_t> visited;
};
/// Records a visit; true when the partition matches
bool visitIndexPartition(PartitionVisits* visits, BTreeIndexPartition* partition) {
    // Called from the generated loop at run time, so the vector keeps the order in which
    // partitions were really reached.
    visits->visited.push_back(partition->partitionNumber);
    return std::find(visits->matching.begin(), visits->matching.end(), partition->partitionNumber) != visits->matching.end();
}
/// The descriptor of visitIndexPartition
const RuntimeFunctionDescriptor visitIndexPartitionDescriptor = RuntimeFunctionDescriptor::describe("visitIndexPartition", &visitIndexPartition, 0);
//---------------------------------------------------------------------------
/// Emits the loop over the partitions; each round records its partition and sets the match flag of a single-match loop
void emitPartitionLoop(void* state, SQLValue* /*arguments*/, SQLValue& output) {
    auto* visits = static_cast<PartitionVisits*>(state);
    CodeGen& codegen = *output.codegen;
    IRPtr index(codegen, visits->index);
    // The callback runs while code is built and emits the loop body. It sees partition as an IR
    // value, not as an object, so the partition number has to be recorded through a run-time call.
    visits->logic->generateForEachPartition(codegen, index, visits->singleMatch, [&](IRPtr partition, IRPtr matchFound) {
        EXPECT_EQ(matchFound.isPresent(), visits->singleMatch);
        const uint32_t arguments[] = {IRPtr(codegen, visits).id, partition.id};
        IRBool matches(&codegen, codegen.callRuntime(visitIndexPartitionDescriptor, arguments, 2));
        // Stored after a miss as well as after a match: false lets a single-match loop go on, true
        // ends it.
        if (matchFound.isPresent()) matchFound.store(IRType(IRTypeKind::Bool), matches);
    });
    output = SQLValue{&codegen, IRInt64(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
}
//---------------------------------------------------------------------------
/// The values of a search and the run-time index it is run on
struct SearchPartition {
    /// The logic
    const PartitionedIndexLogic* logic = nullptr;
    /// The run-time index
    PartitionedIndex* index = nullptr;
    /// Emit the partition pointer instead of the number?
    bool pointer = false;
};
/// Emits the partition number (or the partition's address) of a search over the arguments
void emitSearchPartition(void* state, SQLValue* arguments, SQLValue& output) {
    auto* search = static_cast<SearchPartition*>(state);
    CodeGen& codegen = *output.codegen;
    // The arguments come in index-key order. This code is emitted even when the pointer is wanted,
    // and result is then replaced.
    IRValue result = search->logic->emitSearchPartition(codegen, arguments, 2);
    // The address becomes an integer so that one BigInt result can carry either answer; a
    // partition that does not exist arrives as 0.
    if (search->pointer) result = IRUInt64(search->logic->emitSearchPartitionPointer(codegen, IRPtr(codegen, search->index), arguments, 2));
    output = SQLValue{&codegen, result.id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
}
/// Emits the partition of a row (a, b) as the table hashes its partition columns
void emitRowPartition(void* /*state*/, SQLValue* arguments, SQLValue& output) {
    CodeGen& codegen = *output.codegen;
    // Each key names an argument position and a collation, so this hashes a and then b. The order
    // has to match the partition key {0, 1} of the search test, which compares both results.
    const PartitionKey keys[] = {{0, {}}, {1, {}}};
    output = SQLValue{&codegen, partitionOfKeys(codegen, keys, 2, arguments).id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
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
    KeyDescription& description = callableKeys(logic);
    struct Expected {
        uint32_t kind, offset, nullBit;
    };
    // Offsets add up the widths without padding: smallint 2 bytes from 0, text 16 from 2, bigint 8
    // from 18, double 8 from 26, bool 1 from 34, bignumeric 16 from 35, date 4 from 51, tuple id 8
    // from 55. Null bits number the nullable columns 0, 1 and 2. Columns that cannot be NULL hold
    // 0 too, so a 0 alone does not mark a column as nullable.
    const Expected expected[] = {{7, 0, 0}, {5, 2, 0}, {3, 18, 0}, {9, 26, 1}, {6, 34, 2}, {4, 35, 0}, {2, 51, 0}, {3, 55, 0}};
    ASSERT_EQ(description.attributeCount, 8u);
    // The loop reads attributes 0 to 7, so a shorter list must stop the test first.
    ASSERT_EQ(description.attributes.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(description.attributes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(description.attributes[i].offset, expected[i].offset) << i;
        EXPECT_EQ(description.attributes[i].nullBit, expected[i].nullBit) << i;
    }
    // The tuple id ends at 55 + 8 = 63. Three null bits need one more byte, which makes the key 64
    // bytes.
    EXPECT_EQ(description.fixedSize, 63u);
    EXPECT_EQ(description.nullBytes, 1u);
    EXPECT_EQ(description.keySize, 64u);
    EXPECT_EQ(description.unique, 1);
    EXPECT_EQ(description.hasStrings, 1);
    EXPECT_TRUE(description.fullCompare);
    // The tuple id is compared like a column, so eight sets of functions are expected for seven
    // columns.
    for (uint32_t s = 0; s < 8; ++s) EXPECT_TRUE(description.entryKeyCompare[s] && description.entryEntryCompare[s] && description.binarySearch[s]) << s;
    EXPECT_EQ(logic.getKeyLayout().getTotalSize(), 64u);
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, AnIndexWithoutColumnsComparesTupleIds) {
    IndexTestCatalog catalog({}, false);
    PartitionedIndexLogic logic(4);
    logic.prepare(catalog.table, catalog.index);
    KeyDescription& description = callableKeys(logic);
    // The tuple id is part of the key even when the column list is empty, which leaves one
    // attribute of 8 bytes and no null byte.
    ASSERT_EQ(description.attributeCount, 1u);
    EXPECT_EQ(description.attributes[0].kind, 3u);
    EXPECT_EQ(description.keySize, 8u);
    EXPECT_EQ(description.hasStrings, 0);
    ASSERT_EQ(description.binarySearch.size(), 1u);
    // The four flag bits take no part
    uint64_t a = 5 | (uint64_t(0xf) << 60), b = 5, c = 6;
    // Keys are passed as addresses held in 64-bit integers. Here a is 0xF000000000000005, which
    // without its top four bits equals b.
    EXPECT_EQ(description.fullCompare(0, reinterpret_cast<uint64_t>(&a), reinterpret_cast<uint64_t>(&b)), 0u);
    // The result is unsigned, so its sign shows after the cast: 5 against 6 must come out
    // negative.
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
        KeyDescription& description = callableKeys(logic);
        IndexTestKeys builder(description);
        // The input order 2, NULL, 1 equals none of the four expected orders, so a comparison that
        // leaves the keys in place fails for each spelling.
        std::vector<IndexTestKey> keys(3);
        keys[0].values = {IndexTestValue{false, 2, 0, 0, {}}};
        keys[1].values = {IndexTestValue{true, 0, 0, 0, {}}};
        keys[2].values = {IndexTestValue{false, 1, 0, 0, {}}};
        // Owns the key bytes during the sort, as the comparison receives addresses into these
        // vectors.
        std::vector<std::vector<uint64_t>> stored;
        for (auto& key : keys) stored.push_back(builder.materialise({column}, key));
        std::vector<uint32_t> order = {0, 1, 2};
        // Sorts positions rather than keys, so the text can be built from the original values. For
        // the first spelling the positions end as 2, 0, 1, which reads 1 2 NULL.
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
    // Without a second argument the key has the default collation, which is not the one column b
    // has in the table.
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
    // Positions follow the partition key, not the index: for partition key (a, b) and index (b, c,
    // a), a is at 2 and b at 0, giving {2, 0}. One partition column without a match empties the
    // list, even if another was found, as with index (a, c). In the last row b occurs twice, and
    // position 0 is passed over because its collation differs.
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
        // The partition is known once the leading search values reach the furthest partition
        // column. With positions {2, 0}, two values cover keys 0 and 1 but miss 2, while three
        // suffice. Without partitioning, zero values are enough.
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
    // Two columns and the tuple id give 3; appending to the earlier description of 2 attributes
    // would give 5.
    EXPECT_EQ(logic.keyDescription().attributeCount, 3u);
    EXPECT_EQ(logic.keyDescription().unique, 1);
    EXPECT_EQ(logic.attributeCount(), 3u);
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, UsingTheLogicBeforePreparingFails) {
    PartitionedIndexLogic logic(4);
    // A try block instead of EXPECT_THROW lets the test check the error code as well as the type.
    try {
        logic.keyDescription();
        // FAIL returns from the test and throws nothing, so the handler below is not entered.
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::InternalError);
    }
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, TheRunTimeIndexCreatesItsPartitionsThroughTheLogic) {
    struct Case {
        std::vector<uint32_t> partitionKey;
        uint32_t slots;
    };
    // Without a partition key the index has a single slot, with one it has 1024; partition numbers
    // run from 0 to one less.
    const Case cases[] = {{{}, 1}, {{0}, 1024}};
    for (auto& c : cases) {
        IndexDatabase db(c.partitionKey, {0});
        PartitionedIndex* index = db.logic->createIndex(db.database, false);
        ASSERT_TRUE(index);
        // The cast selects the factory base of the logic, the part that the index refers to.
        EXPECT_EQ(&index->getFactory(), static_cast<IndexPartitionFactory*>(db.logic.get()));
        EXPECT_EQ(index->getSlotCount(), c.slots);
        EXPECT_EQ(index->getIndexNumber(), 3u);
        // Equal addresses show that the index uses the description inside the logic and not a
        // copy, so the logic has to outlive it.
        EXPECT_EQ(index->getKeyLayout(), &db.logic->keyDescription());
        // Takes the last slot, 0 or 1023, to test the upper end of the range.
        uint32_t number = c.slots - 1;
        // A plain lookup must not create anything: it gives null until lookupOrCreatePartition has
        // run for this slot.
        EXPECT_FALSE(PartitionedIndex::lookupPartition(index, number));
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(index, number);
        ASSERT_TRUE(partition);
        EXPECT_EQ(partition->index, index);
        EXPECT_EQ(partition->partitionNumber, number);
        EXPECT_EQ(PartitionedIndex::lookupPartition(index, number), partition);
        db.logic->destroyIndex(index);
    }
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, TheLoopOverPartitionsVisitsEachExistingPartition) {
    struct Case {
        const char* name;
        std::vector<uint32_t> partitions;
        bool singleMatch;
        std::vector<uint32_t> matching;
        std::vector<uint32_t> visited;
    };
    // Partitions are created in the listed order but visited by ascending slot, so 700, 3, 12
    // becomes 3, 12, 700. There the match in 3 does not end the loop, because singleMatch is
    // false. In the third row 3 misses and 12 matches, so 40 and 700 are not reached.
    const Case cases[] = {
        {"no partition yet", {}, false, {}, {}},
        {"all in slot order", {700, 3, 12}, false, {3}, {3, 12, 700}},
        {"single match stops after the first match", {700, 3, 12, 40}, true, {12, 700}, {3, 12}},
        {"single match without a match", {9, 5}, true, {}, {5, 9}},
    };
    for (auto& c : cases) {
        IndexDatabase db({0}, {0, 1});
        PartitionedIndex* index = db.logic->createIndex(db.database, false);
        for (uint32_t number : c.partitions) PartitionedIndex::lookupOrCreatePartition(index, number);
        PartitionVisits visits{index, db.logic.get(), c.singleMatch, c.matching, {}};
        // Builds and runs the loop in one call without arguments; the constant it returns is
        // ignored, as visits holds the outcome.
        evaluateValueOperation(typeword::make(SqlTypeId::BigInt), 0, nullptr, &emitPartitionLoop, &visits, 0);
        EXPECT_EQ(visits.visited, c.visited) << c.name;
        db.logic->destroyIndex(index);
    }
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, ASearchFindsThePartitionTheTableChoseForItsRow) {
    // The table is partitioned by (a, b); an index on (b, a) hashes the
    // search values in partition-key order, as the table hashed its rows
    const TypeWord integer = columnType(SqlTypeId::Integer, false), text = columnType(SqlTypeId::Text, false);
    IndexDatabase db({0, 1}, {1, 0});
    PartitionedIndex* index = db.logic->createIndex(db.database, false);
    struct Row {
        int32_t a;
        const char* b;
    };
    // Each row expects its partition to be missing before it creates it, so the rows must hash to
    // different partitions; a new row has to keep to that. The first two share the text x, so a
    // hash that left out a would put them together.
    const Row rows[] = {{1, "x"}, {2, "x"}, {-7, "a much longer text than twelve bytes"}, {0, ""}};
    std::vector<int64_t> numbers;
    for (auto& row : rows) {
        Value tableOrder[] = {Value::makeInt32(integer, row.a), Value::makeText(text, row.b)};
        int64_t expected = evaluateValueOperation(typeword::make(SqlTypeId::BigInt), 2, tableOrder, &emitRowPartition, nullptr, 0).getInt64();
        // The search receives (b, a), and the logic has to bring the values back into the order
        // (a, b) before hashing to reach the same number.
        Value keyOrder[] = {Value::makeText(text, row.b), Value::makeInt32(integer, row.a)};
        SearchPartition search{db.logic.get(), index, false};
        EXPECT_EQ(evaluateValueOperation(typeword::make(SqlTypeId::BigInt), 2, keyOrder, &emitSearchPartition, &search, 0).getInt64(), expected) << row.a;
        EXPECT_TRUE(expected >= 0 && expected < 1024) << row.a;
        numbers.push_back(expected);
        // The pointer of the partition: null until the partition exists
        search.pointer = true;
        // Runs before the creation below, and the same search is repeated after it, so the two
        // results differ by the existence of the partition alone.
        EXPECT_EQ(evaluateValueOperation(typeword::make(SqlTypeId::BigInt), 2, keyOrder, &emitSearchPartition, &search, 0).getInt64(), 0) << row.a;
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(index, static_cast<uint64_t>(expected));
        EXPECT_EQ(evaluateValueOperation(typeword::make(SqlTypeId::BigInt), 2, keyOrder, &emitSearchPartition, &search, 0).getInt64(), reinterpret_cast<int64_t>(partition)) << row.a;
    }
    // Different rows spread over partitions
    std::sort(numbers.begin(), numbers.end());
    // The difference is the count of distinct partition numbers.
    EXPECT_GT(std::unique(numbers.begin(), numbers.end()) - numbers.begin(), 1);
    db.logic->destroyIndex(index);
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
        // Shows that the code between the two guards ran, also when both insertions were skipped.
        EXPECT_EQ(index.skipInserts, 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
