/*
 * Registers the classes of run-time functions, together with two classes that generated code
 * handles as objects, as IR types. One macro list drives everything: it is expanded into the index
 * enum, into the table of shapes and, at the end, into one getter per class. The group is built
 * over the shapes table, and each getter picks its type from the group by the matching enum index.
 * Since all three expansions walk the same list, an entry added or moved there keeps index, shape
 * and getter in step. The assertions in between stop the build when a class changes its layout.
 */
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace typesruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/runtime/types that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_TYPES_RUNTIME_TYPES(X) \
    X(VoidRuntime, "talvo::VoidRuntime", VoidRuntime) \
    X(UnknownRuntime, "talvo::UnknownRuntime", UnknownRuntime) \
    X(SmallIntRuntime, "talvo::SmallIntRuntime", SmallIntRuntime) \
    X(NumericRuntime, "talvo::NumericRuntime", NumericRuntime) \
    X(IntegerRuntime, "talvo::IntegerRuntime", IntegerRuntime) \
    X(DoubleRuntime, "talvo::DoubleRuntime", DoubleRuntime) \
    X(TextRuntime, "talvo::TextRuntime", TextRuntime) \
    X(BoolRuntime, "talvo::BoolRuntime", BoolRuntime) \
    X(BigNumericRuntime, "talvo::BigNumericRuntime", BigNumericRuntime) \
    X(BigIntRuntime, "talvo::BigIntRuntime", BigIntRuntime) \
    X(StringTarget, "talvo::StringTarget", StringTarget) \
    X(JSONArrayScanner, "talvo::JSONArrayScanner", JSONArrayScanner)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_TYPES_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_TYPES_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
static_assert(sizeof(VoidRuntime) == 1 && alignof(VoidRuntime) == 1, "a class of static run-time functions has no state");
// C++ gives even an empty class a size of 1, so 1 and 1 is what a class of only static functions
// yields. A first int32_t member would typically make it 4 and 4, and a virtual function would add
// a pointer; either stops the build here.
static_assert(sizeof(UnknownRuntime) == 1 && alignof(UnknownRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(SmallIntRuntime) == 1 && alignof(SmallIntRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(NumericRuntime) == 1 && alignof(NumericRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(IntegerRuntime) == 1 && alignof(IntegerRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(DoubleRuntime) == 1 && alignof(DoubleRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(TextRuntime) == 1 && alignof(TextRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(BoolRuntime) == 1 && alignof(BoolRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(BigNumericRuntime) == 1 && alignof(BigNumericRuntime) == 1, "a class of static run-time functions has no state");
static_assert(sizeof(BigIntRuntime) == 1 && alignof(BigIntRuntime) == 1, "a class of static run-time functions has no state");
// Unlike the classes above, this one carries state, so its exact size and alignment count: adding
// or widening a member that takes it past 32 bytes fails here until the number is changed along
// with whatever relies on it.
static_assert(sizeof(StringTarget) == 32 && alignof(StringTarget) == 8);
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return typesruntimetypes::group[typesruntimetypes::suffix##Index]; }
// Defines the getters in the outer namespace, which is why the macro qualifies the group and the
// index. For BigIntRuntime, the tenth entry, this gives irTypeOfBigIntRuntime, which returns the
// group's element 9.
TALVO_TYPES_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_TYPES_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
