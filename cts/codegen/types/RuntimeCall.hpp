#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include <cstdint>
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Emits the call of a run-time function on value ids and returns the result
inline IRValue emitRuntimeCall(CodeGen& codegen, const RuntimeFunctionDescriptor& function, std::initializer_list<uint32_t> arguments) { return IRValue(&codegen, codegen.callRuntime(function, arguments.begin(), static_cast<uint32_t>(arguments.size()))); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
