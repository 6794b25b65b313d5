#pragma once
//---------------------------------------------------------------------------
// Describing a run-time function derives its IR signature from its C++ type,
// which must see the IR types of the declared run-time classes first
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
//---------------------------------------------------------------------------
