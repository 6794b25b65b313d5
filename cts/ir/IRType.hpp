#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// The kinds of IR types; there is no kind 8
enum class IRTypeKind : uint32_t {
    Void = 0,
    Bool = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Int64 = 5,
    Data128 = 6,
    Double = 7,
    Struct = 9,
    Object = 10,
    Array = 11
};
//---------------------------------------------------------------------------
/// The flat value type of a record: the low six bits of its type byte
enum class IRTypeCode : uint8_t {
    Void = 0,
    Bool = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Int64 = 5,
    Data128 = 6,
    Double = 7,
    Ptr = 8
};
//---------------------------------------------------------------------------
/// A type of the IR: a scalar kind, a struct, a named run-time object or an
/// array, each with any pointer depth. A small value handle; structs, objects
/// and arrays share an immutable, reference-counted detail record, so types
/// are copied freely, also between threads.
class IRType {
    public:
    struct Member;
    struct Detail;

    private:
    /// The shared detail; null for the scalar kinds
    Detail* detail = nullptr;
    /// The kind
    IRTypeKind typeKind = IRTypeKind::Void;
    /// The number of pointer levels
    uint32_t depth = 0;

    /// Constructor; takes over one reference of detail
    IRType(Detail* detail, IRTypeKind kind, uint32_t depth) : detail(detail), typeKind(kind), depth(depth) {}
    /// Drops the reference to the detail
    void release();
    /// Adds a reference to the detail (not null)
    void addReference() const;

    public:
    /// Constructor, void
    IRType() = default;
    /// Constructor of a scalar kind (void to double) with a pointer depth
    explicit IRType(IRTypeKind kind, uint32_t pointerDepth = 0) : typeKind(kind), depth(pointerDepth) {}
    /// Copy constructor; shares the detail
    IRType(const IRType& other) : detail(other.detail), typeKind(other.typeKind), depth(other.depth) {
        if (detail) addReference();
    }
    /// Move constructor; leaves the source void
    IRType(IRType&& other) noexcept : detail(other.detail), typeKind(other.typeKind), depth(other.depth) {
        other.detail = nullptr;
        other.typeKind = IRTypeKind::Void;
        other.depth = 0;
    }
    /// Destructor
    ~IRType() {
        if (detail) release();
    }
    /// Copy assignment; shares the detail
    IRType& operator=(const IRType& other);
    /// Move assignment; leaves the source void
    IRType& operator=(IRType&& other) noexcept;

    /// The kind
    IRTypeKind kind() const { return typeKind; }
    /// The pointer depth
    uint32_t pointerDepth() const { return depth; }
    /// Is it a pointer (depth 1 or more)?
    bool isPointer() const { return depth > 0; }
    /// The flat type code of values of this type
    IRTypeCode typeCode() const;
    /// The shared detail record (null for scalar kinds)
    const Detail* getDetail() const { return detail; }

    /// The byte size; stores the alignment when alignmentOut is not null
    uint64_t sizeAndAlignment(uint32_t* alignmentOut) const;
    /// A pointer to this type
    IRType pointerTo() const;
    /// The type this pointer points to
    IRType pointee() const;
    /// The type reached by one addressing step with index, and its byte offset
    IRType elementAt(uint64_t index, uint64_t* offsetOut) const;
    /// The members of a struct or object; the element of an array
    const std::vector<Member>& members() const;
    /// The name of an object
    const char* objectName() const;
    /// The byte size of a struct or object; the element count of an array
    uint32_t aggregateSize() const;

    /// A struct with one unnamed member per type, laid out in order
    static IRType makeStruct(const IRType* memberTypes, uint64_t count, bool packed);
    /// A named opaque object; the name is not copied and must outlive the type
    static IRType makeObject(const char* name, uint32_t size, uint32_t alignment);
    /// An array of count elements
    static IRType makeArray(IRType element, uint32_t count);
    /// Replaces the member list of a struct or object; only before the type
    /// is shared between threads. Members that point back at the type keep
    /// its detail alive: the type's owner empties the list when it is done
    /// with the type (as RuntimeTypeGroup does), else the detail leaks.
    void setMembers(std::vector<Member>&& members);

    /// The total order of types: -1, 0 or 1
    static int compare(const IRType& a, const IRType& b);
    /// Equal by the order?
    friend bool operator==(const IRType& a, const IRType& b) { return compare(a, b) == 0; }

    /// Appends the type text
    void appendText(std::string& out) const;
    /// The type text
    std::string text() const;
    /// Writes the text, a newline, and flushes
    void print(std::ostream& out) const;
    /// Writes the text and a newline to standard error
    void dump() const;
};
//---------------------------------------------------------------------------
/// A member of a struct or object, or the element of an array
struct IRType::Member {
    /// The type
    IRType type;
    /// The name; null for members made by makeStruct
    const char* name = nullptr;
    /// The byte offset from the start of the aggregate
    uint64_t offset = 0;
};
//---------------------------------------------------------------------------
/// The shared record of one struct, object or array type
struct IRType::Detail {
    /// The number of handles; changed atomically
    std::atomic<uint64_t> referenceCount{1};
    /// The members; an array's single member is its element
    std::vector<Member> members;
    /// The byte size (struct, object), or the element count (array)
    uint32_t size = 0;
    /// The alignment (struct, object); 0 for arrays
    uint32_t alignment = 0;
    /// The name of an object; not owned
    const char* name = nullptr;
};
//---------------------------------------------------------------------------
/// Orders types by IRType::compare
struct IRTypeLess {
    bool operator()(const IRType& a, const IRType& b) const { return IRType::compare(a, b) < 0; }
};
//---------------------------------------------------------------------------
/// Writes the type text
std::ostream& operator<<(std::ostream& out, const IRType& type);
/// Writes the type text
OutputStream& operator<<(OutputStream& out, const IRType& type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
