#include "rts/runtime/types/VoidRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void VoidRuntime::output(OutputTarget* target, TypeWord type, uint8_t value)
// Values without information print alike
{
    UnknownRuntime::output(target, type, value);
}
//---------------------------------------------------------------------------
uint8_t VoidRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Values without information read alike
{
    return UnknownRuntime::input(text, type, error);
}
//---------------------------------------------------------------------------
// The descriptors, with the signatures of UnknownRuntime's; "d" marks a string passed as its two words, "z" a zero-extended byte
const RuntimeFunctionDescriptor VoidRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", "   z", &VoidRuntime::output, 0, {IRType(), IRType(IRTypeKind::Int8, 1), IRType(IRTypeKind::Int64), IRType(IRTypeKind::Bool)});
const RuntimeFunctionDescriptor VoidRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", " d  ", &VoidRuntime::input, 0, {IRType(IRTypeKind::Bool), IRType(IRTypeKind::Data128), IRType(IRTypeKind::Int64), IRType(IRTypeKind::Bool, 1)});
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
