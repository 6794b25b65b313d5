#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
class JSONWriter;
struct JSONSerializer;
//---------------------------------------------------------------------------
/// The 64-bit SQL type word: bits 56-63 the type id, bits 24-55 the first
/// modifier (precision, or the declared length; 0 = not given), bits 8-23
/// the second modifier (scale), bit 1 array, bit 0 nullable; bits 2-7 are 0.
/// Compared and hashed as a plain integer and passed by value to run-time
/// functions. An array type word is its element's word with bit 1 set.
using TypeWord = uint64_t;
//---------------------------------------------------------------------------
/// The type ids of bits 56-63
enum class SqlTypeId : uint8_t {
    Unknown = 0,
    Void = 1,
    Bool = 2,
    SmallInt = 3,
    Integer = 4,
    BigInt = 5,
    Numeric = 6,
    BigNumeric = 7,
    Double = 8,
    Char1 = 9,
    Char = 10,
    Text = 11,
    Bit = 12,
    BitVar = 13,
    Date = 14,
    Time = 15,
    Timestamp = 16,
    TimestampTZ = 17,
    Interval = 18,
    JSON = 19,
    JSONB = 20,
    Array = 21,
    ByteArray = 22
};
/// The highest id that names a type
inline constexpr unsigned maxSqlTypeId = 22;
//---------------------------------------------------------------------------
/// How a value of a type is held in generated code, in a value slot and in a literal value
enum class PhysicalClass : uint8_t {
    /// One byte (bool)
    Bool = 0,
    /// Signed 16-bit
    Int16 = 1,
    /// Signed 32-bit
    Int32 = 2,
    /// Signed 64-bit
    Int64 = 3,
    /// Unsigned 32-bit (date, char(1))
    UInt32 = 4,
    /// Unsigned 64-bit (time values)
    UInt64 = 5,
    /// 128 bits (bignumeric, interval)
    Data128 = 6,
    /// A double
    Double = 7,
    /// A RuntimeString
    String = 8
};
//---------------------------------------------------------------------------
/// Building and taking apart type words
namespace typeword {
/// Bit 0: the value may be NULL
inline constexpr TypeWord nullableBit = 1;
/// Bit 1: the value is an array of the type the other bits describe
inline constexpr TypeWord arrayBit = 2;

/// The type word of an id and its modifiers
constexpr TypeWord make(SqlTypeId id, uint32_t modifier1 = 0, uint16_t modifier2 = 0, bool nullable = false) { return (TypeWord(id) << 56) | (TypeWord(modifier1) << 24) | (TypeWord(modifier2) << 8) | (nullable ? nullableBit : 0); }
/// The type id (bits 56-63), which may be above maxSqlTypeId
constexpr uint8_t id(TypeWord type) { return static_cast<uint8_t>(type >> 56); }
/// The first modifier: precision or declared length
constexpr uint32_t modifier1(TypeWord type) { return static_cast<uint32_t>(type >> 24); }
/// The second modifier: scale
constexpr uint16_t modifier2(TypeWord type) { return static_cast<uint16_t>(type >> 8); }
/// May the value be NULL?
constexpr bool isNullable(TypeWord type) { return type & nullableBit; }
/// Is the value an array?
constexpr bool isArray(TypeWord type) { return type & arrayBit; }
/// The same type, nullable or not
constexpr TypeWord withNullable(TypeWord type, bool nullable) { return (type & ~nullableBit) | (nullable ? nullableBit : 0); }
/// The array type of an element type
constexpr TypeWord arrayOf(TypeWord element) { return element | arrayBit; }
/// The element type of an array type; elements are always nullable
constexpr TypeWord elementOf(TypeWord array) { return (array & ~(nullableBit | arrayBit)) | nullableBit; }
}
/// Is the type word a scalar (not an array) of the type id?
constexpr bool isTypeId(TypeWord type, SqlTypeId id) { return !typeword::isArray(type) && typeword::id(type) == static_cast<uint8_t>(id); }
//---------------------------------------------------------------------------
/// The kind name of a type id ("Numeric"), or null for ids above 22
const char* sqlTypeIdName(uint8_t id);
/// The SQL spelling of a type ("numeric(10,2)", "integer[]"); empty for ids above 22
std::string sqlTypeSpelling(TypeWord type);
/// The physical class of a type; every array is held as a string
PhysicalClass physicalClassOf(TypeWord type);
/// The bytes a value takes in a row, indexed by physical class
inline constexpr uint32_t physicalClassSizes[9] = {1, 2, 4, 8, 4, 8, 16, 8, 16};
/// Are the values RuntimeStrings?
bool isStringRepresentation(TypeWord type);
/// Is it char(1), char or text (not an array)?
bool isTextType(TypeWord type);
/// Can it hold fractions? Double, and numeric or bignumeric with a scale; never an array
bool isFractionalType(TypeWord type);
/// Is it an exact number: smallint, integer, bigint, numeric or bignumeric; never an array
bool isExactNumberType(TypeWord type);
//---------------------------------------------------------------------------
/// Read or write the members of a type word's JSON object: "type" (the kind
/// name), then "precision", "scale", "nullable" and "array", each written only
/// when set (the modifiers never for arrays) and read as 0 or false when absent
void visitTypeJson(const JSONSerializer& serializer, TypeWord& type);
/// Write a type word as a JSON object
void writeTypeJson(JSONWriter& writer, TypeWord type);
/// Read a type word from a JSON object; raises on a missing or unknown "type" and on wrong member kinds
void readTypeJson(const JSONValue& value, TypeWord& type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
