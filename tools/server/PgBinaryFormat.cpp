/*
 * Converts single SQL values between the big-endian bytes of the PostgreSQL binary format and the
 * runtime's Value. Decoding starts at decodePgBinaryParameter, which compares the type the client
 * declared with the type the statement wants; it decodes as the declared one and casts where they
 * differ, and otherwise goes straight to decodePgBinaryValue. Encoding starts from a value's
 * output text, not from a Value, and parses that text back before writing bytes. Decimals and
 * bytea pass through text on the way in, so the types' own text input builds the value. No state
 * is kept between calls, and failures leave as RuntimeException with an SQLSTATE.
 */
#include "tools/server/PgBinaryFormat.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/TimeZone.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "tools/server/PgTypeMapping.hpp"
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char pgBinaryFormatSource[] = "tools/server/PgBinaryFormat";
/// The Julian day of 2000-01-01, day 0 of binary dates and timestamps
constexpr int64_t pgBinaryEpochDay = 2451545;
/// Microseconds of a day
constexpr int64_t pgBinaryDayMicros = 86400000000;
/// The sign words of binary numerics
constexpr uint16_t numericPositive = 0x0000, numericNegative = 0x4000, numericNaN = 0xC000;
//---------------------------------------------------------------------------
[[noreturn]] void refuseBinaryData()
// 22P03 for every malformed value
{
    throw RuntimeException(sqlstate::InvalidBinaryRepresentation, sourceMessage(pgBinaryFormatSource, "incorrect binary data format"));
}
//---------------------------------------------------------------------------
/// Reads an unsigned big-endian integer of n bytes
uint64_t readBigEndian(const char* data, unsigned n)
// Byte by byte
{
    // There is no bounds check here, so callers establish the length first. The cast to uint8_t
    // keeps a byte above 0x7F from being sign-extended over the bytes already read. Bytes 01 02
    // give 1 * 256 + 2 = 258.
    uint64_t result = 0;
    for (unsigned index = 0; index < n; ++index) result = (result << 8) | static_cast<uint8_t>(data[index]);
    return result;
}
//---------------------------------------------------------------------------
/// Appends an integer big-endian in n bytes
void appendBigEndian(std::string& out, uint64_t value, unsigned n)
// The highest byte first
{
    // Only the low n bytes are written, so a negative number cast to uint64_t comes out as n-byte
    // two's complement: -2 in two bytes is FF FE.
    for (unsigned index = n; index-- > 0;) out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
}
//---------------------------------------------------------------------------
/// The bytes of a value exactly n long, else 22P03
void expectLength(std::string_view bytes, size_t n)
// Wrong lengths are refused
{
    // Must run before readBigEndian, which would otherwise read past a short value.
    if (bytes.size() != n) refuseBinaryData();
}
//---------------------------------------------------------------------------
/// The decimal text of a binary numeric
std::string numericTextFromBinary(std::string_view bytes)
// Header of four words, then base-10000 digits; the text keeps dscale fraction digits
{
    // The four header words are read below, so they must be present before the digit count can be
    // trusted to say how long the rest is.
    if (bytes.size() < 8) refuseBinaryData();
    auto ndigits = static_cast<uint16_t>(readBigEndian(bytes.data(), 2));
    // The weight is signed: it is the power of 10000 of the first group, and negative for values
    // whose first group lies behind the decimal point.
    auto weight = static_cast<int16_t>(readBigEndian(bytes.data() + 2, 2));
    auto sign = static_cast<uint16_t>(readBigEndian(bytes.data() + 4, 2));
    auto dscale = static_cast<uint16_t>(readBigEndian(bytes.data() + 6, 2));
    // The length must match exactly, neither short nor with trailing bytes: three groups need 8 +
    // 2 * 3 = 14 bytes. This also bounds the reads in digit().
    if (bytes.size() != 8 + 2 * static_cast<size_t>(ndigits)) refuseBinaryData();
    if (sign == numericNaN) return "NaN";
    if ((sign != numericPositive && sign != numericNegative) || dscale > 0x3FFF) refuseBinaryData();
    // Groups outside the transmitted ones count as zero, because senders drop zero groups at
    // either end. 10000 may arrive as the single group 1 with weight 1; group 1 is then read as
    // zero and the text becomes "1" followed by "0000".
    auto digit = [&](int64_t index) -> unsigned {
        if (index < 0 || index >= ndigits) return 0;
        auto value = static_cast<unsigned>(readBigEndian(bytes.data() + 8 + 2 * index, 2));
        if (value >= 10000) refuseBinaryData();
        return value;
    };
    // Checks every group up front. The loops below visit only the groups that weight and dscale
    // reach, so a bad group beyond them would otherwise go unnoticed.
    for (int64_t index = 0; index < ndigits; ++index) digit(index);
    std::string text;
    if (sign == numericNegative) text.push_back('-');
    // Integer groups: weight .. 0, the first without leading zeros
    if (weight < 0) {
        text.push_back('0');
    } else {
        for (int64_t group = 0; group <= weight; ++group) {
            char buffer[8];
            unsigned value = digit(group);
            // Only the first group may lose its leading zeros; later ones need all four places.
            // Groups 1 and 5 with weight 1 are 10005, not 15.
            if (group == 0) {
                auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
                text.append(buffer, end);
            } else {
                for (int shift = 1000; shift; shift /= 10) text.push_back(static_cast<char>('0' + (value / shift) % 10));
            }
        }
    }
    // Exactly dscale digits are produced: missing ones are filled with zeros, and digits sent
    // beyond dscale are cut off without rounding.
    if (dscale) {
        text.push_back('.');
        for (unsigned position = 0; position < dscale; ++position) {
            // The first fraction group follows the group of weight 0. For 1234.5 (groups 1234 and
            // 5000, weight 0, dscale 1) position 0 selects group 1 and its thousands place, 5.
            // With weight -2 the first four positions lie before group 0; the unsigned sum wraps
            // to a large index there, which digit() also answers with zero.
            int64_t group = weight + 1 + position / 4;
            unsigned value = digit(group);
            static constexpr unsigned powers[] = {1000, 100, 10, 1};
            text.push_back(static_cast<char>('0' + (value / powers[position % 4]) % 10));
        }
    }
    return text;
}
//---------------------------------------------------------------------------
/// Appends the binary numeric of a decimal text
void appendNumericBinary(std::string_view text, std::string& out)
// The digits are grouped by four around the decimal point; zero groups at either end are dropped
{
    // NaN is a bare header: no groups, and the sign word alone carries the meaning.
    if (text == "NaN") {
        appendBigEndian(out, 0, 2);
        appendBigEndian(out, 0, 2);
        appendBigEndian(out, numericNaN, 2);
        appendBigEndian(out, 0, 2);
        return;
    }
    bool negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
    auto point = text.find('.');
    std::string_view integer = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Zeros in front align the integer part to whole groups, so that the decimal point falls on a
    // group boundary. "12345.678" becomes 0001 2345 6780: weight 1 and three groups. An empty
    // integer part adds nothing and starts at weight -1.
    std::string digits(static_cast<size_t>((4 - integer.size() % 4) % 4), '0');
    digits += integer;
    int64_t weight = static_cast<int64_t>(digits.size() / 4) - 1;
    digits += fraction;
    digits.append((4 - fraction.size() % 4) % 4, '0');
    std::basic_string<uint16_t> groups;
    for (size_t index = 0; index < digits.size(); index += 4) {
        unsigned value = 0;
        for (size_t offset = 0; offset < 4; ++offset) {
            char c = digits[index + offset];
            // Catches whatever is not a digit, such as an exponent or a second point. All groups
            // are parsed before the first byte is appended, so out is unchanged when this throws.
            if (c < '0' || c > '9') throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(pgBinaryFormatSource, "invalid decimal text"));
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        groups.push_back(static_cast<uint16_t>(value));
    }
    // Dropping a leading zero group moves the first group one power down, so the weight falls with
    // it: "0.05" gives the groups 0 and 500, and 500 is sent with weight -1. Trailing zero groups
    // leave the weight alone.
    size_t first = 0;
    while (first < groups.size() && groups[first] == 0) ++first, --weight;
    size_t last = groups.size();
    while (last > first && groups[last - 1] == 0) --last;
    // Zero has no groups left; weight and sign are normalized, so "-0.00" is sent as a positive
    // zero with two fraction digits.
    if (first == last) weight = 0, negative = false;
    appendBigEndian(out, last - first, 2);
    appendBigEndian(out, static_cast<uint16_t>(static_cast<int16_t>(weight)), 2);
    appendBigEndian(out, negative ? numericNegative : numericPositive, 2);
    // The scale comes from the text, not from the groups, so that trailing zeros survive: "1.50"
    // sends 2.
    appendBigEndian(out, fraction.size(), 2);
    for (size_t index = first; index < last; ++index) appendBigEndian(out, groups[index], 2);
}
//---------------------------------------------------------------------------
/// An integer of the output text
int64_t parseOutputInteger(std::string_view text)
// Output texts are plain decimal
{
    int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow shows in the error code, trailing characters in the end pointer; both have to be
    // checked, since from_chars stops quietly at the first character that does not fit.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(pgBinaryFormatSource, "invalid integer text"));
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool hasPgBinaryFormat(TypeWord type)
// Arrays have none yet
{
    // The switch below sees only the type's id, so arrays have to be turned away before it.
    if (typeword::isArray(type)) return false;
    // This list and the cases of decodePgBinaryValue belong together: a type added only here would
    // reach the default there and be read as text.
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Bool:
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer:
        case SqlTypeId::BigInt:
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric:
        case SqlTypeId::Double:
        case SqlTypeId::Char1:
        case SqlTypeId::Char:
        case SqlTypeId::Text:
        case SqlTypeId::Date:
        case SqlTypeId::Timestamp:
        case SqlTypeId::TimestampTZ:
        case SqlTypeId::ByteArray: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
void checkPgBinaryFormat(TypeWord type)
// The type is named by its SQL spelling
{
    if (!hasPgBinaryFormat(type)) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(pgBinaryFormatSource, "binary format of type {0} not implemented yet"), sqlTypeSpelling(type)));
}
//---------------------------------------------------------------------------
Value decodePgBinaryValue(std::string_view bytes, TypeWord type)
// Fixed-size types by their bits, decimals and strings through their text
{
    // Leaves only Char1, Char and Text for the default case below.
    checkPgBinaryFormat(type);
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Bool: expectLength(bytes, 1); return Value::makeBool(type, bytes[0] != 0);
        // The narrowing cast restores the sign: FF FE is read as 65534 and becomes -2.
        case SqlTypeId::SmallInt: expectLength(bytes, 2); return Value::makeInt16(type, static_cast<int16_t>(readBigEndian(bytes.data(), 2)));
        case SqlTypeId::Integer: expectLength(bytes, 4); return Value::makeInt32(type, static_cast<int32_t>(readBigEndian(bytes.data(), 4)));
        case SqlTypeId::BigInt: expectLength(bytes, 8); return Value::makeInt64(type, static_cast<int64_t>(readBigEndian(bytes.data(), 8)));
        case SqlTypeId::Double:
            expectLength(bytes, 8);
            return Value::makeDouble(type, std::bit_cast<double>(readBigEndian(bytes.data(), 8)));
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric: {
            std::string text = numericTextFromBinary(bytes);
            return Value::fromText(text.data(), text.size(), type);
        }
        case SqlTypeId::Date: {
            expectLength(bytes, 4);
            // The sum is formed in 64 bits, so no four-byte input overflows it. Day 0 becomes
            // 2451545, day -1 is 1999-12-31. The range check has to precede the narrowing to 32
            // bits below.
            int64_t day = static_cast<int32_t>(readBigEndian(bytes.data(), 4)) + pgBinaryEpochDay;
            if (day < DateRuntime::minDate || day > DateRuntime::maxDate) throw RuntimeException(sqlstate::DatetimeFieldOverflow, sourceMessage(pgBinaryFormatSource, "date out of range"));
            // Text keeps the range checks of the date input
            Value julian = Value::makeInt32(type, static_cast<int32_t>(day));
            std::string text = julian.toText();
            return Value::fromText(text.data(), text.size(), type);
        }
        case SqlTypeId::Timestamp:
        case SqlTypeId::TimestampTZ: {
            expectLength(bytes, 8);
            auto micros = static_cast<int64_t>(readBigEndian(bytes.data(), 8));
            // Only the valid range: generated code and the output functions rely on it
            constexpr int64_t offset = pgBinaryEpochDay * pgBinaryDayMicros;
            // The limits are shifted to the 2000 epoch instead of shifting the input: adding the
            // offset to an unchecked value near the 64-bit maximum would overflow. After the check
            // the addition cannot.
            constexpr auto first = static_cast<int64_t>(TimeZone::minTimestamp) - offset, last = static_cast<int64_t>(TimeZone::maxTimestamp) - offset;
            if (micros < first || micros > last) throw RuntimeException(sqlstate::DatetimeFieldOverflow, sourceMessage(pgBinaryFormatSource, "timestamp out of range"));
            return Value::makeInt64(type, micros + offset);
        }
        case SqlTypeId::ByteArray: {
            static constexpr char hex[] = "0123456789abcdef";
            std::string text = "\\x";
            for (char c : bytes) {
                // The cast to uint8_t matters, as a negative char would index before the table.
                // Byte AB appends "ab".
                text.push_back(hex[static_cast<uint8_t>(c) >> 4]);
                text.push_back(hex[static_cast<uint8_t>(c) & 15]);
            }
            return Value::fromText(text.data(), text.size(), type);
        }
        default:
            // The remaining types travel as their text
            checkUtf8(bytes.data(), bytes.data() + bytes.size());
            return Value::fromText(bytes.data(), bytes.size(), type);
    }
}
//---------------------------------------------------------------------------
Value decodePgBinaryParameter(std::string_view bytes, TypeWord type, int32_t declaredOid)
// The declared type is the one the client encoded
{
    // A float4 arrives in four bytes: declared so, or undeclared for a double
    // parameter. A parameter declared float8 takes eight
    bool undeclaredFloat4 = !declaredOid && typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Double) && bytes.size() == 4;
    if (declaredOid == pgoid::Float4 || undeclaredFloat4) {
        // Refuses a declared float4 of another length; the undeclared case has four bytes already.
        expectLength(bytes, 4);
        TypeWord sent = typeword::make(SqlTypeId::Double, 0, 0, true);
        // Widening to double is exact, so the float's own rounding stays visible: a float4 0.1
        // becomes 0.10000000149011612.
        Value value = Value::makeDouble(sent, std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(bytes.data(), 4))));
        return typeword::id(type) == typeword::id(sent) ? Value::makeDouble(type, value.getDouble()) : value.castTo(type);
    }
    // No cast is needed when the client declared nothing or declared the OID that the target type
    // maps to.
    if (!declaredOid || parameterOidOf(type, declaredOid) == declaredOid) return decodePgBinaryValue(bytes, type);
    TypeWord sent = pgTypeFromOid(declaredOid);
    // These string types are decoded as plain Text, whatever the OID mapping gave; the cast at the
    // end brings the value to the target type.
    if (declaredOid == pgoid::Name || declaredOid == pgoid::BpChar || declaredOid == pgoid::VarChar) sent = typeword::make(SqlTypeId::Text, 0, 0, true);
    // The message names the OID because no SQL type is known here. A known type without a binary
    // format is refused by decodePgBinaryValue instead.
    if (typeword::id(sent) == static_cast<uint8_t>(SqlTypeId::Unknown))
        throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(pgBinaryFormatSource, "binary format of type OID {0} not implemented yet"), static_cast<int64_t>(declaredOid)));
    // The bytes have the declared type's layout: an integer declared for a bigint parameter has
    // four bytes, which decoding directly as BigInt would refuse for their length.
    return decodePgBinaryValue(bytes, sent).castTo(type);
}
//---------------------------------------------------------------------------
void encodePgBinaryValue(std::string_view text, TypeWord type, std::string& out)
// The output text parsed back; dates and timestamps through the type's input
{
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        // Relies on the output text of true starting with 't'; other texts, the empty one
        // included, become 0.
        case SqlTypeId::Bool: out.push_back(!text.empty() && text.front() == 't' ? 1 : 0); return;
        case SqlTypeId::SmallInt: appendBigEndian(out, static_cast<uint64_t>(parseOutputInteger(text)), 2); return;
        case SqlTypeId::Integer: appendBigEndian(out, static_cast<uint64_t>(parseOutputInteger(text)), 4); return;
        case SqlTypeId::BigInt: appendBigEndian(out, static_cast<uint64_t>(parseOutputInteger(text)), 8); return;
        case SqlTypeId::Double: {
            // strtod needs a terminating zero, which a string_view does not promise.
            std::string terminated(text);
            double value = std::strtod(terminated.c_str(), nullptr);
            appendBigEndian(out, std::bit_cast<uint64_t>(value), 8);
            return;
        }
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric: appendNumericBinary(text, out); return;
        case SqlTypeId::Date: {
            Value value = Value::fromText(text.data(), text.size(), type);
            // Reverses the shift made when decoding. Days before 2000 are negative and keep their
            // two's complement form: 1999-12-31 is -1, sent as FF FF FF FF.
            appendBigEndian(out, static_cast<uint32_t>(value.getInt32() - static_cast<int32_t>(pgBinaryEpochDay)), 4);
            return;
        }
        case SqlTypeId::Timestamp:
        case SqlTypeId::TimestampTZ: {
            Value value = Value::fromText(text.data(), text.size(), type);
            // Microseconds relative to 2000-01-01, negative before it: one second earlier is
            // -1000000.
            appendBigEndian(out, static_cast<uint64_t>(value.getInt64() - pgBinaryEpochDay * pgBinaryDayMicros), 8);
            return;
        }
        case SqlTypeId::ByteArray: {
            Value value = Value::fromText(text.data(), text.size(), type);
            // The bytes of the parsed value are sent, not the text form they were printed in.
            out += value.text;
            return;
        }
        // Strings go out as their text. This function does not call checkPgBinaryFormat, so a type
        // without a case of its own is not refused here.
        default: out += text; return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
