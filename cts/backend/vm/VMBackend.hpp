#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class VMProgram;
//---------------------------------------------------------------------------
/// The bytecode VM as a backend: compiles IR functions into a VMProgram and
/// hands out handles {entry stub of the signature, function record}
class VMBackend final : public Backend {
    /// The compiled program; null until the first successful compilation
    std::unique_ptr<VMProgram> program;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override;

    public:
    /// Constructor
    VMBackend();
    /// Destructor
    ~VMBackend() override;

    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override;
    /// The compiled program, or null
    const VMProgram* getProgram() const { return program.get(); }
    /// Installs a new program, destroying the previous one
    void installProgram(std::unique_ptr<VMProgram> newProgram);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
