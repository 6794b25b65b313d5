#include "cts/ir/RuntimeTypeLayout.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <iterator>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char runtimeTypesSource[] = "rts/runtime/RuntimeTypes";
/// The names of padding members, by number
constexpr const char* paddingNames[] = {"padding 1", "padding 2", "padding 3", "padding 4", "padding 5", "padding 6", "padding 7", "padding 8"};
//---------------------------------------------------------------------------
[[noreturn]] void invalidLayout(const IRType& type, const char* problem)
// A layout that contradicts its class is a fault of the group that declares it
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(runtimeTypesSource, "invalid layout of run-time type {0}: {1}"), type.objectName(), problem));
}
//---------------------------------------------------------------------------
std::recursive_mutex& buildersLatch()
// Serialises the builders of all groups; recursive, because building a
// member list asks getters for the types it refers to, of its own group or
// of a lower one (groups ask only downward, so one latch cannot deadlock)
{
    static std::recursive_mutex mutex;
    return mutex;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void setRuntimeTypeLayout(IRType& type, std::vector<RuntimeTypeMember>&& named)
// The named members in offset order with one int8 array over every gap
{
    std::vector<IRType::Member> members;
    uint64_t size = type.aggregateSize(), position = 0;
    unsigned paddings = 0;
    auto pad = [&](uint64_t until) {
        if (until == position) return;
        if (paddings == std::size(paddingNames)) invalidLayout(type, "too many gaps");
        members.push_back({IRType::makeArray(IRType(IRTypeKind::Int8), static_cast<uint32_t>(until - position)), paddingNames[paddings++], position});
        position = until;
    };
    for (RuntimeTypeMember& member : named) {
        uint32_t alignment = 1;
        uint64_t memberSize = member.type.sizeAndAlignment(&alignment);
        if (member.offset < position) invalidLayout(type, "members overlap or are out of order");
        if (member.offset % alignment) invalidLayout(type, "member misaligned");
        pad(member.offset);
        members.push_back({std::move(member.type), member.name, member.offset});
        position += memberSize;
    }
    if (position > size) invalidLayout(type, "members exceed the size");
    pad(size);
    type.setMembers(std::move(members));
}
//---------------------------------------------------------------------------
IRType* RuntimeTypeGroup::build()
// Under the latch; a getter of this group called while its member lists are built sees the types under construction
{
    std::lock_guard lock(buildersLatch());
    if (IRType* types = complete.load(std::memory_order_acquire)) return types;
    if (underConstruction) return underConstruction;
    const std::size_t count = shapes.size();
    auto types = std::make_unique<IRType[]>(count);
    for (std::size_t index = 0; index < count; ++index) types[index] = IRType::makeObject(shapes[index].name, shapes[index].size, shapes[index].alignment);
    underConstruction = types.get();
    try {
        std::vector<std::vector<RuntimeTypeMember>> members(count);
        if (attach) attach(std::span<const IRType>(types.get(), count), members.data());
        for (std::size_t index = 0; index < count; ++index) setRuntimeTypeLayout(types[index], std::move(members[index]));
    } catch (...) {
        // Member lists may refer to their own types
        for (std::size_t index = 0; index < count; ++index) types[index].setMembers({});
        underConstruction = nullptr;
        throw;
    }
    underConstruction = nullptr;
    complete.store(types.get(), std::memory_order_release);
    return types.release();
}
//---------------------------------------------------------------------------
RuntimeTypeGroup::~RuntimeTypeGroup()
// Releases the types in reverse order of creation
{
    IRType* types = complete.load(std::memory_order_acquire);
    if (!types) return;
    complete.store(nullptr, std::memory_order_release);
    for (std::size_t index = 0; index < shapes.size(); ++index) types[index].setMembers({});
    delete[] types;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
