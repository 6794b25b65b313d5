#include "rts/operator/CSVSchemaInference.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/osdep/MappedFileGuard.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/operator/ServerFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstdint>
#include <streambuf>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The character a text-format backslash escape stands for
char csvTextEscape(char c)
// The control letters; any other character stands for itself
{
    switch (c) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'v': return '\v';
        default: return c;
    }
}
//---------------------------------------------------------------------------
/// A read-only stream buffer over mapped bytes
class CSVInferenceBuffer : public std::streambuf {
    public:
    /// Constructor; the bytes are only read
    CSVInferenceBuffer(const char* begin, const char* end) {
        char* first = const_cast<char*>(begin);
        setg(first, first, first + (end - begin));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool readCSVFirstLine(const std::string& fileName, const CSVLineSyntax& syntax, std::vector<std::string>& fields)
// One pass over the bytes up to the first line end outside quotes
{
    // Opened as every server file a statement names, then mapped
    FileView file;
    int descriptor = ServerFile::openForReading(fileName);
    if (descriptor < 0 || !file.adopt(descriptor, fileName)) return false;
    auto mapping = file.mapping();
    const char* data = mapping ? mapping->getAddress() : nullptr;
    // An empty file is one empty line: one column
    if (!data || !mapping->getLength()) {
        fields.assign(1, std::string());
        return true;
    }
    // A file shortened while its line is read fails the statement
    MappedFileGuard guard;
    if (!guard.guard(data, mapping->getLength()))
        throw RuntimeException(sqlstate::InsufficientResources, formatText(sourceMessage("rts/operator/CSVSchemaInference", "too many files open for scans to read {0}"), fileName));
    CSVInferenceBuffer buffer(data, data + mapping->getLength());
    using traits = std::streambuf::traits_type;

    fields.assign(1, std::string());
    // A quoted field's text is what lies between its quotes, its escape pairs
    // reduced as the scan reduces them: an escape other than the quote takes
    // any byte after it, the quote as escape only a second quote
    bool quoted = false, closed = false;
    for (auto next = buffer.sbumpc(); !traits::eq_int_type(next, traits::eof()); next = buffer.sbumpc()) {
        char c = traits::to_char_type(next);
        std::string& field = fields.back();
        if (syntax.csv && quoted) {
            auto following = buffer.sgetc();
            bool followed = !traits::eq_int_type(following, traits::eof());
            bool followedByQuote = followed && traits::to_char_type(following) == syntax.quote;
            if (syntax.escape && c == syntax.escape && (syntax.escape != syntax.quote ? followed : followedByQuote)) {
                field += traits::to_char_type(buffer.sbumpc());
            } else if (c == syntax.quote) {
                quoted = false;
                closed = true;
            } else {
                field += c;
            }
        } else if (c == '\n' || c == '\r') {
            break;
        } else if (c == syntax.delimiter) {
            fields.emplace_back();
            closed = false;
        } else if (closed) {
            // Bytes after the closing quote are no part of the name
        } else if (syntax.csv && syntax.quote && c == syntax.quote) {
            field.clear();
            quoted = true;
        } else if (!syntax.csv && c == '\\') {
            auto escaped = buffer.sbumpc();
            if (traits::eq_int_type(escaped, traits::eof())) break;
            field += csvTextEscape(traits::to_char_type(escaped));
        } else {
            field += c;
        }
    }
    if (guard.lostBytes()) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage("rts/operator/CSVSchemaInference", "file {0} was truncated while it was read"), fileName));
    return true;
}
//---------------------------------------------------------------------------
std::string generatedCSVColumnName(uint64_t position)
// Digits from the least significant one, reversed at the end
{
    std::string name;
    do {
        name += static_cast<char>('a' + position % 26);
        position /= 26;
    } while (position);
    return std::string(name.rbegin(), name.rend());
}
//---------------------------------------------------------------------------
bool inferCSVColumnNames(const std::string& fileName, const CSVLineSyntax& syntax, bool header, std::vector<std::string>& names)
// The header's texts, or a name per position; a header text becomes a
// column name sent to the client, so it must be UTF-8 as the data must
{
    std::vector<std::string> fields;
    if (!readCSVFirstLine(fileName, syntax, fields)) return false;
    names.clear();
    for (uint64_t position = 0; position < fields.size(); ++position) {
        if (header) checkUtf8(fields[position].data(), fields[position].data() + fields[position].size());
        names.push_back(header ? std::move(fields[position]) : generatedCSVColumnName(position));
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
