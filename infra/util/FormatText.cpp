/*
 * Expands texts with numbered placeholders of the form {index,width:spec} into a string.
 * formatText walks the text once, copies literal runs and, for each valid placeholder, calls the
 * format function stored with the argument, which appends to the string it is given. The functions
 * in formatargs are such callbacks: each casts an untyped pointer back to one type, and the double
 * callback passes its spec on to formatDouble. The backward writers work on a caller's buffer
 * instead, filling it from the end towards lower addresses and returning the first character
 * written. Nothing is kept between calls; the only shared data are constants.
 */
#include "infra/util/FormatText.hpp"
#include "infra/util/AsciiCase.hpp"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The pairs 00 to 99
constexpr char digitPairs[] = "00010203040506070809"
                              "10111213141516171819"
                              "20212223242526272829"
                              "30313233343536373839"
                              "40414243444546474849"
                              "50515253545556575859"
                              "60616263646566676869"
                              "70717273747576777879"
                              "80818283848586878889"
                              "90919293949596979899";
/// The largest digit count or precision taken from a spec
constexpr unsigned maxSpecNumber = 1024;
//---------------------------------------------------------------------------
bool allDigits(const char* begin, const char* end)
// Only decimal digits (or nothing) in [begin, end)?
{
    // An empty range yields true, so a spec of just one letter, such as "x", passes as well
    // formed.
    return std::all_of(begin, end, isAsciiDigit);
}
//---------------------------------------------------------------------------
unsigned parseSpecNumber(const char* begin, const char* end)
// The decimal number of a spec's digits, capped
{
    unsigned result = 0;
    for (auto iter = begin; iter != end; ++iter) {
        result = result * 10 + static_cast<unsigned>(*iter - '0');
        // Checking after each digit keeps result at 1024 * 10 + 9 or less, so it cannot overflow
        // however long the digits run. For "99999" the fourth digit gives 9999, and 1024 is
        // returned without reading the rest.
        if (result > maxSpecNumber) return maxSpecNumber;
    }
    return result;
}
//---------------------------------------------------------------------------
unsigned decimalDigitCount(uint64_t value)
// The number of decimal digits of value (1 for 0)
{
    // Must agree with the number of characters formatDecimalBackward writes, because appendDecimal
    // sizes the string from it before writing.
    unsigned result = 1;
    while (value >= 10) {
        value /= 10;
        ++result;
    }
    return result;
}
//---------------------------------------------------------------------------
void appendDecimal(std::string& out, uint64_t value, unsigned minDigits)
// Append the decimal digits, '0'-filled to minDigits
{
    // A minDigits of 0 counts as 1, and a value longer than minDigits keeps all its digits.
    unsigned length = std::max(decimalDigitCount(value), std::max(minDigits, 1u));
    auto oldSize = out.size();
    out.resize(oldSize + length);
    char* end = out.data() + out.size();
    char* first = formatDecimalBackward(end, value);
    // The digits sit at the end of the new space, so what lies before them is filler. With value
    // 42 and minDigits 5, five bytes are added, first points at the fourth, and three zeros give
    // 00042.
    std::fill(out.data() + oldSize, first, '0');
}
//---------------------------------------------------------------------------
void appendHex(std::string& out, uint64_t value, unsigned minDigits, bool upper)
// Append hexadecimal digits, '0'-filled to minDigits
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    unsigned length = 1;
    // One digit is counted up front, then one for each further nibble up to the highest nonzero
    // one: 0x1F4 gives 3.
    for (uint64_t rest = value >> 4; rest; rest >>= 4) ++length;
    length = std::max(length, std::max(minDigits, 1u));
    auto oldSize = out.size();
    // Growing with '0' supplies the padding and also the single digit of value 0, for which the
    // writing loop below does not run.
    out.resize(oldSize + length, '0');
    char* writer = out.data() + out.size();
    for (; value; value >>= 4) *(--writer) = digits[value & 15];
}
//---------------------------------------------------------------------------
void appendGroupedDecimal(std::string& out, uint64_t value, unsigned minDigits)
// Append decimal digits grouped in threes, the filling zeros grouped as well
{
    unsigned digits = std::max(decimalDigitCount(value), std::max(minDigits, 1u));
    // One comma goes between full groups of three: 7 digits need 7 + 6 / 3 = 9 characters, 3
    // digits need none. The loop below writes exactly this many, so both must change together.
    unsigned length = digits + (digits - 1) / 3;
    auto oldSize = out.size();
    out.resize(oldSize + length);
    char* writer = out.data() + out.size();
    for (unsigned index = 0; index < digits; ++index) {
        // Counting from the right, a comma precedes the digits with index 3, 6 and so on; index 0
        // is excluded so that no comma ends the number. Once value has run out, value % 10 yields
        // the filling zeros, so 42 with minDigits 5 becomes 00,042.
        if (index && (index % 3 == 0)) *(--writer) = ',';
        *(--writer) = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}
//---------------------------------------------------------------------------
void appendGroupedNumberText(std::string& out, const char* text)
// Append a printf number text with a comma after every three digits of its integer part
{
    const char* firstDigit = text;
    while (*firstDigit && !isAsciiDigit(*firstDigit)) {
        // A point before any digit means there is no integer part to group, so the text goes out
        // unchanged.
        if (*firstDigit == '.') {
            out += text;
            return;
        }
        ++firstDigit;
    }
    // Texts without a digit, such as "inf" or "nan", are copied as they are.
    if (!*firstDigit) {
        out += text;
        return;
    }
    const char* integerEnd = firstDigit;
    while (isAsciiDigit(*integerEnd)) ++integerEnd;
    // Keeps a leading sign outside the grouping, so that -123456 becomes -123,456 and not
    // -,123,456.
    out.append(text, firstDigit);
    auto integerDigits = static_cast<unsigned>(integerEnd - firstDigit);
    for (unsigned index = 0; index < integerDigits; ++index) {
        out.push_back(firstDigit[index]);
        unsigned following = integerDigits - index - 1;
        // The comma depends on how many integer digits are still to come. For 1234567 it follows
        // the 1 (6 left) and the 4 (3 left), giving 1,234,567.
        if (following && (following % 3 == 0)) out.push_back(',');
    }
    // Appends the rest from the decimal point on, ungrouped.
    out += integerEnd;
}
//---------------------------------------------------------------------------
std::string_view shortestExactDouble(char (&buffer)[60], double value)
// The shortest "%.*g" text at precision 6, 9, 12, 15 or 18 that reads back as value
{
    // 17 significant digits identify any double, so precision 18 matches at the latest: 0.1 stops
    // at 6, while 1.0 / 3 needs 18. NaN equals nothing, so it runs through all rounds and leaves
    // its last text in buffer. The returned view points into buffer and is valid only as long as
    // that is.
    for (int precision = 6; precision <= 18; precision += 3) {
        snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
        buffer[sizeof(buffer) - 1] = 0;
        if (strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
char* formatDecimalBackward(char* end, uint64_t value)
// Write the decimal digits of value backwards
{
    // The caller must provide room before end, up to 20 bytes for the largest 64-bit value. No
    // terminating zero is written; the text is [returned pointer, end).
    char* writer = end;
    // Takes two digits per division: 12345 writes 45, then 23, and leaves 1 for the single-digit
    // branch below.
    while (value >= 100) {
        unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        writer -= 2;
        writer[0] = digitPairs[pair];
        writer[1] = digitPairs[pair + 1];
    }
    if (value >= 10) {
        unsigned pair = static_cast<unsigned>(value) * 2;
        writer -= 2;
        writer[0] = digitPairs[pair];
        writer[1] = digitPairs[pair + 1];
    } else {
        *(--writer) = static_cast<char>('0' + value);
    }
    return writer;
}
//---------------------------------------------------------------------------
char* formatDecimalBackwardPadded(char* end, uint64_t value, unsigned minDigits)
// Write the decimal digits backwards, '0'-padded to minDigits characters
{
    // minDigits is a lower bound only; longer values are not cut. The buffer needs room for the
    // larger of the two lengths.
    char* writer = formatDecimalBackward(end, value);
    while (static_cast<unsigned>(end - writer) < minDigits) *(--writer) = '0';
    return writer;
}
//---------------------------------------------------------------------------
char* formatFractionBackward(char* end, uint64_t value, unsigned scale)
// The trailing zeros are divided away first
{
    // Zero has no fraction to show, so not even the point is written. The check also protects the
    // loop below, which would never end for 0.
    if (!value) return end;
    // Each zero removed lowers scale by one, which keeps the fraction's value: 500 at scale 4
    // becomes 5 at scale 2 and prints as .05. The value must be below 10^scale, so that scale
    // stays at least 1.
    while (value % 10 == 0) {
        value /= 10;
        --scale;
    }
    char* writer = formatDecimalBackwardPadded(end, value, scale);
    *(--writer) = '.';
    return writer;
}
//---------------------------------------------------------------------------
char* formatFixedPointBackward(char* end, uint64_t value, unsigned scale)
// Write a scaled integer as a decimal fraction backwards
{
    // Without decimals there is no point either, just the integer.
    if (!scale) return formatDecimalBackward(end, value);
    char* writer = end;
    // Writes exactly scale decimals, keeping trailing zeros, and leaves the integer part in value.
    // 12345 at scale 2 gives 123.45, and 5 at scale 3 gives 0.005 because the final call writes a
    // 0 for an empty integer part.
    for (unsigned index = 0; index < scale; ++index) {
        *(--writer) = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    *(--writer) = '.';
    return formatDecimalBackward(writer, value);
}
//---------------------------------------------------------------------------
void formatUnsigned(std::string& out, const char* spec, uint32_t specLength, uint64_t value)
// Append an unsigned value by an integer spec
{
    // The length is tested first, so spec may be null when specLength is 0. A spec with anything
    // but digits after its letter falls back to plain decimal.
    if (!specLength || !allDigits(spec + 1, spec + specLength)) {
        appendDecimal(out, value, 1);
        return;
    }
    // Without digits n is 0, which the append functions treat as a minimum of one digit.
    unsigned n = parseSpecNumber(spec + 1, spec + specLength);
    switch (spec[0]) {
        case 'X': appendHex(out, value, n, true); break;
        case 'x': appendHex(out, value, n, false); break;
        case 'N':
        case 'n': appendGroupedDecimal(out, value, n); break;
        case 'P':
        case 'p':
            // The number n is ignored here, and the value is not scaled: 50 gives 50%.
            appendDecimal(out, value, 1);
            out.push_back('%');
            break;
        default: appendDecimal(out, value, n); break;
    }
}
//---------------------------------------------------------------------------
void formatDouble(std::string& out, const char* spec, uint32_t specLength, const double* value)
// Append a double by a double spec
{
    char letter = specLength ? spec[0] : 0;
    bool digitsOnly = specLength && allDigits(spec + 1, spec + specLength);
    bool hasDigits = specLength > 1;
    const char* conversion = "%.*g";
    unsigned precision = 15;
    double v = *value;
    bool group = false;
    if (!specLength) {
        // the defaults
    } else if (!digitsOnly) {
        // The conversion stays at %g, which treats precision 0 as 1, so 1234.5 prints as 1e+03.
        precision = 0;
    } else {
        unsigned given = parseSpecNumber(spec + 1, spec + specLength);
        switch (letter) {
            case 'E':
            case 'e':
                conversion = "%.*e";
                precision = hasDigits ? given : 6;
                break;
            case 'F':
            case 'f':
                conversion = "%.*f";
                precision = hasDigits ? given : 6;
                break;
            case 'N':
            case 'n':
                conversion = "%.*f";
                precision = hasDigits ? given : 6;
                group = true;
                break;
            case 'P':
            case 'p':
                conversion = "%.*f%%";
                precision = hasDigits ? given : 6;
                // The value is a ratio here, unlike in formatUnsigned: 0.125 with "P1" prints as
                // 12.5%.
                v *= 100;
                break;
            case 'R':
            case 'r': {
                char buffer[60];
                // Digits after the letter have no effect. The view is copied into out before
                // buffer goes out of scope.
                out += shortestExactDouble(buffer, v);
                return;
            }
            default: precision = hasDigits ? given : 15; break;
        }
    }
    // parseSpecNumber caps the precision at 1024, which bounds this stack allocation at 1054
    // bytes.
    unsigned size = precision + 30;
    char* buffer = static_cast<char*>(__builtin_alloca(size));
    snprintf(buffer, size, conversion, static_cast<int>(precision), v);
    buffer[size - 1] = 0;
    if (group)
        appendGroupedNumberText(out, buffer);
    else
        out += buffer;
}
//---------------------------------------------------------------------------
std::string formatText(const char* text, const FormatArgument* arguments, uint32_t count)
// Expand the placeholders of text
{
    std::string result, scratch;
    const char* reader = text;
    while (*reader) {
        // A run without braces
        const char* runEnd = reader;
        while (*runEnd && *runEnd != '{' && *runEnd != '}') ++runEnd;
        // A non-empty run is copied and the loop restarts, so the code below runs only with reader
        // on a brace.
        if (runEnd != reader) {
            result.append(reader, runEnd);
            reader = runEnd;
            continue;
        }
        // Outside a placeholder both "}}" and a lone "}" produce a single brace.
        if (*reader == '}') {
            result.push_back('}');
            reader += (reader[1] == '}') ? 2 : 1;
            continue;
        }
        if (reader[1] == '{') {
            result.push_back('{');
            reader += 2;
            continue;
        }

        // A placeholder: index, optional width, optional spec
        ++reader;
        // An empty index, as in "{}", stays 0 and valid, so it refers to the first argument each
        // time instead of advancing.
        uint32_t index = 0;
        bool valid = true;
        while (*reader && *reader != ':' && *reader != ',' && *reader != '}') {
            if (isAsciiDigit(*reader))
                index = index * 10 + static_cast<uint32_t>(*reader - '0');
            else
                valid = false;
            // Parsing goes on after a bad character, so that the whole placeholder is consumed and
            // none of it ends up in the output.
            ++reader;
        }
        int64_t width = 0;
        char fill = ' ';
        if (*reader == ',') {
            ++reader;
            // A zero directly after the comma selects '0' as the fill and must come before the
            // minus sign: ",06" fills with zeros, while ",-06" is left-aligned in 6 characters
            // filled with spaces.
            if (*reader == '0') {
                fill = '0';
                ++reader;
            }
            bool left = false;
            if (*reader == '-') {
                left = true;
                ++reader;
            }
            bool widthValid = true;
            while (*reader && *reader != ':' && *reader != '}') {
                if (isAsciiDigit(*reader))
                    width = width * 10 + (*reader - '0');
                else
                    widthValid = false;
                if (width > (1u << 30)) widthValid = false;
                ++reader;
            }
            if (!widthValid) width = 0;
            // From here on the sign carries the alignment: negative is left-aligned, positive
            // right-aligned, and 0 means no padding.
            if (left) width = -width;
        }
        const char* spec = nullptr;
        uint32_t specLength = 0;
        if (*reader == ':') {
            ++reader;
            const char* specBegin = reader;
            while (*reader && *reader != '}') ++reader;
            specLength = static_cast<uint32_t>(reader - specBegin);
            // The spec points into text and is not zero-terminated, so the formatters need
            // specLength. For "{0:}" it stays null with length 0, the same as having no spec.
            if (specLength) spec = specBegin;
        }
        // The loops above stop only at a delimiter or the terminating zero, so this means the text
        // ended inside the placeholder. The result then holds just what came before it.
        if (*reader != '}') break;
        ++reader;
        // A malformed or out-of-range index drops the placeholder without output or padding.
        if (!valid || index >= count) continue;

        // Fill it in
        auto& argument = arguments[index];
        if (width == 0) {
            argument.format(result, spec, specLength, argument.value);
        } else if (width < 0) {
            // Left-aligned output can go straight into result, because the fill follows it; the
            // size difference tells how much was written.
            auto before = result.size();
            argument.format(result, spec, specLength, argument.value);
            auto written = static_cast<int64_t>(result.size() - before);
            if (written < -width) result.append(static_cast<size_t>(-width - written), fill);
        } else {
            // Right alignment needs the length before the fill can be written, so the argument is
            // formatted into scratch first. The width is a minimum counted in bytes: -4.5 with
            // ",06" becomes 00-4.5, and longer output is kept whole.
            scratch.clear();
            argument.format(scratch, spec, specLength, argument.value);
            if (static_cast<int64_t>(scratch.size()) < width) result.append(static_cast<size_t>(width) - scratch.size(), fill);
            result += scratch;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
namespace formatargs {
//---------------------------------------------------------------------------
void formatChar(std::string& out, const char* /*spec*/, uint32_t /*specLength*/, const void* value)
// A single character
{
    out.push_back(*static_cast<const char*>(value));
}
//---------------------------------------------------------------------------
void formatString(std::string& out, const char* /*spec*/, uint32_t /*specLength*/, const void* value)
// An owned string
{
    out += *static_cast<const std::string*>(value);
}
//---------------------------------------------------------------------------
void formatStringView(std::string& out, const char* /*spec*/, uint32_t /*specLength*/, const void* value)
// A string view
{
    // The view's own length applies, so zero bytes inside it are copied as well.
    out += *static_cast<const std::string_view*>(value);
}
//---------------------------------------------------------------------------
void formatCString(std::string& out, const char* /*spec*/, uint32_t /*specLength*/, const void* value)
// A pointer to a zero-terminated text
{
    // Here value is the address of the pointer, which takes one more dereference than in
    // formatCharArray. The pointer itself must not be null, as std::string reads up to the
    // terminating zero.
    out += *static_cast<const char* const*>(value);
}
//---------------------------------------------------------------------------
void formatCharArray(std::string& out, const char* /*spec*/, uint32_t /*specLength*/, const void* value)
// The characters of a zero-terminated text
{
    // Here value is the address of the first character, and copying stops at the first zero byte
    // even if the array is longer.
    out += static_cast<const char*>(value);
}
//---------------------------------------------------------------------------
void formatBool(std::string& out, const char* /*spec*/, uint32_t /*specLength*/, const void* value)
// "true" or "false"
{
    out += *static_cast<const bool*>(value) ? "true" : "false";
}
//---------------------------------------------------------------------------
void formatDoubleValue(std::string& out, const char* spec, uint32_t specLength, const void* value)
// A double by its spec
{
    formatDouble(out, spec, specLength, static_cast<const double*>(value));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
