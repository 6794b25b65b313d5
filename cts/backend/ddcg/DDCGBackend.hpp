#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct DDCGModule;
//---------------------------------------------------------------------------
/// The own x86-64 machine-code backend: emits the functions of a compile
/// into one module, maps its code read-execute and registers its unwind
/// records; with compilestatic it builds the module's assembly text with the
/// external compiler instead. The backend keeps exactly one module, which
/// lives as long as the backend (the plan owns it while code may run); a
/// compile that succeeds replaces the previous module, so that the entries
/// handed out before become invalid. A compile that fails leaves the
/// previous module in place and nothing of its own mapped or registered.
class DDCGBackend final : public Backend {
    /// The module of the last successful compile; null before the first
    std::unique_ptr<DDCGModule> module;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override;

    public:
    /// Constructor
    DDCGBackend();
    /// Destructor; unmaps the code
    ~DDCGBackend() override;

    /// {entry, null}; the signature does not matter, an id that was not compiled gives {null, null}
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override;
    /// The current module, or null
    const DDCGModule* getModule() const { return module.get(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
