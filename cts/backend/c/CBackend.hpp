#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct CLoadedModule;
//---------------------------------------------------------------------------
/// The backend of compilation mode C: writes the requested functions of an
/// IR program as one C translation unit, builds it with the system's C
/// compiler into a shared object in the process's private build directory,
/// loads it and hands out the entries of the exported functions. Everything
/// the generated code needs from the server is reached through absolute
/// addresses in the source, so the object has no link-time dependencies.
class CBackend final : public Backend {
    /// The current module; null until the first successful compilation
    std::unique_ptr<CLoadedModule> module;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override;

    public:
    /// Constructor
    CBackend();
    /// Destructor; closes the shared object
    ~CBackend() override;

    /// {entry of the function, null}; a null entry when the function was not compiled or is not exported
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override;
    /// The C translation unit of the listed functions (and the generated
    /// functions they call), as compile writes it; empty when the stop flag
    /// was raised
    static std::string translate(IRProgram& program, const uint32_t* functionIds, uint32_t count, const volatile uint8_t* stopFlag = nullptr);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
