#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ColumnKernel.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The column kernels of 16-byte RuntimeString values. Strings are never
// copied while sorting: the dictionary holds the 16-byte values as they
// stand in the chunk (long-string pointers relative to its stringBase) and
// only their bytes are compared. DictionaryBlock entries are read in place
// as references.
//---------------------------------------------------------------------------
/// The kernel of json, jsonb, bytea and every array type: shorter values
/// first, equal lengths by unsigned bytes. A bound is the u32 length
/// followed by the first 12 bytes (zero beyond the length).
class ByteStringKernel final : public ColumnKernel {
    public:
    /// Constructor
    constexpr ByteStringKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
//---------------------------------------------------------------------------
/// The kernels of bit strings, ordered by BitRuntime::compare under the
/// type's bit length L (bits 24-55 of the type word as signed 32 bits, 0
/// for an array type word; -1 for a bit varying type word, whose values
/// start with their u32 bit count). A bound is the first 16 bytes of the value's
/// bytes, zero-filled: the key form that BitRuntime::compareBitPrefix
/// compares with, so that summarize and classify agree (for bit varying
/// the bit count followed by 12 bytes of bits).
class BitStringKernel : public ColumnKernel {
    public:
    /// Constructor
    constexpr BitStringKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
/// The kernel of bit(n)
class BitKernel final : public BitStringKernel {
    public:
    /// Constructor
    constexpr BitKernel() = default;
};
/// The kernel of bit varying; it behaves as BitKernel
class BitVaryingKernel final : public BitStringKernel {
    public:
    /// Constructor
    constexpr BitVaryingKernel() = default;
};
//---------------------------------------------------------------------------
/// The kernel of char and text: without collation by unsigned bytes, a
/// proper prefix first; with one by its collation elements, ties broken by
/// length and then bytes, so that values only the collation equates stay
/// separate adjacent entries. A bound is a u8 prefix length n (at most 15)
/// followed by the first n bytes, zero-filled; under a collation the
/// prefix ends on a character and contraction boundary.
class TextKernel final : public ColumnKernel {
    public:
    /// Constructor
    constexpr TextKernel() = default;

    uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const override;
    ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const override;
    SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const override;
    void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const override;
    uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const override;
};
//---------------------------------------------------------------------------
/// The kernel objects
extern const ByteStringKernel byteStringKernel;
extern const BitKernel bitKernel;
extern const BitVaryingKernel bitVaryingKernel;
extern const TextKernel textKernel;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
