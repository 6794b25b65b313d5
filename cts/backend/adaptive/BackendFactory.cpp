#include "cts/backend/adaptive/BackendFactory.hpp"
#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "cts/backend/c/CBackend.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::unique_ptr<Backend> createBackend(CompilationMode mode)
// Interpreted, and any other number up to the last mode, runs on the VM
{
    if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(CompilationMode::Optimized))
        throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage("cts/backend/adaptive/BackendFactory.cpp", "invalid compilation mode {0}"), static_cast<uint32_t>(mode)));
    if (mode == CompilationMode::C) return std::make_unique<CBackend>();
    if (mode == CompilationMode::DestinationDriven) return std::make_unique<DDCGBackend>();
    if (mode == CompilationMode::Adaptive) return std::make_unique<AdaptiveBackend>();
    if (mode == CompilationMode::Cheap) return std::make_unique<LLVMBackend>(true);
    if (mode == CompilationMode::Optimized) return std::make_unique<LLVMBackend>(false);
    return std::make_unique<VMBackend>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
