#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/backend/llvm/CompiledModule.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
LLVMBackend::LLVMBackend(bool cheap) : cheap(cheap) {}
//---------------------------------------------------------------------------
LLVMBackend::~LLVMBackend() = default;
//---------------------------------------------------------------------------
bool LLVMBackend::compileFunctions(const std::shared_ptr<IRProgram>& /*program*/, const uint32_t* /*functionIds*/, uint32_t /*count*/)
// Nothing is translated yet
{
    return false;
}
//---------------------------------------------------------------------------
FunctionHandle& LLVMBackend::lookup(CallSignature /*signature*/, uint32_t functionId, FunctionHandle& handle)
// One entry serves every signature; LLVM code needs no context
{
    handle.entry = module ? module->findEntry(functionId) : nullptr;
    handle.context = nullptr;
    return handle;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
