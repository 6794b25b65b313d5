#pragma once
//---------------------------------------------------------------------------
#include "MappedTestSupport.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationPartitionFactory.hpp"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// Tuples of one test layout for the paged partition's write tests: an int4
/// (not null), a nullable int8 and a nullable text
namespace talvo::pagedwritetest {
//---------------------------------------------------------------------------
/// The layout: attribute 0 kind 2 at 0, attribute 1 kind 9 at 4 (null bit
/// 0), attribute 2 kind 11 at 12 (null bit 1); null byte at 28
inline PagedTupleLayout testLayout() { return PagedTupleLayout({{1, 2}, {2, 9}, {3, 11}}); }
//---------------------------------------------------------------------------
/// One tuple in tuple form; its long text stays owned by the object
struct TestTuple {
    /// The tuple bytes
    std::vector<std::byte> bytes;
    /// The text's bytes, pointed to by a long string value
    std::string text;

    /// Builds the tuple of the test layout
    TestTuple(int32_t a, std::optional<int64_t> b, std::optional<std::string> c) : bytes(29) {
        std::memcpy(bytes.data(), &a, 4);
        std::byte nulls{0};
        if (b) {
            std::memcpy(bytes.data() + 4, &*b, 8);
        } else {
            nulls |= std::byte{1};
        }
        if (c) {
            text = *c;
            uint32_t length = static_cast<uint32_t>(text.size());
            std::memcpy(bytes.data() + 12, &length, 4);
            if (length <= 12) {
                std::memcpy(bytes.data() + 16, text.data(), length);
            } else {
                std::memcpy(bytes.data() + 16, text.data(), 4);
                uint64_t pointer = reinterpret_cast<uint64_t>(text.data()) | (uint64_t(1) << 62);
                std::memcpy(bytes.data() + 20, &pointer, 8);
            }
        } else {
            nulls |= std::byte{2};
        }
        bytes[28] = nulls;
    }
    TestTuple(const TestTuple&) = delete;
    TestTuple& operator=(const TestTuple&) = delete;
    /// The tuple form
    const std::byte* data() const { return bytes.data(); }
};
//---------------------------------------------------------------------------
/// A tuple's values as read back from a slot or an image's fixed part
struct TestValues {
    /// Attribute 0
    int32_t a;
    /// Attribute 1, empty when NULL
    std::optional<int64_t> b;
    /// Attribute 2, empty when NULL
    std::optional<std::string> c;

