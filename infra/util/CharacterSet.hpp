#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Up to seven bytes to search for, held as a 256-bit membership map for
/// byte-by-byte tests and as a pattern for the SSE4.2 string compare, which
/// tests 16 text bytes against all members at once. Read-only after construction.
class CharacterSet {
    /// Byte c is a member when bit c mod 64 of word c / 64 is set
    uint64_t map[4] = {};
    /// The members in the order given, followed by zero bytes
    alignas(16) unsigned char pattern[16] = {};

    public:
    /// Constructor; every non-zero value becomes a member, zeros are skipped
    CharacterSet(char c0, char c1 = 0, char c2 = 0, char c3 = 0, char c4 = 0, char c5 = 0, char c6 = 0);

    /// Is c a member?
    bool contains(char c) const {
        auto byte = static_cast<unsigned char>(c);
        return (map[byte / 64] >> (byte % 64)) & 1;
    }
    /// The first member byte in [begin, end), or null. Within a 16-byte block
    /// a zero byte hides the members behind it.
    const char* findFirst(const char* begin, const char* end) const;
    /// As findFirst; sets *flag to 0 when the result lies in a 16-byte block
    /// and every block examined held only bytes 0x01 to 0x7F, else to 1
    const char* findFirstNoting(const char* begin, const char* end, uint8_t* flag) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
