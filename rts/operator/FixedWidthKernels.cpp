#include "rts/operator/FixedWidthKernels.hpp"
#include "rts/operator/RadixSort.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include <algorithm>
#include <cstring>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The order of doubles
struct DoubleKernelOrder {
    /// The value
    using Value = double;
    /// -1, 0 or 1, NaN last
    static int32_t compare(Value a, Value b) { return DoubleRuntime::compare(a, b); }
    /// The bound of the empty summary's minimum and maximum
    static constexpr double emptyMin = 1.0, emptyMax = 0.0;
};
/// The order of 128-bit decimals
struct BigNumericKernelOrder {
    /// The value
    using Value = int128;
    /// -1, 0 or 1
    static int32_t compare(Value a, Value b) { return BigNumericRuntime::compare(a, b); }
    /// The bound of the empty summary's minimum and maximum
    static constexpr int128 emptyMin = 1, emptyMax = 0;
};
/// The order of intervals
struct IntervalKernelOrder {
    /// The value
    using Value = IntervalValue;
    /// -1, 0 or 1: months, days, time
    static int32_t compare(Value a, Value b) { return IntervalRuntime::compareInterval(a, b); }
    /// The bound of the empty summary's minimum and maximum
    static constexpr IntervalValue emptyMin = {1, 0, 0}, emptyMax = {0, 0, 0};
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A value of type T read from unaligned memory
template <class T>
T loadFixed(const void* address)
// Through memcpy
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// A summary of two bounds of up to 16 bytes each, zero beyond them
template <class T>
ValueSummary summaryOf(const T& min, const T& max)
// Zeroed, then the bounds at the front of their halves
{
    static_assert(sizeof(T) <= 16);
    ValueSummary summary{};
    std::memcpy(summary.min, &min, sizeof(T));
    std::memcpy(summary.max, &max, sizeof(T));
    return summary;
}
//---------------------------------------------------------------------------
/// The class of a constant that is (not) below the minimum and (not)
/// above the maximum
SummaryClass classOfBounds(bool belowMin, bool aboveMax)
// Below wins over above, which a summary with min above max can give both
{
    return belowMin ? SummaryClass::below : (aboveMax ? SummaryClass::above : SummaryClass::within);
}
//---------------------------------------------------------------------------
/// The lookup of a constant in a block of fixed-width entries: the lower
/// bound, then the class by the entry there
template <class Value, class Compare>
uint64_t lookupFixed(const uint8_t* block, const Value& constant, Compare&& compare)
// Entries follow the count without padding
{
    uint32_t count = loadFixed<uint32_t>(block);
    const uint8_t* entries = block + 4;
    auto entry = [&](uint32_t i) { return loadFixed<Value>(entries + static_cast<size_t>(i) * sizeof(Value)); };
    uint32_t p = columnkernel::lowerBound(count, [&](uint32_t i) { return compare(entry(i), constant) < 0; });
    if (p == count) return lookupResult(p, LookupClass::after);
    int32_t c = compare(constant, entry(p));
    return lookupResult(p, c < 0 ? LookupClass::before : (c == 0 ? LookupClass::equal : LookupClass::after));
}
//---------------------------------------------------------------------------
/// Three-way comparison of integers
template <class Value>
int32_t compareIntegers(Value a, Value b)
// -1, 0 or 1
{
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t EmptyKernel::buildDictionary(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// One entry when any row is not NULL
{
    columnkernel::growValues(values, 1);
    values[0] = 0;
    hasNull = false;
    if (!chunk.nulls) return chunk.count > 0;
    const uint8_t* byte = chunk.nulls + (chunk.nullBit >> 3);
    const uint8_t mask = static_cast<uint8_t>(1u << (chunk.nullBit & 7));
    const int64_t stride = chunk.nullStride;
    uint32_t nonNull = 0;
    for (uint32_t row = 0; row < chunk.count; ++row) nonNull += !(byte[row * stride] & mask);
    hasNull = nonNull != chunk.count;
    return nonNull > 0;
}
//---------------------------------------------------------------------------
ValueSummary EmptyKernel::summarize(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& /*chunk*/, const uint8_t* /*values*/, uint32_t /*count*/) const
// All zero
{
    return ValueSummary{};
}
//---------------------------------------------------------------------------
SummaryClass EmptyKernel::classify(TypeWord /*type*/, KernelCollation /*collation*/, const ValueSummary& /*summary*/, const void* /*constant*/) const
// All values are equal
{
    return SummaryClass::within;
}
//---------------------------------------------------------------------------
void EmptyKernel::encode(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* /*values*/, uint32_t /*count*/, uint32_t* codes, bool checkNulls) const
// 0, and 1 for NULL rows when they are checked
{
    columnkernel::encodeRows(chunk, codes, checkNulls, 1, [](uint32_t) { return 0u; });
}
//---------------------------------------------------------------------------
uint64_t EmptyKernel::lookup(TypeWord /*type*/, KernelCollation /*collation*/, const uint8_t* /*block*/, const void* /*constant*/, bool /*wideOffsets*/) const
// Every constant equals the one entry
{
    return lookupResult(0, LookupClass::equal);
}
//---------------------------------------------------------------------------
uint32_t BoolKernel::buildDictionary(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// Notes which of the two values occur
{
    columnkernel::growValues(values, 2);
    auto bytes = static_cast<const uint8_t*>(chunk.values);
    bool zero = false, nonZero = false;
    hasNull = false;
    if (!chunk.nulls) {
        for (uint32_t row = 0; row < chunk.count; ++row) {
            zero |= !bytes[row];
            nonZero |= bytes[row] != 0;
        }
    } else {
        const uint8_t* byte = chunk.nulls + (chunk.nullBit >> 3);
        const uint8_t mask = static_cast<uint8_t>(1u << (chunk.nullBit & 7));
        const int64_t stride = chunk.nullStride;
        for (uint32_t row = 0; row < chunk.count; ++row) {
            bool isNull = byte[row * stride] & mask;
            hasNull |= isNull;
            zero |= !isNull && !bytes[row];
            nonZero |= !isNull && bytes[row] != 0;
        }
    }
    uint32_t count = 0;
    if (zero) values[count++] = 0;
    if (nonZero) values[count++] = 1;
    return count;
}
//---------------------------------------------------------------------------
ValueSummary BoolKernel::summarize(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& /*chunk*/, const uint8_t* values, uint32_t count) const
// Zero-extended to 64 bits
{
    if (!count) return summaryOf<uint64_t>(1, 0);
    return summaryOf<uint64_t>(values[0], values[count - 1]);
}
//---------------------------------------------------------------------------
SummaryClass BoolKernel::classify(TypeWord /*type*/, KernelCollation /*collation*/, const ValueSummary& summary, const void* constant) const
// The byte against the whole bound words
{
    uint64_t value = *static_cast<const uint8_t*>(constant);
    return classOfBounds(value < loadFixed<uint64_t>(summary.min), value > loadFixed<uint64_t>(summary.max));
}
//---------------------------------------------------------------------------
void BoolKernel::encode(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const
// A two-entry table: true comes after false only when false is in the dictionary
{
    const uint32_t table[2] = {0, (count > 0 && values[0] == 0) ? 1u : 0u};
    auto bytes = static_cast<const uint8_t*>(chunk.values);
    columnkernel::encodeRows(chunk, codes, checkNulls, count, [&](uint32_t row) { return table[bytes[row] != 0]; });
}
//---------------------------------------------------------------------------
uint64_t BoolKernel::lookup(TypeWord /*type*/, KernelCollation /*collation*/, const uint8_t* block, const void* constant, bool /*wideOffsets*/) const
// One byte per entry
{
    return lookupFixed(block, *static_cast<const uint8_t*>(constant), compareIntegers<uint8_t>);
}
//---------------------------------------------------------------------------
template <class Value>
uint32_t IntegerLikeKernel<Value>::buildDictionary(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// Signed values become distances from their minimum, so one unsigned sort serves
{
    using Key = std::make_unsigned_t<Value>;
    columnkernel::growValues(values, static_cast<uint64_t>(chunk.count) * sizeof(Value));
    uint32_t n = columnkernel::gatherNonNull(chunk, sizeof(Value), values.data(), hasNull);
    if (!n) return 0;
    Key* keys = reinterpret_cast<Key*>(values.data());
    if constexpr (std::is_signed_v<Value>) {
        const Value* signedKeys = reinterpret_cast<const Value*>(keys);
        Value minimum = signedKeys[0];
        for (uint32_t i = 1; i < n; ++i) minimum = std::min(minimum, signedKeys[i]);
        Key bias = static_cast<Key>(minimum);
        for (uint32_t i = 0; i < n; ++i) keys[i] = static_cast<Key>(keys[i] - bias);
        radixSortUnsigned(keys, n);
        for (uint32_t i = 0; i < n; ++i) keys[i] = static_cast<Key>(keys[i] + bias);
    } else {
        radixSortUnsigned(keys, n);
    }
    return static_cast<uint32_t>(std::unique(keys, keys + n) - keys);
}
//---------------------------------------------------------------------------
template <class Value>
ValueSummary IntegerLikeKernel<Value>::summarize(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& /*chunk*/, const uint8_t* values, uint32_t count) const
// Widened to 64 bits by the signedness
{
    using Wide = std::conditional_t<std::is_signed_v<Value>, int64_t, uint64_t>;
    if (!count) return summaryOf<Wide>(1, 0);
    return summaryOf<Wide>(loadFixed<Value>(values), loadFixed<Value>(values + static_cast<size_t>(count - 1) * sizeof(Value)));
}
//---------------------------------------------------------------------------
template <class Value>
SummaryClass IntegerLikeKernel<Value>::classify(TypeWord /*type*/, KernelCollation /*collation*/, const ValueSummary& summary, const void* constant) const
// The low bytes of the bounds in the kernel's signedness
{
    Value value = loadFixed<Value>(constant);
    return classOfBounds(value < loadFixed<Value>(summary.min), value > loadFixed<Value>(summary.max));
}
//---------------------------------------------------------------------------
template <class Value>
void IntegerLikeKernel<Value>::encode(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const
// A binary search per row
{
    auto rows = static_cast<const uint8_t*>(chunk.values);
    columnkernel::encodeRows(chunk, codes, checkNulls, count, [&](uint32_t row) {
        Value value = loadFixed<Value>(rows + static_cast<size_t>(row) * sizeof(Value));
        return columnkernel::lowerBound(count, [&](uint32_t i) { return loadFixed<Value>(values + static_cast<size_t>(i) * sizeof(Value)) < value; });
    });
}
//---------------------------------------------------------------------------
template <class Value>
uint64_t IntegerLikeKernel<Value>::lookup(TypeWord /*type*/, KernelCollation /*collation*/, const uint8_t* block, const void* constant, bool /*wideOffsets*/) const
// Entries at the width, in the kernel's signedness
{
    return lookupFixed(block, loadFixed<Value>(constant), compareIntegers<Value>);
}
//---------------------------------------------------------------------------
template class IntegerLikeKernel<int16_t>;
template class IntegerLikeKernel<uint32_t>;
template class IntegerLikeKernel<int32_t>;
template class IntegerLikeKernel<uint64_t>;
template class IntegerLikeKernel<int64_t>;
//---------------------------------------------------------------------------
template <class Order>
uint32_t ComparedKernel<Order>::buildDictionary(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// A comparison sort; values comparing 0 keep the first
{
    using Value = typename Order::Value;
    columnkernel::growValues(values, static_cast<uint64_t>(chunk.count) * sizeof(Value));
    uint32_t n = columnkernel::gatherNonNull(chunk, sizeof(Value), values.data(), hasNull);
    if (!n) return 0;
    Value* sorted = reinterpret_cast<Value*>(values.data());
    std::sort(sorted, sorted + n, [](const Value& a, const Value& b) { return Order::compare(a, b) < 0; });
    return static_cast<uint32_t>(std::unique(sorted, sorted + n, [](const Value& a, const Value& b) { return Order::compare(a, b) == 0; }) - sorted);
}
//---------------------------------------------------------------------------
template <class Order>
ValueSummary ComparedKernel<Order>::summarize(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& /*chunk*/, const uint8_t* values, uint32_t count) const
// The first and the last entry as they are
{
    using Value = typename Order::Value;
    if (!count) return summaryOf<Value>(Order::emptyMin, Order::emptyMax);
    return summaryOf<Value>(loadFixed<Value>(values), loadFixed<Value>(values + static_cast<size_t>(count - 1) * sizeof(Value)));
}
//---------------------------------------------------------------------------
template <class Order>
SummaryClass ComparedKernel<Order>::classify(TypeWord /*type*/, KernelCollation /*collation*/, const ValueSummary& summary, const void* constant) const
// By the kernel's comparison
{
    using Value = typename Order::Value;
    Value value = loadFixed<Value>(constant);
    return classOfBounds(Order::compare(value, loadFixed<Value>(summary.min)) < 0, Order::compare(value, loadFixed<Value>(summary.max)) > 0);
}
//---------------------------------------------------------------------------
template <class Order>
void ComparedKernel<Order>::encode(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const
// A binary search per row; an empty dictionary gives 0
{
    using Value = typename Order::Value;
    auto rows = static_cast<const uint8_t*>(chunk.values);
    columnkernel::encodeRows(chunk, codes, checkNulls, count, [&](uint32_t row) {
        Value value = loadFixed<Value>(rows + static_cast<size_t>(row) * sizeof(Value));
        return columnkernel::lowerBound(count, [&](uint32_t i) { return Order::compare(loadFixed<Value>(values + static_cast<size_t>(i) * sizeof(Value)), value) < 0; });
    });
}
//---------------------------------------------------------------------------
template <class Order>
uint64_t ComparedKernel<Order>::lookup(TypeWord /*type*/, KernelCollation /*collation*/, const uint8_t* block, const void* constant, bool /*wideOffsets*/) const
// Entries at the width, by the kernel's comparison
{
    using Value = typename Order::Value;
    return lookupFixed(block, loadFixed<Value>(constant), Order::compare);
}
//---------------------------------------------------------------------------
template class ComparedKernel<DoubleKernelOrder>;
template class ComparedKernel<BigNumericKernelOrder>;
template class ComparedKernel<IntervalKernelOrder>;
//---------------------------------------------------------------------------
constinit const EmptyKernel emptyKernel;
constinit const BoolKernel boolKernel;
constinit const SmallIntKernel smallIntKernel;
constinit const UInt32Kernel uInt32Kernel;
constinit const IntegerKernel integerKernel;
constinit const UInt64Kernel uInt64Kernel;
constinit const BigIntKernel bigIntKernel;
constinit const DoubleKernel doubleKernel;
constinit const BigNumericKernel bigNumericKernel;
constinit const IntervalKernel intervalKernel;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
