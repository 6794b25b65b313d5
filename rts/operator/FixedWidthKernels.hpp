#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ColumnKernel.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The column kernels of the fixed-width representations. Bounds of a
// ValueSummary: integer-like values and bools widened to 64 bits by their
// signedness followed by 8 zero bytes; doubles followed by 8 zero bytes;
// 16-byte values whole. The empty summary is min 1, max 0 (1.0 and 0.0 for
// doubles).
//---------------------------------------------------------------------------
/// The kernel of types without values (unknown, void): all values are
/// equal, the dictionary holds one 0 byte, the summary is all zero and
/// every constant lies within it
class EmptyKernel final : public ColumnKernel {
    public:
    /// Constructor
    constexpr EmptyKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
//---------------------------------------------------------------------------
/// The kernel of bool: one byte 0 or 1, unsigned order
class BoolKernel final : public ColumnKernel {
    public:
    /// Constructor
    constexpr BoolKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
//---------------------------------------------------------------------------
/// The kernels of integer-like values of the width and signedness of Value
/// (int16_t, uint32_t, int32_t, uint64_t, int64_t). Dictionaries are sorted
/// by radixSortUnsigned, signed values after subtracting their minimum.
template <class Value>
class IntegerLikeKernel : public ColumnKernel {
    public:
    /// Constructor
    constexpr IntegerLikeKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
//---------------------------------------------------------------------------
/// The kernel of smallint: 2 bytes, signed
class SmallIntKernel final : public IntegerLikeKernel<int16_t> {
    public:
    /// Constructor
    constexpr SmallIntKernel() = default;
};
/// The kernel of char(1) and date: 4 bytes, unsigned
class UInt32Kernel final : public IntegerLikeKernel<uint32_t> {
    public:
    /// Constructor
    constexpr UInt32Kernel() = default;
};
/// The kernel of integer: 4 bytes, signed
class IntegerKernel final : public IntegerLikeKernel<int32_t> {
    public:
    /// Constructor
    constexpr IntegerKernel() = default;
};
/// The kernel of time, timestamp and timestamptz: 8 bytes, unsigned
class UInt64Kernel final : public IntegerLikeKernel<uint64_t> {
    public:
    /// Constructor
    constexpr UInt64Kernel() = default;
};
/// The kernel of bigint and numeric: 8 bytes, signed
class BigIntKernel final : public IntegerLikeKernel<int64_t> {
    public:
    /// Constructor
    constexpr BigIntKernel() = default;
};
//---------------------------------------------------------------------------
/// The kernels of values ordered by a three-way comparison (Order, defined
/// with the kernels: double, bignumeric, interval). Dictionaries are sorted
/// by a comparison sort; values that compare 0 are one entry.
template <class Order>
class ComparedKernel : public ColumnKernel {
    public:
    /// Constructor
    constexpr ComparedKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
/// The order of doubles: DoubleRuntime::compare (NaN last, all NaNs equal)
struct DoubleKernelOrder;
/// The order of 128-bit decimals: BigNumericRuntime::compare
struct BigNumericKernelOrder;
/// The order of intervals: IntervalRuntime::compareInterval
struct IntervalKernelOrder;
//---------------------------------------------------------------------------
/// The kernel of double
class DoubleKernel final : public ComparedKernel<DoubleKernelOrder> {
    public:
    /// Constructor
    constexpr DoubleKernel() = default;
};
/// The kernel of bignumeric: 16 bytes
class BigNumericKernel final : public ComparedKernel<BigNumericKernelOrder> {
    public:
    /// Constructor
    constexpr BigNumericKernel() = default;
};
/// The kernel of interval: 16 bytes
class IntervalKernel final : public ComparedKernel<IntervalKernelOrder> {
    public:
    /// Constructor
    constexpr IntervalKernel() = default;
};
//---------------------------------------------------------------------------
/// The kernel objects
extern const EmptyKernel emptyKernel;
extern const BoolKernel boolKernel;
extern const SmallIntKernel smallIntKernel;
extern const UInt32Kernel uInt32Kernel;
extern const IntegerKernel integerKernel;
extern const UInt64Kernel uInt64Kernel;
extern const BigIntKernel bigIntKernel;
extern const DoubleKernel doubleKernel;
extern const BigNumericKernel bigNumericKernel;
extern const IntervalKernel intervalKernel;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
