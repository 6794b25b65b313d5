#include "cts/codegen/types/TypeLogicServices.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace irruntimeregistration {
//---------------------------------------------------------------------------
// The tests build IR by hand, outside the code generators, which register
// the run-time library on their own paths
[[maybe_unused]] const bool registered = (talvo::registerRuntimeFunctions(), true);
// The tests fold and compare constant values without the server's start-up,
// which installs the type logic through which values reach generated code
[[maybe_unused]] const bool typeLogicsInstalled = (talvo::installTypeLogics(), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
