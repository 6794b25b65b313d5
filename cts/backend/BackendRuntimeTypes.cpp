#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
//---------------------------------------------------------------------------
// The coroutine state is a class with mixed access levels, which makes
// offsetof conditionally supported; GCC defines it for every class without
// virtual bases
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace backendruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of cts/backend that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_BACKEND_RUNTIME_TYPES(X) \
    X(Tracer, "talvo::Tracer", Tracer) \
    X(BackendCoroutineState, "talvo::Backend::CoroutineState", Backend::CoroutineState)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_BACKEND_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_BACKEND_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on (the coroutine state's
// are pinned beside its class)
static_assert(sizeof(Tracer) == 1 && alignof(Tracer) == 1, "a class of static run-time functions has no state");
//---------------------------------------------------------------------------
void attach(std::span<const IRType>, std::vector<RuntimeTypeMember>* named)
// The fields generated code reads, named as its code generators address them
{
    using CoroutineState = Backend::CoroutineState;
    named[BackendCoroutineStateIndex] = {TALVO_RUNTIME_FIELD("resumeFunc", CoroutineState, resumeFunc), TALVO_RUNTIME_FIELD("resumeFuncArg", CoroutineState, resumeFuncArg),
                                         TALVO_RUNTIME_FIELD("state", CoroutineState, state), TALVO_RUNTIME_FIELD("previousState", CoroutineState, previousState),
                                         TALVO_RUNTIME_FIELD("returnValues", CoroutineState, returnValues)};
}
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes, attach);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return backendruntimetypes::group[backendruntimetypes::suffix##Index]; }
TALVO_BACKEND_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_BACKEND_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
