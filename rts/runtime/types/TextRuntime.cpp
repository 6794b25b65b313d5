#include "rts/runtime/types/TextRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The empty string, also the slot content for SQL NULL
constexpr RuntimeString emptyString = {0, 0};
//---------------------------------------------------------------------------
/// Does the value refer to bytes of this storage class?
inline bool hasClass(const RuntimeString& value, unsigned storageClass)
// Inline strings have no class
{
    return !value.isInline() && value.storageClass() == storageClass;
}
//---------------------------------------------------------------------------
/// The value with another storage class; only for out-of-line values
inline RuntimeString withClass(RuntimeString value, unsigned storageClass)
// Replaces the top two bits of word 1
{
    value.word1 = (value.word1 & RuntimeString::addressMask) | (uint64_t(storageClass) << RuntimeString::classShift);
    return value;
}
//---------------------------------------------------------------------------
/// Returns the pool block of a transient value; nothing for other values
inline void releaseTransient(const RuntimeString& value)
// Released like a temporary
{
    if (!hasClass(value, RuntimeString::Transient)) return;
    RuntimeString owned = withClass(value, RuntimeString::Temporary);
    RuntimeString::releaseTemporary(owned);
}
//---------------------------------------------------------------------------
/// What an owning slot holds for a value; borrowed and transient bytes are
/// copied into the pool when copyShared (a copy of class copyClass), else
/// referenced as persistent
RuntimeString owningContent(RuntimeString value, bool copyShared, unsigned copyClass = RuntimeString::Persistent)
// Temporaries move in as transient
{
    if (value.isInline()) return value;
    switch (value.storageClass()) {
        case RuntimeString::Borrowed:
        case RuntimeString::Transient:
            if (copyShared) return RuntimeString::createCopy(value.data(), value.length(), copyClass);
            return withClass(value, RuntimeString::Persistent);
        case RuntimeString::Temporary: return withClass(value, RuntimeString::Transient);
        default: return value;
    }
}
//---------------------------------------------------------------------------
/// Replaces the content of an owning slot. The new content is made before
/// the old one is released, so a value that borrows the slot's own bytes is
/// still intact when it is copied.
void updateSlot(RuntimeString* slot, RuntimeString value, bool isNull, bool copyShared, unsigned copyClass = RuntimeString::Persistent)
// Make, release, store; the slot may lie unaligned in a packed row
{
    RuntimeString content = isNull ? emptyString : owningContent(value, copyShared, copyClass);
    RuntimeString old;
    std::memcpy(static_cast<void*>(&old), slot, sizeof(old));
    releaseTransient(old);
    std::memcpy(static_cast<void*>(slot), &content, sizeof(content));
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::makePersistentTransient(RuntimeString value)
// 0 -> 2
{
    return hasClass(value, RuntimeString::Persistent) ? withClass(value, RuntimeString::Transient) : value;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::makeTemporaryTransient(RuntimeString value)
// 2 -> 1, 3 -> 2
{
    if (value.isInline()) return value;
    unsigned storageClass = value.storageClass();
    return (storageClass >= RuntimeString::Transient) ? withClass(value, storageClass - 1) : value;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::makeTemporaryTransientNull(RuntimeString value, bool isNull)
// The empty string for NULL
{
    return isNull ? emptyString : makeTemporaryTransient(value);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::makeTransientTemporary(RuntimeString value)
// 2 -> 3
{
    return hasClass(value, RuntimeString::Transient) ? withClass(value, RuntimeString::Temporary) : value;
}
//---------------------------------------------------------------------------
void TextRuntime::freeTemporary(RuntimeString value)
// Only temporaries own their bytes
{
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
void TextRuntime::freeTransient(RuntimeString value)
// Only transient values are released
{
    releaseTransient(value);
}
//---------------------------------------------------------------------------
/// Stores a string into a slot of a packed row, which need not be aligned
static void textStoreUnaligned(RuntimeString* slot, const RuntimeString& value)
// Byte copy
{
    std::memcpy(static_cast<void*>(slot), &value, sizeof(RuntimeString));
}
//---------------------------------------------------------------------------
void TextRuntime::storeOwning(RuntimeString* slot, RuntimeString value)
// Copies shared bytes
{
    textStoreUnaligned(slot, owningContent(value, true));
}
//---------------------------------------------------------------------------
void TextRuntime::storeOwningHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull)
// Empty for NULL
{
    textStoreUnaligned(slot, isNull ? emptyString : owningContent(value, true));
}
//---------------------------------------------------------------------------
void TextRuntime::storeOwningPersistent(RuntimeString* slot, RuntimeString value)
// References shared bytes
{
    textStoreUnaligned(slot, owningContent(value, false));
}
//---------------------------------------------------------------------------
void TextRuntime::storeOwningPersistentHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull)
// Empty for NULL
{
    textStoreUnaligned(slot, isNull ? emptyString : owningContent(value, false));
}
//---------------------------------------------------------------------------
void TextRuntime::storeTransient(RuntimeString* slot, RuntimeString value)
// The class steps down like makeTemporaryTransient
{
    textStoreUnaligned(slot, makeTemporaryTransient(value));
}
//---------------------------------------------------------------------------
void TextRuntime::storeTransientHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull)
// Empty for NULL
{
    textStoreUnaligned(slot, isNull ? emptyString : makeTemporaryTransient(value));
}
//---------------------------------------------------------------------------
void TextRuntime::initSharedStrings(uint8_t* caches, uint64_t count)
// Zero bytes: empty slots, counters at zero
{
    std::memset(caches, 0, count * sizeof(SharedStringCache));
}
//---------------------------------------------------------------------------
void TextRuntime::storeOwningShared(uint8_t* cacheBytes, RuntimeString* slot, RuntimeString value, uint64_t isNull)
// A temporary keeps its move into the slot; the copies are persistent, so
// no holder releases them and any number of slots may refer to one
{
    auto* cache = reinterpret_cast<SharedStringCache*>(cacheBytes);
    uint32_t length = value.length();
    if (isNull || value.isInline() || length > SharedStringCache::longestShared || value.isTemporary() || cache->disabled) {
        storeOwningHandlingNull(slot, value, isNull != 0);
        return;
    }
    // Word 0 holds the length and the first four bytes; an empty slot's is 0.
    // The found or new copy moves to the front of its set, so that a miss
    // replaces the least recently used one
    RuntimeString* set = cache->slots + (hashBytes(value.data(), length, 0) & (SharedStringCache::setCount - 1)) * SharedStringCache::ways;
    unsigned way = 0;
    while (way < SharedStringCache::ways && !(set[way].word0 == value.word0 && std::memcmp(set[way].data(), value.data(), length) == 0)) ++way;
    bool hit = way < SharedStringCache::ways;
    RuntimeString shared = hit ? set[way] : RuntimeString::createCopy(value.data(), length, RuntimeString::Persistent);
    for (way = hit ? way : SharedStringCache::ways - 1; way > 0; --way) set[way] = set[way - 1];
    set[0] = shared;
    textStoreUnaligned(slot, shared);
    cache->hits += hit;
    if (++cache->lookups == SharedStringCache::reviewInterval) {
        cache->disabled = cache->hits < SharedStringCache::reviewInterval / 4;
        cache->lookups = cache->hits = 0;
    }
}
//---------------------------------------------------------------------------
void TextRuntime::clearOwning(RuntimeString* slot)
// Only transient content is owned; the slot may lie unaligned in a row
{
    RuntimeString content;
    std::memcpy(static_cast<void*>(&content), slot, sizeof(content));
    if (!hasClass(content, RuntimeString::Transient)) return;
    releaseTransient(content);
    textStoreUnaligned(slot, emptyString);
}
//---------------------------------------------------------------------------
void TextRuntime::updateOwning(RuntimeString* slot, RuntimeString value)
// Replaces the content, copying shared bytes
{
    updateSlot(slot, value, false, true);
}
//---------------------------------------------------------------------------
void TextRuntime::updateOwningHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull)
// Replaces the content, copying shared bytes; empty for NULL
{
    updateSlot(slot, value, isNull, true);
}
//---------------------------------------------------------------------------
void TextRuntime::updateOwningOwnCopy(RuntimeString* slot, RuntimeString value)
// The copy is transient: the slot's next update or clear releases it
{
    updateSlot(slot, value, false, true, RuntimeString::Transient);
}
//---------------------------------------------------------------------------
void TextRuntime::updateOwningPersistent(RuntimeString* slot, RuntimeString value)
// Replaces the content, referencing shared bytes
{
    updateSlot(slot, value, false, false);
}
//---------------------------------------------------------------------------
void TextRuntime::updateOwningPersistentHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull)
// Replaces the content, referencing shared bytes; empty for NULL
{
    updateSlot(slot, value, isNull, false);
}
//---------------------------------------------------------------------------
char* TextRuntime::serializeString(char* destination, RuntimeString value, bool isNull)
// Raw bytes, then the temporary is released
{
    if (isNull) return destination;
    uint32_t length = value.length();
    std::memcpy(destination, value.data(), length);
    RuntimeString::releaseTemporary(value);
    return destination + length;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::deserializeString(const char* data, uint32_t length)
// Refers to the serialised bytes
{
    return RuntimeString::create(data, length, RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::makePersistentTransient = RuntimeFunctionDescriptor::describe("makePersistentTransient", &TextRuntime::makePersistentTransient, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::makeTemporaryTransient = RuntimeFunctionDescriptor::describe("makeTemporaryTransient", &TextRuntime::makeTemporaryTransient, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::makeTemporaryTransientNull = RuntimeFunctionDescriptor::describe("makeTemporaryTransientNull", &TextRuntime::makeTemporaryTransientNull, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::makeTransientTemporary = RuntimeFunctionDescriptor::describe("makeTransientTemporary", &TextRuntime::makeTransientTemporary, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::freeTemporary = RuntimeFunctionDescriptor::describe("freeTemporary", &TextRuntime::freeTemporary, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::freeTransient = RuntimeFunctionDescriptor::describe("freeTransient", &TextRuntime::freeTransient, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeOwning = RuntimeFunctionDescriptor::describe("storeOwning", &TextRuntime::storeOwning, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeOwningHandlingNull = RuntimeFunctionDescriptor::describe("storeOwningHandlingNull", &TextRuntime::storeOwningHandlingNull, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeOwningPersistent = RuntimeFunctionDescriptor::describe("storeOwningPersistent", &TextRuntime::storeOwningPersistent, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeOwningPersistentHandlingNull = RuntimeFunctionDescriptor::describe("storeOwningPersistentHandlingNull", &TextRuntime::storeOwningPersistentHandlingNull, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeTransient = RuntimeFunctionDescriptor::describe("storeTransient", &TextRuntime::storeTransient, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeTransientHandlingNull = RuntimeFunctionDescriptor::describe("storeTransientHandlingNull", &TextRuntime::storeTransientHandlingNull, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::initSharedStrings = RuntimeFunctionDescriptor::describe("initSharedStrings", &TextRuntime::initSharedStrings, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::storeOwningShared = RuntimeFunctionDescriptor::describe("storeOwningShared", &TextRuntime::storeOwningShared, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::clearOwning = RuntimeFunctionDescriptor::describe("clearOwning", &TextRuntime::clearOwning, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::updateOwning = RuntimeFunctionDescriptor::describe("updateOwning", &TextRuntime::updateOwning, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::updateOwningOwnCopy = RuntimeFunctionDescriptor::describe("updateOwningOwnCopy", &TextRuntime::updateOwningOwnCopy, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::updateOwningHandlingNull = RuntimeFunctionDescriptor::describe("updateOwningHandlingNull", &TextRuntime::updateOwningHandlingNull, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::updateOwningPersistent = RuntimeFunctionDescriptor::describe("updateOwningPersistent", &TextRuntime::updateOwningPersistent, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::updateOwningPersistentHandlingNull = RuntimeFunctionDescriptor::describe("updateOwningPersistentHandlingNull", &TextRuntime::updateOwningPersistentHandlingNull, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::serializeString = RuntimeFunctionDescriptor::describe("serializeString", &TextRuntime::serializeString, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::deserializeString = RuntimeFunctionDescriptor::describe("deserializeString", &TextRuntime::deserializeString, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
