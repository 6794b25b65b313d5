#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/ValueContext.hpp"
#include <cassert>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Generated code reserves the table pointer, the string and the cursor
static_assert(sizeof(StringTarget) == 32);
//---------------------------------------------------------------------------
void StringTarget::prepare(uint64_t length)
// Inline bytes, or a pool block that carries no class until it is handed out
{
    RuntimeString::checkLength(length);
    value = {length, 0};
    if (length > RuntimeString::inlineCapacity) value.word1 = reinterpret_cast<uintptr_t>(currentValueContext()->memoryPool->allocate(length));
    cursor = value.data();
}
//---------------------------------------------------------------------------
void StringTarget::write(const char* data, uint64_t length)
// Never beyond the prepared length
{
    assert(cursor && cursor + length <= value.data() + value.length());
    std::memcpy(cursor, data, length);
    cursor += length;
}
//---------------------------------------------------------------------------
void StringTarget::finish()
// The string stays in the target until finishStringTarget
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
