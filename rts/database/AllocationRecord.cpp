/*
 * Encodes one change to the page allocator's pages as a log payload and carries that change out,
 * with the same code for normal operation and redo. In normal operation write fills the payload
 * and takes the page id from the latched frame, while apply changes the page bytes. Some types
 * consult that page id in apply, so it has to be set by then. Redo decodes the payload with read
 * and calls the same apply, installing page ids where normal operation moves a live reference.
 * Undo changes no page itself but hands the page id back to the allocator.
 */
#include "rts/database/AllocationRecord.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cassert>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* allocationRecordSource = "rts/database/AllocationRecord";
//---------------------------------------------------------------------------
/// The payload sizes by type
constexpr uint64_t payloadSizes[] = {44, 20, 20, 20, 24, 20, 20, 12, 12, 16, 24};
//---------------------------------------------------------------------------
/// Stores a value at a payload offset
template <typename T>
void storeAt(char* payload, uint64_t offset, T value)
// Unaligned
{
    std::memcpy(payload + offset, &value, sizeof(value));
}
//---------------------------------------------------------------------------
/// Loads a value from a payload offset
template <typename T>
T loadAt(const char* payload, uint64_t offset)
// Unaligned
{
    T value;
    std::memcpy(&value, payload + offset, sizeof(value));
    return value;
}
//---------------------------------------------------------------------------
/// Puts the page id into a reference slot: the carried reference during
/// normal operation, its unswizzled form in redo
void installReference(PageReference& slot, PageReference* reference, PageId pageId)
// The slot holds no frame: it is empty, or unswizzled in redo
{
    // Moving empties the carried reference and makes the slot the parent of a resident frame, so a
    // record with a reference can be applied only once. Without one, page id 5 is stored as 5 * 2
    // + 1 = 11.
    if (reference)
        slot.moveFrom(*reference);
    else
        slot.store(PageReference::unswizzled(pageId));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t AllocationRecord::payloadSize(Type type)
// From the table
{
    return payloadSizes[static_cast<uint32_t>(type)];
}
//---------------------------------------------------------------------------
bool AllocationRecord::read(const char* payload, uint64_t length, AllocationRecord& record)
// The prefix, then the type's fields
{
    if (length < fieldsOffset) return false;
    uint32_t type = loadAt<uint32_t>(payload, typeOffset);
    // The type is checked before it indexes the table. The length test then covers the field loads
    // below: a type 4 payload of 20 bytes fails against 24, while a longer payload passes and its
    // tail is ignored.
    if (type > lastType || length < payloadSizes[type]) return false;
    record = AllocationRecord();
    record.type = static_cast<Type>(type);
    record.pageId = loadAt<uint64_t>(payload, 0);
    bool removesChild = record.type == Type::RemoveFreeListChild || record.type == Type::ReuseFreePage;
    // The range goes by enumerator value, as the size table does, so a type inserted in the middle
    // shifts both.
    if ((type >= 1 && type <= 6) || record.type == Type::ReuseFreePage) record.target = loadAt<uint64_t>(payload, fieldsOffset);
    if (removesChild) record.childIndex = loadAt<uint32_t>(payload, fieldsOffset + 8);
    if (record.type == Type::ClearReference) {
        record.referenceOffset = loadAt<uint32_t>(payload, fieldsOffset);
        // The sum is formed in 64 bits, so an offset near 2^32 cannot wrap to a small one. By this
        // point record is already overwritten, even when the result is false.
        if (uint64_t(record.referenceOffset) + sizeof(PageReference) > pageid::pageLength(record.pageId)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void AllocationRecord::write(ExclusiveGuard& page, LogRecordWriter& writer)
// Reserve, then prefix and fields; the reserved bytes of type 0 are zero
{
    uint64_t size = payloadSize(type);
    writer.reserve(size);
    char* payload = writer.payload();
    std::memset(payload, 0, size);
    // Replaces whatever page id the record held, so the log names the page that is actually
    // latched.
    pageId = page.getFrame()->pageId.load();
    storeAt(payload, 0, pageId);
    storeAt(payload, typeOffset, static_cast<uint32_t>(type));
    // The size tells whether a target fits. InitAllocatorRoot is long enough at 44 bytes but
    // carries none, so its field bytes stay zero.
    if (size >= fieldsOffset + 8 && type != Type::InitAllocatorRoot) storeAt(payload, fieldsOffset, target);
    if (type == Type::RemoveFreeListChild || type == Type::ReuseFreePage) storeAt(payload, fieldsOffset + 8, childIndex);
    if (type == Type::ClearReference) storeAt(payload, fieldsOffset, referenceOffset);
}
//---------------------------------------------------------------------------
void AllocationRecord::apply(std::byte* page) const
// The same code for normal operation and redo
{
    switch (type) {
        case Type::InitAllocatorRoot: AllocatorRootPageOwner::counter(page) = PageAllocator::firstCounter; break;
        case Type::AllocateFromCounter:
        // The counter advances by two to the power of the size class: a target of class 3 adds 8.
        // Both types change the page alike, but undo accepts only AllocatePageId.
        case Type::AllocatePageId: AllocatorRootPageOwner::counter(page) += uint64_t(1) << pageid::sizeClass(target); break;
        case Type::DetachFreeListRoot: detachFreeListRoot(page); break;
        case Type::RemoveFreeListChild: removeFreeListChild(page); break;
        case Type::ReuseFreePage:
            // The reused page hung either directly below the allocator root or in the child list
            // of another free page; the id of the changed page tells which.
            if (pageId == AllocatorRootPageOwner::pageId)
                detachFreeListRoot(page);
            else
                removeFreeListChild(page);
            break;
        case Type::SetFreeListRoot: installReference(AllocatorRootPageOwner::freeListRoot(page, pageid::sizeClass(target)), reference, target); break;
        case Type::AddFreeListChild: {
            // The count is also the index of the first unused slot: with 3 children the new one
            // goes to index 3 and the count becomes 4.
            uint32_t count = FreeListPageOwner::childCount(page);
            installReference(FreeListPageOwner::child(page, count), reference, target);
            FreeListPageOwner::setChildCount(page, count + 1);
            break;
        }
        case Type::ClearFreedPage: FreeListPageOwner::clear(page, 8, pageid::pageLength(pageId)); break;
        case Type::ClearReusedPage: FreeListPageOwner::clear(page, 8, pageid::unitLength); break;
        case Type::ClearReference: reinterpret_cast<PageReference*>(page + referenceOffset)->store(0); break;
    }
}
//---------------------------------------------------------------------------
void AllocationRecord::detachFreeListRoot(std::byte* page) const
// The root's slot of the target's class
{
    // A plain store requires that the slot holds no resident frame, so a swizzled reference must
    // have been moved out beforehand.
    AllocatorRootPageOwner::freeListRoot(page, pageid::sizeClass(target)).store(0);
}
//---------------------------------------------------------------------------
void AllocationRecord::removeFreeListChild(std::byte* page) const
// The last child moves into the slot
{
    uint32_t count = FreeListPageOwner::childCount(page);
    assert(count && childIndex < count);
    // Emptied first because moveFrom asserts that its destination holds no frame.
    FreeListPageOwner::child(page, childIndex).store(0);
    // With 5 children and index 1, child 4 moves to slot 1 and leaves 0 behind, so the slot past
    // the new count is empty. The last child must be skipped: moveFrom on itself would wait for
    // the lock it already holds.
    if (childIndex != count - 1) FreeListPageOwner::child(page, childIndex).moveFrom(FreeListPageOwner::child(page, count - 1));
    FreeListPageOwner::setChildCount(page, count - 1);
}
//---------------------------------------------------------------------------
void AllocationRecord::redo(const char* payload, uint64_t length, ExclusiveGuard& guard)
// Unknown types do nothing; a known type must have its fields
{
    // A payload too short to contain a type is not skipped here; it reaches read, which rejects
    // it, and redo throws.
    if (length >= fieldsOffset && loadAt<uint32_t>(payload, typeOffset) > lastType) return;
    AllocationRecord record;
    if (!read(payload, length, record)) throw RuntimeException(sqlstate::InternalError, sourceMessage(allocationRecordSource, "database is in an inconsistent state"));
    record.apply(guard.getPage());
}
//---------------------------------------------------------------------------
void AllocationRecord::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// Only a published allocation goes back
{
    AllocationRecord record;
    // Unlike in redo, an unknown type is an error here, since read refuses it.
    if (!read(payload, length, record) || (record.type != Type::AllocatePageId && record.type != Type::ReuseFreePage)) throw RuntimeException(sqlstate::InternalError, sourceMessage(allocationRecordSource, "cannot undo redo-only action"));
    Transaction* transaction = currentTransaction();
    assert(transaction && transaction->getDatabase());
    // Needs a current transaction with a database. The last argument tells the allocator whether
    // the page id came from a free page or from the counter.
    transaction->getDatabase()->getPageAllocator().returnPageId(record.target, header.threadPartId, header.lsn, record.type == Type::ReuseFreePage);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
