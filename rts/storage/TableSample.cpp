/*
 * Fills and reads the columnar sample of a relation, one byte buffer with a fixed area and long
 * string bytes behind it, plus a dictionary of value hashes. For a stored relation,
 * chooseStoredTuples yields row numbers and copyStoredRow copies one row per call. resetBuffer has
 * to come first, because the address arithmetic takes its stride from the row count in the
 * buffer's first four bytes. The dictionary is independent of the buffer and needs reset before
 * encodeColumn.
 */
#include "rts/storage/TableSample.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include <algorithm>
#include <bit>
#include <cstring>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Mixes the high bits of a value hash into the low bits that pick a bucket
struct MixedHash {
    size_t operator()(uint64_t hash) const {
        // Hashes that differ only in bit 33 agree in their low bits; this shift carries the
        // difference to bit 0. Each step is reversible, so distinct hashes stay distinct.
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 33);
    }
};
/// A map from value hash to a count or an id
using HashMap = tsl::hopscotch_map<uint64_t, uint32_t, MixedHash>;
//---------------------------------------------------------------------------
HashMap makeMap(uint32_t entries)
// Sized for the entries at a load factor of at most 0.9
{
    HashMap map;
    // Has to precede reserve, which derives the bucket count from the load factor.
    map.max_load_factor(0.9f);
    map.reserve(entries);
    return map;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SampleDictionary::reset(uint16_t rows, uint32_t columnCount)
// Every column without values
{
    rowsPerColumn = rows;
    distinctCounts.assign(columnCount, 0);
    // encodeColumn only sets bits, so the old sets are dropped rather than reused.
    singletons.clear();
    singletons.reserve(columnCount);
    for (uint32_t column = 0; column < columnCount; ++column) singletons.emplace_back(rows);
    valueIds.assign(static_cast<uint64_t>(rows) * columnCount, 0);
}
//---------------------------------------------------------------------------
void SampleDictionary::encodeColumn(uint32_t column, const uint64_t* hashes)
// Counts the hashes, then marks the singletons and numbers the repeated values by first occurrence
{
    uint32_t rows = rowsPerColumn;
    HashMap counts = makeMap(rows);
    // A full counting pass comes first, since a row is known to be a singleton only after the last
    // row is seen. For hashes A B A C C, row 1 becomes the singleton, A gets id 0, C id 1, and the
    // distinct count is 1 + 2 = 3.
    for (uint32_t row = 0; row < rows; ++row) ++counts[hashes[row]];

    HashMap ids = makeMap(rows);
    DynamicBitSet& single = singletons[column];
    uint16_t* columnValueIds = valueIds.data() + static_cast<uint64_t>(column) * rows;
    uint32_t singleCount = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        if (counts.find(hashes[row])->second == 1) {
            single.insert(row);
            ++singleCount;
            // The row keeps the 0 from reset, which is also the first repeated value's id, so
            // readers must consult singletons to tell them apart.
            continue;
        }
        auto [entry, inserted] = ids.try_emplace(hashes[row], static_cast<uint32_t>(ids.size()));
        columnValueIds[row] = static_cast<uint16_t>(entry->second);
    }
    distinctCounts[column] = static_cast<uint16_t>(singleCount + ids.size());
}
//---------------------------------------------------------------------------
uint32_t SampleDictionary::idBits(uint32_t column) const
// The bits of the largest id of the repeated values
{
    uint32_t distinct = distinctCounts[column], single = singletons[column].count();
    // With no repeated value the subtraction below would wrap; with one, its id 0 needs no bits.
    // Five distinct values with two singletons leave ids 0 to 2, and the largest, 2, takes 2 bits.
    if (distinct <= single + 1) return 0;
    return 32 - std::countl_zero(distinct - single - 1);
}
//---------------------------------------------------------------------------
uint32_t TableSample::rowCount() const
// The first u32 of the buffer
{
    if (buffer.size() < sizeof(uint32_t)) return 0;
    uint32_t rows;
    std::memcpy(&rows, buffer.data(), sizeof(rows));
    return rows;
}
//---------------------------------------------------------------------------
const uint8_t* TableSample::columnDataAt(uint32_t tupleOffset) const
// 16 + R x offset; the buffer's start (null when empty) without a buffer
{
    if (buffer.empty()) return buffer.data();
    // With 20 rows the stride is 32, so the column at tuple offset 4 starts at 16 + 32 x 4 = 144.
    return buffer.data() + headerSize + roundedRows(rowCount()) * tupleOffset;
}
//---------------------------------------------------------------------------
const uint8_t* TableSample::columnData(const RowFormat& layout, uint32_t column) const
// The attribute's offset in the row layout
{
    return columnDataAt(layout.getEntries()[column].offset);
}
//---------------------------------------------------------------------------
const uint8_t* TableSample::nullIndicators(const RowFormat& layout) const
// The row layout's null-byte offset
{
    // Finds the null bytes only if the format's data size equals the nullOffset that copyStoredRow
    // writes at.
    return columnDataAt(layout.getDataSize());
}
//---------------------------------------------------------------------------
void TableSample::resetBuffer(uint32_t rows, uint64_t tupleSize)
// Header with the row count, zeros for R rows
{
    // tupleSize must cover the null bytes too, as copyStoredRow writes the fixed area without
    // bounds checks. The resulting size is where the first long string will be appended.
    buffer.assign(headerSize + roundedRows(rows) * tupleSize, 0);
    std::memcpy(buffer.data(), &rows, sizeof(rows));
}
//---------------------------------------------------------------------------
bool TableSample::fitsLayout(const RelationLayout& layout) const
// Checks the sizes and every long string's bytes against the buffer
{
    if (buffer.empty()) return true;
    if (buffer.size() < headerSize) return false;
    uint64_t rows = rowCount();
    if (rows > 1024) return false;
    uint64_t rounded = roundedRows(rows);
    // Dividing avoids a product that could overflow. Zero rows skip the test, as rounded would be
    // a zero divisor.
    if (rows && ((buffer.size() - headerSize) / rounded < layout.tupleSize)) return false;

    bool fits = true;
    uint64_t size = buffer.size();
    const uint8_t* nullArea = buffer.data() + headerSize + rounded * layout.nullOffset;
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        // Returning leaves only the current entry, so after a failure the remaining ones are
        // passed over here.
        if (!fits || !RelationLayout::isStringKind(entry.kind)) return;
        const uint8_t* area = buffer.data() + headerSize + rounded * entry.tupleOffset;
        for (uint64_t row = 0; row < rows; ++row) {
            if (RelationLayout::isNullableKind(entry.kind) && RelationLayout::testNullBit(nullArea + row * layout.nullBytes, entry.nullBit)) continue;
            RuntimeString value;
            std::memcpy(&value, area + row * 16, sizeof(value));
            // The offset is tested first so that size - word1 cannot wrap. In a buffer of 1000
            // bytes, offset 990 with length 20 fails because only 10 bytes remain.
            if (!value.isInline() && ((value.word1 > size) || (value.length() > size - value.word1))) {
                fits = false;
                return;
            }
        }
    });
    return fits;
}
//---------------------------------------------------------------------------
bool TableSample::holdsSketches(uint64_t columns) const
// An empty sample needs no registers
{
    if (sketches.size() != columns) return false;
    if (!cardinality) return true;
    // A single column with all registers zero is enough to reject the sketches.
    return std::none_of(sketches.begin(), sketches.end(), [](const Sketch& sketch) { return std::all_of(sketch.begin(), sketch.end(), [](uint8_t value) { return value == 0; }); });
}
//---------------------------------------------------------------------------
std::vector<uint64_t> TableSample::chooseStoredTuples(uint64_t tuples)
// Only the positions of the virtual permutation that the shuffle moved are kept
{
    std::vector<uint64_t> ids;
    if (tuples <= maxRows) {
        for (uint64_t id = 0; id < tuples; ++id) ids.push_back(id);
        return ids;
    }
    tsl::hopscotch_map<uint64_t, uint64_t> moved;
    auto at = [&](uint64_t position) {
        auto found = moved.find(position);
        return found == moved.end() ? position : found->second;
    };
    // The state must not be zero, or the xorshift steps would yield zero forever.
    uint64_t state = 0x1000000000000021ull;
    // Runs maxRows times; the early return above keeps the subtraction from wrapping.
    for (uint64_t remaining = tuples; remaining > tuples - maxRows; --remaining) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        uint64_t drawn = (state * 0x2545F4914F6CDD1Dull) % remaining;
        ids.push_back(at(drawn));
        // The last open position's id fills the drawn slot, and the range then shrinks by one, so
        // no id comes twice. Of 5000 tuples, drawing 7 takes id 7 and puts 4999 there; drawing 7
        // again takes 4999.
        moved[drawn] = at(remaining - 1);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
//---------------------------------------------------------------------------
bool TableSample::countsAgree(double current, double stored)
// Both zero agree; a zero is raised to 0.1 otherwise
{
    if (current < 0.1 && stored < 0.1) return true;
    // Keeps the divisor above zero: 0 against 1 becomes a ratio of 10 and disagrees, while 1000
    // against 1090 gives 1.09 and agrees.
    current = std::max(current, 0.1);
    stored = std::max(stored, 0.1);
    return std::max(current, stored) / std::min(current, stored) <= 1.1;
}
//---------------------------------------------------------------------------
void TableSample::copyStoredRow(const RelationLayout& layout, uint32_t index, const uint8_t* base, uint64_t arrayRows, uint64_t row, const uint8_t* strings)
// NULL values are zeros in the stored arrays already
{
    uint64_t rounded = roundedRows(rowCount());
    // Source and target share the offsets but not the stride: arrayRows there, the rounded sample
    // rows here.
    if (layout.nullBytes) std::memcpy(buffer.data() + headerSize + layout.nullOffset * rounded + index * layout.nullBytes, base + static_cast<uint64_t>(layout.nullOffset) * arrayRows + row * layout.nullBytes, layout.nullBytes);
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        uint32_t width = RelationLayout::kindWidth(entry.kind);
        uint64_t target = headerSize + entry.tupleOffset * rounded + index * width;
        // Serves as scratch space for every kind, so no width may exceed its size.
        RuntimeString value;
        std::memcpy(&value, base + static_cast<uint64_t>(entry.tupleOffset) * arrayRows + row * width, width);
        if (!RelationLayout::isStringKind(entry.kind) || value.isInline()) {
            std::memcpy(buffer.data() + target, &value, width);
            return;
        }
        const char* bytes = reinterpret_cast<const char*>(strings) + value.word1;
        uint32_t length = value.length();
        // A string of at most 200 bytes cannot exceed 200 characters, so the character scan is
        // skipped. Entries beyond the layout's columns keep their full length.
        if (length > RelationStatistics::truncatedCharacters && entry.column < layout.columns.size() && RelationStatistics::truncatesValues(layout.columns[entry.column].type)) length = TextRuntime::utf8CharacterOffset(bytes, length, RelationStatistics::truncatedCharacters);
        // Replaces the length in the low half of word0 and keeps the prefix, which cutting the end
        // leaves valid. The offset must be taken before the insert grows the buffer.
        RuntimeString stored{(value.word0 & ~uint64_t(0xFFFFFFFF)) | length, buffer.size()};
        buffer.insert(buffer.end(), bytes, bytes + length);
        // The insert may have moved the buffer, so the address is formed again from the offset
        // target.
        std::memcpy(buffer.data() + target, &stored, sizeof(stored));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
