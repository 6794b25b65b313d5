#include "rts/index/BTreeLogPayload.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo::btreelog {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char* btreeLogPayloadSource = "rts/index/BTreeLogPayload";
}
//---------------------------------------------------------------------------
uint64_t nodePageSize(const PageGuard& guard)
// By the size class of the page id
{
    return pageid::pageLength(guard.getFrame()->pageId.load());
}
//---------------------------------------------------------------------------
uint64_t recordKeyLength(const KeyDescription& keys, const LoggedKeySource& source, uint32_t first)
// Fixed part from the attribute on, then the long strings
{
    return keys.entryStride(first) + (keys.hasStrings ? BTreeKeyCopy::nodeKeyStringBytes(keys, first, source.view) : 0);
}
//---------------------------------------------------------------------------
std::byte* writeRecordKey(const KeyDescription& keys, std::byte* cursor, const LoggedKeySource& source, uint32_t first)
// The key copy's record form
{
    return cursor + BTreeKeyCopy::extractNodeKey(keys, {cursor, first}, source.view, source.clearFlags);
}
//---------------------------------------------------------------------------
const std::byte* readRecordKey(const KeyDescription& keys, const BTreeNodeDestination& destination, const std::byte* key, uint32_t keyFirst)
// The key copy's decoding; the record's length says where the next field starts
{
    BTreeKeyCopy::decodeStoredKey(keys, destination, key, keyFirst);
    return key + BTreeKeyCopy::storedKeyLength(keys, key, keyFirst);
}
//---------------------------------------------------------------------------
const std::byte* checkedBytes(const std::byte* cursor, const std::byte* end, uint64_t n)
// Compared as distances, which never overflow
{
    if (cursor > end || static_cast<uint64_t>(end - cursor) < n) throw RuntimeException(sqlstate::InternalError, sourceMessage(btreeLogPayloadSource, "database is in an inconsistent state"));
    return cursor + n;
}
//---------------------------------------------------------------------------
const std::byte* checkedRecordKeyEnd(const KeyDescription& keys, const std::byte* key, const std::byte* end, uint32_t keyFirst)
// The fixed part first: it holds the lengths of the strings behind it
{
    if (keyFirst >= keys.attributes.size()) checkedBytes(end, end, 1);
    checkedBytes(key, end, keys.entryStride(keyFirst));
    return checkedBytes(key, end, BTreeKeyCopy::storedKeyLength(keys, key, keyFirst));
}
//---------------------------------------------------------------------------
std::vector<std::byte> fullRecordKey(const KeyDescription& keys, const LoggedKeySource& source)
// Sized first, then written
{
    std::vector<std::byte> key(recordKeyLength(keys, source, 0));
    writeRecordKey(keys, key.data(), source, 0);
    return key;
}
//---------------------------------------------------------------------------
uint32_t recordFencePrefix(const KeyDescription& keys, const std::byte* lower, const std::byte* upper, uint32_t known)
// A record-form key's strings are offsets from its start, as a node's are
// from the page: each key is its own base
{
    if (BTreeNode::isInfiniteFence(keys, lower) || BTreeNode::isInfiniteFence(keys, upper)) return 0;
    const std::byte* lowerEnd = lower + BTreeKeyCopy::storedKeyLength(keys, lower, 0);
    const std::byte* upperEnd = upper + BTreeKeyCopy::storedKeyLength(keys, upper, 0);
    return BTreeNode::prefixLengthOf(keys, lower, lowerEnd, lower, upper, upperEnd, upper, known);
}
//---------------------------------------------------------------------------
void resetLeafHeader(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize, uint32_t prefixLength, uint64_t epoch)
// Field by field
{
    auto& header = BTreeNode::leafHeader(leaf);
    header.node.prefixLength = prefixLength;
    header.node.fenceSize = keys.fullStride();
    header.node.slotKeySize = keys.entryStride(prefixLength);
    header.node.count = 0;
    header.node.heapStart = static_cast<uint32_t>(pageSize);
    header.node.heapUsed = 0;
    header.node.markedCount = 0;
    header.removedCount = 0;
    header.bulkLoadEpoch = epoch;
    header.insertCount = 0;
    header.sequentialInsertCount = 0;
    header.lastInsertPosition = 0;
}
//---------------------------------------------------------------------------
NodePageCopy::NodePageCopy(const std::byte* page, uint64_t size)
    : copy(static_cast<std::byte*>(currentTransaction()->memoryPool.allocate(size))), size(size)
// From the pool of the current transaction
{
    std::memcpy(copy, page, size);
}
//---------------------------------------------------------------------------
NodePageCopy::~NodePageCopy()
// Back to the pool
{
    currentTransaction()->memoryPool.deallocate(copy, size);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
