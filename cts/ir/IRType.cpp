/*
 * Represents types as small values made of a kind, a pointer depth and, for structs, objects and
 * arrays, a detail record shared through an atomic reference count. The make functions build the
 * record and fix its layout, which the size, addressing, comparison and text methods later read
 * back. Copies share one record, so members set through one copy show in the others. A non-zero
 * depth overrides the kind for size and addressing: the value is then an 8-byte pointer.
 * Comparison and text recurse into structs and arrays but not into the members of an object.
 */
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include <iostream>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The text of the scalar kinds 0 to 7
constexpr const char* scalarNames[] = {"void", "bool", "int8", "int16", "int32", "int64", "data128", "double"};
/// The sizes of the scalar kinds 0 to 7
constexpr uint32_t scalarSizes[] = {0, 1, 1, 2, 4, 8, 16, 8};
/// The alignments of the scalar kinds 0 to 7
constexpr uint32_t scalarAlignments[] = {1, 1, 1, 2, 4, 8, 8, 8};
//---------------------------------------------------------------------------
/// Is the kind one with a detail record?
bool hasDetail(IRTypeKind kind) { return kind == IRTypeKind::Struct || kind == IRTypeKind::Object || kind == IRTypeKind::Array; }
//---------------------------------------------------------------------------
/// Raises offset to the next multiple of alignment
uint64_t alignUp(uint64_t offset, uint64_t alignment) { return (offset + alignment - 1) / alignment * alignment; }
//---------------------------------------------------------------------------
/// -1, 0 or 1 for two unsigned numbers
template <typename T>
int compareNumbers(T a, T b) {
    // Two comparisons instead of a subtraction, because an unsigned difference wraps: 1 - 2 would
    // come out as a huge positive number.
    return (a < b) ? -1 : ((b < a) ? 1 : 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IRType::addReference() const
// Relaxed: the copy already holds a reference
{
    // Dereferences detail unchecked, so this is only for a type that has one; plain scalars do
    // not.
    detail->referenceCount.fetch_add(1, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
IRType& IRType::operator=(const IRType& other)
// Copy assignment
{
    if (this != &other) {
        // The new reference is taken before the old one is dropped. Both sides may share one
        // detail, and releasing first could bring its count to zero and delete the record about to
        // be adopted.
        if (other.detail) other.detail->referenceCount.fetch_add(1, std::memory_order_relaxed);
        if (detail) release();
        detail = other.detail;
        typeKind = other.typeKind;
        depth = other.depth;
    }
    return *this;
}
//---------------------------------------------------------------------------
IRType& IRType::operator=(IRType&& other) noexcept
// Move assignment
{
    if (this != &other) {
        if (detail) release();
        // The reference moves over without touching the counter, and other is left as plain void
        // without a detail.
        detail = std::exchange(other.detail, nullptr);
        typeKind = std::exchange(other.typeKind, IRTypeKind::Void);
        depth = std::exchange(other.depth, 0);
    }
    return *this;
}
//---------------------------------------------------------------------------
void IRType::release()
// Drops the reference to the detail
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire and release ordering makes the writes of the other former holders visible before
    // the delete. Callers must have checked that detail is not null.
    if (detail->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete detail;
    detail = nullptr;
}
//---------------------------------------------------------------------------
IRTypeCode IRType::typeCode() const
// The flat type code of values of this type
{
    // Pointers and kinds with a detail are all represented by an address. The cast below therefore
    // sees only scalar kinds, and it relies on both enumerations numbering these alike.
    if (depth || hasDetail(typeKind)) return IRTypeCode::Ptr;
    return static_cast<IRTypeCode>(typeKind);
}
//---------------------------------------------------------------------------
uint64_t IRType::sizeAndAlignment(uint32_t* alignmentOut) const
// The byte size and alignment
{
    uint64_t size;
    uint32_t alignment;
    // The depth is tested first, since a pointer to a struct still carries the struct's kind and
    // detail but occupies only 8 bytes.
    if (depth) {
        size = 8;
        alignment = 8;
    } else if (typeKind == IRTypeKind::Array) {
        const IRType& element = detail->members.front().type;
        // For arrays detail->size is a count, not bytes, and the alignment is that of the element:
        // 10 elements of int32 give 40 bytes with alignment 4.
        size = element.sizeAndAlignment(&alignment) * detail->size;
    } else if (hasDetail(typeKind)) {
        size = detail->size;
        alignment = detail->alignment;
    } else {
        auto index = static_cast<uint32_t>(typeKind);
        size = scalarSizes[index];
        alignment = scalarAlignments[index];
    }
    if (alignmentOut) *alignmentOut = alignment;
    return size;
}
//---------------------------------------------------------------------------
IRType IRType::pointerTo() const
// A pointer to this type
{
    IRType result(*this);
    // The copy keeps kind and detail, so a pointer shares the record of the type it points to.
    ++result.depth;
    return result;
}
//---------------------------------------------------------------------------
IRType IRType::pointee() const
// The type this pointer points to
{
    IRType result(*this);
    // The depth must be above zero; there is no check here, elementAt tests it before calling.
    --result.depth;
    return result;
}
//---------------------------------------------------------------------------
IRType IRType::elementAt(uint64_t index, uint64_t* offsetOut) const
// The type reached by one addressing step
{
    if (depth) {
        IRType result = pointee();
        uint64_t size = result.sizeAndAlignment(nullptr);
        // Steps over whole pointees: index 3 on a pointer to int32 gives offset 12. The index is
        // not limited, as a pointer does not know how many elements follow.
        if (offsetOut) *offsetOut = index * size;
        return result;
    }
    if (typeKind == IRTypeKind::Array) {
        const IRType& element = detail->members.front().type;
        if (offsetOut) *offsetOut = index * element.sizeAndAlignment(nullptr);
        return element;
    }
    // For a struct or object the index selects a member and must be below the member count. The
    // offset comes from the record, not from a new layout computation.
    const Member& member = detail->members[index];
    if (offsetOut) *offsetOut = member.offset;
    return member.type;
}
//---------------------------------------------------------------------------
const std::vector<IRType::Member>& IRType::members() const
// The members of a struct or object; the element of an array
{
    // The reference points into the shared detail, so it is valid only while some type still holds
    // that record.
    return detail->members;
}
//---------------------------------------------------------------------------
const char* IRType::objectName() const
// The name of an object
{
    return detail->name;
}
//---------------------------------------------------------------------------
uint32_t IRType::aggregateSize() const
// The byte size of a struct or object; the element count of an array
{
    // The pointer depth is ignored here, and an array of 10 int32 yields 10, where
    // sizeAndAlignment yields 40.
    return detail->size;
}
//---------------------------------------------------------------------------
IRType IRType::makeStruct(const IRType* memberTypes, uint64_t count, bool packed)
// A struct with one unnamed member per type
{
    auto detail = new Detail();
    uint64_t offset = 0;
    // Starting at 1 gives an empty struct size 0 and alignment 1 and keeps alignUp from dividing
    // by zero.
    uint32_t maxAlignment = 1;
    detail->members.reserve(count);
    for (uint64_t index = 0; index < count; ++index) {
        uint32_t alignment;
        uint64_t size = memberTypes[index].sizeAndAlignment(&alignment);
        // For int8, int64, int16 the offsets are 0, 8 and 16; packed they are 0, 1 and 9.
        if (!packed) offset = alignUp(offset, alignment);
        detail->members.push_back(Member{memberTypes[index], nullptr, offset});
        if (alignment > maxAlignment) maxAlignment = alignment;
        offset += size;
    }
    if (packed) {
        detail->size = static_cast<uint32_t>(offset);
        detail->alignment = 1;
    } else {
        // The tail is padded so that consecutive array elements stay aligned: the example above
        // ends at 18 and is rounded up to 24, while packed it stays at 11.
        detail->size = static_cast<uint32_t>(alignUp(offset, maxAlignment));
        detail->alignment = maxAlignment;
    }
    return IRType(detail, IRTypeKind::Struct, 0);
}
//---------------------------------------------------------------------------
IRType IRType::makeObject(const char* name, uint32_t size, uint32_t alignment)
// A named opaque object
{
    auto detail = new Detail();
    detail->size = size;
    detail->alignment = alignment;
    // Only the pointer is stored, so the characters must outlive every type that uses this record.
    // The member list starts empty until setMembers fills it.
    detail->name = name;
    return IRType(detail, IRTypeKind::Object, 0);
}
//---------------------------------------------------------------------------
IRType IRType::makeArray(IRType element, uint32_t count)
// An array of count elements
{
    auto detail = new Detail();
    // The element type is kept as the single member at offset 0, whatever the count, which is why
    // other methods read members.front().
    detail->members.push_back(Member{std::move(element), nullptr, 0});
    detail->size = count;
    return IRType(detail, IRTypeKind::Array, 0);
}
//---------------------------------------------------------------------------
void IRType::setMembers(std::vector<Member>&& members)
// Replaces the member list of a struct or object
{
    // The old list is destroyed at the end of the function, after the new one is in place. Size
    // and alignment are left as they were, so the offsets passed in must fit them.
    std::vector<Member> old = std::exchange(detail->members, std::move(members));
}
//---------------------------------------------------------------------------
int IRType::compare(const IRType& a, const IRType& b)
// The total order of types
{
    // Kind and depth come first, so past these two lines both sides have the same kind and, where
    // it needs one, a detail of the same sort.
    if (int c = compareNumbers(static_cast<uint32_t>(a.typeKind), static_cast<uint32_t>(b.typeKind))) return c;
    if (int c = compareNumbers(a.depth, b.depth)) return c;
    switch (a.typeKind) {
        // Objects are equal only if they share one record, even when their names match. Not
        // visiting the members also ends the recursion for an object that contains a pointer to
        // itself. The order follows addresses and may differ between runs.
        case IRTypeKind::Object: return compareNumbers(reinterpret_cast<uintptr_t>(a.detail), reinterpret_cast<uintptr_t>(b.detail));
        case IRTypeKind::Array:
            if (int c = compareNumbers(a.detail->size, b.detail->size)) return c;
            return compare(a.detail->members.front().type, b.detail->members.front().type);
        case IRTypeKind::Struct: {
            if (a.detail == b.detail) return 0;
            auto& ma = a.detail->members;
            auto& mb = b.detail->members;
            // The shorter struct sorts first; with equal counts the first differing member type
            // decides.
            if (int c = compareNumbers(ma.size(), mb.size())) return c;
            for (size_t index = 0; index < ma.size(); ++index)
                if (int c = compare(ma[index].type, mb[index].type)) return c;
            return 0;
        }
        default: return 0;
    }
}
//---------------------------------------------------------------------------
void IRType::appendText(std::string& out) const
// Appends the type text
{
    switch (typeKind) {
        case IRTypeKind::Object:
            out += "object ";
            out += detail->name;
            break;
        case IRTypeKind::Array: {
            detail->members.front().type.appendText(out);
            // The count follows the element text, so 3 arrays of 4 int32 read int32[4][3].
            out += formatText("[{0}]", detail->size);
            break;
        }
        case IRTypeKind::Struct:
            out += '{';
            // Each member brings its own leading blank, giving { int8 int64 }, and an empty struct
            // reads {}.
            for (auto& member : detail->members) {
                out += ' ';
                member.type.appendText(out);
            }
            if (!detail->members.empty()) out += ' ';
            out += '}';
            break;
        default: out += scalarNames[static_cast<uint32_t>(typeKind)]; break;
    }
    // One star per pointer level goes after everything else: a pointer to an array reads
    // int32[4]*, an array of pointers int32*[4].
    out.append(depth, '*');
}
//---------------------------------------------------------------------------
std::string IRType::text() const
// The type text
{
    std::string result;
    appendText(result);
    return result;
}
//---------------------------------------------------------------------------
void IRType::print(std::ostream& out) const
// Writes the text, a newline, and flushes
{
    out << text() << '\n';
    out.flush();
}
//---------------------------------------------------------------------------
void IRType::dump() const
// Writes the text and a newline to standard error
{
    print(std::cerr);
}
//---------------------------------------------------------------------------
std::ostream& operator<<(std::ostream& out, const IRType& type)
// Writes the type text
{
    return out << type.text();
}
//---------------------------------------------------------------------------
OutputStream& operator<<(OutputStream& out, const IRType& type)
// Writes the type text
{
    return out.write(type.text());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
