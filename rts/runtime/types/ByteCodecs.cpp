/*
 * Turns byte strings into base64, hex or escape text and back. The decoders walk a character
 * range, count the bytes they produce and stop at the first character they can't accept. Measuring
 * and writing share one loop, so both passes arrive at the same length; out has no bounds check
 * and must have room for the measured length. escapeByte alone decides how a byte looks in the
 * escape form, and both encodeBytes and EscapedByteWriter build on it. The writer needs no output
 * area of the full size, since it hands the characters to its target in pieces.
 */
#include "rts/runtime/types/ByteCodecs.hpp"
#include "infra/util/AsciiCase.hpp"
#include "rts/runtime/OutputTarget.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The base64 alphabet
constexpr const char byteCodecsBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
/// The hex digits written
constexpr const char byteCodecsHex[] = "0123456789abcdef";
//---------------------------------------------------------------------------
/// The value of a base64 character, or -1
int byteCodecsBase64Value(unsigned char c)
// By ranges
{
    // The ranges mirror the order of the alphabet above: 'A' gives 0, 'a' gives 26, '0' gives 52.
    // Changing one means changing the other.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
//---------------------------------------------------------------------------
/// Does the escape form write this byte as itself?
bool byteCodecsPlain(uint8_t byte)
// Printable ASCII except backslash, and tab, line feed, carriage return
{
    // 0x7F and everything from 0x80 up fall outside the range, so encoded output is pure ASCII.
    return (byte >= 0x20 && byte <= 0x7E && byte != '\\') || byte == '\t' || byte == '\n' || byte == '\r';
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ByteCodecs::Decoded ByteCodecs::decodeBase64(const char* begin, const char* end, char* out, bool write)
// A bit accumulator; the padding rules are checked at the end
{
    uint32_t length = 0, bits = 0, padding = 0, characters = 0;
    // Old bits are shifted out at the top without harm, because only the lowest bits + 6 are ever
    // read. For "TWE=" the values 19, 22 and 4 give the bytes "Ma" and leave 2 bits unused.
    uint32_t accumulator = 0;
    for (const char* pos = begin; pos != end; ++pos) {
        unsigned char c = static_cast<unsigned char>(*pos);
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = byteCodecsBase64Value(c);
        // Once a '=' was seen, another alphabet character is an error, so padding can only stand
        // at the end.
        if (v < 0 || padding) return {length, true};
        ++characters;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (write) out[length] = static_cast<char>((accumulator >> bits) & 0xFF);
            ++length;
        }
    }
    // The last group is padded by one or two '=': a lone character of a
    // group carries only 6 bits, too few for a byte, so three are refused
    bool valid = padding ? (padding <= 2 && (padding + characters) % 4 == 0) : (characters % 4 == 0);
    return {length, !valid};
}
//---------------------------------------------------------------------------
ByteCodecs::Decoded ByteCodecs::decodeHex(const char* begin, const char* end, char* out, bool write, bool noPrefix)
// Pairs of digits, high nibble first
{
    // The prefix is skipped without being looked at; unless noPrefix is set, the range must hold
    // at least two characters.
    const char* pos = noPrefix ? begin : begin + 2;
    uint32_t length = 0;
    for (; pos < end; pos += 2) {
        // An odd number of digits ends here, before pos[1] would be read behind the range.
        if (end - pos < 2) return {length, true};
        int high = asciiHexValue(pos[0]), low = asciiHexValue(pos[1]);
        if (high < 0 || low < 0) return {length, true};
        if (write) out[length] = static_cast<char>((high << 4) | low);
        ++length;
    }
    return {length, false};
}
//---------------------------------------------------------------------------
ByteCodecs::Decoded ByteCodecs::decodeEscape(const char* begin, const char* end, char* out, bool write)
// States plain, after backslash and in octal with the digits still to read
{
    enum { Plain, AfterBackslash, InOctal } state = Plain;
    uint32_t length = 0, octal = 0, remaining = 0;
    auto emit = [&](char c) {
        if (write) out[length] = c;
        ++length;
    };
    for (const char* pos = begin; pos != end; ++pos) {
        unsigned char c = static_cast<unsigned char>(*pos);
        switch (state) {
            case Plain:
                if (c == '\\') {
                    state = AfterBackslash;
                } else if (c >= 0xC0) {
                    // The leading one bits of the first byte give the sequence length: 0xC3 is
                    // 11000011, so count is 2 and one more byte follows.
                    unsigned count = 0;
                    for (unsigned char b = c; b & 0x80; b = static_cast<unsigned char>(b << 1)) ++count;
                    emit(static_cast<char>(c));
                    // These bytes bypass the state machine and are copied uninspected. The test
                    // against end stops at a sequence that is cut off.
                    for (unsigned index = 1; index < count && pos + 1 != end; ++index) emit(*++pos);
                } else {
                    emit(static_cast<char>(c));
                }
                break;
            case AfterBackslash:
                if (c == '\\') {
                    emit('\\');
                    state = Plain;
                } else if (c >= '0' && c <= '7') {
                    octal = c - '0';
                    // An octal escape always has three digits, so two are still to come.
                    remaining = 2;
                    state = InOctal;
                } else {
                    return {length, true};
                }
                break;
            case InOctal:
                if (c < '0' || c > '7') return {length, true};
                octal = octal * 8 + (c - '0');
                if (--remaining == 0) {
                    // Three digits reach up to 511, more than a byte holds: \101 gives 65, while
                    // \400 gives 256 and is refused.
                    if (octal > 255) return {length, true};
                    emit(static_cast<char>(octal));
                    state = Plain;
                }
                break;
        }
    }
    // A text that ends behind a backslash or within the octal digits is invalid too.
    return {length, state != Plain};
}
//---------------------------------------------------------------------------
unsigned ByteCodecs::escapeByte(uint8_t byte, char* out)
// Itself, a doubled backslash, or backslash and three octal digits
{
    if (byteCodecsPlain(byte)) {
        out[0] = static_cast<char>(byte);
        return 1;
    }
    out[0] = '\\';
    if (byte == '\\') {
        out[1] = '\\';
        return 2;
    }
    // The top digit is at most 3, as a byte has only two bits above the lower six. 0xE9 becomes
    // \351, which decodeEscape reads back as 233.
    out[1] = static_cast<char>('0' + (byte >> 6));
    out[2] = static_cast<char>('0' + ((byte >> 3) & 7));
    out[3] = static_cast<char>('0' + (byte & 7));
    return 4;
}
//---------------------------------------------------------------------------
uint64_t ByteCodecs::encodeBytes(Format format, const RuntimeString& value, char* out, bool write)
// Lengths follow from the byte count except for the escape form
{
    auto data = reinterpret_cast<const uint8_t*>(value.data());
    uint64_t length = value.length();
    switch (format) {
        case Format::Base64: {
            // Each started group of three bytes takes four characters: 4 bytes give 8, and none
            // give 0.
            uint64_t result = (length + 2) / 3 * 4;
            if (!write) return result;
            char* pos = out;
            for (uint64_t index = 0; index < length; index += 3) {
                // Bytes missing from the last group stay zero and '=' replaces their characters,
                // so the single byte 0x4D becomes "TQ==".
                uint32_t group = uint32_t(data[index]) << 16;
                if (index + 1 < length) group |= uint32_t(data[index + 1]) << 8;
                if (index + 2 < length) group |= data[index + 2];
                *pos++ = byteCodecsBase64[(group >> 18) & 63];
                *pos++ = byteCodecsBase64[(group >> 12) & 63];
                *pos++ = (index + 1 < length) ? byteCodecsBase64[(group >> 6) & 63] : '=';
                *pos++ = (index + 2 < length) ? byteCodecsBase64[group & 63] : '=';
            }
            return result;
        }
        case Format::Hex:
            if (write)
                for (uint64_t index = 0; index < length; ++index) {
                    out[2 * index] = byteCodecsHex[data[index] >> 4];
                    out[2 * index + 1] = byteCodecsHex[data[index] & 15];
                }
            return 2 * length;
        case Format::Escape: {
            uint64_t result = 0;
            // escapeByte always stores its characters, so measuring needs somewhere to put them
            // when out may be null.
            char scratch[4];
            for (uint64_t index = 0; index < length; ++index) result += escapeByte(data[index], write ? out + result : scratch);
            return result;
        }
    }
    // Reached only by a format value outside the three cases.
    return 0;
}
//---------------------------------------------------------------------------
uint64_t EscapedByteWriter::operator()(bool write)
// Characters go through the buffer one by one, so flushes may split an escape
{
    auto data = reinterpret_cast<const uint8_t*>(value.data());
    uint64_t total = 0;
    unsigned fill = 0;
    char escaped[4];
    for (uint32_t index = 0; index < value.length(); ++index) {
        unsigned count = ByteCodecs::escapeByte(data[index], escaped);
        total += count;
        // Measuring never touches the buffer or the target.
        if (!write) continue;
        for (unsigned k = 0; k < count; ++k) {
            buffer[fill++] = escaped[k];
            // Flushing as soon as the buffer is full keeps fill below its size before every store.
            // One plain byte and 16 octal escapes make 65 characters: the first write ends three
            // characters into the last escape.
            if (fill == sizeof(buffer)) {
                target->write(buffer, fill);
                fill = 0;
            }
        }
    }
    // The rest goes out here, so nothing stays pending between calls; an empty value causes no
    // write at all.
    if (write && fill) target->write(buffer, fill);
    return total;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
