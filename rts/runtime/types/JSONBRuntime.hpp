#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// One value below the root of a jsonb document, as the tile storage sees it
struct JSONBPathRecord {
    /// The type code: 32 string, 64 integer, 128 object, 160 array, the kind
    /// of other scalars (5 for every float, 6 + 256 * scale for numeric strings)
    uint16_t typeCode;
    /// The depth as u16, then one segment per enclosing container (member key
    /// or decimal element index), each followed by a 0 byte
    std::string path;
};
//---------------------------------------------------------------------------
/// The run-time functions of the jsonb type. A value is a document in the
/// binary encoding of JSONBFormat.hpp; the empty value and the null marker
/// stand for no value. Every function releases its temporary string
/// arguments; a part of an argument comes back as a view with the
/// argument's class, or as a new temporary when the argument was temporary.
struct JSONBRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The most containers open at once
    static constexpr unsigned maxDepth = 1024;

    /// Parses JSON text into the binary encoding; the empty text gives the
    /// empty value. Invalid text raises 22P02 (22P05 for \u0000, 54001 for
    /// nesting deeper than maxDepth), or, when error is given, sets *error
    /// and returns the empty value (*error is cleared first). A temporary
    /// text is released.
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the JSON text: object members in key order, ", " and ": "
    /// separators; the empty value writes nothing
    static void output(OutputTarget* target, TypeWord type, RuntimeString value);

    /// Element index of an array; the null marker when there is none
    static RuntimeString lookupInArray(RuntimeString value, int32_t index);
    /// The value of the member key of an object by binary search, the first
    /// probe at *hint; a hit stores the member's index in *hint. The null
    /// marker when there is none
    static RuntimeString lookupInObject(RuntimeString value, RuntimeString key, uint32_t* hint);
    /// The member key of an object, or the element of an array whose index
    /// the key spells in decimal; the null marker otherwise
    static RuntimeString lookupByKeyText(RuntimeString value, RuntimeString key);

    /// The text of a value: a string's bytes (a numeric string's decimal), the
    /// null marker for JSON null (SQL NULL, as the typed extractions give),
    /// the JSON text of anything else. The empty value is returned unchanged
    static RuntimeString extractText(RuntimeString value);

    // The conversions take a status byte: 0 on entry raises conversion
    // errors, any other value reports them. On exit 2 means a value was found
    // (only when it was 1 on entry), 3 JSON null, 4 no value or a failed
    // conversion (not when it was 0 on entry); the result is then 0.

    /// The value as a char(1) code point
    static uint32_t extractChar1(RuntimeString value, uint8_t* status);
    /// The value as a double
    static double extractDouble(RuntimeString value, uint8_t* status);
    /// The value as a bigint; numbers are truncated toward zero, numbers
    /// beyond 64 bits raise 22003
    static int64_t extractInt(RuntimeString value, uint8_t* status);
    /// The value as a decimal of the target type's scale
    static int64_t extractNumeric(RuntimeString value, TypeWord target, uint8_t* status);
    /// The value as a timestamp; non-negative integers are taken as the
    /// timestamp's own count, everything else is read as timestamp text
    static uint64_t extractTimestamp(RuntimeString value, uint8_t* status);

    /// The nullable SQL type that suits a stored scalar, from its first two bytes
    static TypeWord valueTypeWord(uint8_t header, uint8_t second);
    /// Appends one record per value below the root, depth first in document
    /// order. The bytes are checked as they are walked: a value that is not a
    /// document (an element or table beyond its bounds, more than maxDepth
    /// containers open) raises 22P03 and appends nothing
    static void collectPaths(RuntimeString value, std::vector<JSONBPathRecord>& records);
};
//---------------------------------------------------------------------------
/// The extraction kind code of a SQL type (0 Bool, 1 Double, 2 Text, 3
/// BigInt, 4 JSONB, 5 Timestamp, 6 Char1, 7 + scale Numeric(18, scale));
/// -1 for any other type
int32_t jsonbExtractionKind(SqlTypeId type, uint32_t scale);
/// The nullable type word of an extraction kind code; Unknown for other codes
TypeWord jsonbExtractionTypeWord(int32_t kind);
//---------------------------------------------------------------------------
/// The descriptors of the functions of JSONBRuntime
struct JSONBRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor lookupInArray;
    static const RuntimeFunctionDescriptor lookupInObject;
    static const RuntimeFunctionDescriptor extractText;
    static const RuntimeFunctionDescriptor extractInt;
    static const RuntimeFunctionDescriptor extractChar1;
    static const RuntimeFunctionDescriptor extractDouble;
    static const RuntimeFunctionDescriptor extractNumeric;
    static const RuntimeFunctionDescriptor extractTimestamp;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
