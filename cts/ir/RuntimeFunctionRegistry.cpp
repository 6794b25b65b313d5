#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include <functional>
#include <string_view>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The names and addresses. Keys view the entries' static name texts.
using RegistryMap = tsl::hopscotch_map<std::string_view, void*, std::hash<std::string_view>>;
//---------------------------------------------------------------------------
RegistryMap& registryMap()
// The process-wide map, created on first use and destroyed at exit
{
    // Modified only by add during static initialisation, read-only afterwards
    static RegistryMap map = [] {
        RegistryMap result;
        result.max_load_factor(0.9f);
        return result;
    }();
    return map;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RuntimeFunctionRegistry::add(const Entry* entries, uint64_t count)
// Registers the entries in array order; a name that is already registered keeps its first address
{
    if (!count) return;
    auto& map = registryMap();
    map.reserve(map.size() + count);
    for (const Entry* entry = entries, *end = entries + count; entry != end; ++entry)
        map.emplace(std::string_view(entry->name, entry->nameLength), entry->function);
}
//---------------------------------------------------------------------------
void* RuntimeFunctionRegistry::lookup(uint64_t length, const char* name)
// The address registered under exactly these name bytes, or null
{
    auto& map = registryMap();
    auto iter = map.find(std::string_view(name, length));
    return (iter != map.end()) ? iter->second : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
