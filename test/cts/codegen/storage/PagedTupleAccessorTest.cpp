#include "cts/codegen/storage/PagedTupleAccessor.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedtupleaccessortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::tableOf;
using relationlogictestsupport::typeOf;
using relationlogictestsupport::runGenerated;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The page size of the test leaf
constexpr uint64_t testPageSize = 65536;
/// The slot capacity of the test leaf
constexpr uint32_t testCapacity = 5;
//---------------------------------------------------------------------------
/// A cell of a test row: a number, a text or NULL
struct Cell {
    /// The number of a fixed-width column
    int64_t number = 0;
    /// The text of a string column
    string text;
    /// Is it NULL?
    bool isNull = false;
};
//---------------------------------------------------------------------------
/// The columns: bigint, text?, eight integer? (null bits 1-8), text
vector<TypeWord> accessorTypes() {
    vector<TypeWord> types = {typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Text, true)};
    for (int index = 0; index < 8; ++index) types.push_back(typeOf(SqlTypeId::Integer, true));
    types.push_back(typeOf(SqlTypeId::Text));
    return types;
}
//---------------------------------------------------------------------------
/// Row k: texts of 12 bytes (inline) for even k, 13 bytes for odd k; the
/// nullable text NULL for k = 2, integer column 9 (null bit 8) NULL for odd k
vector<Cell> accessorRow(uint32_t k) {
    vector<Cell> row;
    row.push_back({int64_t(k) * 1000 - 7, "", false});
    string text = k % 2 ? "odd-string-" + to_string(k) + "x" : "even-strng-" + to_string(k);
    row.push_back({0, text, k == 2});
    for (int index = 0; index < 8; ++index) row.push_back({int64_t(k) * 10 + index, "", index == 7 && k % 2});
    row.push_back({0, "long-text-of-row-" + to_string(k), false});
    return row;
}
//---------------------------------------------------------------------------
/// A leaf of the relation with the accessor rows in its slots
class TestLeaf {
    public:
    /// The logic (its plan is the tuple layout)
    unique_ptr<RelationPagedPartitionLogic> logic;
    /// The page
    vector<std::byte> page;

