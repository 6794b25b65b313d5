#pragma once
//---------------------------------------------------------------------------
#include "infra/util/FormatText.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A message without arguments: doubled braces come out single, placeholders
/// produce nothing; stored into out. The source path is not used.
inline std::string& formatPlainMessage(std::string& out, const char* /*sourcePath*/, const char* text)
// formatText with an empty argument list
{
    out = formatText(text);
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
