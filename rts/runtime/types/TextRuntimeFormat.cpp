#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeFormatSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// Raises an error of the format string or its arguments; all of them are
/// syntax errors (42601)
[[noreturn]] void formatError(const char* message)
// The message carries the source path
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(textRuntimeFormatSource, message));
}
//---------------------------------------------------------------------------
/// A view of a value that no callee releases
inline RuntimeString formatView(RuntimeString value)
// A temporary becomes a persistent reference to the same bytes
{
    if (!value.isInline()) value.word1 &= RuntimeString::addressMask;
    return value;
}
//---------------------------------------------------------------------------
/// The largest field width
constexpr int64_t maxFormatWidth = std::numeric_limits<int32_t>::max();
//---------------------------------------------------------------------------
/// One run of the directive engine over a format string. Run without a
/// destination it only measures; run again with a destination of the
/// measured length it writes the same bytes. Both runs raise the same errors.
class FormatEngine {
    /// The texts of the arguments; index 0 is the format string
    const RuntimeString* values;
    /// The SQL type ids of the arguments
    const uint8_t* types;
    /// The NULL flags of the arguments
    const bool* nulls;
    /// The number of arguments, the format string included
    uint32_t count;
    /// Where the result is written; null when measuring
    char* destination;
    /// The bytes produced so far
    uint64_t length = 0;
    /// The argument used last; 0 before the first directive
    uint32_t current = 0;

    /// The state of one directive, cleared at its '%'
    struct Directive {
        /// '-' was seen, or a width argument was negative
        bool leftJustify = false;
        /// '*' was seen
        bool star = false;
        /// The digits just read belong to the '*' before them
        bool digitsAfterStar = false;
        /// Digits were read and not yet used
        bool digitsPending = false;
        /// The value of the pending digits
        int64_t digits = 0;
        /// A width was given by digits
        bool widthGiven = false;
        /// The width in characters
        int64_t width = 0;
        /// The width argument chosen by '*' n '$'; 0 for the next argument
        uint32_t widthArgument = 0;
        /// The value argument chosen by n '$'; 0 for the next argument
        uint32_t position = 0;
        /// The last byte read was a '$'
        bool afterDollar = false;
    };

    /// Appends bytes
    void append(const char* bytes, uint64_t n);
    /// Appends n spaces
    void appendSpaces(uint64_t n);
    /// The argument at index; "too few arguments" beyond the last
    uint32_t checkedArgument(uint64_t index) const;
    /// The width read from an integer-like argument; NULL gives 0
    int64_t widthFromArgument(uint32_t index, bool& leftJustify) const;
    /// Appends one argument by its conversion, padded to |width| characters
    void convert(char conversion, uint32_t index, int64_t width);
    /// Handles the byte c inside a directive; true when it ended the directive
    bool step(Directive& directive, char c);

