#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
//---------------------------------------------------------------------------
/// The expected time in milliseconds that LLVMBackend needs to compile the
/// functions in cheap or optimised mode: a fitted quadratic in each
/// function's instruction count, summed, with a fixed minimum per call
double estimateCompileTime(bool cheap, const IRProgram& program, const uint32_t* functionIds, uint32_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
