/*
 * Gives the type of missing results its text conversion by forwarding both directions to
 * UnknownRuntime, while keeping functions and descriptors of its own. The type word is passed on
 * unchanged.
 */
#include "rts/runtime/types/VoidRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void VoidRuntime::output(OutputTarget* target, TypeWord type, bool value)
// Values without information print alike
{
    UnknownRuntime::output(target, type, value);
}
//---------------------------------------------------------------------------
bool VoidRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Values without information read alike
{
    // The call also releases a temporary text and clears the error flag, so neither is repeated
    // here; a second release would hit a text already given up.
    return UnknownRuntime::input(text, type, error);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor VoidRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &VoidRuntime::output, 0);
// Describes this class's own function, so calls through the descriptor arrive here first and are
// then forwarded.
const RuntimeFunctionDescriptor VoidRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &VoidRuntime::input, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
