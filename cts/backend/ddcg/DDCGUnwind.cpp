#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include <string>
//---------------------------------------------------------------------------
// The symbols of a compile: every function's entry label and, for the debug
// text, a name that is unique even where IR names repeat.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::nameDebugFunction(uint32_t functionId)
// The counter makes the name unique within the compile. IR names carry
// user text (table and column names); only letters, digits and '_' reach
// the assembly text, where anything else could end the line or the symbol.
{
    std::string name = getProgram().function(functionId).name;
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
    name += "__" + std::to_string(symbolCounter++);
    functionSymbols.findOrInsert(functionId) = FunctionSymbol{code->newLabel(), std::move(name)};
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::functionLabel(uint32_t functionId) const
// A call to a function outside the compile would jump nowhere
{
    auto* symbol = functionSymbols.find(functionId);
    if (!symbol) throw RuntimeException(sqlstate::InternalError, "DDCGBackend: function " + std::to_string(functionId) + " is not part of the compile");
    return symbol->value.label;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
