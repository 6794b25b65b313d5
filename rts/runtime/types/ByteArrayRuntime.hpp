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
/// Run-time functions of bytea, a string of arbitrary bytes. Temporary
/// arguments are released before a function returns or raises. Positions
/// are 1-based, bit and byte indexes 0-based.
struct ByteArrayRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Reads the hex form (backslash, 'x', hex pairs) or else the escape
    /// form. Invalid text sets *error and gives the empty value, or without
    /// error raises "invalid input syntax for type bytea" (22P02).
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the hex or escape form, as bytea_output says
    static void output(OutputTarget* target, TypeWord type, RuntimeString value);
    /// Orders by unsigned bytes, a proper prefix first: -1, 0 or 1
    static int32_t compare(RuntimeString a, RuntimeString b);
    /// The number of bytes
    static uint32_t octetLength(RuntimeString value);
    /// The number of bits; numeric overflow above 2^28 - 1 bytes
    static uint32_t bitLength(RuntimeString value);
    /// The number of UTF-8 characters; the encoding must be utf8
    static uint32_t lengthWithEncoding(RuntimeString value, RuntimeString encoding);
    /// The concatenation of count values; every slot is taken over: emptied
    /// and released when temporary, also when the result would pass the
    /// value limit (54000)
    static RuntimeString concat(RuntimeString* values, uint32_t count);
    /// The MD5 digest as 32 lower-case hex digits
    static RuntimeString md5(RuntimeString value);
    /// Replaces count bytes from the 1-based position from by placing
    static RuntimeString overlay(RuntimeString value, RuntimeString placing, int32_t from, int32_t count);
    /// The 1-based position of pattern in value, 0 when absent, 1 when empty
    static int32_t position(RuntimeString pattern, RuntimeString value);
    /// count bytes from the 1-based position from
    static RuntimeString substring(RuntimeString value, int32_t from, int32_t count);
    /// Strips the bytes of set from both ends
    static RuntimeString trim(RuntimeString value, RuntimeString set);
    /// Bit index % 8 of byte index / 8, bit 0 least significant
    static int32_t getBit(RuntimeString value, int32_t index);
    /// The byte at index
    static int32_t getByte(RuntimeString value, int32_t index);
    /// The value with one bit set to bit (0 or 1)
    static RuntimeString setBit(RuntimeString value, int32_t index, int32_t bit);
    /// The value with the byte at index replaced by the low 8 bits of byte
    static RuntimeString setByte(RuntimeString value, int32_t index, int32_t byte);
    /// The text of value in the format hex, escape or base64
    static RuntimeString encode(RuntimeString value, RuntimeString format);
    /// The bytes of text in the format hex, escape or base64
    static RuntimeString decode(RuntimeString text, RuntimeString format);
    /// The bytes unchanged; both encodings must be utf8
    static RuntimeString convert(RuntimeString value, RuntimeString source, RuntimeString destination);
    /// The bytes unchanged; the encoding must be utf8
    static RuntimeString convertFrom(RuntimeString value, RuntimeString source);
    /// The bytes unchanged; the encoding must be utf8
    static RuntimeString convertTo(RuntimeString value, RuntimeString destination);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of ByteArrayRuntime
struct ByteArrayRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor getBit;
    static const RuntimeFunctionDescriptor getByte;
    static const RuntimeFunctionDescriptor setBit;
    static const RuntimeFunctionDescriptor setByte;
    static const RuntimeFunctionDescriptor bitLength;
    static const RuntimeFunctionDescriptor concat;
    static const RuntimeFunctionDescriptor convert;
    static const RuntimeFunctionDescriptor convertFrom;
    static const RuntimeFunctionDescriptor convertTo;
    static const RuntimeFunctionDescriptor decode;
    static const RuntimeFunctionDescriptor encode;
    static const RuntimeFunctionDescriptor lengthWithEncoding;
    static const RuntimeFunctionDescriptor md5;
    static const RuntimeFunctionDescriptor octetLength;
    static const RuntimeFunctionDescriptor overlay;
    static const RuntimeFunctionDescriptor position;
    static const RuntimeFunctionDescriptor substring;
    static const RuntimeFunctionDescriptor trim;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
