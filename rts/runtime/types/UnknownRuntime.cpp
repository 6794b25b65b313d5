#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/SignatureTypes.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/execution/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace signaturetypes;
//---------------------------------------------------------------------------
void UnknownRuntime::output(OutputTarget* target, TypeWord /*type*/, uint8_t /*value*/)
// An announced length of 0, then an empty write
{
    target->prepare(0);
    target->write("", 0);
}
//---------------------------------------------------------------------------
uint8_t UnknownRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Never fails
{
    if (error) *error = false;
    RuntimeString::releaseTemporary(text);
    return 0;
}
//---------------------------------------------------------------------------
// The descriptors; "d" marks a string passed as its two words, "z" a zero-extended byte
const RuntimeFunctionDescriptor UnknownRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", "   z", &UnknownRuntime::output, 0, {voidType, targetType, typeWordType, boolType});
const RuntimeFunctionDescriptor UnknownRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", " d  ", &UnknownRuntime::input, 0, {boolType, stringType, typeWordType, errorFlagType});
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
