#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/JSONBFormat.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char jsonbInputSource[] = "rts/runtime/types/JSONBRuntime";
/// The largest encoded value
constexpr uint64_t jsonbMaxSize = (uint64_t(1) << 32) - 1;
/// The working form is charged to the statement's memory account in steps
/// of this many bytes, once it reaches one step; smaller documents charge nothing
constexpr uint64_t workingChargeStep = uint64_t(1) << 20;
//---------------------------------------------------------------------------
/// A parse failure; input turns it into the flag or the exception
struct JSONBParseError {
    /// The SQLSTATE
    int32_t code;
    /// The message
    const char* message;
};
//---------------------------------------------------------------------------
/// A complete value of the working form: a scalar's encoded bytes in the
/// scalar buffer, or a closed container
struct JSONBParsedValue {
    /// The encoded size
    uint64_t size = 0;
    /// The offset in the scalar buffer, or the container index
    uint64_t where = 0;
    /// Is it a container?
    bool container = false;
};
//---------------------------------------------------------------------------
/// An array element or an object member of the working form
struct JSONBParsedMember {
    /// The key's offset in the key buffer (objects only)
    uint64_t keyOffset = 0;
    /// The key's length
    uint64_t keyLength = 0;
    /// The value
    JSONBParsedValue value;
};
//---------------------------------------------------------------------------
/// A container of the working form
struct JSONBParsedContainer {
    /// The elements, or the members sorted by key once the object is closed
    std::vector<JSONBParsedMember> members;
    /// Is it an object?
    bool object = false;
    /// The offset width; the long form holds the count in as many bytes
    unsigned width = 1;
    /// Does the header hold the count (short form)?
    bool shortForm = true;
    /// The payload size
    uint64_t payload = 0;
};
//---------------------------------------------------------------------------
/// The memory account of the calling thread's work, or null
MemoryBudget* currentMemoryBudget() {
    ValueContext* context = currentValueContext();
    return context && context->memoryPool ? context->memoryPool->getBudget() : nullptr;
}
//---------------------------------------------------------------------------
/// Reads one JSON text into the working form, then writes the encoding.
/// Open containers live on an explicit stack, so nesting costs no machine stack.
/// The working form takes many times the text's size; it counts against
/// the memory account of the work, so a large document fails with 53200.
class JSONBParser {
    /// The text
    std::string_view text;
    /// The read position
    size_t pos = 0;
    /// The encoded scalars
    std::string scalars;
    /// The object keys
    std::string keys;
    /// The containers
    std::vector<JSONBParsedContainer> containers;
    /// A decoded string
    std::string decoded;
    /// The bytes reserved by the member vectors of all containers
    uint64_t memberBytes = 0;
    /// The working form's charge
    MemoryCharge charge{currentMemoryBudget()};

    /// Raises a syntax error
    [[noreturn]] static void fail() { throw JSONBParseError{sqlstate::InvalidTextRepresentation, "invalid input syntax for type json"}; }
    /// Is the next byte c?
    bool at(char c) const { return pos < text.size() && text[pos] == c; }
    /// Skips JSON whitespace
    void skipWhitespace();
    /// Expects the byte c
    void expect(char c);
    /// Reads four hex digits of a \u escape
    uint32_t readHex();
    /// Reads a string into decoded; returns whether it had an escape
    bool readString();
    /// Reads an object key and its colon into a new member of container
    void readKey(JSONBParsedContainer& container);
    /// Appends a member to a container
    void addMember(JSONBParsedContainer& container, const JSONBParsedMember& member);
    /// Brings the charge up to the working form's bytes
    void chargeWorkingForm();
    /// Appends a scalar's bytes and returns it as a value
    JSONBParsedValue addScalar(const uint8_t* bytes, size_t length);
    /// Encodes the string just read, whose raw text is raw
    JSONBParsedValue encodeString();
    /// Reads and encodes a number
    JSONBParsedValue readNumber();
    /// Reads one of the three literals
    JSONBParsedValue readLiteral();
    /// Sorts and de-duplicates an object and sizes a closed container
    JSONBParsedValue close(uint64_t index);
    /// Writes a value of the working form
    uint8_t* write(uint8_t* out, const JSONBParsedValue& value) const;