    /// Comparison
    bool operator==(const TestValues&) const = default;
};
//---------------------------------------------------------------------------
/// Reads the values of an image (slot word first); long strings at their image offsets
inline TestValues imageValues(const std::byte* image) {
    const std::byte* fixed = image + 8;
    TestValues values{};
    std::memcpy(&values.a, fixed, 4);
    uint8_t nulls = static_cast<uint8_t>(fixed[28]);
    if (!(nulls & 1)) {
        int64_t b;
        std::memcpy(&b, fixed + 4, 8);
        values.b = b;
    }
    if (!(nulls & 2)) {
        uint32_t length;
        std::memcpy(&length, fixed + 12, 4);
        if (length <= 12) {
            values.c = std::string(reinterpret_cast<const char*>(fixed + 16), length);
        } else {
            uint64_t offset;
            std::memcpy(&offset, fixed + 20, 8);
            values.c = std::string(reinterpret_cast<const char*>(image + offset), length);
        }
    }
    return values;
}
//---------------------------------------------------------------------------
/// An update-delta descriptor with its data block
struct TestDelta {
    /// The descriptor
    std::vector<std::byte> descriptor;
    /// The data block
    std::vector<std::byte> data;
};
//---------------------------------------------------------------------------
/// A delta that sets attribute 0 to a and, when given, attribute 1 to b
/// (an empty b sets it NULL)
inline TestDelta testDelta(int32_t a, std::optional<std::optional<int64_t>> b) {
    TestDelta delta;
    uint32_t words[5] = {b ? 2u : 1u, b ? 12u : 4u, b ? 1u : 0u, 0, 1};
    uint32_t descriptorWords = b ? 5 : 4;
    delta.descriptor.resize(descriptorWords * 4);
    std::memcpy(delta.descriptor.data(), words, descriptorWords * 4);
    delta.data.resize(b ? 13 : 4);
    std::memcpy(delta.data.data(), &a, 4);
    if (b) {
        if (*b) {
            std::memcpy(delta.data.data() + 4, &**b, 8);
        } else {
            delta.data[12] = std::byte{1};
        }
    }
    return delta;
}
//---------------------------------------------------------------------------
/// The table number of the tests' relation, which has no catalog entry
inline constexpr uint32_t testTableNumber = 41;
//---------------------------------------------------------------------------
/// Makes plain partition objects
class TestPartitionFactory : public RelationPartitionFactory {
    public:
    /// Constructs the partition
    RelationPagedPartition* createPartition(Database& database, PartitionedRelation& relation, uint32_t partitionNumber, bool openExisting) override { return new RelationPagedPartition(relation, database, partitionNumber, openExisting); }
    /// Destroys it
    void destroyPartition(RelationPagedPartition* partition) override { delete partition; }
};
//---------------------------------------------------------------------------
/// A partitioned relation outside the catalog
class TestPagedRelation : public PartitionedRelation {
    public:
    /// Constructor
    TestPagedRelation() = default;
    /// Destructor
    ~TestPagedRelation() = default;
};
//---------------------------------------------------------------------------
/// A database with a paged relation of the test layout (two partition
/// slots' worth: 1024 slots), installed as the detached relation so that
/// undo and redo find it
class PagedWriteTest : public databasetest::DatabaseTest {
    protected:
    /// The row layout the statistics read (int4, nullable int8, nullable text)
    mappedtest::MappedTable table{{typeword::make(SqlTypeId::Integer), typeword::make(SqlTypeId::BigInt, 0, 0, true), typeword::make(SqlTypeId::Text, 0, 0, true)}, testTableNumber};
    /// The tuple layout
    PagedTupleLayout layout = testLayout();
    /// The factory of the partitions
    TestPartitionFactory factory;
    /// The relation
    std::unique_ptr<TestPagedRelation> relation;

    /// Creates the database and the relation
    void SetUp() override {
        DatabaseTest::SetUp();
        relation = std::make_unique<TestPagedRelation>();
        relation->attach(database, table.layout(), layout, factory, table.id(), PartitionedRelation::partitionedSlots, false);
        relation->resetStatistics();
        PagedPartitionLogRecord::setDetachedRelation(testTableNumber, &layout, relation.get());
    }
    /// Ends the transaction, then drops the relation
    void TearDown() override {
        if (transaction->getState() != TransactionState::Idle) transaction->commitIfActive();
        relation.reset();
        PagedPartitionLogRecord::setDetachedRelation(testTableNumber, nullptr, nullptr);
        DatabaseTest::TearDown();
    }
    /// A partition, created on first use
    RelationPagedPartition& partition(uint32_t number = 0) { return *PartitionedRelation::lookupOrCreatePartition(relation.get(), number); }
    /// Reads the values and the slot word of a tuple of a partition by its id; empty when its slot is removed or missing
    std::optional<std::pair<TestValues, uint64_t>> read(RelationPagedPartition& target, uint64_t tid) {
        DescentPath path;
        SharedGuard leaf = target.descendShared(tid, path, true);
        const std::byte* page = leaf.getPage();
        uint32_t slot = PagedPage::slotOfTid(page, tid);
        if (slot >= PagedPage::leafHeader(page).count) return std::nullopt;
        uint64_t word = PagedPage::slotWord(page, slot);
        if ((word & PagedPage::tidMask) != tid || (word & PagedPage::removedBit)) return std::nullopt;
        std::vector<std::byte> image(8 + layout.tupleSize + 4096);
        layout.loadImage({leaf.getPage(), pageid::pageLength(leaf.getFrame()->pageId.load()), slot}, image.data());
        return std::make_pair(imageValues(image.data()), word);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
