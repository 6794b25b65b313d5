#pragma once
//---------------------------------------------------------------------------
#include "infra/util/UnalignedLoad.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageGuard;
class PageReference;
//---------------------------------------------------------------------------
/// The payload kernels the B-tree's log records share
namespace btreelog {
//---------------------------------------------------------------------------
/// The bytes of the guarded node page
uint64_t nodePageSize(const PageGuard& guard);
//---------------------------------------------------------------------------
/// A key of a node that goes into a record: a view and whether its tid
/// word loses its flags (an entry that becomes a fence)
struct LoggedKeySource {
    /// The key
    BTreeNodeKeyView view;
    /// Clear bits 60-63 of the tid word?
    bool clearFlags = false;
};
/// The bytes of a key in record form from attribute first on
uint64_t recordKeyLength(const KeyDescription& keys, const LoggedKeySource& source, uint32_t first);
/// Writes a key in record form from attribute first on; returns the byte behind it
std::byte* writeRecordKey(const KeyDescription& keys, std::byte* cursor, const LoggedKeySource& source, uint32_t first);
/// Decodes a record-form key stored from attribute keyFirst into a node
/// slot or fence; returns the byte behind the key
const std::byte* readRecordKey(const KeyDescription& keys, const BTreeNodeDestination& destination, const std::byte* key, uint32_t keyFirst);
/// The byte behind a record-form key stored from attribute keyFirst, which
/// must end at or before end; a key running past it (a damaged log) or an
/// attribute beyond the key raises XX000
const std::byte* checkedRecordKeyEnd(const KeyDescription& keys, const std::byte* key, const std::byte* end, uint32_t keyFirst);
/// The byte behind n bytes at cursor, which must end at or before end;
/// raises XX000 otherwise
const std::byte* checkedBytes(const std::byte* cursor, const std::byte* end, uint64_t n);
/// A full key in record form in a buffer of its own
std::vector<std::byte> fullRecordKey(const KeyDescription& keys, const LoggedKeySource& source);
/// The prefix length of a node with two fences given as full record-form
/// keys: 0 when one is infinite, else by the prefix rule down to known
uint32_t recordFencePrefix(const KeyDescription& keys, const std::byte* lower, const std::byte* upper, uint32_t known);
/// Writes the header of a leaf that is (re)built with a prefix length and
/// an epoch: no entries, an empty heap, no statistics; the level stays
void resetLeafHeader(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize, uint32_t prefixLength, uint64_t epoch);
//---------------------------------------------------------------------------
/// A copy of a node page in the current transaction's memory pool, given
/// back when the copy goes away
class NodePageCopy {
    /// The copy
    std::byte* copy;
    /// Its bytes
    uint64_t size;

    public:
    /// Copies the page
    NodePageCopy(const std::byte* page, uint64_t size);
    /// Destructor; returns the memory
    ~NodePageCopy();
    NodePageCopy(const NodePageCopy&) = delete;
    NodePageCopy& operator=(const NodePageCopy&) = delete;

    /// The copy
    std::byte* get() const { return copy; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
