#include "cts/backend/vm/VMBackend.hpp"
// Placeholder until the compiler lands
namespace talvo {
bool VMBackend::compileFunctions(const std::shared_ptr<IRProgram>&, const uint32_t*, uint32_t) { return false; }
}
