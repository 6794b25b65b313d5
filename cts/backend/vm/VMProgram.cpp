#include "cts/backend/vm/VMProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
VMProgram::VMProgram()
// Constructor
{
}
//---------------------------------------------------------------------------
VMProgram::~VMProgram()
// Destructor
{
}
//---------------------------------------------------------------------------
VMProgram::VMProgram(VMProgram&& other) noexcept
    : functions(std::move(other.functions)), code(std::move(other.code)), data(std::move(other.data)), traceInfo(std::move(other.traceInfo))
// Takes the compiled parts; strings and the id index stay with each object
{
    other.functions.clear();
    for (auto& function : functions) function.program = this;
}
//---------------------------------------------------------------------------
VMProgram& VMProgram::operator=(VMProgram&& other) noexcept
// Takes the compiled parts; strings and the id index stay with each object
{
    if (this != &other) {
        functions = std::move(other.functions);
        code = std::move(other.code);
        data = std::move(other.data);
        traceInfo = std::move(other.traceInfo);
        other.functions.clear();
        for (auto& function : functions) function.program = this;
    }
    return *this;
}
//---------------------------------------------------------------------------
const VMFunction* VMProgram::findFunction(uint32_t functionId) const
// Looks the id up in the index
{
    if (functionId >= functionIndexById.size()) return nullptr;
    uint32_t index = functionIndexById[functionId];
    if (index >= functions.size()) return nullptr;
    return &functions[index];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
