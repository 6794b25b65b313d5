#include "rts/runtime/types/BoolRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char boolRuntimeSource[] = "rts/runtime/types/BoolRuntime";
//---------------------------------------------------------------------------
/// One accepted spelling, in lower case
struct BoolSpelling {
    std::string_view text;
    bool value;
};
/// Every accepted spelling; a lone "o" is not one, as it begins both "on" and "off"
constexpr BoolSpelling spellings[] = {
    {"1", true}, {"t", true}, {"true", true}, {"y", true}, {"yes", true}, {"on", true},
    {"0", false}, {"f", false}, {"false", false}, {"n", false}, {"no", false}, {"off", false},
};
//---------------------------------------------------------------------------
/// Does text equal the lower-case spelling, ignoring the case of ASCII letters?
bool equalsIgnoringCase(std::string_view text, std::string_view spelling)
// Only A-Z fold
{
    if (text.size() != spelling.size()) return false;
    for (size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != spelling[index]) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// The spelling text matches after stripping blanks; null if none
const BoolSpelling* findSpelling(std::string_view text)
// Strips ' ' only, then looks the rest up
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    for (auto& spelling : spellings)
        if (equalsIgnoringCase(text, spelling.text)) return &spelling;
    return nullptr;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BoolRuntime::output(OutputTarget* target, TypeWord /*type*/, bool value)
// One character
{
    target->prepare(1);
    target->write(value ? "t" : "f", 1);
}
//---------------------------------------------------------------------------
void BoolRuntime::outputWord(OutputTarget* target, TypeWord /*type*/, bool value)
// The whole word
{
    std::string_view word = value ? "true" : "false";
    target->prepare(word.size());
    target->write(word.data(), word.size());
}
//---------------------------------------------------------------------------
bool BoolRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Table lookup; the text is released before a result or an error
{
    if (error) *error = false;
    const BoolSpelling* spelling = findSpelling(text.view());
    RuntimeString::releaseTemporary(text);
    if (spelling) return spelling->value;
    if (error) {
        *error = true;
        return false;
    }
    throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(boolRuntimeSource, "invalid boolean literal"));
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor BoolRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &BoolRuntime::output, 0);
const RuntimeFunctionDescriptor BoolRuntime::Descriptors::outputWord = RuntimeFunctionDescriptor::describe("outputWord", &BoolRuntime::outputWord, 0);
const RuntimeFunctionDescriptor BoolRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &BoolRuntime::input, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
