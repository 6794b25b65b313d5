#pragma once
//---------------------------------------------------------------------------
/// The code body of the adaptive backend's twelve trampolines
/// (AdaptiveTrampoline.cpp); never called from C++ directly
extern "C" void talvoAdaptiveTrampoline();
//---------------------------------------------------------------------------
