#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Makes names unique within one scope (a function, the functions, the
/// globals): a name that is taken already gets the decimal digits of the
/// table's suffix counter appended, which only grows. The names live in an
/// arena owned by the table.
class IRNameTable {
    /// An entry in the arena, followed by the name's bytes
    struct Entry {
        /// The next entry of the bucket
        Entry* next;
        /// The hash of the name (low 32 bits)
        uint32_t hash;
        /// The length of the name
        uint32_t length;

        /// The name's bytes
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };
    /// A chunk of the arena, followed by its data
    struct Chunk {
        /// The previously allocated chunk
        Chunk* previous;
        /// The data bytes
        uint32_t capacity;
        /// The data bytes in use
        uint32_t used;

        /// The data
        char* data() { return reinterpret_cast<char*>(this + 1); }
    };

    /// The buckets
    std::unique_ptr<Entry*[]> buckets;
    /// The current arena chunk
    Chunk* chunk = nullptr;
    /// The number of entries
    uint32_t entryCount = 0;
    /// Grow the buckets before inserting at this entry count
    uint32_t threshold = 0;
    /// The bucket of a hash is hash >> shift
    int32_t shift = 28;
    /// The bytes allocated for the arena so far
    uint32_t arenaBytes = 0;
    /// The suffix counter
    uint32_t suffixCounter = 0;
    /// Are names kept at all?
    bool keepNames;

    /// An entry with room for length name bytes and a suffix, in the arena
    Entry* reserveEntry(uint64_t length);
    /// The entry equal to entry, or null
    Entry* find(Entry* entry) const;
    /// Doubles the buckets
    void growBuckets();
    /// Releases the arena
    void releaseArena();

    public:
    /// Constructor
    explicit IRNameTable(bool keepNames);
    /// Destructor
    ~IRNameTable();
    /// Move constructor
    IRNameTable(IRNameTable&& other) noexcept;
    /// Move assignment
    IRNameTable& operator=(IRNameTable&& other) noexcept;
    IRNameTable(const IRNameTable&) = delete;
    IRNameTable& operator=(const IRNameTable&) = delete;

    /// Are names kept?
    bool keepsNames() const { return keepNames; }
    /// The unique form of the requested name, valid as long as the table;
    /// empty when the name is empty or the table keeps no names
    std::string_view take(std::string_view requested);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