    public:
    /// Constructor
    explicit JSONBParser(std::string_view text) : text(text) {}
    /// Parses the whole text; throws JSONBParseError
    RuntimeString parse();
};
//---------------------------------------------------------------------------
void JSONBParser::skipWhitespace()
// Space, tab, line feed and carriage return
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
}
//---------------------------------------------------------------------------
void JSONBParser::expect(char c)
// After whitespace
{
    skipWhitespace();
    if (!at(c)) fail();
    ++pos;
}
//---------------------------------------------------------------------------
uint32_t JSONBParser::readHex()
// Exactly four digits of either case; the standard conversion takes no sign or prefix for unsigned values
{
    if (text.size() - pos < 4) fail();
    uint32_t result = 0;
    const char* digits = text.data() + pos;
    auto [end, error] = std::from_chars(digits, digits + 4, result, 16);
    if (error != std::errc() || end != digits + 4) fail();
    pos += 4;
    return result;
}
//---------------------------------------------------------------------------
bool JSONBParser::readString()
// Copies runs without escapes at once; surrogate pairs combine, lone surrogates are refused
{
    decoded.clear();
    ++pos;
    bool escaped = false;
    while (true) {
        size_t start = pos;
        while (pos < text.size() && text[pos] != '"' && text[pos] != '\\') ++pos;
        decoded.append(text.data() + start, pos - start);
        if (pos >= text.size()) fail();
        if (text[pos++] == '"') return escaped;
        escaped = true;
        if (pos >= text.size()) fail();
        char c = text[pos++];
        switch (c) {
            case '"':
            case '\\':
            case '/': decoded.push_back(c); break;
            case 'b': decoded.push_back('\b'); break;
            case 'f': decoded.push_back('\f'); break;
            case 'n': decoded.push_back('\n'); break;
            case 'r': decoded.push_back('\r'); break;
            case 't': decoded.push_back('\t'); break;
            case 'u': {
                uint32_t codePoint = readHex();
                if (codePoint == 0) throw JSONBParseError{sqlstate::UntranslatableCharacter, "unsupported Unicode escape sequence: \\u0000 cannot be converted to text"};
                if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) throw JSONBParseError{sqlstate::InvalidTextRepresentation, "invalid input syntax for type json: Unicode low surrogate must follow a high surrogate"};
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                    if (text.substr(pos, 2) != "\\u") throw JSONBParseError{sqlstate::InvalidTextRepresentation, "invalid input syntax for type json: Unicode high surrogate must not be followed by a non-surrogate"};
                    pos += 2;
                    uint32_t low = readHex();
                    if (low < 0xDC00 || low > 0xDFFF) throw JSONBParseError{sqlstate::InvalidTextRepresentation, "invalid input syntax for type json: Unicode high surrogate must not be followed by a non-surrogate"};
                    codePoint = 0x10000 + (codePoint - 0xD800) * 1024 + (low - 0xDC00);
                }
                char buffer[8];
                char* end = TextRuntime::utf8Encode(buffer, codePoint);
                decoded.append(buffer, end - buffer);
                break;
            }
            default: fail();
        }
    }
}
//---------------------------------------------------------------------------
void JSONBParser::readKey(JSONBParsedContainer& container)
// The decoded key goes to the key buffer
{
    skipWhitespace();
    if (!at('"')) fail();
    readString();
    JSONBParsedMember member;
    member.keyOffset = keys.size();
    member.keyLength = decoded.size();
    keys += decoded;
    addMember(container, member);
    expect(':');
}
//---------------------------------------------------------------------------
void JSONBParser::addMember(JSONBParsedContainer& container, const JSONBParsedMember& member)
// Counts what the vector reserves when it grows
{
    size_t before = container.members.capacity();
    container.members.push_back(member);
    memberBytes += (container.members.capacity() - before) * sizeof(JSONBParsedMember);
}
//---------------------------------------------------------------------------
void JSONBParser::chargeWorkingForm()
// Whole steps, so that the account is touched once per step of growth
{
    uint64_t bytes = scalars.capacity() + keys.capacity() + decoded.capacity() + containers.capacity() * sizeof(JSONBParsedContainer) + memberBytes;
    if (bytes < workingChargeStep) return;
    charge.raiseTo((bytes + workingChargeStep - 1) & ~(workingChargeStep - 1));
}
//---------------------------------------------------------------------------
JSONBParsedValue JSONBParser::addScalar(const uint8_t* bytes, size_t length)
// Appends to the scalar buffer
{
    JSONBParsedValue value;
    value.size = length;
    value.where = scalars.size();
    scalars.append(reinterpret_cast<const char*>(bytes), length);
    return value;
}
//---------------------------------------------------------------------------
/// The magnitude and scale of a numeric string: '-'? digits ('.' digits)?,
/// 1 to 16 characters, no leading zero before a digit, no negative zero
bool jsonbNumericString(std::string_view raw, uint64_t& magnitude, unsigned& scale, bool& negative)
// Digits are accumulated directly; 15 digits and a point always fit
{
    if (raw.empty() || raw.size() > 16) return false;
    negative = raw[0] == '-';
    std::string_view digits = raw.substr(negative ? 1 : 0);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0' && digits[1] != '.')) return false;
    magnitude = 0;
    scale = 0;
    bool point = false;
    size_t before = 0;
    for (char c : digits) {
        if (c == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (point)
            ++scale;
        else
            ++before;
    }
    if (!before || (point && !scale)) return false;
    return !(negative && magnitude == 0);
}
//---------------------------------------------------------------------------
JSONBParsedValue JSONBParser::encodeString()
// Numeric string, one-byte string, or plain string, chosen by the decoded
// bytes so that equal strings have one encoding however they were written
{
    uint8_t buffer[10];
    uint64_t magnitude;
    unsigned scale;
    bool negative;
    if (jsonbNumericString(decoded, magnitude, scale, negative)) {
        unsigned bytes = JSONBFormat::bytesFor(magnitude);
        buffer[0] = negative ? JSONBFormat::NegativeNumericString : JSONBFormat::NumericString;
        buffer[1] = static_cast<uint8_t>(((bytes - 1) << 4) | scale);
        JSONBFormat::writeNumber(buffer + 2, magnitude, bytes);
        return addScalar(buffer, 2 + bytes);
    }
    if (decoded.size() == 1) {
        buffer[0] = JSONBFormat::Char;
        buffer[1] = static_cast<uint8_t>(decoded[0]);
        return addScalar(buffer, 2);
    }
    uint8_t* end = JSONBFormat::writeSized(buffer, JSONBFormat::String, decoded.size());
    JSONBParsedValue value = addScalar(buffer, end - buffer);
    scalars += decoded;
    value.size += decoded.size();
    return value;
}
//---------------------------------------------------------------------------
/// The binary16 bits of d, when binary16 holds it exactly as a normal number
bool jsonbHalfBits(double d, uint16_t& half)
// Through binary32: the exponent must fit 5 bits and the low 13 fraction bits be zero
{
    float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) return false;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 112;
    if (exponent < 1 || exponent > 30 || (bits & 0x1FFF)) return false;
    half = static_cast<uint16_t>(((bits >> 16) & 0x8000) | (exponent << 10) | ((bits >> 13) & 0x3FF));
    return true;
}
//---------------------------------------------------------------------------
JSONBParsedValue JSONBParser::readNumber()
// Integers below 2^63 stay exact; everything else goes through binary64
{
    size_t start = pos;
    auto digits = [this] {
        size_t first = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        return pos - first;
    };
    bool negative = at('-');
    if (negative) ++pos;
    size_t integerStart = pos;
    if (at('0'))
        ++pos;
    else if (!digits())
        fail();
    size_t integerEnd = pos;
    bool integral = true;
    if (at('.')) {
        ++pos;
        integral = false;
        if (!digits()) fail();
    }
    if (at('e') || at('E')) {
        ++pos;
        integral = false;
        if (at('+') || at('-')) ++pos;
        if (!digits()) fail();
    }
    uint8_t buffer[9];
    if (integral) {
        uint64_t magnitude = 0;
        auto [rest, error] = std::from_chars(text.data() + integerStart, text.data() + integerEnd, magnitude);
        if (error == std::errc() && magnitude < (uint64_t(1) << 63)) {
            uint8_t* end = (negative && magnitude) ? JSONBFormat::writeSized(buffer, JSONBFormat::NegativeInteger, magnitude - 1) : JSONBFormat::writeSized(buffer, JSONBFormat::PositiveInteger, magnitude);
            return addScalar(buffer, end - buffer);
        }
    }
    double d = 0;
    auto [rest, error] = std::from_chars(text.data() + start, text.data() + pos, d);
    if (error == std::errc::result_out_of_range) {
        // Underflow reads as zero; only overflow is out of range
        std::string copy(text.substr(start, pos - start));
        d = std::strtod(copy.c_str(), nullptr);
    }
    if (std::isinf(d)) throw JSONBParseError{sqlstate::InvalidTextRepresentation, "invalid input syntax for type json: number out of range"};
    // Whole values take the integer forms, so that -1.0 and -1 are one value as 1.0 and 1 are
    if (d >= 0 && d < 9223372036854775808.0 && d == std::trunc(d)) {
        uint8_t* end = JSONBFormat::writeSized(buffer, JSONBFormat::PositiveInteger, static_cast<uint64_t>(d));
        return addScalar(buffer, end - buffer);
    }
    if (d < 0 && d > -9223372036854775808.0 && d == std::trunc(d)) {
        uint8_t* end = JSONBFormat::writeSized(buffer, JSONBFormat::NegativeInteger, static_cast<uint64_t>(-d) - 1);
        return addScalar(buffer, end - buffer);
    }
    uint16_t half;
    float f = static_cast<float>(d);
    if (jsonbHalfBits(d, half)) {
        buffer[0] = JSONBFormat::Half;
        JSONBFormat::writeNumber(buffer + 1, half, 2);
        return addScalar(buffer, 3);
    }
    if (static_cast<double>(f) == d) {
        buffer[0] = JSONBFormat::Float;
        std::memcpy(buffer + 1, &f, 4);
        return addScalar(buffer, 5);
    }
    buffer[0] = JSONBFormat::Double;
    std::memcpy(buffer + 1, &d, 8);
    return addScalar(buffer, 9);
}
//---------------------------------------------------------------------------
JSONBParsedValue JSONBParser::readLiteral()
// null, true, false
{
    static constexpr std::string_view words[] = {"null", "true", "false"};
    for (uint8_t kind = 0; kind < 3; ++kind) {
        if (text.substr(pos, words[kind].size()) == words[kind]) {
            pos += words[kind].size();
            return addScalar(&kind, 1);
        }
    }
    fail();
}
//---------------------------------------------------------------------------
JSONBParsedValue JSONBParser::close(uint64_t index)
// Stable sort keeps equal keys in text order, so the last of each run is the one to keep
{
    JSONBParsedContainer& container = containers[index];
    if (container.object) {
        auto keyOf = [this](const JSONBParsedMember& member) { return std::string_view(keys.data() + member.keyOffset, member.keyLength); };
        auto less = [&](const JSONBParsedMember& a, const JSONBParsedMember& b) {
            if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
            return keyOf(a) < keyOf(b);
        };
        std::stable_sort(container.members.begin(), container.members.end(), less);
        size_t kept = 0;
        for (size_t member = 0; member < container.members.size(); ++member) {
            bool last = member + 1 == container.members.size() || keyOf(container.members[member]) != keyOf(container.members[member + 1]);
            if (last) container.members[kept++] = container.members[member];
        }
        container.members.resize(kept);
    }
    uint64_t count = container.members.size();
    for (auto& member : container.members) container.payload += member.value.size + member.keyLength;
    container.width = JSONBFormat::bytesFor(container.payload);
    container.shortForm = count <= 10 && container.width <= 2;
    JSONBParsedValue value;
    value.container = true;
    value.where = index;
    value.size = count ? 1 + (container.shortForm ? 0 : container.width) + count * container.width + container.payload : 1;
    if (value.size > jsonbMaxSize) throw JSONBParseError{sqlstate::ProgramLimitExceeded, "jsonb value exceeds the maximum size"};
    return value;
}
//---------------------------------------------------------------------------
uint8_t* JSONBParser::write(uint8_t* out, const JSONBParsedValue& value) const
// Containers recurse; the parser bounded their nesting by maxDepth
{
    if (!value.container) {
        std::memcpy(out, scalars.data() + value.where, value.size);
        return out + value.size;
    }
    const JSONBParsedContainer& container = containers[value.where];
    unsigned type = container.object ? JSONBFormat::Object : JSONBFormat::Array;
    uint64_t count = container.members.size();
    if (!count) {
        *out = static_cast<uint8_t>(type << 5);
        return out + 1;
    }
    if (container.shortForm) {
        *out++ = static_cast<uint8_t>((type << 5) | (2 * count + (container.width == 2)));
    } else {
        *out++ = static_cast<uint8_t>((type << 5) | (JSONBFormat::inlineNumberLimit + container.width));
        out = JSONBFormat::writeNumber(out, count, container.width);
    }
    uint64_t end = 0;
    for (auto& member : container.members) {
        end += member.value.size + member.keyLength;
        out = JSONBFormat::writeNumber(out, end, container.width);
    }
    for (auto& member : container.members) {
        out = write(out, member.value);
        std::memcpy(out, keys.data() + member.keyOffset, member.keyLength);
        out += member.keyLength;
    }
    return out;
}
//---------------------------------------------------------------------------
RuntimeString JSONBParser::parse()
// Alternates between reading a value and completing the containers it closes
{
    if (text.empty()) return RuntimeString{0, 0};
    std::vector<uint64_t> open;
    JSONBParsedValue value;
    while (true) {
        chargeWorkingForm();
        skipWhitespace();
        if (pos >= text.size()) fail();
        char c = text[pos];
        if (c == '[' || c == '{') {
            if (open.size() >= JSONBRuntime::maxDepth) throw JSONBParseError{sqlstate::StatementTooComplex, "jsonb nesting depth exceeds the maximum allowed depth of 1024"};
            ++pos;
            uint64_t index = containers.size();
            containers.emplace_back().object = c == '{';
            skipWhitespace();
            if (at(c == '[' ? ']' : '}')) {
                ++pos;
                value = close(index);
            } else {
                open.push_back(index);
                if (c == '{') readKey(containers[index]);
                continue;
            }
        } else if (c == '"') {
            readString();
            value = encodeString();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value = readNumber();
        } else {
            value = readLiteral();
        }
        // Attach the complete value; closing brackets complete their containers in turn
        while (true) {
            if (open.empty()) {
                skipWhitespace();
                if (pos != text.size()) fail();
                RuntimeStringBuilder builder(value.size);
                write(reinterpret_cast<uint8_t*>(builder.data()), value);
                builder.refreshPrefix();
                return builder.release();
            }
            JSONBParsedContainer& container = containers[open.back()];
            if (container.object)
                container.members.back().value = value;
            else
                addMember(container, JSONBParsedMember{0, 0, value});
            skipWhitespace();
            if (at(',')) {
                ++pos;
                if (container.object) readKey(container);
                break;
            }
            if (!at(container.object ? '}' : ']')) fail();
            ++pos;
            value = close(open.back());
            open.pop_back();
        }
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString JSONBRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Parses, then releases the text whatever the outcome
{
    if (error) *error = false;
    try {
        RuntimeString result = JSONBParser(text.view()).parse();
        RuntimeString::releaseTemporary(text);
        return result;
    } catch (const JSONBParseError& failure) {
        RuntimeString::releaseTemporary(text);
        if (error) {
            *error = true;
            return RuntimeString{0, 0};
        }
        throw RuntimeException(failure.code, sourceMessage(jsonbInputSource, failure.message));
    } catch (...) {
        RuntimeString::releaseTemporary(text);
        throw;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
