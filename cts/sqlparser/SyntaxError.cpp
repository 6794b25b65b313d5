#include "cts/sqlparser/SqlLexer.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A token name without a trailing double quote, unless it starts with one
std::string_view trimmedName(const char* name)
// Keywords keep both quotes
{
    std::string_view view(name);
    if (!view.empty() && view.back() == '"' && view.front() != '"') view.remove_suffix(1);
    return view;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SqlLexer::syntaxError(uint64_t column, const char* found, const std::vector<const char*>& expected) const
// "syntax error near '<text before> *error* <text after>', got X, expected A or B."
{
    constexpr uint64_t window = 25, shown = 22;
    uint64_t offset = std::min(column ? column - 1 : 0, length);
    std::string message = "syntax error near '";
    if (offset <= window) {
        message.append(start, offset);
    } else {
        message += "...";
        message.append(start + offset - shown, shown);
    }
    if (offset > 0) message += ' ';
    message += "*error*";
    if (offset < length) {
        message += ' ';
        uint64_t rest = length - offset;
        if (rest <= window) {
            message.append(start + offset, rest);
        } else {
            message.append(start + offset, shown);
            message += "...";
        }
    }
    message += '\'';
    if (found) {
        message += ", got ";
        message += trimmedName(found);
    }
    for (size_t index = 0; index < expected.size(); ++index) {
        message += index ? " or " : ", expected ";
        message += trimmedName(expected[index]);
    }
    message += '.';
    throw RuntimeException(packSqlState("42601"), std::move(message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
