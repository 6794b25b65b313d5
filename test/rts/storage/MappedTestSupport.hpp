#pragma once
//---------------------------------------------------------------------------
#include "StorageTestSupport.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::mappedtest {
//---------------------------------------------------------------------------
/// A table of the given column types with the mapped format's logic, which
/// computes the layout; opens mapped relations of it
class MappedTable {
    public:
    /// The logic
    std::unique_ptr<RelationLogic> logic;

    /// Constructor; the table object id is (table, index)
    explicit MappedTable(const std::vector<TypeWord>& types, uint32_t index = 7) {
        CatalogTable table(0, 0, "t");
        for (uint32_t column = 0; column < types.size(); ++column) {
            TableColumn entry;
            entry.name = "c" + std::to_string(column);
            entry.type = types[column];
            table.columns.push_back(entry);
        }
        logic = createRelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, index));
        logic->prepare(table);
    }
    /// The layout
    const RelationLayout& layout() const { return logic->getLayout(); }
    /// The table object id
    uint64_t id() const { return logic->getTableObjectIdValue(); }
    /// A relation opened for a database path (empty: no files)
    std::unique_ptr<RelationMapped> open(const std::string& path, bool existing, TableSample* sample = nullptr) const {
        auto relation = std::make_unique<RelationMapped>();
        relation->logic = logic.get();
        relation->open(path, layout(), id(), existing, sample);
        return relation;
    }
};
//---------------------------------------------------------------------------
/// An inserting plan step: a writer set up in memory the relation does not
/// own, with one worker's insert local state
class TestWriter {
    /// The writer's memory
    alignas(RelationMapped::Writer) unsigned char memory[sizeof(RelationMapped::Writer)];
    /// The worker's local state
    StatisticsLocalState state;

    public:
    /// Constructor; sets up the writer and the local state
    explicit TestWriter(RelationMapped& relation) {
        RelationMapped::setupInsert(writer(), &relation);
        RelationMapped::initializeInsertLocalState(writer(), &state);
    }
    /// Destructor; destroys the local state and the writer
    ~TestWriter() {
        RelationMapped::destroyInsertLocalState(writer(), &state);
        RelationMapped::Writer::destroy(writer());
    }
    TestWriter(const TestWriter&) = delete;
    TestWriter& operator=(const TestWriter&) = delete;

    /// The writer
    RelationMapped::Writer* writer() { return reinterpret_cast<RelationMapped::Writer*>(memory); }
    /// Inserts a tuple; returns its id
    uint64_t insert(const std::vector<uint8_t>& tuple) { return RelationMapped::insert(writer(), tuple.data(), &state); }
};
//---------------------------------------------------------------------------
/// A scan of a relation: a reader attached at construction and one worker's
/// local state. The reader's arrays live in the scan.
class TestScan {
    /// The relation
    RelationMapped& relation;
    /// The reader's memory
    alignas(RelationMapped::Reader) unsigned char readerMemory[sizeof(RelationMapped::Reader)];
    /// The local state's memory, column pointers included
    std::vector<uint64_t> stateMemory;
    /// The required columns
    std::vector<uint32_t> columns;
    /// The restrictions
    std::vector<RelationReader::Restriction> restrictions;
    /// Their constants
    std::vector<RelationReader::RestrictionValue> values;

    public:
    /// The tuple count attachReader returned
    uint64_t count = 0;

    /// Constructor; initialises and attaches the reader and the local state
    TestScan(RelationMapped& relation, std::vector<uint32_t> columns, std::vector<RelationReader::Restriction> restrictions = {}, std::vector<RelationReader::RestrictionValue> values = {})
        : relation(relation), stateMemory(relation.readerLocalStateSize() / 8 + 1), columns(std::move(columns)), restrictions(std::move(restrictions)), values(std::move(values)) {
        RelationMapped::Reader::init(reader(), this->columns.data(), static_cast<uint32_t>(this->columns.size()), this->restrictions.data(), this->values.data(), static_cast<uint32_t>(this->restrictions.size()));
        count = RelationMapped::attachReader(&relation, reader());
        RelationMapped::ReaderLocalState::init(state(), reader(), relation.layout);
    }
    /// Destructor; detaches and destroys
    ~TestScan() {
        RelationMapped::ReaderLocalState::destroy(state());
        RelationMapped::detachReader(&relation, reader());
        RelationMapped::Reader::destroy(reader());
    }
    TestScan(const TestScan&) = delete;
    TestScan& operator=(const TestScan&) = delete;

    /// The reader
    RelationMapped::Reader* reader() { return reinterpret_cast<RelationMapped::Reader*>(readerMemory); }
    /// The local state
    RelationMapped::ReaderLocalState* state() { return reinterpret_cast<RelationMapped::ReaderLocalState*>(stateMemory.data()); }

