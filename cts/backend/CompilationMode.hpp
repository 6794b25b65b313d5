#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Which backend executes a query. The numbers are stored by callers and
/// compared as numbers.
enum class CompilationMode : uint32_t {
    /// No explicit choice: the setting, and Adaptive when that is Auto too
    Auto = 0,
    /// Interpreted, Cheap or Optimized chosen from the plan's estimates
    Heuristic = 1,
    /// The bytecode VM
    Interpreted = 2,
    /// C source compiled by an external compiler
    C = 3,
    /// Own x86-64 machine code
    DestinationDriven = 4,
    /// Own machine code, long-running steps recompiled with LLVM
    Adaptive = 5,
    /// LLVM without the optimisation pipeline
    Cheap = 6,
    /// LLVM with the optimisation pipeline
    Optimized = 7
};
//---------------------------------------------------------------------------
/// The setting compilationmode
CompilationMode getCompilationMode();
/// Resolves Auto: the setting, and Adaptive when that is Auto as well. Other
/// modes (Heuristic included, which the code generator decides) stay.
CompilationMode resolveCompilationMode(CompilationMode requested);
/// May a plan compiled in the mode (resolved) take long to compile? Those of
/// LLVM and the external C compiler, and the heuristic, which may choose LLVM
bool compilesSlowly(CompilationMode mode);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
