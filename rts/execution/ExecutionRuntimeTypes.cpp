#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/transaction/Transaction.hpp"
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
namespace executionruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/execution that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_EXECUTION_RUNTIME_TYPES(X) \
    X(ExecutionPlan, "talvo::ExecutionPlan", ExecutionPlan) \
    X(GlobalStateHeader, "talvo::GlobalStateHeader", GlobalStateHeader) \
    X(LocalStateHeader, "talvo::LocalStateHeader", LocalStateHeader) \
    X(DummyJob, "talvo::DummyJob", DummyJob)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_EXECUTION_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_EXECUTION_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
static_assert(sizeof(DummyJob) == 16 && alignof(DummyJob) == 8);
static_assert(sizeof(GlobalStateHeader) == 216 && offsetof(GlobalStateHeader, transactionContext) == 0 && offsetof(GlobalStateHeader, currentArea) == 24 && offsetof(GlobalStateHeader, threadCount) == 48);
static_assert(sizeof(LocalStateHeader) == 64 && offsetof(LocalStateHeader, slotSize) == 0);
//---------------------------------------------------------------------------
void attach(std::span<const IRType> types, std::vector<RuntimeTypeMember>* named)
// The fields generated code reads, named as its code generators address them
{
    // The current area begins with its header
    static_assert(std::is_same_v<decltype(GlobalStateHeader::currentArea), uint8_t*>);
    named[GlobalStateHeaderIndex] = {TALVO_RUNTIME_FIELD("transaction", GlobalStateHeader, transactionContext),
                                     RuntimeTypeMember{"currentLocalState", types[LocalStateHeaderIndex].pointerTo(), offsetof(GlobalStateHeader, currentArea)}, TALVO_RUNTIME_FIELD("threadCount", GlobalStateHeader, threadCount)};
    named[LocalStateHeaderIndex] = {TALVO_RUNTIME_FIELD("localStateSize", LocalStateHeader, slotSize)};
}
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes, attach);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return executionruntimetypes::group[executionruntimetypes::suffix##Index]; }
TALVO_EXECUTION_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_EXECUTION_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
