#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::storagetest {
//---------------------------------------------------------------------------
/// The width of a column of a type: 16 for strings, else its physical size
inline uint32_t columnWidth(TypeWord type) {
    switch (physicalClassOf(type)) {
        case PhysicalClass::Bool: return 1;
        case PhysicalClass::Int16: return 2;
        case PhysicalClass::Int32:
        case PhysicalClass::UInt32: return 4;
        case PhysicalClass::Int64:
        case PhysicalClass::UInt64:
        case PhysicalClass::Double: return 8;
        default: return 16;
    }
}
//---------------------------------------------------------------------------
/// A layout of the columns packed in order, null bits given to the nullable
/// columns in order, one copy group per column
inline RelationLayout makeLayout(const std::vector<TypeWord>& types) {
    RelationLayout layout;
    uint32_t offset = 0, nullBit = 0;
    for (uint32_t column = 0; column < types.size(); ++column) {
        TypeWord type = types[column];
        uint32_t width = columnWidth(type);
        bool nullable = typeword::isNullable(type);
        uint32_t kind = isStringRepresentation(type) ? RelationLayout::String : static_cast<uint32_t>(__builtin_ctz(width));
        if (nullable) kind += RelationLayout::NullableFixed1;
        layout.columns.push_back({type, kind, offset << 16, nullable ? nullBit : 0});
        layout.copyProgram.insert(layout.copyProgram.end(), {kind, 1, column, offset << 16, offset});
        if (nullable) layout.copyProgram.push_back(nullBit++);
        offset += width;
    }
    layout.nullOffset = offset;
    layout.nullBytes = (nullBit + 7) / 8;
    layout.tupleSize = offset + layout.nullBytes;
    return layout;
}
//---------------------------------------------------------------------------
/// The byte offset of a column in the tuple
inline uint32_t tupleOffset(const RelationLayout& layout, uint32_t column) { return layout.columns[column].blockOffset >> 16; }
//---------------------------------------------------------------------------
/// One tuple in a layout, built column by column. Long strings refer to the
/// builder's own copies of their bytes.
class TupleBuilder {
    /// The layout
    const RelationLayout& layout;
    /// The bytes of long strings, stable while the builder lives
    std::vector<std::unique_ptr<std::string>> strings;

    public:
    /// The tuple
    std::vector<uint8_t> tuple;

    /// Constructor; every column zero and not NULL
    explicit TupleBuilder(const RelationLayout& layout) : layout(layout), tuple(layout.tupleSize, 0) {}

    /// Sets a fixed-width column to the low bytes of value
    TupleBuilder& setInt(uint32_t column, int64_t value) {
        std::memcpy(tuple.data() + tupleOffset(layout, column), &value, std::min<uint32_t>(columnWidth(layout.columns[column].type), 8));
        return setNull(column, false);
    }
    /// Sets a 16-byte column to a signed 128-bit value
    TupleBuilder& setWide(uint32_t column, __int128 value) {
        std::memcpy(tuple.data() + tupleOffset(layout, column), &value, 16);
        return setNull(column, false);
    }
    /// Sets a Double column
    TupleBuilder& setDouble(uint32_t column, double value) {
        std::memcpy(tuple.data() + tupleOffset(layout, column), &value, 8);
        return setNull(column, false);
    }
    /// Sets a string column
    TupleBuilder& setString(uint32_t column, const std::string& text) {
        strings.push_back(std::make_unique<std::string>(text));
        RuntimeString value = RuntimeString::create(strings.back()->data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
        std::memcpy(tuple.data() + tupleOffset(layout, column), &value, 16);
        return setNull(column, false);
    }
    /// Sets or clears the null bit of a nullable column; a NULL value's bytes are left as they are
    TupleBuilder& setNull(uint32_t column, bool isNull = true) {
        if (!typeword::isNullable(layout.columns[column].type)) return *this;
        uint32_t bit = layout.columns[column].nullBit;
        uint8_t& byte = tuple[layout.nullOffset + (bit >> 3)];
        byte = static_cast<uint8_t>(isNull ? (byte | (1u << (bit & 7))) : (byte & ~(1u << (bit & 7))));
        return *this;
    }
};
//---------------------------------------------------------------------------
/// The 16-byte string value at a column of a tuple
inline RuntimeString stringAt(const uint8_t* tuple, const RelationLayout& layout, uint32_t column) {
    RuntimeString value;
    std::memcpy(&value, tuple + tupleOffset(layout, column), 16);
    return value;
}
//---------------------------------------------------------------------------
/// A relation object of no particular format, for the base operations
struct TestRelation : Relation {
    /// Constructor; sets the layout only
    explicit TestRelation(const RelationLayout& relationLayout) { layout = &relationLayout; }
};
//---------------------------------------------------------------------------
/// Skip records for the tests, independent of the machine's worker count
constexpr uint32_t testRecords = 8;
//---------------------------------------------------------------------------
/// Statistics over a layout of their own, with helpers for local states
struct StatisticsFixture {
    /// The layout
    RelationLayout layout;
    /// The statistics
    std::unique_ptr<RelationStatistics> statistics;

