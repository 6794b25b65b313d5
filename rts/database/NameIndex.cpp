#include "rts/database/NameIndex.hpp"
#include "infra/util/JSONDocument.hpp"
#include <bit>
#include <functional>
//---------------------------------------------------------------------------
namespace talvo::nameindex {
//---------------------------------------------------------------------------
uint32_t hashName(std::string_view name)
// Spread the standard string hash by a Fibonacci multiplication and keep the
// upper half; 0 is reserved for empty buckets
{
    uint64_t mixed = static_cast<uint64_t>(std::hash<std::string_view>()(name)) * 0x9E3779B97F4A7C15ull;
    auto hash = static_cast<uint32_t>(mixed >> 32);
    return hash ? hash : 1;
}
//---------------------------------------------------------------------------
uint32_t bucketShift(uint64_t n)
// The bucket count 2^(32 - shift) is the smallest power of two above the
// size that keeps the load at 0.8
{
    auto size = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(n) / 0.8));
    return static_cast<uint32_t>(std::countl_zero(size));
}
//---------------------------------------------------------------------------
void readElements(void* readContext, const JSONValue& value, void* index, void (*insert)(void* index, const std::string& name, const JSONSerializer& element))
// Read the key of each element and let the caller read the value and insert
{
    for (auto element = value.asArray().getFirstChild(); element; element = element->getNext()) {
        auto& object = element->asObject();
        insert(index, object.getString("key"), {readContext, &object, nullptr});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
