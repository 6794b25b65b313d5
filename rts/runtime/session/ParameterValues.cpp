/*
 * Packs bound values into one flat byte buffer. The constructor derives each slot's kind from its
 * type and zeroes the buffer; set then fills it by those kinds. Since set overwrites in place, it
 * can run again, as Portal's moves do to refresh string slots.
 */
#include "rts/runtime/session/ParameterValues.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static_assert(sizeof(RuntimeString) == ParameterValues::slotSize);
//---------------------------------------------------------------------------
ParameterValues::ParameterValues(const TypeWord* types, uint32_t count)
    : bytes((slotSize + 1) * count, 0)
// Constructor
{
    kinds.reserve(count);
    for (uint32_t index = 0; index < count; ++index) kinds.push_back(isStringRepresentation(types[index]) ? String : Fixed);
}
//---------------------------------------------------------------------------
void ParameterValues::set(const Value* values)
// Store the values
{
    // The count comes from kinds, so values must hold at least that many entries; with zero
    // parameters it is not read.
    uint32_t n = count();
    for (uint32_t index = 0; index < n; ++index) {
        auto& value = values[index];
        auto* target = bytes.data() + slotSize * index;
        if (kinds[index] == String) {
            auto string = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
            std::memcpy(target, &string, slotSize);
        } else {
            std::memcpy(target, value.payload, slotSize);
        }
        // The null bytes follow all slots: with three parameters, slots start at 0, 16 and 32,
        // null bytes at 48, 49 and 50.
        bytes[slotSize * n + index] = value.isNull;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
