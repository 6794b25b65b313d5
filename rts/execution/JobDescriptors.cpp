#include "rts/execution/JobDescriptors.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor JobBase::Descriptors::dispatchPickStaticMorsel = RuntimeFunctionDescriptor::describe("dispatchPickStaticMorsel", &JobBase::dispatchPickStaticMorsel, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