    /// Constructor; stores rows 0 .. count - 1 with tuple ids 100 + k and flag bits set
    explicit TestLeaf(uint32_t count) : logic(make_unique<RelationPagedPartitionLogic>(TableObjectId(TableObjectKind::Table, 3))), page(testPageSize) {
        CatalogTable table = tableOf(accessorTypes());
        logic->prepare(table);
        PagedPage::formatLeaf(page.data(), testPageSize, 100, PagedPage::infiniteTid, true);
        PagedPage::leafHeader(page.data()).capacity = testCapacity;
        const PagedTupleLayout& plan = logic->getPlan();
        for (uint32_t k = 0; k < count; ++k) {
            vector<Cell> row = accessorRow(k);
            vector<std::byte> tuple(plan.tupleSize);
            vector<RuntimeString> strings(row.size());
            for (uint32_t column = 0; column < row.size(); ++column) {
                auto& attribute = plan.attributes[column];
                if (row[column].isNull) {
                    PagedTupleLayout::setNullBit(tuple.data() + plan.nullOffset, attribute.nullBit, true);
                } else if (attribute.isString()) {
                    strings[column] = RuntimeString::create(row[column].text.data(), static_cast<uint32_t>(row[column].text.size()), RuntimeString::Persistent);
                    memcpy(tuple.data() + attribute.offset, &strings[column], 16);
                } else {
                    memcpy(tuple.data() + attribute.offset, &row[column].number, attribute.width());
                }
            }
            vector<std::byte> image(8 + plan.tupleSize + 200);
            uint64_t word = (100 + k) | (k % 2 ? PagedPage::markedBit : PagedPage::insertedInEpochBit);
            memcpy(image.data(), &word, 8);
            plan.encodeImage(tuple.data(), image.data());
            plan.storeImage(image.data(), PagedSlotAddress{page.data(), testPageSize, k});
        }
    }
};
//---------------------------------------------------------------------------
/// What the generated code read of one slot: per column 16 value bytes and a null byte, and the tuple id
struct ReadTuple {
    /// The values
    vector<uint64_t> values;
    /// The null indicators
    vector<uint8_t> nulls;
    /// The local tuple id
    uint64_t tid = 0;
};
//---------------------------------------------------------------------------
/// Reads columns of a slot through a generated accessor over a published page
ReadTuple readSlot(const PagedTupleLayout& plan, const RelationPagedPartition::PageAccessState& access, const vector<uint32_t>& columns, uint32_t slot, vector<uint8_t>* markers = nullptr) {
    ReadTuple result{vector<uint64_t>(2 * columns.size()), vector<uint8_t>(columns.size()), 0};
    uint64_t slots[5] = {reinterpret_cast<uint64_t>(&access), slot, reinterpret_cast<uint64_t>(result.values.data()), reinterpret_cast<uint64_t>(result.nulls.data()), 0};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr state(&codegen, args.loadAt(0, IRType(IRTypeKind::Int8, 1)));
            PagedTupleAccessor accessor(plan, state, columns);
            accessor.setSlot(IRUInt32(IRUInt64(&codegen, args.loadAt(1, IRType(IRTypeKind::Int64)))));
            IRPtr values(&codegen, args.loadAt(2, IRType(IRTypeKind::Int8, 1)));
            IRPtr nulls(&codegen, args.loadAt(3, IRType(IRTypeKind::Int8, 1)));
            for (size_t index = 0; index < columns.size(); ++index) {
                SQLValue value = accessor.loadAttribute(columns[index]);
                values.elementAt(static_cast<int32_t>(index), IRType(IRTypeKind::Data128)).store(logicForType(value.type).irType(), IRValue(&codegen, value.value));
                IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
                nulls.storeAt(static_cast<int32_t>(index), IRType(IRTypeKind::Bool), isNull);
                if (markers) markers->push_back(value.lifetime);
            }
            args.storeAt(4, IRType(IRTypeKind::Int64), accessor.tupleIdOf());
        },
        slots);
    result.tid = slots[4];
    return result;
}
//---------------------------------------------------------------------------
/// Checks a read tuple against row k
void expectRow(const ReadTuple& read, const PagedTupleLayout& plan, const vector<uint32_t>& columns, uint32_t k, const std::byte* page) {
    vector<Cell> row = accessorRow(k);
    for (size_t index = 0; index < columns.size(); ++index) {
        uint32_t column = columns[index];
        const Cell& expected = row[column];
        EXPECT_EQ(read.nulls[index] != 0, expected.isNull) << "row " << k << " column " << column;
        if (expected.isNull) continue;
        if (plan.attributes[column].isString()) {
            RuntimeString text;
            memcpy(&text, &read.values[2 * index], 16);
            EXPECT_EQ(string(text.view()), expected.text) << "row " << k << " column " << column;
            if (text.isInline()) continue;
            // A long string points into the page's heap and is never released by a consumer
            EXPECT_EQ(text.storageClass(), RuntimeString::Borrowed) << "row " << k << " column " << column;
            EXPECT_TRUE(text.data() >= reinterpret_cast<const char*>(page) && text.data() < reinterpret_cast<const char*>(page) + testPageSize) << "row " << k << " column " << column;
        } else if (plan.attributes[column].width() == 4) {
            EXPECT_EQ(static_cast<int32_t>(read.values[2 * index]), expected.number) << "row " << k << " column " << column;
        } else {
            EXPECT_EQ(static_cast<int64_t>(read.values[2 * index]), expected.number) << "row " << k << " column " << column;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PagedTupleAccessor, ReadsEveryColumnOfEverySlot) {
    TestLeaf leaf(testCapacity);
    const PagedTupleLayout& plan = leaf.logic->getPlan();
    RelationPagedPartition::PageAccessState access{leaf.page.data() + 80, leaf.page.data() + 80, testCapacity};
    vector<uint32_t> all(plan.attributes.size());
    for (uint32_t index = 0; index < all.size(); ++index) all[index] = index;
    for (uint32_t k = 0; k < testCapacity; ++k) {
        vector<uint8_t> markers;
        ReadTuple read = readSlot(plan, access, all, k, &markers);
        expectRow(read, plan, all, k, leaf.page.data());
        // The flag bits of the slot word are masked off
        EXPECT_EQ(read.tid, 100u + k);
        // Strings are stored values, all others computed
        for (uint32_t column = 0; column < all.size(); ++column) EXPECT_EQ(markers[column], plan.attributes[column].isString() ? 1 : 0) << column;
    }
}
//---------------------------------------------------------------------------
TEST(PagedTupleAccessor, ReadsSomeColumnsInTheirOrder) {
    TestLeaf leaf(3);
    const PagedTupleLayout& plan = leaf.logic->getPlan();
    RelationPagedPartition::PageAccessState access{leaf.page.data() + 80, leaf.page.data() + 80, testCapacity};
    struct Case {
        vector<uint32_t> columns;
    };
    // The last null bit, a string before an integer, a single not-nullable column
    const Case cases[] = {{{9}}, {{10, 1, 9}}, {{0}}, {{}}};
    for (auto& c : cases)
        for (uint32_t k = 0; k < 3; ++k) expectRow(readSlot(plan, access, c.columns, k), plan, c.columns, k, leaf.page.data());
}
//---------------------------------------------------------------------------
TEST(PagedTupleAccessor, ReadsARebuiltTupleFromTheReadersBuffer) {
    // A rebuilt tuple lies in a buffer with stride 1; its long strings stay in the page
    TestLeaf leaf(4);
    const PagedTupleLayout& plan = leaf.logic->getPlan();
    vector<std::byte> buffer(8 + plan.tupleSize);
    plan.copySlotToBuffer(PagedSlotAddress{leaf.page.data(), testPageSize, 3}, buffer.data());
    RelationPagedPartition::PageAccessState access{leaf.page.data() + 80, buffer.data(), 1};
    vector<uint32_t> all(plan.attributes.size());
    for (uint32_t index = 0; index < all.size(); ++index) all[index] = index;
    ReadTuple read = readSlot(plan, access, all, 0);
    expectRow(read, plan, all, 3, leaf.page.data());
    EXPECT_EQ(read.tid, 103u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
