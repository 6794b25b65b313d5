#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The records that instructions find in a program's data segment through a
// data offset. Fields are packed without padding in little-endian order (the
// host order); a record starts at an aligned offset, but its entries need not
// be aligned, so records are read and written by copying (readVMRecord,
// appendVMRecord), never through a cast pointer. Variable-length records are
// a fixed head followed by entries; their layout functions give the offsets
// the compiler patches when jump targets become known.
static_assert(std::endian::native == std::endian::little, "data-segment records are stored in host order");
//---------------------------------------------------------------------------
/// The key table of Switch8..Switch64: the head, then count entries sorted
/// ascending by key (compared as unsigned numbers of the key's width)
template <typename Key>
struct [[gnu::packed]] SwitchTable {
    /// One case
    struct [[gnu::packed]] Entry {
        /// The key
        Key key;
        /// The instruction index of its target
        uint32_t target;
    };

    /// The number of entries
    uint32_t count;
    /// The instruction index taken when no key matches
    uint32_t defaultTarget;

    /// The offset of entry index from the start of the record
    static constexpr uint32_t entryOffset(uint32_t index) { return sizeof(SwitchTable) + index * sizeof(Entry); }
    /// The offset of entry index's target from the start of the record
    static constexpr uint32_t targetOffset(uint32_t index) { return entryOffset(index) + offsetof(Entry, target); }
};
//---------------------------------------------------------------------------
/// The table of SwitchDense8..SwitchDense64: the head, then count u32
/// targets; target i belongs to the key base + i
template <typename Key>
struct [[gnu::packed]] DenseSwitchTable {
    /// The number of targets
    uint32_t count;
    /// The instruction index taken for a key outside base .. base + count - 1
    uint32_t defaultTarget;
    /// The key of the first target
    Key base;

    /// The offset of target index from the start of the record
    static constexpr uint32_t targetOffset(uint32_t index) { return sizeof(DenseSwitchTable) + index * sizeof(uint32_t); }
};
//---------------------------------------------------------------------------
/// The argument registers of a native call with many arguments, in argument
/// order; the call's signature fixes the count
template <uint32_t argumentCount>
struct [[gnu::packed]] ArgumentSlotList {
    /// The register offset of each argument
    uint32_t registers[argumentCount];
};
//---------------------------------------------------------------------------
/// The arguments of CallInternal: the head, then count entries in parameter order
struct [[gnu::packed]] InternalCallArguments {
    /// One argument
    struct [[gnu::packed]] Argument {
        /// Its register offset
        uint32_t offset;
        /// Its size in bytes
        uint32_t size;
    };

    /// The number of arguments
    uint32_t count;

    /// The offset of argument index from the start of the record
    static constexpr uint32_t argumentOffset(uint32_t index) { return sizeof(InternalCallArguments) + index * sizeof(Argument); }
};
//---------------------------------------------------------------------------
/// Where CmpXchg32 and CmpXchg64 leave their results
struct [[gnu::packed]] CmpXchgResult {
    /// The register of the loaded value
    uint32_t valueRegister;
    /// The register of the success flag (one byte)
    uint32_t successRegister;
};
//---------------------------------------------------------------------------
static_assert(sizeof(SwitchTable<uint8_t>) == 8 && sizeof(SwitchTable<uint8_t>::Entry) == 5 && sizeof(SwitchTable<uint16_t>::Entry) == 6);
static_assert(sizeof(SwitchTable<uint32_t>::Entry) == 8 && sizeof(SwitchTable<uint64_t>::Entry) == 12);
static_assert(offsetof(DenseSwitchTable<uint64_t>, defaultTarget) == offsetof(SwitchTable<uint64_t>, defaultTarget));
static_assert(DenseSwitchTable<uint8_t>::targetOffset(0) == 9 && DenseSwitchTable<uint64_t>::targetOffset(1) == 20);
static_assert(sizeof(ArgumentSlotList<3>) == 12 && InternalCallArguments::argumentOffset(1) == 12 && sizeof(CmpXchgResult) == 8);
//---------------------------------------------------------------------------
/// Reads a record or entry at any alignment
template <typename Record>
inline Record readVMRecord(const uint8_t* address)
// Copies the bytes
{
    static_assert(std::is_trivially_copyable_v<Record>);
    Record record;
    std::memcpy(&record, address, sizeof(Record));
    return record;
}
//---------------------------------------------------------------------------
/// Appends a record or entry to the bytes of a record being built
template <typename Record>
inline void appendVMRecord(std::vector<uint8_t>& bytes, const Record& record)
// Copies the bytes
{
    static_assert(std::is_trivially_copyable_v<Record>);
    auto begin = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), begin, begin + sizeof(Record));
}
//---------------------------------------------------------------------------
/// Calls body with a value of the unsigned key type of a switch of that
/// width in bytes (1, 2, 4 or 8)
template <typename Body>
inline decltype(auto) withVMSwitchKey(uint32_t width, Body&& body)
// One instantiation per key type
{
    switch (width) {
        case 1: return body(uint8_t());
        case 2: return body(uint16_t());
        case 4: return body(uint32_t());
        default: return body(uint64_t());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
