#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/CompilationMode.hpp"
#include "cts/ir/CodeGen.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ExecutionPlan;
//---------------------------------------------------------------------------
/// The setting inlinecode: which run-time functions generated code inlines
CodeGen::InlineMode getInlineCode();
/// The setting compilerepetitions: 0 compiles once, n > 0 measures n compilations
uint32_t getCompilerRepetitions();
/// Resolves a requested mode: 0 becomes the setting (Adaptive when that is
/// Auto too), Heuristic the heuristic's choice
CompilationMode resolveModuleCompilationMode(CompilationContext& context, CompilationMode mode);
/// Chooses Interpreted, Cheap or Optimized from the plan's estimated output
/// cardinalities and the program's complexity
CompilationMode chooseModeHeuristically(CompilationContext& context);
/// Compiles the context's IR program into a new plan in the slot (with its
/// backend, step table and, when traced, step names); the caller fills the
/// remaining fields. canceled is watched during the compilation.
std::unique_ptr<ExecutionPlan>& compileModule(std::unique_ptr<ExecutionPlan>& planSlot, CodeGen& codegen, CompilationContext& context, const volatile uint8_t* canceled, CompilationMode mode, double irSeconds);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
