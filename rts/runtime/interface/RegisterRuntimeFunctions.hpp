#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Registers the run-time functions that generated code may reach by name in
/// the RuntimeFunctionRegistry, and those that building IR emits calls to
/// (IRRuntimeFunctions). Runs during static initialisation and again where
/// IR is built; every later call returns at once.
void registerRuntimeFunctions();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