    public:
    /// Constructor
    FormatEngine(const RuntimeString* values, const uint8_t* types, const bool* nulls, uint32_t count, char* destination) : values(values), types(types), nulls(nulls), count(count), destination(destination) {}
    /// Runs over the format string and returns the length of the result
    uint64_t run();
};
//---------------------------------------------------------------------------
void FormatEngine::append(const char* bytes, uint64_t n)
// Counts, and copies when writing
{
    if (destination) std::memcpy(destination + length, bytes, n);
    length += n;
}
//---------------------------------------------------------------------------
void FormatEngine::appendSpaces(uint64_t n)
// Counts, and fills when writing
{
    if (destination) std::memset(destination + length, ' ', n);
    length += n;
}
//---------------------------------------------------------------------------
uint32_t FormatEngine::checkedArgument(uint64_t index) const
// Index 0 is the format string, never an argument
{
    if (index >= count) formatError("too few arguments for format string function");
    return static_cast<uint32_t>(index);
}
//---------------------------------------------------------------------------
int64_t FormatEngine::widthFromArgument(uint32_t index, bool& leftJustify) const
// Only the integer-like types give widths; the text's digits are read up to
// the first other byte, so a fraction is cut off
{
    auto type = static_cast<SqlTypeId>(types[index]);
    if (type < SqlTypeId::SmallInt || type > SqlTypeId::BigNumeric) formatError("invalid input syntax for format string function");
    if (nulls[index]) return 0;
    // Short texts live inside the value: keep it while the view is read
    RuntimeString value = formatView(values[index]);
    std::string_view text = value.view();
    size_t position = 0;
    if (position < text.size() && text[position] == '-') {
        leftJustify = true;
        ++position;
    }
    int64_t width = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        width = width * 10 + (text[position] - '0');
        if (width > maxFormatWidth) formatError("value of of range for format string function");
    }
    return width;
}
//---------------------------------------------------------------------------
void FormatEngine::convert(char conversion, uint32_t index, int64_t width)
// %s as it is, %I as an identifier, %L as a literal
{
    RuntimeString converted{0, 0};
    bool owned = false;
    if (nulls[index]) {
        // NULL as a literal is the keyword, so that the result reads back as NULL
        if (conversion == 'I') formatError("invalid input syntax in format string function: identifier is null");
        if (conversion == 'L') converted = RuntimeString::create("NULL", 4, 0);
    } else {
        converted = formatView(values[index]);
        if (conversion != 's') {
            converted = (conversion == 'I') ? TextRuntime::quoteIdentifier(converted) : TextRuntime::quoteLiteral(converted);
            owned = true;
        }
    }
    uint64_t characters = TextRuntime::utf8CharacterCount(converted.data(), converted.length());
    uint64_t field = static_cast<uint64_t>(width < 0 ? -width : width);
    uint64_t fill = (characters < field) ? field - characters : 0;
    if (width >= 0) appendSpaces(fill);
    append(converted.data(), converted.length());
    if (width < 0) appendSpaces(fill);
    if (owned) RuntimeString::releaseTemporary(converted);
}
//---------------------------------------------------------------------------
bool FormatEngine::step(Directive& directive, char c)
// One byte of %[n$][-][width | *[n$]](s | I | L)
{
    bool afterDollar = directive.afterDollar;
    directive.afterDollar = false;
    if (c >= '0' && c <= '9') {
        if (directive.widthGiven) formatError("invalid pattern in format function");
        if (!directive.digitsPending) directive.digitsAfterStar = directive.star && !directive.widthArgument;
        directive.digits = directive.digits * 10 + (c - '0');
        if (directive.digits > maxFormatWidth) formatError("value of of range for format string function");
        directive.digitsPending = true;
        return false;
    }
    if (c == '$') {
        if (!directive.digitsPending || afterDollar) formatError("invalid pattern in format function");
        // Arguments are numbered from 1; 0 would be the format string itself
        if (!directive.digits) formatError("invalid pattern in format function");
        if (directive.digitsAfterStar) {
            directive.widthArgument = checkedArgument(static_cast<uint64_t>(directive.digits));
        } else {
            if (directive.leftJustify) formatError("too few arguments for format string function");
            directive.position = checkedArgument(static_cast<uint64_t>(directive.digits));
        }
        directive.digitsPending = false;
        directive.digits = 0;
        directive.afterDollar = true;
        return false;
    }
    // Digits that are no position are the width
    auto takeWidth = [&directive]() {
        if (!directive.digitsPending) return;
        if (directive.star) formatError("invalid pattern in format function");
        directive.width = directive.digits;
        directive.widthGiven = true;
        directive.digitsPending = false;
    };
    switch (c) {
        case '-':
            if (directive.star) formatError("invalid pattern in format function");
            takeWidth();
            directive.leftJustify = true;
            return false;
        case '*':
            if (directive.star || directive.digitsPending || directive.widthGiven) formatError("invalid pattern in format function");
            directive.star = true;
            return false;
        case 's':
        case 'I':
        case 'L': {
            takeWidth();
            int64_t width = directive.width;
            bool leftJustify = directive.leftJustify;
            if (directive.star) {
                uint32_t widthIndex = directive.widthArgument;
                if (!widthIndex) widthIndex = current = checkedArgument(uint64_t(current) + 1);
                width = widthFromArgument(widthIndex, leftJustify);
            }
            uint32_t index = directive.position ? directive.position : checkedArgument(uint64_t(current) + 1);
            current = index;
            convert(c, index, leftJustify ? -width : width);
            return true;
        }
        default:
            // Any other byte, a '%' and every byte of a multi-byte character
            formatError("invalid pattern in format function");
    }
}
//---------------------------------------------------------------------------
uint64_t FormatEngine::run()
// Bytes outside directives are copied, "%%" is one '%'
{
    RuntimeString format = values[0];
    const char* position = format.data();
    const char* end = position + format.length();
    while (position < end) {
        if (*position != '%') {
            append(position++, 1);
            continue;
        }
        if (++position == end) formatError("invalid syntax for format string function");
        if (*position == '%') {
            append(position++, 1);
            continue;
        }
        Directive directive;
        while (!step(directive, *position))
            if (++position == end) formatError("invalid syntax for format string function");
        ++position;
    }
    return length;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::format(RuntimeString* values, const uint8_t* types, const bool* nulls, uint32_t count)
// Measures, then writes into a string of exactly that length
{
    TemporaryRelease release{values, count};
    if (!count || nulls[0]) return RuntimeString::nullMarker;
    uint64_t length = FormatEngine(values, types, nulls, count, nullptr).run();
    RuntimeStringBuilder builder(length);
    FormatEngine(values, types, nulls, count, builder.data()).run();
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::format = RuntimeFunctionDescriptor::describe("format", &TextRuntime::format, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
