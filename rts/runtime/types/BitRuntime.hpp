#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the bit-string types bit(n) and bit varying. A
/// bit(n) value holds its bits alone; a bit varying value holds its bit
/// count (u32) followed by the bits. Bit i of a string is bit i % 8 of
/// byte i / 8; unused bits of the last byte are 0.
struct BitRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Flags of cast and castForEq
    enum CastFlags : uint32_t {
        /// The source count is stored in the value
        SourceCounted = 1,
        /// The target is bit varying
        TargetVarying = 2
    };

    /// Reads a text of '0' and '1' for the type: bit(n) takes exactly n
    /// digits (else 22026), bit varying(m) at most m (else 22001; any number
    /// when m is 0). Another character raises "not a valid binary digit"
    /// (22P02). With error, each failure sets *error and gives the empty value.
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the digits in pieces of at most 64
    static void output(OutputTarget* target, TypeWord type, RuntimeString value);
    /// Truncates or pads the bits to the target count (see CastFlags); a bit
    /// varying target of length 0 keeps the source count
    static RuntimeString cast(RuntimeString value, uint32_t sourceBits, uint32_t targetBits, uint32_t flags);
    /// The value in the target layout when a value of the target type can
    /// equal it, else *noMatch is set and the empty value returned
    static RuntimeString castForEq(RuntimeString value, bool* noMatch, uint32_t sourceBits, uint32_t targetBits, uint32_t flags);
    /// The stored bit count of a bit varying value
    static uint32_t bitLengthVar(RuntimeString value);
    /// Orders value against a 16-byte key holding the start of another
    /// value's layout, as compare does; bits of -1 means both start with
    /// their counts. Exact for values that fit into the key. Releases nothing.
    static int32_t compareBitPrefix(const RuntimeString& value, const uint8_t* key, uint32_t bits);
    /// Orders two bit strings: -1, 0 or 1. A bit count of -1 is read from
    /// the value's first four bytes, the bits following. Different counts
    /// order by count (unsigned, smaller first); equal counts compare the
    /// data bytes, and at the first differing byte the value holding the
    /// lowest differing bit is the greater. Bytes beyond a value's data
    /// count as 0. Releases temporary arguments.
    static int32_t compare(RuntimeString a, RuntimeString b, int32_t aBits, int32_t bBits);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of BitRuntime
struct BitRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor cast;
    static const RuntimeFunctionDescriptor castForEq;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor bitLengthVar;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
