#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <array>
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
    /// 0A000. The text conversions call the type runtimes and are defined
    /// with them (rts/runtime/types/ValueText.cpp): for callers from that
    /// layer up.
    static Value fromText(const char* text, uint64_t length, TypeWord type);
    /// "NULL" for SQL NULL, else the text of the type's output function.
    /// Types without a text conversion raise 0A000.
    std::string toText() const;

    /// The packed collation of a comparison: 16 bytes, a first word of 0
    /// meaning byte-wise comparison (the type code generation's PackingInfo)
    using Collation = std::array<uint8_t, 16>;

    /// Converts the value in place into target through the target type's
    /// constant coercion (rounding 0 exact, 1 down, 2 up). Result 0 not
    /// convertible, 1 converted exactly, 2 or 3 rounded up or down, 4 or 5
    /// outside the target's range or not representable (the value is then
    /// not of type target). A NULL becomes a NULL of target with result 6, 5
    /// or 1 for nullResult 0, 1 or 2 (and 1 above). The casts are defined
    /// with the type runtimes (rts/runtime/types/ValueCasts.cpp), since a
    /// cast parses a text with them: for callers from that layer up.
    int32_t coerceTo(TypeWord target, int32_t rounding, uint32_t nullResult);
    /// The value cast to target with the semantics of generated code; mode 0
    /// for ordinary casts. NULL into a type that is not nullable raises 23502;
    /// the cast's own errors (22003, 22P02, ...) propagate.
    Value castTo(TypeWord target, uint32_t mode = 0) const;
    /// The value cast to target; failed tells that it has no representation
    /// there (the result is then an empty value of target, NULL when target
    /// is nullable). Errors other than that failure raise.
    Value tryCastTo(TypeWord target, bool& failed) const;
    /// The order of a and b: -1, 0 or 1, NULL first or last; -2 when the
    /// types cannot be compared
    static int32_t compare(const Value& a, const Value& b, const Collation* collation, bool nullsFirst);
    /// Are a and b equal, two NULLs being equal? False for types that cannot be compared
    static bool equalsForGrouping(const Value& a, const Value& b, const Collation* collation);
    /// a = b as a three-valued code: 0 false, 1 unknown, 2 true
    static uint8_t equals(const Value& a, const Value& b, const Collation* collation);
    /// a <> b as a three-valued code
    static uint8_t notEquals(const Value& a, const Value& b, const Collation* collation);
    /// a < b as a three-valued code
    static uint8_t less(const Value& a, const Value& b, const Collation* collation);
    /// a <= b as a three-valued code
    static uint8_t lessOrEqual(const Value& a, const Value& b, const Collation* collation);
};
//---------------------------------------------------------------------------
static_assert(sizeof(Value) == 64);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