    /// Constructor
    explicit StatisticsFixture(const std::vector<TypeWord>& types, uint64_t cardinality = 0, uint32_t records = testRecords) : layout(makeLayout(types)) {
        statistics = std::make_unique<RelationStatistics>(layout.tupleSize, cardinality, layout, records);
    }
    /// A local state, initialised
    StatisticsLocalState newState() {
        StatisticsLocalState state;
        std::memset(&state, 0, sizeof(state));
        state.initialize(statistics->getSkipPool());
        return state;
    }
    /// Hands a local state back
    int64_t destroy(StatisticsLocalState& state) { return state.returnSkip(statistics->getSkipPool(), *statistics); }
    /// Feeds the integers from..to-1 into the first column; returns the addTuple results
    std::vector<uint32_t> feed(StatisticsLocalState& state, int64_t from, int64_t to) {
        std::vector<uint32_t> results;
        TupleBuilder builder(layout);
        for (int64_t value = from; value < to; ++value) results.push_back(statistics->addTuple(builder.setInt(0, value).tuple.data(), state));
        return results;
    }
    /// The 8 bytes at the start of a slot's tuple as an integer
    int64_t slotValue(uint32_t slot) const {
        int64_t value = 0;
        std::memcpy(&value, statistics->getSlotTuple(slot), 8);
        return value;
    }
};
//---------------------------------------------------------------------------
/// A table with a column of every copy kind the statistics treat apart:
/// fixed widths, a 16-byte value, strings, nullable ones among them
inline std::vector<TypeWord> mixedTypes() {
    return {typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Integer, 0, 0, true), typeword::make(SqlTypeId::Text, 0, 0, true), typeword::make(SqlTypeId::BigNumeric, 30, 2), typeword::make(SqlTypeId::Double), typeword::make(SqlTypeId::ByteArray), typeword::make(SqlTypeId::SmallInt, 0, 0, true)};
}
//---------------------------------------------------------------------------
/// Feeds count tuples of mixedTypes through one local state: NULLs, short
/// and long strings, repeated and distinct values
inline void feedMixed(StatisticsFixture& fixture, int64_t count) {
    StatisticsLocalState state = fixture.newState();
    for (int64_t index = 0; index < count; ++index) {
        TupleBuilder builder(fixture.layout);
        builder.setInt(0, index).setInt(1, index % 50).setWide(3, __int128(index) * 7).setDouble(4, index / 4.0).setString(5, std::string(20, static_cast<char>('a' + index % 13))).setInt(6, index % 4);
        if (index % 3 == 0) builder.setNull(1);
        if (index % 5 == 0)
            builder.setNull(2);
        else
            builder.setString(2, (index % 2) ? "a long text value " + std::to_string(index % 100) : "t" + std::to_string(index % 7));
        if (index % 7 == 0) builder.setNull(6);
        fixture.statistics->addTuple(builder.tuple.data(), state);
    }
    fixture.destroy(state);
}
//---------------------------------------------------------------------------
/// Expects two samples to be equal field by field except computedAt
inline void expectSameSample(const TableSample& a, const TableSample& b) {
    EXPECT_EQ(a.cardinality, b.cardinality);
    EXPECT_EQ(a.columnStatistics, b.columnStatistics);
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(a.dictionary.rowsPerColumn, b.dictionary.rowsPerColumn);
    EXPECT_EQ(a.dictionary.distinctCounts, b.dictionary.distinctCounts);
    EXPECT_EQ(a.dictionary.singletons, b.dictionary.singletons);
    EXPECT_EQ(a.dictionary.valueIds, b.dictionary.valueIds);
    EXPECT_EQ(a.sketches, b.sketches);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
