#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include "cts/ir/RuntimeSignature.hpp"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A field that generated code reads: its member name, IR type and offset
struct RuntimeTypeMember {
    /// The member name; static text
    const char* name;
    /// The IR type
    IRType type;
    /// The byte offset in the class
    uint64_t offset;
};
//---------------------------------------------------------------------------
/// The member for a field of a class, typed and placed as in the class
#define TALVO_RUNTIME_FIELD(memberName, Class, field) ::talvo::RuntimeTypeMember{memberName, ::talvo::irTypeOfField<decltype(Class::field)>(), offsetof(Class, field)}
//---------------------------------------------------------------------------
/// The name, size and alignment of a run-time class as built
struct RuntimeTypeShape {
    /// The declared name, such as "talvo::TempOperator"; static text
    const char* name;
    /// The size
    uint32_t size;
    /// The alignment
    uint32_t alignment;
};
//---------------------------------------------------------------------------
// The entries that a folder's list of its run-time classes, an X-macro over
// (getter suffix, declared name, C++ class), expands to: the class's index
// in the group, its shape
#define TALVO_RUNTIME_TYPE_INDEX(suffix, name, Class) suffix##Index,
#define TALVO_RUNTIME_TYPE_SHAPE(suffix, name, Class) ::talvo::RuntimeTypeShape{name, sizeof(Class), alignof(Class)},
//---------------------------------------------------------------------------
/// Gives an object type the members in offset order with one int8 array
/// "padding n" over every gap; a list that contradicts the type's size
/// raises an internal error
void setRuntimeTypeLayout(IRType& type, std::vector<RuntimeTypeMember>&& members);
//---------------------------------------------------------------------------
/// The IR types of the run-time classes of one folder, created together on
/// the first call of any of the folder's getters, from any thread (also
/// during static initialisation, where descriptors take their signatures).
/// Each folder defines the getters of its own classes through one group, so
/// that a class's type lives in the layer of the class. Every type gets its
/// members in offset order with padding over the gaps
/// (setRuntimeTypeLayout). A group is constant-initialised; its types live
/// until the exit.
class RuntimeTypeGroup {
    public:
    /// Fills the member lists of the group's types by index (the types
    /// exist then); may ask the getters of this group and of the groups
    /// below it
    using Attach = void (*)(std::span<const IRType> types, std::vector<RuntimeTypeMember>* members);

    private:
    /// The classes of the group
    std::span<const RuntimeTypeShape> shapes;
    /// The member lists; null for a group whose types have only padding
    Attach attach;
    /// The types once complete; null before
    std::atomic<IRType*> complete{nullptr};
    /// The types while their member lists are built; protected by the builders' latch
    IRType* underConstruction = nullptr;

    /// Creates the types, then their member lists, once; a failed attempt
    /// is repeated by the next call
    IRType* build();

    public:
    /// Constructor
    constexpr explicit RuntimeTypeGroup(std::span<const RuntimeTypeShape> shapes, Attach attach = nullptr) : shapes(shapes), attach(attach) {}
    /// Destructor: drops the member lists first, since types whose members
    /// point back to them (a chunk's next chunk) hold each other
    ~RuntimeTypeGroup();
    RuntimeTypeGroup(const RuntimeTypeGroup&) = delete;
    RuntimeTypeGroup& operator=(const RuntimeTypeGroup&) = delete;

    /// The type at index; one atomic load once the group exists
    const IRType& operator[](uint32_t index) {
        IRType* types = complete.load(std::memory_order_acquire);
        return (types ? types : build())[index];
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
