#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Registers the run-time functions that generated code may reach by name in
/// the RuntimeFunctionRegistry. Runs during static initialisation; every
/// later call returns at once.
void registerRuntimeFunctions();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
