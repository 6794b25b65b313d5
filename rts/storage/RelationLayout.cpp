#include "rts/storage/RelationLayout.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t RelationLayout::longStringBytes(const void* tuple) const
// Sums the string lengths above the inline capacity, NULLs passed over
{
    auto bytes = static_cast<const uint8_t*>(tuple);
    uint64_t total = 0;
    forEachCopyEntry([&](const CopyEntry& entry) {
        if (!isStringKind(entry.kind) || isNullEntry(tuple, entry)) return;
        RuntimeString value;
        std::memcpy(&value, bytes + entry.tupleOffset, sizeof(value));
        if (!value.isInline()) total += value.length();
    });
    return total;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
