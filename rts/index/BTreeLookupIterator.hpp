#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A cursor over the entries of one partition that match a probe key. It
/// keeps the leaf of the current entry latched shared, so the entry is read
/// in place without further latching, and skips the entries the current
/// transaction cannot see. Generated code keeps it in its own state and
/// works on it through the partition's lookup functions and the accessors
/// below; run-time users construct it directly. Released, it hands its leaf
/// to the thread's state of the partition for the next lookup.
class BTreeIndexPartition::LookupIterator {
    public:
    /// The partition of the current lookup; null when the iterator holds nothing
    BTreeIndexPartition* partition = nullptr;
    /// Report entries that concurrent transactions inserted (visibility 2)?
    uint8_t reportConcurrentInsert = 0;
    /// Report entries that concurrent transactions removed (visibility 3)?
    uint8_t reportConcurrentRemove = 0;
    /// The trailing key attributes left out when positioning
    uint32_t searchSuffix = 0;
    /// The trailing key attributes left out when matching
    uint32_t matchSuffix = 0;
    /// The probe key in tuple form; only its leading attributes are read
    const std::byte* key = nullptr;
    /// The leaf of the current entry, latched shared; empty when none
    SharedGuard leaf;
    /// Does the leaf need the visibility check (versions or an epoch)?
    uint8_t checkVersions = 0;
    /// The slot position of the current entry
    uint32_t position = 0;
    /// The visibility of the current entry
    uint8_t visibility = 1;
    /// Leave the thread's remembered leaf, position and path alone?
    uint8_t keepThreadState = 0;

    /// Constructor; empty, as setupLookup leaves it without options
    LookupIterator() = default;
    /// Constructor for run-time users
    LookupIterator(bool reportConcurrentInsert, bool reportConcurrentRemove, uint32_t searchSuffix, uint32_t matchSuffix, bool keepThreadState);
    /// Destructor; releases as destroyLookup does
    ~LookupIterator();
    LookupIterator(const LookupIterator&) = delete;
    LookupIterator& operator=(const LookupIterator&) = delete;

    /// Positions on the first matching entry that is not skipped; false when none
    bool lookup(BTreeIndexPartition* target, const std::byte* probe);
    /// Moves to the next matching entry that is not skipped; false when none
    bool next();
    /// Gives up the position; the leaf becomes the thread's remembered leaf
    /// unless keepThreadState is set
    void release();
    /// Releases and drops whatever latch is still held
    void destroy();

    /// The address of attribute i of the current entry
    std::byte* attribute(uint32_t i) const;
    /// The tid word of the current entry, flags included
    uint64_t tidWord() const;
    /// The tuple id of the current entry within its partition
    uint64_t tupleId() const { return tidWord() & tupleIdMask; }

    /// The tid word without its four flag bits
    static constexpr uint64_t tupleIdMask = 0x0fffffffffffffffull;

    /// The address of attribute i of the current entry
    static std::byte* accessAttribute(LookupIterator* iterator, uint32_t i);
    /// The start of the leaf page; long strings of the entry are offsets from it
    static std::byte* accessStringsBegin(LookupIterator* iterator);
    /// The end of the leaf page
    static std::byte* accessStringsEnd(LookupIterator* iterator);
    /// The tuple id of the current entry with the partition number in bits 54-63
    static uint64_t accessGlobalTid(LookupIterator* iterator);
    /// The visibility of the current entry: 0, 2 or 3
    static uint8_t accessVisibility(LookupIterator* iterator);

    private:
    /// Steps to the next entry that matches, into the next leaf if needed
    bool advance();
    /// Moves to the leaf behind the current one; false when it has no
    /// entries or its first entry does not match
    bool enterNextLeaf();
    /// Decides on the entry at position: skip it (false) or report it
    bool accept();
    /// Does the current entry match the key on the match attributes?
    bool matches(uint32_t slot) const;
    /// Sets checkVersions for the current leaf
    void updateCheckVersions();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
