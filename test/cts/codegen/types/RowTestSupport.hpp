#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/TypedFunctionSupport.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo::irtest {
//---------------------------------------------------------------------------
/// Ends f and returns the text of its body from the entry block to the closing brace
inline std::string body(TwoArgumentFunction& f) {
    std::string text = f.text();
    size_t start = text.find("1:\n");
    return text.substr(start, text.rfind("}\n") - start);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
