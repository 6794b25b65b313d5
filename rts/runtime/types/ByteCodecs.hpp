#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
//---------------------------------------------------------------------------
/// The text forms of byte strings: base64, hexadecimal and the escape form
/// (printable ASCII, tab, line feed and carriage return stand for themselves,
/// a backslash is doubled, every other byte is a backslash and three octal
/// digits). Every routine runs twice over the same input: with write clear
/// it only measures (the output may be null), with write set it writes.
struct ByteCodecs {
    /// The outcome of a decoder: bytes produced and whether the text was invalid
    struct Decoded {
        /// The output bytes produced (before the error, if any)
        uint32_t length;
        /// Was the text invalid?
        bool error;
    };
    /// The formats of encodeBytes
    enum class Format : unsigned { Base64 = 0, Hex = 1, Escape = 2 };

    /// Reads standard base64 with '=' padding; no whitespace
    static Decoded decodeBase64(const char* begin, const char* end, char* out, bool write);
    /// Reads pairs of hex digits of either case, after the two prefix
    /// characters unless noPrefix
    static Decoded decodeHex(const char* begin, const char* end, char* out, bool write, bool noPrefix);
    /// Reads the escape form; UTF-8 sequences are copied whole
    static Decoded decodeEscape(const char* begin, const char* end, char* out, bool write);
    /// Writes value in the format; returns the number of characters
    static uint64_t encodeBytes(Format format, const RuntimeString& value, char* out, bool write);
    /// The escape form of one byte into out (1, 2 or 4 characters); returns its length
    static unsigned escapeByte(uint8_t byte, char* out);
};
//---------------------------------------------------------------------------
/// Streams the escape form of a value to an output target through a
/// 64-byte buffer, flushing whenever the buffer is full, even inside an
/// escape sequence
class EscapedByteWriter {
    /// The target
    OutputTarget* target;
    /// The value
    const RuntimeString& value;
    /// The pending characters
    char buffer[64];

    public:
    /// Constructor
    EscapedByteWriter(OutputTarget* target, const RuntimeString& value) : target(target), value(value) {}
    /// Measures (write clear) or writes (write set) the escape form; returns its length
    uint64_t operator()(bool write);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