    /// The tuple ids of the calls of next over a morsel, one list per call
    /// that returned tuples
    std::vector<std::vector<uint64_t>> batches(uint64_t begin, uint64_t end) {
        std::vector<std::vector<uint64_t>> result;
        RelationMapped::ReaderLocalState::setupMorsel(state(), begin, end);
        while (uint32_t found = RelationMapped::ReaderLocalState::next(state())) {
            auto& batch = result.emplace_back();
            for (uint32_t index = 0; index < found; ++index) batch.push_back(state()->blockFirstTuple + state()->positions[index]);
        }
        return result;
    }
    /// The qualifying tuple ids of the whole relation
    std::vector<uint64_t> all() {
        std::vector<uint64_t> result;
        for (auto& batch : batches(0, count)) result.insert(result.end(), batch.begin(), batch.end());
        return result;
    }
    /// A fixed-width column value (up to 8 bytes, zero-extended) of the
    /// tuple at index of the last batch
    uint64_t fixedAt(uint32_t column, uint32_t index) {
        uint32_t width = RelationLayout::kindWidth(relation.layout->columns[column].kind);
        uint64_t value = 0;
        std::memcpy(&value, state()->columnPointers()[column] + static_cast<uint64_t>(state()->positions[index]) * width, std::min<uint32_t>(width, 8));
        return value;
    }
    /// A string column value of the tuple at index of the last batch
    std::string stringAt(uint32_t column, uint32_t index) {
        RuntimeString stored;
        std::memcpy(&stored, state()->columnPointers()[column] + static_cast<uint64_t>(state()->positions[index]) * 16, 16);
        if (stored.isInline()) return std::string(stored.view());
        return std::string(reinterpret_cast<const char*>(state()->strings) + stored.word1, stored.length());
    }
    /// Is the column NULL in the tuple at index of the last batch?
    bool isNullAt(uint32_t column, uint32_t index) {
        const RelationLayout& layout = *relation.layout;
        uint32_t bit = layout.columns[column].nullBit;
        return (state()->nullIndicators[static_cast<uint64_t>(state()->positions[index]) * layout.nullBytes + (bit >> 3)] >> (bit & 7)) & 1;
    }
};
//---------------------------------------------------------------------------
/// The columns of the numbered table: BigInt id, nullable Text
inline const std::vector<TypeWord> numberedColumns = {typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Text, 0, 0, true)};
//---------------------------------------------------------------------------
/// The text of numbered row k: NULL for k % 5 == 4, long for odd k
inline std::optional<std::string> numberedText(uint64_t k) {
    if (k % 5 == 4) return {};
    return k % 2 ? "a long string number " + std::to_string(k) : "s" + std::to_string(k);
}
//---------------------------------------------------------------------------
/// The tuple of numbered row k; its long string lives as long as the builder
inline storagetest::TupleBuilder numberedTuple(const RelationLayout& layout, uint64_t k) {
    storagetest::TupleBuilder builder(layout);
    builder.setInt(0, static_cast<int64_t>(k));
    if (auto text = numberedText(k))
        builder.setString(1, *text);
    else
        builder.setNull(1);
    return builder;
}
//---------------------------------------------------------------------------
/// Appends the numbered rows first .. last - 1 through one writer
inline void insertNumbered(RelationMapped& relation, uint64_t first, uint64_t last) {
    TestWriter writer(relation);
    for (uint64_t k = first; k < last; ++k) ASSERT_EQ(writer.insert(numberedTuple(*relation.layout, k).tuple), k);
}
//---------------------------------------------------------------------------
/// Scans the whole relation and expects the numbered rows in order, every
/// one whole; returns the number of tuples the scan saw
inline uint64_t expectNumbered(RelationMapped& relation) {
    TestScan scan(relation, {0, 1});
    RelationMapped::ReaderLocalState::setupMorsel(scan.state(), 0, scan.count);
    uint64_t expected = 0;
    while (uint32_t found = RelationMapped::ReaderLocalState::next(scan.state())) {
        for (uint32_t index = 0; index < found; ++index, ++expected) {
            EXPECT_EQ(scan.state()->blockFirstTuple + scan.state()->positions[index], expected);
            EXPECT_EQ(scan.fixedAt(0, index), expected);
            auto text = numberedText(expected);
            EXPECT_EQ(scan.isNullAt(1, index), !text) << expected;
            EXPECT_EQ(scan.stringAt(1, index), text.value_or("")) << expected;
            if (::testing::Test::HasFailure()) return expected;
        }
    }
    EXPECT_EQ(expected, scan.count);
    return scan.count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
