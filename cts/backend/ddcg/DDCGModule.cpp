#include "cts/backend/ddcg/DDCGModule.hpp"
#include "cts/backend/CodeModuleStatistics.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DDCGModule::DDCGModule() = default;
//---------------------------------------------------------------------------
DDCGModule::~DDCGModule()
// The unwinder must forget the records before the code they describe goes
{
    unwind.deregisterRecords();
    if (mappingStart) noteCodeModule(-1);
    CodeMemory::release(codeBlock);
}
//---------------------------------------------------------------------------
void DDCGModule::mapCode()
// Written through the block's writable address, run through its executable
// one. Empty code maps nothing.
{
    uint64_t length = code.offset();
    if (!length) return;
    CodeBlock block = CodeMemory::allocate(length);
    std::memcpy(block.writable, code.data(), length);
    CodeMemory::seal(block);
    codeBlock = block;
    mappingStart = block.executable;
    mappingEnd = mappingStart + block.size;
    noteCodeModule(1);
}
//---------------------------------------------------------------------------
void* DDCGModule::findEntry(uint32_t functionId) const
// Filled only by a compile that succeeded
{
    auto* node = functionMap.find(functionId);
    return node ? node->value : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
