#pragma once
//---------------------------------------------------------------------------
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The drawing of a plan JSON text as readable text: one box per operator,
/// children side by side below their parent. Stand-in: the renderer does
/// not exist yet, so this raises 0A000 instead of answering another text.
std::string formatAnalyzePlan(std::string_view planJson);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
