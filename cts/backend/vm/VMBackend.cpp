#include "cts/backend/vm/VMBackend.hpp"
#include "cts/backend/vm/VMProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
VMBackend::VMBackend()
// Constructor
{
}
//---------------------------------------------------------------------------
VMBackend::~VMBackend()
// Destructor
{
}
//---------------------------------------------------------------------------
FunctionHandle& VMBackend::lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle)
// {entry stub of the signature, function record}; {null, null} for unknown ids
{
    const VMFunction* function = program ? program->findFunction(functionId) : nullptr;
    if (!function) {
        handle = {};
        return handle;
    }
    handle.entry = vmEntryStub(static_cast<uint32_t>(signature));
    handle.context = const_cast<VMFunction*>(function);
    return handle;
}
//---------------------------------------------------------------------------
void VMBackend::installProgram(std::unique_ptr<VMProgram> newProgram)
// Replaces the program
{
    program = std::move(newProgram);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
