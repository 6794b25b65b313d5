#include "cts/backend/vm/VMProgram.hpp"
// Placeholder until the interpreter lands
namespace talvo {
void* vmEntryStub(uint32_t) { return nullptr; }
}
