#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A typed SQL literal held outside generated code: constants, defaults,
/// parameters, catalog values and folded results. Values of physical classes
/// 0-7 live in the payload as their class prescribes (little-endian, unused
/// bytes 0); values of class 8 (strings) live in the owned text. Text
/// conversion goes through the same run-time input and output functions that
/// generated code uses. Copies copy the text.
class Value {
    public:
    /// The value bits of classes 0-7; unused for strings
    uint8_t payload[16] = {};
    /// The bytes of a string value; empty for other classes
    std::string text;
    /// The SQL type
    TypeWord type = 0;
    /// 1 when the value is SQL NULL
    uint8_t isNull = 0;

    /// Constructor: payload 0, empty text, type Unknown, not NULL
    Value() = default;
    /// Copy constructor; copies the text
    Value(const Value& other) = default;
    /// Move constructor; takes the text over
    Value(Value&& other) noexcept = default;
    /// Copy assignment
    Value& operator=(const Value& other) = default;
    /// Move assignment
    Value& operator=(Value&& other) noexcept = default;
    /// Destructor; releases the text
    ~Value() = default;

    /// A NULL of a type
    static Value makeNull(TypeWord type);
    /// A value with raw payload bits (low word first)
    static Value makePayload(TypeWord type, uint64_t low, uint64_t high = 0);
    /// A value of a one-byte type (bool, unknown, void)
    static Value makeBool(TypeWord type, bool value);
    /// A value of a signed 16-bit type (smallint)
    static Value makeInt16(TypeWord type, int16_t value);
    /// A value of a 32-bit type (integer; date and char(1) as their bits)
    static Value makeInt32(TypeWord type, int32_t value);
    /// A value of a 64-bit type (bigint, numeric unscaled; time values as their bits)
    static Value makeInt64(TypeWord type, int64_t value);
    /// A value of a 128-bit type (bignumeric unscaled, interval)
    static Value makeInt128(TypeWord type, int128 value);
    /// A value of the double type
    static Value makeDouble(TypeWord type, double value);
    /// A value of a string type; copies the bytes
    static Value makeText(TypeWord type, std::string_view bytes);

    /// The low 64 payload bits
    uint64_t payloadWord() const;
    /// The one-byte payload
    bool getBool() const { return payload[0] != 0; }
    /// The 16-bit payload
    int16_t getInt16() const;
    /// The 32-bit payload
    int32_t getInt32() const;
    /// The 64-bit payload
    int64_t getInt64() const;
    /// The 128-bit payload
    int128 getInt128() const;
    /// The double payload
    double getDouble() const;

    /// A value of a type parsed by the type's input function; invalid text
    /// raises that function's error. Types without a text conversion raise
    /// 0A000.
    static Value fromText(const char* text, uint64_t length, TypeWord type);
    /// "NULL" for SQL NULL, else the text of the type's output function.
    /// Types without a text conversion raise 0A000.
    std::string toText() const;
};
//---------------------------------------------------------------------------
static_assert(sizeof(Value) == 64);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
