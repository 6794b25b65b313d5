#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Appends one value to out; spec is the text after the placeholder's colon
/// (null and 0 when there is none)
using FormatFunction = void (*)(std::string& out, const char* spec, uint32_t specLength, const void* value);
//---------------------------------------------------------------------------
/// A type-erased argument of formatText. The value stays with the caller.
struct FormatArgument {
    FormatFunction format;
    const void* value;
};
//---------------------------------------------------------------------------
/// Returns the message text; the source path names the raising unit only
constexpr const char* sourceMessage(const char* /*sourcePath*/, const char* message) { return message; }
/// Expands the placeholders "{index[,width][:spec]}" of text
std::string formatText(const char* text, const FormatArgument* arguments, uint32_t count);
/// Appends an unsigned value by an integer spec (x, X, n, p, or a digit count)
void formatUnsigned(std::string& out, const char* spec, uint32_t specLength, uint64_t value);
/// Appends a double by a double spec (e, f, n, p, r, or a precision)
void formatDouble(std::string& out, const char* spec, uint32_t specLength, const double* value);
/// Writes the decimal digits of value so that they end just before end; returns the first digit
char* formatDecimalBackward(char* end, uint64_t value);
/// As formatDecimalBackward, with '0' in front up to minDigits characters
char* formatDecimalBackwardPadded(char* end, uint64_t value, unsigned minDigits);
/// Writes value / 10^scale with exactly scale fraction digits ending before end; returns the first character
char* formatFixedPointBackward(char* end, uint64_t value, unsigned scale);
/// Writes '.' and the fraction value / 10^scale without trailing zeros ending
/// before end, nothing when value is 0; returns the first character
char* formatFractionBackward(char* end, uint64_t value, unsigned scale);
//---------------------------------------------------------------------------
/// Format functions of the built-in argument kinds
namespace formatargs {
void formatChar(std::string& out, const char* spec, uint32_t specLength, const void* value);
void formatString(std::string& out, const char* spec, uint32_t specLength, const void* value);
void formatStringView(std::string& out, const char* spec, uint32_t specLength, const void* value);
void formatCString(std::string& out, const char* spec, uint32_t specLength, const void* value);
void formatCharArray(std::string& out, const char* spec, uint32_t specLength, const void* value);
void formatBool(std::string& out, const char* spec, uint32_t specLength, const void* value);
void formatDoubleValue(std::string& out, const char* spec, uint32_t specLength, const void* value);
template <typename T>
void formatSigned(std::string& out, const char* spec, uint32_t specLength, const void* value) {
    auto v = static_cast<int64_t>(*static_cast<const T*>(value));
    if (v < 0) {
        out.push_back('-');
        formatUnsigned(out, spec, specLength, 0 - static_cast<uint64_t>(v));
    } else {
        formatUnsigned(out, spec, specLength, static_cast<uint64_t>(v));
    }
}
template <typename T>
void formatUnsignedValue(std::string& out, const char* spec, uint32_t specLength, const void* value) {
    formatUnsigned(out, spec, specLength, static_cast<uint64_t>(*static_cast<const T*>(value)));
}
}
//---------------------------------------------------------------------------
// Argument kinds; other units add overloads for their own types, found by
// argument-dependent lookup.
inline FormatArgument makeFormatArgument(const char& v) { return {formatargs::formatChar, &v}; }
inline FormatArgument makeFormatArgument(const std::string& v) { return {formatargs::formatString, &v}; }
inline FormatArgument makeFormatArgument(const std::string_view& v) { return {formatargs::formatStringView, &v}; }
/// A pointer to a zero-terminated text (a template, so that string literals bind to the array form)
template <typename T>
    requires(std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
FormatArgument makeFormatArgument(const T& v) { return {formatargs::formatCString, &v}; }
/// A character array (a string literal): the value points at the characters themselves
template <std::size_t N>
FormatArgument makeFormatArgument(const char (&v)[N]) { return {formatargs::formatCharArray, v}; }
inline FormatArgument makeFormatArgument(const bool& v) { return {formatargs::formatBool, &v}; }
inline FormatArgument makeFormatArgument(const double& v) { return {formatargs::formatDoubleValue, &v}; }
template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
FormatArgument makeFormatArgument(const T& v) {
    if constexpr (std::is_signed_v<T>)
        return {formatargs::formatSigned<T>, &v};
    else
        return {formatargs::formatUnsignedValue<T>, &v};
}
template <typename T>
    requires std::is_enum_v<T>
FormatArgument makeFormatArgument(const T& v) {
    return {formatargs::formatUnsignedValue<std::underlying_type_t<T>>, &v};
}
//---------------------------------------------------------------------------
namespace formatargs {
/// True when Args is the (array, count) form of formatText
template <typename... Args>
struct IsArgumentArray : std::false_type {};
template <typename A, typename C>
struct IsArgumentArray<A, C> : std::bool_constant<std::is_same_v<std::decay_t<A>, FormatArgument*> || std::is_same_v<std::decay_t<A>, const FormatArgument*> || std::is_same_v<std::decay_t<A>, std::nullptr_t>> {};
}
//---------------------------------------------------------------------------
/// Expands text with the given arguments
template <typename... Args>
    requires(!formatargs::IsArgumentArray<Args...>::value)
std::string formatText(const char* text, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatText(text, static_cast<const FormatArgument*>(nullptr), 0u);
    } else {
        const FormatArgument arguments[] = {makeFormatArgument(args)...};
        return formatText(text, arguments, static_cast<uint32_t>(sizeof...(Args)));
    }
}
//---------------------------------------------------------------------------
/// A message naming one object: text with argument as {0}, stored into out; the source path is not used
inline std::string& formatMessage(std::string& out, const char* /*sourcePath*/, const char* text, const std::string& argument) {
    out = formatText(text, argument);
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
