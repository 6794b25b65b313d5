#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace irruntimeregistration {
//---------------------------------------------------------------------------
// The tests build IR by hand, outside the code generators, which register
// the run-time library on their own paths
[[maybe_unused]] const bool registered = (talvo::registerRuntimeFunctions(), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
