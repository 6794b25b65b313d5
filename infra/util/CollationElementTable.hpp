#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct LocaleRecord;
//---------------------------------------------------------------------------
/// The collation elements of one collation (the root collation or a
/// tailoring that locales share), built from the compiled-in tables block
/// by block on first use. A block holds 128 entries, one per code point
/// (b * 128 to b * 128 + 127): a plain element, 0 for an ignorable character, or, when
/// the low byte is 0xFF, a reference (bits 8-31: offset from the block's
/// start) to an expansion (a count followed by the elements) or to a
/// contraction header (bit 31 set, bits 0-30 the contraction group). Blocks
/// are published once and never change or move, so readers take them
/// without a lock.
class CollationElementTable {
    public:
    /// The number of blocks: code points up to 0x10FFFF
    static constexpr uint32_t blockCount = 8704;
    /// The flag of a contraction header
    static constexpr uint32_t contractionFlag = 0x80000000u;

    /// The table of a locale's collation, created on first use and kept for the process
    static CollationElementTable& of(const LocaleRecord& locale);

    /// The entries of a block; null beyond the last block
    const uint32_t* getBlock(uint32_t number) {
        if (number >= blockCount) return nullptr;
        auto* block = blocks[number].load(std::memory_order_acquire);
        return block ? block : buildBlock(number);
    }
    /// Matches the longest contraction of a group that continues at
    /// position with contiguous code points; moves position behind it and
    /// returns its elements (count first), or, without a match, leaves
    /// position and returns the elements of the first character alone
    const uint32_t* matchContraction(uint32_t group, const char*& position, const char* end) const;

    /// Decodes one character leniently and moves position behind it: a
    /// sequence running past the end gives '?' and moves to the end; a
    /// stray continuation byte, 0xFE and 0xFF give 0
    static uint32_t decode(const char*& position, const char* end);

    /// Destructor
    ~CollationElementTable();

    private:
    /// A contraction: the code points after the first one and its elements
    struct Contraction {
        /// The code points after the first
        std::vector<uint32_t> rest;
        /// The element count, then the elements
        std::vector<uint32_t> elements;
    };
    /// The contractions that start with one code point
    struct ContractionGroup {
        /// The contractions, longest first
        std::vector<Contraction> contractions;
        /// The element count and the elements of the first code point alone
        std::vector<uint32_t> defaults;
    };

    /// The element lists of the 128 code points of a block
    struct BlockLists {
        /// The elements of all lists back to back
        std::vector<uint32_t> elements;
        /// The list of code point i is elements[starts[i]] to elements[starts[i + 1]]
        uint32_t starts[129];
    };

    /// The blocks built so far
    std::atomic<const uint32_t*> blocks[blockCount];
    /// Protects building blocks and blockStorage
    std::mutex buildMutex;
    /// The memory of the blocks (guarded by buildMutex)
    std::vector<std::unique_ptr<uint32_t[]>> blockStorage;
    /// The streams of the blocks the collation tailors, by block number;
    /// read-only after construction
    std::unordered_map<uint32_t, const uint8_t*> tailoredBlocks;
    /// The contraction groups; read-only after construction
    std::vector<ContractionGroup> groups;
    /// The group of each code point that starts contractions; read-only after construction
    std::unordered_map<uint32_t, uint32_t> groupOfCodePoint;

    /// Reads the tailored blocks and the contractions of a collation
    explicit CollationElementTable(unsigned collation);
    /// The element lists of a block under the collation
    void readBlock(uint32_t number, BlockLists& lists) const;
    /// Builds and publishes a block
    const uint32_t* buildBlock(uint32_t number);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
