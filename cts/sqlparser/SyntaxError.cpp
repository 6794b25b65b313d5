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
void SqlLexer::appendErrorContext(std::string& message, uint64_t offset) const
// Whole sides up to 25 bytes; longer ones cut to 22, moved to a character boundary
{
    constexpr uint64_t window = 25, shown = 22;
    auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if (offset <= window) {
        message.append(start, offset);
    } else {
        message += "...";
        uint64_t from = offset - shown;
        while (from < offset && isContinuation(start[from])) ++from;
        message.append(start + from, offset - from);
    }
    if (offset > 0) message += ' ';
    message += "*error*";
    if (offset < length) {
        message += ' ';
        uint64_t rest = length - offset;
        if (rest <= window) {
            message.append(start + offset, rest);
        } else {
            uint64_t take = shown;
            while (take > 0 && isContinuation(start[offset + take])) --take;
            message.append(start + offset, take);
            message += "...";
        }
    }
}
//---------------------------------------------------------------------------
void SqlLexer::syntaxError(uint64_t column, const char* found, const std::vector<const char*>& expected) const
// "syntax error near '<text before> *error* <text after>', got X, expected A or B."
{
    std::string message = "syntax error near '";
    appendErrorContext(message, std::min(column ? column - 1 : 0, length));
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
    throw RuntimeException(sqlstate::SyntaxError, std::move(message));
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
void SqlLexer::zeroLengthIdentifier(uint64_t column) const
// "zero-length delimited identifier near '<text before> *error* <text after>'."
{
    std::string message = "zero-length delimited identifier near '";
    appendErrorContext(message, std::min(column ? column - 1 : 0, length));
    message += "'.";
    throw RuntimeException(sqlstate::SyntaxError, std::move(message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
