#include "rts/runtime/RuntimeTypes.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/Regex.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Most run-time classes have virtual functions or mix access levels, which
// makes offsetof conditionally supported; GCC defines it for every class
// without virtual bases, which is all that these layouts need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace runtimeruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/runtime that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_RUNTIME_RUNTIME_TYPES(X) \
    X(RuntimeFunctions, "talvo::RuntimeFunctions", RuntimeFunctions) \
    X(OutputTarget, "talvo::OutputTarget", OutputTarget) \
    X(FixedBufferTarget, "talvo::FixedBufferTarget", FixedBufferTarget) \
    X(CollateSpec, "talvo::CollateSpec", ResolvedCollation) \
    X(Regex, "talvo::Regex", Regex)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_RUNTIME_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_RUNTIME_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
static_assert(sizeof(RuntimeFunctions) == 1 && alignof(RuntimeFunctions) == 1, "a class of static run-time functions has no state");
static_assert(runtimesignature::isData128<RuntimeString> && runtimesignature::isData128<ClockValue>, "strings and clock readings travel as data128");
static_assert(sizeof(OutputTarget) == 8);
static_assert(sizeof(FixedBufferTarget) == 80 && offsetof(FixedBufferTarget, buffer) == 8 && offsetof(FixedBufferTarget, length) == 72);
static_assert(sizeof(ResolvedCollation) == 16 && alignof(ResolvedCollation) == 8);
static_assert(sizeof(Regex) == 32 && alignof(Regex) == 8);
//---------------------------------------------------------------------------
void attach(std::span<const IRType>, std::vector<RuntimeTypeMember>* named)
// The fields generated code reads, named as its code generators address them
{
    named[FixedBufferTargetIndex] = {TALVO_RUNTIME_FIELD("value", FixedBufferTarget, buffer), TALVO_RUNTIME_FIELD("length", FixedBufferTarget, length)};
}
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes, attach);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return runtimeruntimetypes::group[runtimeruntimetypes::suffix##Index]; }
TALVO_RUNTIME_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_RUNTIME_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
