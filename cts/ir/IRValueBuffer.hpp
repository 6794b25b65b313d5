#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The growable byte buffer that holds a program's value records back to
/// back. It only grows; a value id is a record's byte offset, so the buffer
/// never grows beyond what a u32 id addresses.
class IRValueBuffer {
    /// The bytes
    std::unique_ptr<uint8_t[]> bytes;
    /// The bytes in use
    uint64_t used = 0;
    /// The bytes allocated
    uint64_t capacity = 0;
    /// The largest size the buffer may reach
    uint64_t limit;

    public:
    /// The largest size: every record offset stays below the all-ones id
    static constexpr uint64_t maxSize = ~uint32_t(0);

    /// Constructor; a smaller limit serves tests
    explicit IRValueBuffer(uint64_t limit = maxSize) : limit(limit) {}

    /// The bytes; invalidated by grow
    uint8_t* data() { return bytes.get(); }
    /// The bytes; invalidated by grow
    const uint8_t* data() const { return bytes.get(); }
    /// The bytes in use
    uint64_t size() const { return used; }
    /// Appends length uninitialised bytes and returns their offset; raises
    /// program_limit_exceeded when the buffer would pass its limit
    uint32_t grow(uint64_t length);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
