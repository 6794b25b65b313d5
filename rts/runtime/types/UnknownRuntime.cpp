/*
 * Implements text conversion for a type whose values carry nothing: writing ignores the value and
 * reading ignores the text's content. VoidRuntime forwards to both functions, so a change here
 * changes that type too.
 */
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void UnknownRuntime::output(OutputTarget* target, TypeWord /*type*/, bool /*value*/)
// An announced length of 0, then an empty write
{
    target->prepare(0);
    target->write("", 0);
}
//---------------------------------------------------------------------------
bool UnknownRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Never fails
{
    // The pointer is optional: PayloadCodec passes null, while a caller that does pass a flag
    // finds it cleared even if it was set before.
    if (error) *error = false;
    // The text is given up here although it was never read, so a caller must not use a temporary
    // one afterwards.
    RuntimeString::releaseTemporary(text);
    return false;
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor UnknownRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &UnknownRuntime::output, 0);
const RuntimeFunctionDescriptor UnknownRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &UnknownRuntime::input, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
