/*
 * Checks the paged partition logic at two levels: what it computes itself after prepare, and the
 * code it generates. The layout tests prepare a small table and compare offsets, null bits and
 * copy programs with literal numbers. The tests of tuple ids and partition numbers emit code in a
 * lambda, have runGenerated execute it, and pass inputs and results through an array of u64 slots.
 * Where the logic should emit no work at all, the ids of IR values are compared and nothing is
 * executed. The tests share no state, as each one builds its own logic.
 */
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/codegen/storage/RelationPagedPartitionUpdateLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::tableOf;
using relationlogictestsupport::typeOf;
using relationlogictestsupport::runGenerated;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A prepared logic of a table with the given column types and partition key
unique_ptr<RelationPagedPartitionLogic> preparedLogic(const vector<TypeWord>& types, const vector<uint32_t>& partitionKey = {}) {
    // The table is gone when this function returns, so whatever the tests later read from the
    // logic has to be held by the logic itself.
    CatalogTable table = tableOf(types);
    // Holds column indexes in key order, which need not be column order; an empty list means an
    // unpartitioned relation.
    table.partitionKey = partitionKey;
    auto logic = make_unique<RelationPagedPartitionLogic>(TableObjectId(TableObjectKind::Table, 3));
    logic->prepare(table);
    return logic;
}
//---------------------------------------------------------------------------
/// Slot i of the argument array as a u64
IRUInt64 integerSlot(IRPtr args, int32_t index) { return IRUInt64(args.codegen, args.loadAt(index, IRType(IRTypeKind::Int64))); }
/// Stores a u64 into slot i of the argument array
void storeSlot(IRPtr args, int32_t index, IRUInt64 value) { args.storeAt(index, IRType(IRTypeKind::Int64), value); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, TupleLayoutOfMixedColumns) {
    // int, text?, bigint?, bool, smallint?, text: packed at 0, 4, 20, 28, 29, 31
    auto logic = preparedLogic({typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::BigInt, true), typeOf(SqlTypeId::Bool), typeOf(SqlTypeId::SmallInt, true), typeOf(SqlTypeId::Text)});
    // Refers into the logic, so it is valid as long as the logic lives and is not prepared again:
    // a second prepare puts the plan at another address.
    const PagedTupleLayout& plan = logic->getPlan();
    struct Expected {
        uint32_t kind, offset, nullBit;
    };
    // Null bits are numbered over the nullable columns in column order: text? gets 0, bigint? 1,
    // smallint? 2. Columns that cannot be NULL also show 0, so the bit alone does not tell whether
    // a column is nullable; the kind differs instead, as with 5 for text and 11 for text?.
    const Expected expected[] = {{2, 0, 0}, {11, 4, 0}, {9, 20, 1}, {0, 28, 0}, {7, 29, 2}, {5, 31, 0}};
    // Fatal on a mismatch, because the loop below indexes the attributes by the expected count.
    ASSERT_EQ(plan.attributes.size(), size(expected));
    for (size_t index = 0; index < size(expected); ++index) {
        EXPECT_EQ(plan.attributes[index].kind, expected[index].kind) << "column " << index;
        EXPECT_EQ(plan.attributes[index].offset, expected[index].offset) << "column " << index;
        EXPECT_EQ(plan.attributes[index].nullBit, expected[index].nullBit) << "column " << index;
        EXPECT_EQ(plan.attributes[index].type, logic->getRowLayout().getTypes()[index]) << "column " << index;
    }
    // Groups by width x 2 + nullable: strings, nullable strings, bool, nullable smallint, int, nullable bigint
    const vector<uint32_t> program = {5, 1, 5, 31, 31, 11, 1, 1, 4, 4, 0, 0, 1, 3, 28, 28, 7, 1, 4, 29, 29, 2, 2, 1, 0, 0, 0, 9, 1, 2, 20, 20, 1};
    // A group is its kind, its number of columns, and then per column the index, the offset twice
    // and, for nullable kinds, the null bit. So 5, 1, 5, 31, 31 is one text, column 5 at offset
    // 31, and 11, 1, 1, 4, 4, 0 is column 1 at offset 4 with null bit 0.
    EXPECT_EQ(plan.copyProgram, program);
    EXPECT_EQ(plan.nullBytes, 1u);
    // The null bytes follow the last column: the text at 31 takes 16 bytes, so they start at 47,
    // and one byte for three nullable columns ends the tuple at 48.
    EXPECT_EQ(plan.nullOffset, 47u);
    EXPECT_EQ(plan.tupleSize, 48u);
    EXPECT_EQ(plan.tupleSize, logic->getRowLayout().getTotalSize());
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, TupleLayoutEdgeCases) {
    struct Case {
        const char* name;
        vector<TypeWord> types;
        vector<uint32_t> program;
        uint32_t nullBytes;
        uint64_t tupleSize;
    };
    // Sizes are the packed widths plus one null byte per eight nullable columns, rounded up: 4 + 8
    // + 4 = 16 without null bytes, 3 x 16 + 1 = 49, and 9 x 4 + 2 = 38. Grouping changes the order
    // of the copy program but not the offsets, so the second int of the first case stays at 12,
    // behind the bigint.
    const Case cases[] = {
        // Equal width and nullability, not adjacent: one group in column order
        {"separated ints", {typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Integer)}, {2, 2, 0, 0, 0, 2, 12, 12, 3, 1, 1, 4, 4}, 0, 16},
        // Only strings: groups of key 0 and 1, 16 bytes each plus the null byte
        {"only strings", {typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::Text), typeOf(SqlTypeId::Text, true)}, {5, 1, 1, 16, 16, 11, 2, 0, 0, 0, 0, 2, 32, 32, 1}, 1, 49},
        // Nine nullable columns: the ninth null bit is in the second byte
        {"nine nullable", vector<TypeWord>(9, typeOf(SqlTypeId::Integer, true)), {8, 9, 0, 0, 0, 0, 1, 4, 4, 1, 2, 8, 8, 2, 3, 12, 12, 3, 4, 16, 16, 4, 5, 20, 20, 5, 6, 24, 24, 6, 7, 28, 28, 7, 8, 32, 32, 8}, 2, 38},
        // No columns at all
        {"empty", {}, {}, 0, 0},
    };
    for (auto& c : cases) {
        auto logic = preparedLogic(c.types);
        const PagedTupleLayout& plan = logic->getPlan();
        EXPECT_EQ(plan.copyProgram, c.program) << c.name;
        EXPECT_EQ(plan.nullBytes, c.nullBytes) << c.name;
        EXPECT_EQ(plan.tupleSize, c.tupleSize) << c.name;
        // The plan and the row layout each report a tuple size, and the two have to agree even for
        // a table without columns.
        EXPECT_EQ(plan.tupleSize, logic->getRowLayout().getTotalSize()) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, PrepareReplacesTheLayoutAndReadsThePartitionKey) {
    CatalogTable table = tableOf({typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::Text), typeOf(SqlTypeId::BigInt)});
    table.columns[1].collate = Collation{0x12, 'e', 'n'};
    // Names the columns in reverse, so that the checks below can tell key order from column order.
    // The collation set on column 1 must therefore turn up in the first partition column.
    table.partitionKey = {1, 0};
    RelationPagedPartitionLogic logic(TableObjectId(TableObjectKind::Table, 3));
    EXPECT_FALSE(logic.isPrepared());
    logic.prepare(table);
    ASSERT_EQ(logic.getPartitionColumns().size(), 2u);
    EXPECT_EQ(logic.getPartitionColumns()[0].column, 1u);
    EXPECT_EQ(logic.getPartitionColumns()[0].collation, table.columns[1].collate);
    EXPECT_EQ(logic.getPartitionColumns()[1].column, 0u);
    EXPECT_EQ(logic.getPartitionColumns()[1].collation, Collation{});
    // 1024 slots match the ten bits that a tuple id has above its 54 local bits.
    EXPECT_EQ(logic.partitionSlotCount(), 1024u);
    EXPECT_EQ(logic.getStorageKind(), StorageKind::Paged);
    // Kept for comparing addresses; it is not read through after the second prepare.
    const PagedTupleLayout* first = &logic.getPlan();
    table.partitionKey.clear();
    table.columns.pop_back();
    logic.prepare(table);
    EXPECT_NE(&logic.getPlan(), first);
    // Without the bigint, an int of 4 bytes and a text of 16 remain; neither is nullable, so no
    // null byte is added.
    EXPECT_EQ(logic.getPlan().tupleSize, 20u);
    EXPECT_FALSE(logic.isPartitioned());
    EXPECT_EQ(logic.partitionSlotCount(), 1u);
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, StorageKindFourIsThePagedFormat) {
    auto logic = createRelationLogic(StorageKind::Paged, TableObjectId(TableObjectKind::Table, 6));
    // The factory returns a general logic; the cast shows which class it chose and gives access to
    // the members of that class.
    auto* paged = dynamic_cast<RelationPagedPartitionLogic*>(logic.get());
    ASSERT_NE(paged, nullptr);
    EXPECT_EQ(paged->getTableObjectId().value, TableObjectId(TableObjectKind::Table, 6).value);
    // Tables of the format can be created
    EXPECT_NO_THROW(requireStorageSupported(StorageKind::Paged));
    // Nothing to decode log records with before prepare
    EXPECT_EQ(paged->pagedTupleLayout(), nullptr);
    paged->prepare(tableOf({typeOf(SqlTypeId::Integer)}));
    // Compares addresses, so the accessor has to hand out the plan itself and not a copy.
    EXPECT_EQ(paged->pagedTupleLayout(), &paged->getPlan());
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, UpdateLogicByTheUpdatedColumns) {
    auto logic = preparedLogic({typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::Double)});
    struct Case {
        vector<uint32_t> columns;
        bool inPlace;
    };
    // The text column 1 decides: a list that contains it needs the key update logic, even next to
    // an int. Lists of fixed-size columns, in whatever order, and the empty list are updated in
    // place.
    const Case cases[] = {{{}, true}, {{0}, true}, {{2, 0}, true}, {{1}, false}, {{0, 1}, false}};
    for (auto& c : cases) {
        auto update = logic->createUpdateLogic(c.columns, true);
        EXPECT_EQ(dynamic_cast<RelationPagedPartitionInPlaceUpdateLogic*>(update.get()) != nullptr, c.inPlace) << c.columns.size() << " columns";
        EXPECT_EQ(dynamic_cast<RelationPagedPartitionKeyUpdateLogic*>(update.get()) != nullptr, !c.inPlace) << c.columns.size() << " columns";
    }
    // Asked for directly, the key update logic is also created for column 0, which
    // createUpdateLogic would update in place.
    EXPECT_NE(dynamic_cast<RelationPagedPartitionKeyUpdateLogic*>(logic->createKeyUpdateLogic({0}, false).get()), nullptr);
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, TupleIdsOfUnpartitionedRelationsAreLocalIds) {
    auto logic = preparedLogic({typeOf(SqlTypeId::Integer)});
    CodeGen codegen(false);
    IRValue argsParameter;
    const FunctionBuilder::Parameter parameters[] = {{"args", IRType(IRTypeKind::Int8, 1), &argsParameter}};
    // Opens a function for the generated instructions and fills argsParameter, so it has to come
    // before the first use of the arguments. The function is built but not run.
    FunctionBuilder builder(codegen, FunctionName("func", 1, 1), IRType(), parameters, 1, FunctionKind::Trampoline);
    IRUInt64 tid = integerSlot(IRPtr(&codegen, argsParameter.id), 0);
    auto [partition, local] = logic->splitTupleId(tid);
    // No shift or mask: the very value comes back, the partition is the constant 0
    EXPECT_EQ(local.id, tid.id);
    EXPECT_EQ(logic->joinTupleId(partition, local).id, tid.id);
    // The comparison relies on equal constants of one CodeGen having the same value id.
    IRUInt64 zero(codegen, 0);
    EXPECT_EQ(partition.id, zero.id);
    // Ends the generated function before the builder goes out of scope.
    codegen.returnVoid();
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, TupleIdsOfPartitionedRelationsCarryThePartition) {
    auto logic = preparedLogic({typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Integer)}, {1, 0});
    struct Case {
        uint64_t tid, partition, local;
    };
    // The partition sits in the top ten bits and the local id in the lower 54. The second case has
    // the highest partition, 1023; the third sets every local bit, so a shift or mask that is off
    // by one bit would mix the local id with partition 7.
    const Case cases[] = {{0, 0, 0}, {(uint64_t(1023) << 54) | 5, 1023, 5}, {(uint64_t(7) << 54) | ((uint64_t(1) << 54) - 1), 7, (uint64_t(1) << 54) - 1}};
    for (auto& c : cases) {
        // Slot 0 brings the tuple id in and takes the joined one out, slots 1 and 2 receive the
        // split parts, and slots 3 and 4 bring in the expected parts.
        uint64_t slots[5] = {c.tid, 0, 0, c.partition, c.local};
        runGenerated(
            [&](CodeGen&, IRPtr args) {
                auto [partition, local] = logic->splitTupleId(integerSlot(args, 0));
                storeSlot(args, 1, partition);
                storeSlot(args, 2, local);
                // Has to come after the split, since it overwrites the id read from slot 0. It
                // joins the expected parts from slots 3 and 4, not the split results, so an error
                // in the split cannot cancel out one in the join.
                storeSlot(args, 0, logic->joinTupleId(integerSlot(args, 3), integerSlot(args, 4)));
            },
            slots);
        EXPECT_EQ(slots[1], c.partition) << c.tid;
        EXPECT_EQ(slots[2], c.local) << c.tid;
        EXPECT_EQ(slots[0], c.tid) << c.tid;
    }
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionLogic, PartitionOfHashesTheKeyInKeyOrder) {
    TypeWord bigint = typeOf(SqlTypeId::BigInt), integer = typeOf(SqlTypeId::Integer, true);
    // The key takes column 2 before column 0 and leaves out the double between them, so hashing in
    // column order or hashing every column would give other input.
    auto logic = preparedLogic({bigint, typeOf(SqlTypeId::Double), integer}, {2, 0});
    for (int64_t k : {int64_t(0), int64_t(1), int64_t(-77), int64_t(1) << 40}) {
        for (bool thirdIsNull : {false, true}) {
            // Slot 2 keeps k x 3 even when slot 3 marks it NULL, so the leftover bits must not
            // influence the partition of a NULL key.
            uint64_t slots[4] = {static_cast<uint64_t>(k), 0, static_cast<uint64_t>(k * 3), thirdIsNull};
            runGenerated(
                [&](CodeGen& codegen, IRPtr args) {
                    // The values are indexed by table column, so the double needs an entry too.
                    // Indexes count elements of the loaded type: Int32 number 4 is byte 16, the
                    // low half of slot 2, and Bool number 24 is the first byte of slot 3. For k =
                    // 1 << 40 that low half is 0, the same as the cast to int32_t below gives.
                    SQLValue values[3] = {SQLValue{&codegen, args.loadAt(0, IRType(IRTypeKind::Int64)), SQLValue::noValue, bigint, 0},
                                          SQLValue{&codegen, args.loadAt(1, IRType(IRTypeKind::Double)), SQLValue::noValue, typeOf(SqlTypeId::Double), 0},
                                          SQLValue{&codegen, args.loadAt(4, IRType(IRTypeKind::Int32)), args.loadAt(24, IRType(IRTypeKind::Bool)), integer, 0}};
                    storeSlot(args, 1, logic->partitionOf(codegen, values));
                },
                slots);
            // Builds the same key with run-time values, in key order: column 2 first, then column
            // 0.
            PackValueEntry entries[2] = {{thirdIsNull ? Value::makeNull(integer) : Value::makeInt32(integer, static_cast<int32_t>(k * 3)), {}}, {Value::makeInt64(bigint, k), {}}};
            // The mask keeps the low ten bits, a number from 0 to 1023, which is the range of the
            // partition slots.
            EXPECT_EQ(slots[1], packValues(entries, 2, false) & 1023) << k << (thirdIsNull ? " with NULL" : "");
        }
    }
    // Without a partition key every tuple goes to partition 0
    auto unpartitioned = preparedLogic({bigint});
    CodeGen codegen(false);
    // Passing nullptr for the values shows that they are not read without a key; the result is the
    // constant 0 itself, not a computed value.
    EXPECT_EQ(unpartitioned->partitionOf(codegen, nullptr).id, IRUInt64(codegen, 0).id);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
