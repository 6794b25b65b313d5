#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Reads the option bytes that generated code hands to an operator:
/// unsigned 32-bit little-endian lengths and counts, one byte per flag
struct OperatorDescriptorReader {
    /// The next byte to read
    const uint8_t* position;

    /// A 32-bit number
    uint32_t readU32() {
        uint32_t value = uint32_t(position[0]) | (uint32_t(position[1]) << 8) | (uint32_t(position[2]) << 16) | (uint32_t(position[3]) << 24);
        position += 4;
        return value;
    }
    /// A length, then that many bytes
    std::string readString() {
        uint32_t length = readU32();
        std::string result(reinterpret_cast<const char*>(position), length);
        position += length;
        return result;
    }
    /// A count, then one byte per flag, 1 = set
    std::vector<bool> readFlags() {
        std::vector<bool> flags(readU32());
        for (size_t index = 0; index < flags.size(); ++index) flags[index] = position[index] == 1;
        position += flags.size();
        return flags;
    }
    /// One byte
    uint8_t readByte() { return *position++; }
};
//---------------------------------------------------------------------------
/// Writes option bytes in the form OperatorDescriptorReader reads
struct OperatorDescriptorWriter {
    /// The bytes
    std::vector<uint8_t>& out;

    /// A 32-bit number
    void writeU32(uint64_t value) {
        for (unsigned shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
    }
    /// A length, then the bytes
    void writeString(const std::string& text) {
        writeU32(text.size());
        out.insert(out.end(), text.begin(), text.end());
    }
    /// A count, then one byte per flag
    void writeFlags(const std::vector<bool>& flags) {
        writeU32(flags.size());
        for (bool flag : flags) out.push_back(flag ? 1 : 0);
    }
    /// One byte
    void writeByte(uint8_t byte) { out.push_back(byte); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
