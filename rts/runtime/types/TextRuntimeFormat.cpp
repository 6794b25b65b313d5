#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeFormatSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// Raises an error of the directive syntax or the argument selection (22023)
[[noreturn]] void formatError(const char* message)
// The code of an invalid parameter value
{
    throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(textRuntimeFormatSource, message));
}
//---------------------------------------------------------------------------
/// Raises "number is out of range" (22003) for a width or position beyond int32
[[noreturn]] void formatNumberOutOfRange()
// The code of a numeric value out of range
{
    throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(textRuntimeFormatSource, "number is out of range"));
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
/// One run of the directive engine over a format string. Run without a
/// destination it only measures; run again with a destination of the
/// measured length it writes the same bytes. Both runs raise the same errors.
class FormatEngine {
    /// The texts of the arguments; index 0 is the format string
    const RuntimeString* values;
    /// The NULL flags of the arguments
    const bool* nulls;
    /// The number of arguments, the format string included
    uint32_t count;
    /// Where the result is written; null when measuring
    char* destination;
    /// The bytes produced so far
    uint64_t length = 0;
    /// The read position in the format string
    const char* position = nullptr;
    /// The end of the format string
    const char* end = nullptr;

    /// Appends bytes
    void append(const char* bytes, uint64_t n);
    /// Appends n spaces
    void appendSpaces(uint64_t n);
    /// Steps to the next byte of a directive; "unterminated format() type
    /// specifier" when the format string ends
    void advance();
    /// Reads decimal digits at the position into value; false when there are none
    bool readDigits(int32_t& value);
    /// Appends a converted text within a field of |width| characters
    void appendField(const char* bytes, uint32_t n, int32_t width, bool leftAlign);
    /// The width taken from an argument; NULL gives 0
    int32_t widthArgument(uint32_t index);
    /// Appends one argument by its conversion
    void convert(char conversion, uint32_t index, int32_t width, bool leftAlign);

    public:
    /// Constructor
    FormatEngine(const RuntimeString* values, const bool* nulls, uint32_t count, char* destination) : values(values), nulls(nulls), count(count), destination(destination) {}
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
void FormatEngine::advance()
// A directive always needs a conversion character after it
{
    if (++position >= end) formatError("unterminated format() type specifier");
}
//---------------------------------------------------------------------------
bool FormatEngine::readDigits(int32_t& value)
// Checked against the int32 range digit by digit
{
    bool found = false;
    int64_t accumulated = 0;
    while (*position >= '0' && *position <= '9') {
        accumulated = accumulated * 10 + (*position - '0');
        if (accumulated > std::numeric_limits<int32_t>::max()) formatNumberOutOfRange();
        advance();
        found = true;
    }
    value = static_cast<int32_t>(accumulated);
    return found;
}
//---------------------------------------------------------------------------
void FormatEngine::appendField(const char* bytes, uint32_t n, int32_t width, bool leftAlign)
// Pads with spaces to the width counted in characters; a longer text is not cut
{
    if (!width) {
        append(bytes, n);
        return;
    }
    if (width < 0) {
        // A negative width left-aligns
        if (width == std::numeric_limits<int32_t>::min()) formatNumberOutOfRange();
        width = -width;
        leftAlign = true;
    }
    uint32_t characters = TextRuntime::utf8CharacterCount(bytes, n);
    uint64_t fill = (characters < static_cast<uint32_t>(width)) ? static_cast<uint32_t>(width) - characters : 0;
    if (!leftAlign) appendSpaces(fill);
    append(bytes, n);
    if (leftAlign) appendSpaces(fill);
}
//---------------------------------------------------------------------------
int32_t FormatEngine::widthArgument(uint32_t index)
// Any argument whose text reads as an integer
{
    if (nulls[index]) return 0;
    return IntegerRuntime::input(formatView(values[index]), typeword::make(SqlTypeId::Integer), nullptr);
}
//---------------------------------------------------------------------------
void FormatEngine::convert(char conversion, uint32_t index, int32_t width, bool leftAlign)
// %s as it is, %I as an identifier, %L as a literal
{
    if (nulls[index]) {
        if (conversion == 'I') throw RuntimeException(sqlstate::NullValueNotAllowed, sourceMessage(textRuntimeFormatSource, "null values cannot be formatted as an SQL identifier"));
        if (conversion == 'L')
            appendField("NULL", 4, width, leftAlign);
        else
            appendField("", 0, width, leftAlign);
        return;
    }
    RuntimeString text = formatView(values[index]);
    if (conversion == 's') {
        appendField(text.data(), text.length(), width, leftAlign);
        return;
    }
    RuntimeString quoted = (conversion == 'I') ? TextRuntime::quoteIdentifier(text) : TextRuntime::quoteLiteral(text);
    appendField(quoted.data(), quoted.length(), width, leftAlign);
    RuntimeString::releaseTemporary(quoted);
}
//---------------------------------------------------------------------------
uint64_t FormatEngine::run()
// %[position$][-...][width | *[position$]]conversion
{
    RuntimeString format = values[0];
    position = format.data();
    end = position + format.length();
    // The argument that a directive without a position takes
    uint32_t next = 1;
    for (; position < end; ++position) {
        if (*position != '%') {
            append(position, 1);
            continue;
        }
        advance();
        if (*position == '%') {
            append(position, 1);
            continue;
        }

        // The optional parts: an argument position or a width first
        int32_t argumentPosition = -1;
        int32_t widthPosition = -1;
        int32_t width = 0;
        bool leftAlign = false;
        int32_t number;
        bool widthRead = false;
        if (readDigits(number)) {
            if (*position != '$') {
                width = number;
                widthRead = true;
            } else {
                if (!number) formatError("format specifies argument 0, but arguments are numbered from 1");
                argumentPosition = number;
                advance();
            }
        }
        if (!widthRead) {
            while (*position == '-') {
                leftAlign = true;
                advance();
            }
            if (*position == '*') {
                advance();
                if (readDigits(number)) {
                    if (*position != '$') formatError("width argument position must be ended by \"$\"");
                    if (!number) formatError("format specifies argument 0, but arguments are numbered from 1");
                    widthPosition = number;
                    advance();
                } else {
                    widthPosition = 0;
                }
            } else {
                readDigits(width);
            }
        }

        // The conversion is checked before any argument is fetched
        char conversion = *position;
        if (conversion != 's' && conversion != 'I' && conversion != 'L') {
            uint32_t characterLength = TextRuntime::utf8CharacterOffset(position, static_cast<uint32_t>(end - position), 1);
            std::string shown(position, characterLength);
            throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(textRuntimeFormatSource, "unrecognized format() type specifier \"{0}\""), shown));
        }
        if (widthPosition >= 0) {
            if (widthPosition > 0) next = static_cast<uint32_t>(widthPosition);
            if (next >= count) formatError("too few arguments for format()");
            width = widthArgument(next++);
        }
        if (argumentPosition > 0) next = static_cast<uint32_t>(argumentPosition);
        if (next >= count) formatError("too few arguments for format()");
        convert(conversion, next++, width, leftAlign);
    }
    return length;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::format(RuntimeString* values, const uint8_t* /*types*/, const bool* nulls, uint32_t count)
// Measures, then writes into a string of exactly that length
{
    TemporaryRelease release{values, count};
    if (!count || nulls[0]) return RuntimeString::nullMarker;
    uint64_t length = FormatEngine(values, nulls, count, nullptr).run();
    RuntimeStringBuilder builder(length);
    FormatEngine(values, nulls, count, builder.data()).run();
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::format = RuntimeFunctionDescriptor::describe("format", &TextRuntime::format, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
