#include "rts/storage/SelectionPrimitives.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include <cstring>
#include <string_view>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Compacts a row list to the rows that keep accepts
template <typename Keep>
uint32_t compact(uint32_t count, uint32_t* positions, Keep&& keep)
// The range form is read from its two ends before anything is written
{
    if (!count) return 0;
    uint32_t first = positions[0], last = positions[count - 1], result = 0;
    if (last - first == count - 1) {
        for (uint64_t row = first; row <= last; ++row)
            if (keep(static_cast<uint32_t>(row))) positions[result++] = static_cast<uint32_t>(row);
        return result;
    }
    for (uint32_t index = 0; index < count; ++index)
        if (keep(positions[index])) positions[result++] = positions[index];
    return result;
}
//---------------------------------------------------------------------------
/// Is a row's null bit set?
inline bool isNullAt(const uint8_t* nullIndicators, uint32_t row, NullDescriptor descriptor)
// Byte byteIndex of the row's null bytes
{
    return nullIndicators[static_cast<uint64_t>(row) * descriptor.nullBytes + descriptor.byteIndex] & descriptor.mask;
}
//---------------------------------------------------------------------------
/// Does a comparison outcome (-1, 0, 1) of x with the constant satisfy a
/// single-constant entry?
inline bool satisfiesSingle(SelectionEntry entry, int32_t order)
// By the entry's operator
{
    switch (entry) {
        case SelectionEntry::Equal: return order == 0;
        case SelectionEntry::NotEqual: return order != 0;
        case SelectionEntry::Less: return order < 0;
        case SelectionEntry::LessEqual: return order <= 0;
        case SelectionEntry::Greater: return order > 0;
        case SelectionEntry::GreaterEqual: return order >= 0;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// Do the outcomes of x against the lower and the upper bound satisfy a range entry?
inline bool satisfiesRange(SelectionEntry entry, int32_t low, int32_t high)
// By the entry's bounds
{
    switch (entry) {
        case SelectionEntry::ClosedRange: return low >= 0 && high <= 0;
        case SelectionEntry::LeftOpenRange: return low > 0 && high <= 0;
        case SelectionEntry::RightOpenRange: return low >= 0 && high < 0;
        case SelectionEntry::OpenRange: return low > 0 && high < 0;
        case SelectionEntry::OutsideRange: return low < 0 || high > 0;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// The three-way outcome of two ordered values
template <typename T>
inline int32_t order(T a, T b)
// -1, 0 or 1
{
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
/// The rows of a value entry; compare(row, bound) orders the row's value
/// against a bound of width bytes
template <typename Compare>
uint32_t selectCompared(SelectionEntry entry, uint32_t count, uint32_t* positions, const uint8_t* constant, uint32_t width, Compare&& compare)
// The upper bound follows the lower one
{
    if (entry < SelectionEntry::ClosedRange) return compact(count, positions, [&](uint32_t row) { return satisfiesSingle(entry, compare(row, constant)); });
    return compact(count, positions, [&](uint32_t row) { return satisfiesRange(entry, compare(row, constant), compare(row, constant + width)); });
}
//---------------------------------------------------------------------------
/// selectCompared for fixed-width values of type T
template <typename T>
uint32_t selectFixed(SelectionEntry entry, uint32_t count, uint32_t* positions, const uint8_t* column, const uint8_t* constant)
// Unaligned loads
{
    return selectCompared(entry, count, positions, constant, sizeof(T), [&](uint32_t row, const uint8_t* bound) {
        T value, other;
        std::memcpy(&value, column + static_cast<uint64_t>(row) * sizeof(T), sizeof(T));
        std::memcpy(&other, bound, sizeof(T));
        if constexpr (std::is_same_v<T, double>)
            return DoubleRuntime::compare(value, other);
        else
            return order(value, other);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t selectValues(SelectionEntry entry, uint32_t count, uint32_t* positions, const uint8_t* column, const uint8_t* constant, const uint8_t* strings, TypeWord type)
// By the physical class of the type
{
    switch (physicalClassOf(type)) {
        case PhysicalClass::Byte: return selectFixed<uint8_t>(entry, count, positions, column, constant);
        case PhysicalClass::Int16: return selectFixed<int16_t>(entry, count, positions, column, constant);
        case PhysicalClass::Int32:
        case PhysicalClass::Bits32: return selectFixed<int32_t>(entry, count, positions, column, constant);
        case PhysicalClass::Int64:
        case PhysicalClass::Bits64: return selectFixed<int64_t>(entry, count, positions, column, constant);
        case PhysicalClass::Bits128: return selectFixed<__int128>(entry, count, positions, column, constant);
        case PhysicalClass::Double: return selectFixed<double>(entry, count, positions, column, constant);
        case PhysicalClass::String: break;
    }
    return selectCompared(entry, count, positions, constant, sizeof(RuntimeString), [&](uint32_t row, const uint8_t* bound) {
        RuntimeString stored, other;
        std::memcpy(&stored, column + static_cast<uint64_t>(row) * sizeof(RuntimeString), sizeof(stored));
        std::memcpy(&other, bound, sizeof(other));
        std::string_view value = stored.isInline() ? stored.view() : std::string_view(reinterpret_cast<const char*>(strings) + stored.word1, stored.length());
        int32_t result = value.compare(other.view());
        return order(result, 0);
    });
}
//---------------------------------------------------------------------------
uint32_t selectNull(uint32_t count, uint32_t* positions, const uint8_t* nullIndicators, NullDescriptor descriptor)
// Set bits
{
    return compact(count, positions, [&](uint32_t row) { return isNullAt(nullIndicators, row, descriptor); });
}
//---------------------------------------------------------------------------
uint32_t selectNotNull(uint32_t count, uint32_t* positions, const uint8_t* nullIndicators, NullDescriptor descriptor)
// Clear bits
{
    return compact(count, positions, [&](uint32_t row) { return !isNullAt(nullIndicators, row, descriptor); });
}
//---------------------------------------------------------------------------
uint32_t runSelectionBatched(SelectionEntry entry, uint32_t count, uint32_t* positions, const uint8_t* column, const uint8_t* constant, const uint8_t* strings, TypeWord type, const uint8_t* nullIndicators, NullDescriptor descriptor)
// The union of the entry's rows and the NULL rows, row by row, which keeps
// the list sorted
{
    return compact(count, positions, [&](uint32_t row) {
        if (isNullAt(nullIndicators, row, descriptor)) return true;
        uint32_t single = row;
        return selectValues(entry, 1, &single, column, constant, strings, type) == 1;
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
