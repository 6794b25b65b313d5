/*
 * Emits IR that reads and writes the attributes of fixed-size rows whose null bits sit in bytes
 * behind the attribute data. The load methods turn a slot and its null bit into an SQLValue. The
 * single-attribute stores and updates pick a StringWrite and a NullWrite and hand over to
 * writeAttribute; the row-wide ones reach it through writeRow. NullByteCache keeps one null byte
 * as an IR value between attributes, so neighbouring bits share a load and a store. It remembers
 * the byte index but not the row, so one cache must not be carried over to another row.
 */
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The physical class of a type
uint8_t classOf(TypeWord type) { return logicForType(type).physicalClass(); }
/// A byte as an IR type
IRType byteType() { return IRType(IRTypeKind::Int8); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
enum class RowLayout::StringWrite : uint8_t {
    /// The 16 bytes as they are
    Raw,
    /// storeOwning and its variants
    Owning,
    /// storeTransient and its variants
    Transient,
    /// updateOwning and its variants
    UpdateOwning,
    /// updateOwningOwnCopy, updateOwningPersistent for persistent values
    UpdateOwnCopy,
    /// storeOwningShared
    Shared
};
//---------------------------------------------------------------------------
enum class RowLayout::NullWrite : uint8_t {
    /// The null bit is not touched
    Untouched,
    /// Set from the value; the byte is read from the row
    Loaded,
    /// Set from the value; a non-string attribute starts the byte from 0
    FreshUnlessString
};
//---------------------------------------------------------------------------
NullByteCache::NullByteCache(NullByteCache&& other) noexcept
// Takes the state, leaves the other empty
    : layout(other.layout), bytePointer(other.bytePointer), byteValue(other.byteValue), byteIndex(other.byteIndex), dirty(other.dirty)
{
    // An index of -1 means that no byte is cached. Together with the cleared dirty flag it keeps
    // the destructor of the moved-from cache from emitting the same store a second time.
    other.byteIndex = -1;
    other.dirty = false;
}
//---------------------------------------------------------------------------
NullByteCache& NullByteCache::operator=(NullByteCache&& other) noexcept
// Keeps the own layout
{
    // Without this test a self-move would reset the index and the dirty flag below and lose the
    // pending store.
    if (this != &other) {
        bytePointer = other.bytePointer;
        byteValue = other.byteValue;
        byteIndex = other.byteIndex;
        dirty = other.dirty;
        other.byteIndex = -1;
        other.dirty = false;
    }
    return *this;
}
//---------------------------------------------------------------------------
NullByteCache::~NullByteCache() noexcept
// A failure here ends the process (noexcept)
{
    // The store is emitted wherever the code generator stands when the cache goes out of scope.
    // Call flush first where the position matters; after that the destructor emits nothing.
    writeBack();
}
//---------------------------------------------------------------------------
void NullByteCache::writeBack()
// The store through the byte pointer
{
    if (!dirty) return;
    bytePointer.store(byteType(), byteValue);
    // The byte stays cached and is merely clean now, so later accesses to it need no new load.
    dirty = false;
}
//---------------------------------------------------------------------------
void NullByteCache::flush()
// Emits the store of a dirty byte
{
    writeBack();
}
//---------------------------------------------------------------------------
void NullByteCache::load(IRBytePtr row, uint32_t index, bool fresh)
// Writes the previous byte back first
{
    // This must come before the pointer and value are replaced, since the pending store still
    // needs the old ones.
    writeBack();
    byteIndex = static_cast<int32_t>(index);
    // The null bytes start right behind the attribute data: with a data size of 40, byte 1 lies at
    // offset 41 of the row.
    bytePointer = RowLayout::addressAt(row, index + layout->getDataSize());
    // A fresh byte starts as the constant 0 without reading the row. Bits of that byte that are
    // not set afterwards are therefore written back as 0, whatever the row held before.
    byteValue = fresh ? IRUInt8(*row.codegen, 0) : IRUInt8(row.codegen, bytePointer.load(byteType()));
}
//---------------------------------------------------------------------------
void NullByteCache::ensureLoaded(IRBytePtr row, uint32_t index, bool fresh)
// Only when another byte is cached
{
    // The fresh argument has no effect if the byte is already cached, so bits set earlier through
    // this cache survive a later fresh write.
    if (byteIndex != static_cast<int32_t>(index)) load(row, index, fresh);
}
//---------------------------------------------------------------------------
void NullByteCache::setNull(IRBytePtr row, uint32_t bit, bool isNull, bool fresh)
// Or the mask in, or and its complement
{
    ensureLoaded(row, bit / 8, fresh);
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    // The null state is known while generating, so one IR operation is enough. For bit 10 this is
    // byte 1 with mask 4: NULL ors 0x04 in, a present value ands with 0xFB.
    byteValue = isNull ? (byteValue | mask) : (byteValue & static_cast<uint8_t>(~mask));
    dirty = true;
}
//---------------------------------------------------------------------------
void NullByteCache::setNullFrom(IRBytePtr row, uint32_t bit, IRBool isNull, bool fresh)
// Clears the bit, then ors the shifted condition in
{
    ensureLoaded(row, bit / 8, fresh);
    uint8_t shift = static_cast<uint8_t>(bit % 8);
    uint8_t mask = static_cast<uint8_t>(1u << shift);
    // The condition is known only at run time, so it is widened to 0 or 1 and shifted into place.
    // The old bit has to be cleared first, because the or alone could not turn a 1 into a 0. Bit
    // 10 gives shift 2: and with 0xFB, then or with isNull << 2.
    byteValue = (byteValue & static_cast<uint8_t>(mask ^ 0xFF)) | (IRUInt8(isNull) << shift);
    dirty = true;
}
//---------------------------------------------------------------------------
IRBool NullByteCache::isNull(IRBytePtr row, uint32_t bit)
// Reads the byte from the row when it is not cached
{
    // Asking for a bit in another byte replaces the cached one, which first emits the store of
    // that byte if it is dirty. A read can thus produce a write.
    ensureLoaded(row, bit / 8, false);
    return (byteValue & static_cast<uint8_t>(1u << (bit % 8))) != 0;
}
//---------------------------------------------------------------------------
NullByteCache NullByteCache::merge(CodeGen& codegen, uint32_t blockA, NullByteCache& a, uint32_t blockB, NullByteCache& b)
// Phis for the same byte; otherwise write-backs at the end of both predecessors
{
    NullByteCache result(*a.layout);
    // Two caches without a byte also match here and give an empty result.
    if (a.byteIndex == b.byteIndex) {
        result.byteIndex = a.byteIndex;
        if (a.byteIndex >= 0) {
            // Each branch may have computed the address with its own instruction, so the pointer
            // needs a phi just as the value does.
            result.bytePointer = IRPtr(&codegen, codegen.phi2(blockA, a.bytePointer.id, blockB, b.bytePointer.id));
            result.byteValue = IRUInt8(&codegen, codegen.phi2(blockA, a.byteValue.id, blockB, b.byteValue.id));
            // One dirty side is enough. The path through the clean side then writes back the value
            // the byte already had there.
            result.dirty = a.dirty || b.dirty;
        }
        // The pending store now belongs to the result. If the inputs stayed dirty, their
        // destructors would emit it again.
        a.dirty = false;
        b.dirty = false;
        return result;
    }
    for (auto [block, cache] : {std::pair{blockA, &a}, std::pair{blockB, &b}}) {
        // With different bytes cached, no single byte is known after the join, so the result stays
        // empty and each pending store has to happen on its own path.
        if (!cache->dirty) continue;
        // Emitted here, then moved in front of the block's terminating branch
        IRInstructionMark mark(codegen.getProgram());
        // The mark is taken before this call so that the emitted store falls behind it and can be
        // moved as a unit.
        cache->writeBack();
        mark.moveTo(block);
    }
    return result;
}
//---------------------------------------------------------------------------
IRUInt64 RowLayout::sizeConstant(CodeGen& codegen) const
// The total size
{
    return IRUInt64(codegen, totalSize);
}
//---------------------------------------------------------------------------
IRBytePtr RowLayout::nextRow(IRBytePtr row) const
// Only the constant offset changes
{
    // No IR is emitted, as the step is folded into later addresses. The row is passed by value, so
    // the caller's pointer keeps its place.
    row.offset += static_cast<int32_t>(totalSize);
    return row;
}
//---------------------------------------------------------------------------
IRPtr RowLayout::addressAt(IRBytePtr row, uint32_t offset)
// A byte-wise address with the sum as unsigned 32-bit index; the pointer itself for 0
{
    IRPtr base(row.codegen, row.id);
    // Unsigned wrap-around makes a negative row offset work as long as the sum is not negative: -8
    // plus 24 gives 16. A negative sum would turn into a huge index.
    uint32_t sum = static_cast<uint32_t>(row.offset) + offset;
    if (!sum) return base;
    return base.elementAtUnsigned(IRUInt32(*row.codegen, sum), byteType());
}
//---------------------------------------------------------------------------
SQLValue RowLayout::loadAttribute(IRBytePtr row, uint32_t index, NullByteCache& cache, uint8_t flag) const
// The null bit first, then the value
{
    uint32_t nullIndicator = SQLValue::noValue;
    if (typeword::isNullable(types[index])) nullIndicator = cache.isNull(row, entries[index].nullBit).id;
    // The value is loaded without testing the null bit, so for a NULL attribute it is just
    // whatever the slot holds. Users have to consult the indicator first.
    uint32_t value = row.load(static_cast<int32_t>(entries[index].offset), irTypeOfPhysicalClass(classOf(types[index])));
    return SQLValue{row.codegen, value, nullIndicator, types[index], flag};
}
//---------------------------------------------------------------------------
SQLValue RowLayout::loadAttributeIgnoringNull(IRBytePtr row, uint32_t index, uint8_t flag) const
// No null indicator
{
    // The cache is not involved, and a nullable type yields a value without indicator too. This
    // fits attributes already known to be present.
    uint32_t value = row.load(static_cast<int32_t>(entries[index].offset), irTypeOfPhysicalClass(classOf(types[index])));
    return SQLValue{row.codegen, value, SQLValue::noValue, types[index], flag};
}
//---------------------------------------------------------------------------
SQLValue RowLayout::loadAttributeRelocated(IRBytePtr row, IRPtr base, uint32_t index, IRPtr limit, NullByteCache& cache, uint32_t storageClass) const
// Long strings hold their offset from base in word 1
{
    uint8_t flag = static_cast<uint8_t>(storageClass);
    // Other types contain no offset to relocate and take the ordinary path.
    if (!isStringRepresentation(types[index])) return loadAttribute(row, index, cache, flag);
    CodeGen& codegen = *row.codegen;
    uint32_t nullIndicator = SQLValue::noValue;
    if (typeword::isNullable(types[index])) nullIndicator = cache.isNull(row, entries[index].nullBit).id;
    int32_t offset = static_cast<int32_t>(entries[index].offset);
    IRType int64(IRTypeKind::Int64);
    IRUInt64 w0(&codegen, row.load(offset, int64)), w1(&codegen, row.load(offset + 8, int64));
    // Narrowing keeps the low 32 bits of word 0, which hold the length.
    IRUInt32 length(w0);
    IRBool isLong = length > 12u;
    IRData128 stored = IRData128::build(w0, w1);
    // Turns the offset in word 1 into an address by adding base, and puts the storage class into
    // the top two bits. The or requires those bits of the address to be 0. Length and prefix in
    // word 0 stay unchanged.
    IRData128 relocated = IRData128::build(w0, (IRUInt64(base) + w1) | (uint64_t(storageClass) << 62));
    IRData128 zero(codegen, 0, 0);
    // One past the last byte of the string, computed as base plus offset plus length. For short
    // strings word 1 is content and this address is meaningless; the outer select below discards
    // it.
    IRPtr end = base.elementAtValue(w1, byteType()).elementAtUnsigned(length, byteType());
    IRBool beyond = end.distance(limit, byteType()) > 0;
    // Selects instead of branches, so both alternatives are computed in every case. Up to 12 bytes
    // the stored halves pass unchanged; a long string whose end compares beyond limit becomes the
    // all-zero value, which has length 0.
    uint32_t value = isLong.select(beyond.select(zero.id, relocated.id), stored.id);
    return SQLValue{&codegen, value, nullIndicator, types[index], flag};
}
//---------------------------------------------------------------------------
void RowLayout::loadRowPrefix(std::vector<SQLValue>& out, uint32_t count, uint8_t flag, IRBytePtr row) const
// One cache for the whole row
{
    out.clear();
    // Reserves for the full row rather than for count, so a caller can append the remaining
    // attributes without a reallocation.
    out.reserve(types.size());
    NullByteCache cache(*this);
    for (uint32_t index = 0; index < count; ++index) out.push_back(loadAttribute(row, index, cache, flag));
    // The loop merely reads null bits, so no byte is dirty and no store results.
    cache.flush();
}
//---------------------------------------------------------------------------
void RowLayout::writeAttribute(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache* cache, StringWrite strings, NullWrite nulls, IRPtr sharedStrings) const
// The null bit first, then the value's store or run-time call
{
    CodeGen& codegen = *row.codegen;
    bool isString = isStringRepresentation(types[index]);
    // A value without indicator is known to be present while generating, which allows the simpler
    // IR below.
    bool hasIndicator = value.isNull != SQLValue::noValue;
    // Callers that pass a null cache must pass Untouched, as this is the guard in front of the
    // cache accesses.
    if (nulls != NullWrite::Untouched && typeword::isNullable(types[index])) {
        bool fresh = nulls == NullWrite::FreshUnlessString && !isString;
        // Even a value known to be present has its bit written, since the row may still hold a 1
        // there from earlier contents.
        if (hasIndicator)
            cache->setNullFrom(row, entries[index].nullBit, IRBool(&codegen, value.isNull), fresh);
        else
            cache->setNull(row, entries[index].nullBit, false, fresh);
    }
    // For strings, Raw copies the 16 bytes and leaves any text they point to where it is; the row
    // gains no copy of its own.
    if (!isString || strings == StringWrite::Raw) {
        row.store(static_cast<int32_t>(entries[index].offset), irTypeOfPhysicalClass(classOf(types[index])), IRValue(&codegen, value.value));
        return;
    }
    // The HandlingNull variants only where the null bit is written too
    bool handlingNull = hasIndicator && nulls != NullWrite::Untouched;
    // The lifetime is known while generating, so the persistent variants are chosen without a
    // run-time test.
    bool persistent = value.lifetime == 2;
    using D = TextRuntime::Descriptors;
    const RuntimeFunctionDescriptor* descriptor;
    switch (strings) {
        case StringWrite::Owning:
            descriptor = handlingNull ? (persistent ? &D::storeOwningPersistentHandlingNull : &D::storeOwningHandlingNull) : (persistent ? &D::storeOwningPersistent : &D::storeOwning);
            break;
        case StringWrite::Transient: descriptor = handlingNull ? &D::storeTransientHandlingNull : &D::storeTransient; break;
        // There is no null-handling variant here. That works because updateValueOwnCopy, which
        // requests this mode, leaves the null bit untouched, so handlingNull is false.
        case StringWrite::UpdateOwnCopy: descriptor = persistent ? &D::updateOwningPersistent : &D::updateOwningOwnCopy; break;
        default: descriptor = handlingNull ? (persistent ? &D::updateOwningPersistentHandlingNull : &D::updateOwningHandlingNull) : (persistent ? &D::updateOwningPersistent : &D::updateOwning); break;
    }
    bool shared = strings == StringWrite::Shared;
    // The switch has no case for Shared and its default picks an update function, so the choice
    // must be replaced here.
    if (shared) descriptor = &D::storeOwningShared;
    // The call is wrapped in a lambda because its instructions, the slot address included, must
    // land in the block where it is invoked: directly, or inside the else branch at the end.
    auto call = [&] {
        uint32_t slot = addressAt(row, entries[index].offset).id;
        if (shared) {
            // The sharing function takes a null argument in each case, so a constant 0 stands in
            // when there is no indicator to handle.
            IRUInt64 isNull = handlingNull ? IRUInt64(IRBool(&codegen, value.isNull)) : IRUInt64(codegen, uint64_t(0));
            uint32_t arguments[4] = {sharedStrings.id, slot, value.value, isNull.id};
            codegen.callRuntime(*descriptor, arguments, 4);
            return;
        }
        uint32_t arguments[3] = {slot, value.value, value.isNull};
        // The third argument may be noValue, so it is passed on only to the HandlingNull
        // functions; the others get a count of 2.
        codegen.callRuntime(*descriptor, arguments, handlingNull ? 3 : 2);
    };
    // Transient stores and updates go straight to the run-time function; the inline shortcut below
    // is for first-time stores.
    if (strings != StringWrite::Owning && !shared) return call();
    // An owning store keeps inline and persistent content as it is, so only
    // other content needs the call; a sharing store keeps inline content
    uint32_t content = handlingNull ? IRBool(&codegen, value.isNull).select(IRData128(codegen, 0, 0).id, value.value) : value.value;
    IRData128 halves(&codegen, content);
    // The low half of word 0 is the length, so a string of 5 bytes is inline and can be copied
    // with the slot alone.
    IRBool isInline = (halves.extract(0) & uint64_t(0xFFFFFFFF)) <= uint64_t(RuntimeString::inlineCapacity);
    // For inline content word 1 holds characters, so this bit test says nothing there. It does no
    // harm, as the or below is already true in that case.
    IRBool isPersistent = (halves.extract(1) >> uint64_t(RuntimeString::classShift)) == uint64_t(RuntimeString::Persistent);
    // A sharing store sends persistent strings through the call as well, so only the length
    // decides there.
    IRBool kept = shared ? isInline : isInline.orIfPresent(isPersistent);
    auto store = [&] { row.store(static_cast<int32_t>(entries[index].offset), irTypeOfPhysicalClass(classOf(types[index])), IRValue(&codegen, content)); };
    codegen.ifThenElse(kept, [&store] { store(); }, [&call] { call(); });
}
//---------------------------------------------------------------------------
void RowLayout::updateAttribute(IRBytePtr row, uint32_t index, const SQLValue& value) const
// Raw store
{
    writeAttribute(row, index, value, nullptr, StringWrite::Raw, NullWrite::Untouched);
}
//---------------------------------------------------------------------------
void RowLayout::storeAttributeValue(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const
// Raw store with the null bit
{
    writeAttribute(row, index, value, &cache, StringWrite::Raw, NullWrite::Loaded);
}
//---------------------------------------------------------------------------
void RowLayout::storeValueOwning(IRBytePtr row, uint32_t index, const SQLValue& value) const
// Owning store without the null bit
{
    writeAttribute(row, index, value, nullptr, StringWrite::Owning, NullWrite::Untouched);
}
//---------------------------------------------------------------------------
void RowLayout::storeAttributeOwning(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const
// Owning store; a non-string attribute starts its null byte from 0
{
    writeAttribute(row, index, value, &cache, StringWrite::Owning, NullWrite::FreshUnlessString);
}
//---------------------------------------------------------------------------
void RowLayout::storeAttributeCopy(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const
// Owning store with the null bit
{
    writeAttribute(row, index, value, &cache, StringWrite::Owning, NullWrite::Loaded);
}
//---------------------------------------------------------------------------
void RowLayout::storeAttributeTransient(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const
// Transient store with the null bit
{
    writeAttribute(row, index, value, &cache, StringWrite::Transient, NullWrite::Loaded);
}
//---------------------------------------------------------------------------
void RowLayout::updateValueOwning(IRBytePtr row, uint32_t index, const SQLValue& value) const
// Owning update without the null bit
{
    writeAttribute(row, index, value, nullptr, StringWrite::UpdateOwning, NullWrite::Untouched);
}
//---------------------------------------------------------------------------
void RowLayout::updateValueOwnCopy(IRBytePtr row, uint32_t index, const SQLValue& value) const
// Owning update without the null bit; a copy stays owned
{
    writeAttribute(row, index, value, nullptr, StringWrite::UpdateOwnCopy, NullWrite::Untouched);
}
//---------------------------------------------------------------------------
void RowLayout::updateAttributeOwning(IRBytePtr row, uint32_t index, const SQLValue& value, NullByteCache& cache) const
// Owning update with the null bit
{
    writeAttribute(row, index, value, &cache, StringWrite::UpdateOwning, NullWrite::Loaded);
}
//---------------------------------------------------------------------------
void RowLayout::writeRow(IRBytePtr row, uint32_t count, const AttributeValueSource& source, StringWrite strings, bool transient, IRPtr sharedStrings) const
// One cache, flushed at the end
{
    NullByteCache cache(*this);
    // Counts string attributes separately from the index, because the caches exist for strings
    // alone.
    uint32_t stringIndex = 0;
    for (uint32_t index = 0; index < count; ++index) {
        SQLValue value = source(index);
        // The order of these tests matters: transient wins over sharing, and sharing over the
        // requested StringWrite. Non-string attributes of transient or sharing rows fall through
        // to the last branches, where they end as plain stores.
        if (transient && isStringRepresentation(types[index]))
            writeAttribute(row, index, value, &cache, StringWrite::Transient, NullWrite::Loaded);
        else if (sharedStrings.isPresent() && isStringRepresentation(types[index]))
            writeAttribute(row, index, value, &cache, StringWrite::Shared, NullWrite::FreshUnlessString,
                           sharedStrings.elementAt(static_cast<int32_t>(stringIndex++ * sizeof(SharedStringCache)), IRType(IRTypeKind::Int8)));
        else if (strings == StringWrite::UpdateOwning)
            writeAttribute(row, index, value, &cache, StringWrite::UpdateOwning, NullWrite::Loaded);
        else
            writeAttribute(row, index, value, &cache, StringWrite::Owning, NullWrite::FreshUnlessString);
    }
    // Emits the store of the last dirty null byte; earlier ones were written when the next byte
    // was loaded.
    cache.flush();
}
//---------------------------------------------------------------------------
void RowLayout::storeRow(const AttributeValueSource& source, IRBytePtr row) const
// Every attribute from the source
{
    writeRow(row, static_cast<uint32_t>(types.size()), source, StringWrite::Owning, false);
}
//---------------------------------------------------------------------------
void RowLayout::storeRowSharingStrings(const AttributeValueSource& source, IRBytePtr row, IRPtr caches) const
// Every attribute from the source
{
    // The third string attribute uses the entry at 2 * sizeof(SharedStringCache), so caches needs
    // room for stringAttributeCount() entries.
    writeRow(row, static_cast<uint32_t>(types.size()), source, StringWrite::Owning, false, caches);
}
//---------------------------------------------------------------------------
uint32_t RowLayout::stringAttributeCount() const
// Counted over the types
{
    return static_cast<uint32_t>(std::count_if(types.begin(), types.end(), [](TypeWord type) { return isStringRepresentation(type); }));
}
//---------------------------------------------------------------------------
void RowLayout::storeRowPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const
// As storeAttributeOwning per attribute
{
    // Null bytes may start from 0 here. If the prefix ends in the middle of such a byte, the bits
    // of the attributes behind it are cleared along with it.
    writeRow(row, count, [values](uint32_t index) { return values[index]; }, StringWrite::Owning, false);
}
//---------------------------------------------------------------------------
void RowLayout::updateRowPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const
// As updateAttributeOwning per attribute
{
    // Null bytes are read from the row first, so bits belonging to attributes behind the prefix
    // keep their state.
    writeRow(row, count, [values](uint32_t index) { return values[index]; }, StringWrite::UpdateOwning, false);
}
//---------------------------------------------------------------------------
void RowLayout::storeRowTransientPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const
// Strings transient, the others owning
{
    writeRow(row, count, [values](uint32_t index) { return values[index]; }, StringWrite::Owning, true);
}
//---------------------------------------------------------------------------
void RowLayout::clearRowPrefix(const SQLValue* values, uint32_t count, IRBytePtr row) const
// Strings that the row owns; the cache is only flushed
{
    NullByteCache cache(*this);
    for (uint32_t index = 0; index < count; ++index) {
        // The values serve only for their lifetime, which must match what was stored: persistent
        // strings own no memory to release. The null indicator is not consulted, so the call is
        // emitted for NULL strings too.
        if (!isStringRepresentation(types[index]) || values[index].lifetime == 2) continue;
        uint32_t slot = addressAt(row, entries[index].offset).id;
        // The run-time function takes a single argument, so the address of slot serves as the
        // argument array.
        row.codegen->callRuntime(TextRuntime::Descriptors::clearOwning, &slot, 1);
    }
    cache.flush();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
