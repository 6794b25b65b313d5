/*
 * Implements the run-time operations on byte strings: text input and output, comparison,
 * searching, slicing, bit and byte access, and hex, escape and base64 conversion. Functions that
 * use up an argument declare a TemporaryRelease guard first, so a temporary is freed on return and
 * on throw alike, while a function that hands an argument back keeps it out of the guard or
 * empties it. New results are built in a RuntimeStringBuilder sized in advance, filled through its
 * raw pointer, then given a fresh prefix before release. Text codecs therefore run twice, first to
 * measure and then to write. The file ends with the descriptors that expose the functions to
 * generated code.
 */
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/MD5.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/ByteCodecs.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char byteArrayRuntimeSource[] = "rts/runtime/types/ByteArrayRuntime";
/// The hex digits written
constexpr const char byteArrayHexDigits[] = "0123456789abcdef";
//---------------------------------------------------------------------------
/// The bytes of a value
const uint8_t* byteArrayBytes(const RuntimeString& value)
// Inline or out of line
{
    // The parameter is a reference because the bytes of an inline value lie in the object itself,
    // so the pointer is good only while that object lives. Unsigned bytes keep later shifts and
    // table indexes from going negative for bytes of 0x80 and above.
    return reinterpret_cast<const uint8_t*>(value.data());
}
//---------------------------------------------------------------------------
/// A name lower-cased (ASCII)
std::string byteArrayLowerName(const RuntimeString& name)
// Byte by byte
{
    // Works on a copy, as the name may share its bytes with other values.
    std::string result(name.view());
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}
//---------------------------------------------------------------------------
/// Raises an error with a 42601 message
[[noreturn]] void byteArrayThrowSyntax(const char* message)
// Syntax error class
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(byteArrayRuntimeSource, message));
}
//---------------------------------------------------------------------------
/// Raises the error of a negative substring length
[[noreturn]] void byteArrayNegativeLength()
// 22011
{
    throw RuntimeException(sqlstate::SubstringError, sourceMessage(byteArrayRuntimeSource, "negative substring length not allowed"));
}
//---------------------------------------------------------------------------
/// Checks that an encoding name is utf8
void byteArrayCheckUtf8(const RuntimeString& encoding)
// Only UTF-8 exists
{
    // The name must match exactly once lower-cased: "UTF8" and "Utf8" pass, "utf-8" raises the
    // error.
    if (byteArrayLowerName(encoding) != "utf8") throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(byteArrayRuntimeSource, "only UTF8 supported"));
}
//---------------------------------------------------------------------------
/// The codec format of a name, raising "format {0} not supported"
ByteCodecs::Format byteArrayFormat(const RuntimeString& name, std::string& lowered)
// hex, escape or base64
{
    // The lower-cased name also goes back to the caller, since decode needs it for its own error
    // message. An unknown name is reported in that form too: "Base32" gives "format base32 not
    // supported".
    lowered = byteArrayLowerName(name);
    if (lowered == "hex") return ByteCodecs::Format::Hex;
    if (lowered == "escape") return ByteCodecs::Format::Escape;
    if (lowered == "base64") return ByteCodecs::Format::Base64;
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(byteArrayRuntimeSource, "format {0} not supported"), lowered));
}
//---------------------------------------------------------------------------
/// A new value of the given bytes
RuntimeString byteArrayMake(const char* data, uint64_t length)
// Through the builder, so long results are pool temporaries
{
    RuntimeStringBuilder builder(length);
    // An empty input skips the copy, so data may then be null.
    if (length) std::memcpy(builder.data(), data, length);
    // The bytes were written through the raw pointer, behind the builder's back, so the prefix
    // must be recomputed before the value is handed out.
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// A writable copy of value with its own bytes; a long temporary is taken as it is
RuntimeString byteArrayOwned(RuntimeString& value)
// Shared bytes are never changed
{
    // An inline value carries its bytes along when the object is copied, and a temporary has no
    // other owner, so both can be changed in place without copying the bytes.
    if (value.isInline() || value.isTemporary()) {
        RuntimeString result = value;
        // Emptying the caller's variable passes ownership to result. Without it the caller's
        // release guard would free the bytes that the returned value still uses.
        value = RuntimeString{};
        return result;
    }
    // The remaining values may share their bytes, so they are copied. The original stays in value,
    // and as it is not temporary the caller's guard has nothing to free.
    return byteArrayMake(value.data(), value.length());
}
//---------------------------------------------------------------------------
/// Reads text by a decoder run twice, measuring then writing
template <typename Decoder>
bool byteArrayDecode(Decoder decoder, RuntimeString& result)
// Reports an invalid text by false
{
    // The measuring pass gets no buffer and must report both the length and any error. An error
    // leaves result untouched and allocates nothing.
    ByteCodecs::Decoded measured = decoder(nullptr, false);
    if (measured.error) return false;
    RuntimeStringBuilder builder(measured.length);
    // The outcome of the second pass is ignored, so a decoder must act the same in both passes and
    // write exactly the length it measured; the buffer has room for no more.
    decoder(builder.data(), true);
    builder.refreshPrefix();
    result = builder.release();
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Backslash and lower-case x select the hex form
{
    // The guard frees a temporary text only when the function is left, so begin and end stay valid
    // through both decoding passes.
    TemporaryRelease release{text};
    // Cleared up front, so a caller that passes error can rely on it after a success as well.
    if (error) *error = false;
    const char* begin = text.data();
    const char* end = begin + text.length();
    // The length test comes first so that neither byte is read from a shorter text. An upper-case
    // "\X" does not match and is read as escape form.
    bool hex = text.length() >= 2 && begin[0] == '\\' && begin[1] == 'x';
    RuntimeString result{};
    // The hex decoder gets the whole text including the "\x"; its last argument is false here and
    // true in decode, where the digits come without a prefix.
    bool valid = hex ? byteArrayDecode([&](char* out, bool write) { return ByteCodecs::decodeHex(begin, end, out, write, false); }, result) : byteArrayDecode([&](char* out, bool write) { return ByteCodecs::decodeEscape(begin, end, out, write); }, result);
    if (valid) return result;
    if (!error) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(byteArrayRuntimeSource, "invalid input syntax for type bytea"));
    *error = true;
    return RuntimeString{};
}
//---------------------------------------------------------------------------
void ByteArrayRuntime::output(OutputTarget* target, TypeWord /*type*/, RuntimeString value)
// Hex digits in pieces of 128 characters, or the escape writer
{
    TemporaryRelease release{value};
    const ValueSettings* settings = currentValueSettings();
    // The settings of the current context win when there are any; otherwise the process-wide
    // byteaOutput decides, with 1 selecting the escape form. A relaxed load is enough because no
    // other data is published through that variable.
    if (settings ? settings->byteaEscape : byteaOutput.load(std::memory_order_relaxed) == 1) {
        EscapedByteWriter writer(target, value);
        // As with the codecs, a call with false only measures and a call with true writes.
        target->prepare(writer(false));
        writer(true);
        return;
    }
    const uint8_t* data = byteArrayBytes(value);
    uint32_t length = value.length();
    // Two characters for the prefix and two for each byte, computed in 64 bits because doubling a
    // 32-bit length could wrap. An empty value still prints as "\x".
    target->prepare(2 + 2 * uint64_t(length));
    target->write("\\x", 2);
    char piece[128];
    // 64 bytes fill the 128 characters of piece exactly, so the two constants must change
    // together. A value of 100 bytes prepares 202 characters and then writes 2, 128 and 72.
    for (uint32_t start = 0; start < length; start += 64) {
        uint32_t count = std::min<uint32_t>(64, length - start);
        for (uint32_t index = 0; index < count; ++index) {
            piece[2 * index] = byteArrayHexDigits[data[start + index] >> 4];
            piece[2 * index + 1] = byteArrayHexDigits[data[start + index] & 15];
        }
        target->write(piece, 2 * count);
    }
}
//---------------------------------------------------------------------------
int32_t ByteArrayRuntime::compare(RuntimeString a, RuntimeString b)
// memcmp over the common length, then the lengths
{
    TemporaryRelease release{a, b};
    uint32_t common = std::min(a.length(), b.length());
    // memcmp compares as unsigned char, so 0xFF sorts after 0x00. It is skipped when either side
    // is empty, which leaves the decision to the lengths.
    int result = common ? std::memcmp(a.data(), b.data(), common) : 0;
    // With equal common bytes the shorter value comes first: "ab" against "abc" gives -1.
    if (result == 0) result = (a.length() < b.length()) ? -1 : (a.length() > b.length());
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
    return (result > 0) - (result < 0);
}
//---------------------------------------------------------------------------
uint32_t ByteArrayRuntime::octetLength(RuntimeString value)
// The string length
{
    // The length must be read before the release, after which value may no longer be used.
    uint32_t result = value.length();
    RuntimeString::releaseTemporary(value);
    return result;
}
//---------------------------------------------------------------------------
uint32_t ByteArrayRuntime::bitLength(RuntimeString value)
// Eight bits a byte while that fits the 32-bit result
{
    // octetLength has already released the value, so nothing is left to free if the check below
    // raises.
    uint32_t length = octetLength(value);
    // 268435455 bytes give 2147483640 bits, which still fits a signed 32-bit integer. One byte
    // more would give 2^31 and raises, although the unsigned return type could hold it.
    if (length > 268435455u) RuntimeFunctions::throwOverflow();
    return 8 * length;
}
//---------------------------------------------------------------------------
uint32_t ByteArrayRuntime::lengthWithEncoding(RuntimeString value, RuntimeString encoding)
// Counts UTF-8 lead bytes, validating each sequence; a cut sequence ends the count
{
    TemporaryRelease release{value, encoding};
    byteArrayCheckUtf8(encoding);
    const uint8_t* data = byteArrayBytes(value);
    uint32_t length = value.length(), count = 0;
    for (uint32_t pos = 0; pos < length;) {
        uint8_t lead = data[pos];
        unsigned size = 0;
        // Counts the leading one bits of the lead byte, which give the length of the sequence:
        // 0x41 gives 0, 0xC3 gives 2, 0xE2 gives 3.
        for (uint8_t b = lead; b & 0x80; b = static_cast<uint8_t>(b << 1)) ++size;
        // One leading bit marks a continuation byte, which cannot start a character. Lengths of 5
        // and 6 are let through; 0xFE and 0xFF give 7 and 8 and raise.
        if (size == 1 || size > 6) byteArrayThrowSyntax("invalid byte sequence in UTF8");
        // Counted before the cut-off test below, so a sequence cut short at the end still counts
        // as one character: the bytes 41 E2 82 give 2.
        ++count;
        if (size == 0) {
            // A zero byte is refused even though it is plain ASCII.
            if (!lead) byteArrayThrowSyntax("invalid byte sequence in UTF8");
            ++pos;
            continue;
        }
        if (pos + size > length) break;
        // The mask keeps the payload bits of the lead byte, and each following byte adds six more.
        // For E2 82 AC the size is 3 and the mask 0x0F, so the value grows from 0x2 to 0x82 to
        // 0x20AC.
        uint32_t codePoint = lead & (0x7Fu >> size);
        for (unsigned index = 1; index < size; ++index) codePoint = (codePoint << 6) | (data[pos + index] & 0x3F);
        // Refuses zero spelled in several bytes, such as C0 80, just as the single zero byte is
        // refused.
        if (!codePoint) byteArrayThrowSyntax("invalid byte sequence in UTF8");
        pos += size;
    }
    return count;
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::concat(RuntimeString* values, uint32_t count)
// The bytes of texts and byte arrays concatenate alike; a result past the
// value limit fails before anything is copied, and releases the arguments
{
    // No guard is declared because TextRuntime::concat takes over the slots; releasing them here
    // as well would free them twice.
    return TextRuntime::concat(values, count);
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::md5(RuntimeString value)
// The digest in hex, high nibble first
{
    TemporaryRelease release{value};
    MD5 context;
    context.update(value.data(), value.length());
    uint8_t digest[16];
    context.final(digest);
    char text[32];
    // Each digest byte gives two characters, so 0xA3 becomes "a3" and 16 bytes fill the 32
    // characters. The text has no terminating zero, hence the explicit length below.
    for (unsigned index = 0; index < 16; ++index) {
        text[2 * index] = byteArrayHexDigits[digest[index] >> 4];
        text[2 * index + 1] = byteArrayHexDigits[digest[index] & 15];
    }
    return byteArrayMake(text, 32);
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::overlay(RuntimeString value, RuntimeString placing, int32_t from, int32_t count)
// The bytes before from, placing, and the bytes from from + count on; a start
// past the end appends, a negative count repeats bytes of the head
{
    TemporaryRelease release{value, placing};
    // A start below 1 is reported with the message for a negative substring length.
    if (from < 1) byteArrayNegativeLength();
    uint32_t length = value.length();
    // head is the number of bytes kept in front. Both bounds are computed in 64 bits, so extreme
    // values of from and count cannot overflow, and are then limited to the value.
    uint32_t head = static_cast<uint32_t>(std::min<int64_t>(int64_t(from) - 1, length));
    // tail is the offset at which copying resumes. For "abcdef" with placing "XYZ" and from 3,
    // count 2 gives head 2 and tail 4, so "abXYZef"; count -1 gives tail 1, so "abXYZbcdef".
    uint32_t tail = static_cast<uint32_t>(std::clamp<int64_t>(int64_t(from) - 1 + count, 0, length));
    RuntimeStringBuilder builder(uint64_t(head) + placing.length() + (length - tail));
    char* out = builder.data();
    std::memcpy(out, value.data(), head);
    if (placing.length()) std::memcpy(out + head, placing.data(), placing.length());
    std::memcpy(out + head + placing.length(), value.data() + tail, length - tail);
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
int32_t ByteArrayRuntime::position(RuntimeString pattern, RuntimeString value)
// memmem; the empty pattern is found at 1
{
    TemporaryRelease release{pattern, value};
    // An empty pattern is answered before the search, so the result is 1 even for an empty value.
    if (!pattern.length()) return 1;
    const void* found = memmem(value.data(), value.length(), pattern.data(), pattern.length());
    // The pointer difference is a 0-based offset: "lo" in "hello" is found at offset 3 and gives
    // 4.
    return found ? static_cast<int32_t>(static_cast<const char*>(found) - value.data()) + 1 : 0;
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::substring(RuntimeString value, int32_t from, int32_t count)
// Positions from..from+count-1 that lie in 1..length, as SQL counts them; a
// view of the argument's bytes, copied when the argument is a temporary about
// to be released
{
    if (count < 0) {
        // The guard is local to this branch because the main path may still return value itself.
        TemporaryRelease release{value};
        byteArrayNegativeLength();
    }
    int64_t length = value.length();
    int64_t first = std::max<int64_t>(from, 1);
    // end is exclusive and 1-based, and a start before 1 uses up part of count. For "hello", from
    // -1 and count 4 give first 1 and end 3, so the result is "he".
    int64_t end = std::min<int64_t>(int64_t(from) + count, length + 1);
    // The whole value is handed back as it is. This must come before the guard below, which would
    // release a temporary that the caller is about to receive.
    if (first == 1 && end == length + 1) return value;
    TemporaryRelease release{value};
    // Covers a zero count, a start past the end and a range wholly before the value: from -5 with
    // count 2 gives end -3.
    if (first >= end) return RuntimeString{};
    auto start = static_cast<uint32_t>(first - 1), taken = static_cast<uint32_t>(end - first);
    if (value.isTemporary()) return byteArrayMake(value.data() + start, taken);
    return RuntimeString::create(value.data() + start, taken, RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::trim(RuntimeString value, RuntimeString set)
// One byte compared directly, else a 256-bit membership table
{
    TemporaryRelease release{value, set};
    // One flag for each possible byte value, so the scans need one lookup per byte however long
    // set is, and duplicates in set do no harm. An empty set marks nothing and the value comes
    // back whole.
    bool member[256] = {};
    for (uint32_t index = 0; index < set.length(); ++index) member[byteArrayBytes(set)[index]] = true;
    const uint8_t* data = byteArrayBytes(value);
    uint32_t begin = 0, end = value.length();
    while (begin < end && member[data[begin]]) ++begin;
    while (end > begin && member[data[end - 1]]) --end;
    // The two scans stop where they meet, so a value made up only of bytes from set ends here.
    if (begin == end) return RuntimeString{};
    // Only the ends are stripped: "xxaxbx" with set "x" gives begin 2 and end 5, so "axb". The
    // result is a copy, as the guard may free the argument.
    return byteArrayMake(value.data() + begin, end - begin);
}
//---------------------------------------------------------------------------
int32_t ByteArrayRuntime::getBit(RuntimeString value, int32_t index)
// Least significant bit first within each byte
{
    TemporaryRelease release{value};
    // The sign needs its own test because division truncates toward zero: -1 / 8 is 0 and would
    // pass the length check.
    if (index < 0 || static_cast<uint32_t>(index / 8) >= value.length()) byteArrayThrowSyntax("invalid bit index in get_bit");
    // Index 10 reads bit 2 of byte 1.
    return (byteArrayBytes(value)[index / 8] >> (index % 8)) & 1;
}
//---------------------------------------------------------------------------
int32_t ByteArrayRuntime::getByte(RuntimeString value, int32_t index)
// Bounds checked
{
    TemporaryRelease release{value};
    // The sign is tested before the cast, which would turn a negative index into a large unsigned
    // one. An empty value has no valid index and raises for any.
    if (index < 0 || static_cast<uint32_t>(index) >= value.length()) byteArrayThrowSyntax("invalid byte index in get_byte");
    return byteArrayBytes(value)[index];
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::setBit(RuntimeString value, int32_t index, int32_t bit)
// The value check comes before the index check
{
    TemporaryRelease release{value};
    // With both arguments wrong, this order decides that the bit value is the one reported.
    if (bit != 0 && bit != 1) byteArrayThrowSyntax("invalid bit value in set_bit");
    if (index < 0 || static_cast<uint32_t>(index / 8) >= value.length()) byteArrayThrowSyntax("invalid bit index in set_bit");
    // Taken only after both checks. If it takes over the argument, value is empty afterwards, so
    // the code below must use result.
    RuntimeString result = byteArrayOwned(value);
    char& byte = result.data()[index / 8];
    // Clears the bit and then puts the new one in, so the same line serves for 0 and 1: byte 0x01
    // with index 2 and bit 1 becomes 0x05.
    byte = static_cast<char>((static_cast<uint8_t>(byte) & ~(1u << (index % 8))) | (static_cast<unsigned>(bit) << (index % 8)));
    // The prefix covers the first four bytes, so only a change there can make it stale.
    if (index / 8 < 4) RuntimeString::refreshPrefix(result);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::setByte(RuntimeString value, int32_t index, int32_t byte)
// The low 8 bits replace the byte
{
    TemporaryRelease release{value};
    if (index < 0 || static_cast<uint32_t>(index) >= value.length()) byteArrayThrowSyntax("invalid byte index in set_byte");
    RuntimeString result = byteArrayOwned(value);
    // Values out of range wrap instead of raising: 300 stores 44 and -1 stores 255.
    result.data()[index] = static_cast<char>(byte & 0xFF);
    if (index < 4) RuntimeString::refreshPrefix(result);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::encode(RuntimeString value, RuntimeString format)
// The encoder measures, then writes
{
    TemporaryRelease release{value, format};
    std::string name;
    // An unknown format raises here, before a result is allocated. The name it fills in is not
    // used further in this function.
    ByteCodecs::Format chosen = byteArrayFormat(format, name);
    // The first call writes nothing and returns the length, which sizes the builder; the second
    // must get the same format and value to fill it exactly.
    RuntimeStringBuilder builder(ByteCodecs::encodeBytes(chosen, value, nullptr, false));
    ByteCodecs::encodeBytes(chosen, value, builder.data(), true);
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::decode(RuntimeString text, RuntimeString format)
// The decoder measures, then writes; hex text has no prefix here
{
    TemporaryRelease release{text, format};
    std::string name;
    // Keeps the lower-cased format name for the error message at the end.
    ByteCodecs::Format chosen = byteArrayFormat(format, name);
    const char* begin = text.data();
    const char* end = begin + text.length();
    RuntimeString result{};
    bool valid = byteArrayDecode(
        [&](char* out, bool write) {
            // The switch runs in both passes. Base64 leaves it by break so that the final return
            // covers that case and each path of the lambda returns a value.
            switch (chosen) {
                case ByteCodecs::Format::Hex: return ByteCodecs::decodeHex(begin, end, out, write, true);
                case ByteCodecs::Format::Escape: return ByteCodecs::decodeEscape(begin, end, out, write);
                case ByteCodecs::Format::Base64: break;
            }
            return ByteCodecs::decodeBase64(begin, end, out, write);
        },
        result);
    // Unlike input, this function has no error flag, so bad text always raises, for instance
    // "invalid base64 input in decode".
    if (!valid) throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(byteArrayRuntimeSource, "invalid {0} input in decode"), name));
    return result;
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::convert(RuntimeString value, RuntimeString source, RuntimeString destination)
// Only UTF-8 to UTF-8, which changes nothing but must find valid UTF-8
{
    // value is left out of the guard because it is also the result; releasing it would leave the
    // caller with freed bytes.
    TemporaryRelease release{source, destination};
    try {
        byteArrayCheckUtf8(source);
        byteArrayCheckUtf8(destination);
        checkUtf8(value.data(), value.data() + value.length());
    } catch (...) {
        // Once a check raises, value is no longer returned, so a temporary must be released here
        // before the error goes on.
        RuntimeString::releaseTemporary(value);
        throw;
    }
    return value;
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::convertFrom(RuntimeString value, RuntimeString source)
// Only UTF-8, which changes nothing
{
    // The name is a persistent string over a literal, so the guard in convert has nothing to free
    // for it. convert does the validation and settles the ownership of value.
    return convert(value, source, RuntimeString::create("utf8", 4, RuntimeString::Persistent));
}
//---------------------------------------------------------------------------
RuntimeString ByteArrayRuntime::convertTo(RuntimeString value, RuntimeString destination)
// Only UTF-8, which changes nothing
{
    return convert(value, RuntimeString::create("utf8", 4, RuntimeString::Persistent), destination);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &ByteArrayRuntime::input, 0);
// A new function needs three matching parts: its declaration, a member in Descriptors and a
// definition here. The name is plain text that the compiler does not check against the function
// pointer, so a rename must change both.
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &ByteArrayRuntime::output, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &ByteArrayRuntime::compare, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::getBit = RuntimeFunctionDescriptor::describe("getBit", &ByteArrayRuntime::getBit, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::getByte = RuntimeFunctionDescriptor::describe("getByte", &ByteArrayRuntime::getByte, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::setBit = RuntimeFunctionDescriptor::describe("setBit", &ByteArrayRuntime::setBit, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::setByte = RuntimeFunctionDescriptor::describe("setByte", &ByteArrayRuntime::setByte, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::bitLength = RuntimeFunctionDescriptor::describe("bitLength", &ByteArrayRuntime::bitLength, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::concat = RuntimeFunctionDescriptor::describe("concat", &ByteArrayRuntime::concat, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::convert = RuntimeFunctionDescriptor::describe("convert", &ByteArrayRuntime::convert, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::convertFrom = RuntimeFunctionDescriptor::describe("convertFrom", &ByteArrayRuntime::convertFrom, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::convertTo = RuntimeFunctionDescriptor::describe("convertTo", &ByteArrayRuntime::convertTo, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::decode = RuntimeFunctionDescriptor::describe("decode", &ByteArrayRuntime::decode, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::encode = RuntimeFunctionDescriptor::describe("encode", &ByteArrayRuntime::encode, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::lengthWithEncoding = RuntimeFunctionDescriptor::describe("lengthWithEncoding", &ByteArrayRuntime::lengthWithEncoding, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::md5 = RuntimeFunctionDescriptor::describe("md5", &ByteArrayRuntime::md5, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::octetLength = RuntimeFunctionDescriptor::describe("octetLength", &ByteArrayRuntime::octetLength, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::overlay = RuntimeFunctionDescriptor::describe("overlay", &ByteArrayRuntime::overlay, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::position = RuntimeFunctionDescriptor::describe("position", &ByteArrayRuntime::position, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::substring = RuntimeFunctionDescriptor::describe("substring", &ByteArrayRuntime::substring, 0);
const RuntimeFunctionDescriptor ByteArrayRuntime::Descriptors::trim = RuntimeFunctionDescriptor::describe("trim", &ByteArrayRuntime::trim, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
