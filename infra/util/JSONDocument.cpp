#include "infra/util/JSONDocument.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cstdlib>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char jsonDocumentSource[] = "infra/util/JSONDocument";
//---------------------------------------------------------------------------
[[noreturn]] static void raiseShapeError(const char* message)
// Raise an error about the shape of a document
{
    throw RuntimeException(sqlstate::InternalError, message);
}
//---------------------------------------------------------------------------
static void checkNumberConsumed(const std::string& text, const char* end)
// Raise an error unless a conversion consumed the whole number text
{
    if (end != text.data() + text.size()) raiseShapeError(sourceMessage(jsonDocumentSource, "invalid unsigned integer"));
}
//---------------------------------------------------------------------------
static bool isDigit(int c)
// Is c a decimal digit?
{
    return c >= '0' && c <= '9';
}
//---------------------------------------------------------------------------
static void appendUtf8(std::string& out, unsigned codePoint)
// Append a code point up to 0x10FFFF in UTF-8
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<JSONValue> JSONValue::appendSiblings(std::unique_ptr<JSONValue> chain, std::unique_ptr<JSONValue> rest)
// Append rest after the last node of a sibling chain
{
    if (!chain) return rest;
    JSONValue* last = chain.get();
    while (last->next) last = last->next.get();
    last->next = std::move(rest);
    return chain;
}
//---------------------------------------------------------------------------
JSONValue::~JSONValue()
// Destructor
{
    // Unlink all descendants and following siblings into one chain and free
    // it node by node, so that neither long arrays nor deep nesting recurse.
    // Every sibling chain is walked once, so this stays linear.
    std::unique_ptr<JSONValue> pending = appendSiblings(std::move(firstChild), std::move(next));
    while (pending) {
        std::unique_ptr<JSONValue> node = std::move(pending);
        pending = appendSiblings(std::move(node->firstChild), std::move(node->next));
    }
}
//---------------------------------------------------------------------------
uint32_t JSONValue::size() const
// The number of elements or members
{
    uint32_t count = 0;
    for (auto child = firstChild.get(); child; child = child->next.get()) ++count;
    return count;
}
//---------------------------------------------------------------------------
bool JSONValue::asBool() const
// The value of a boolean
{
    if (kind != Bool) raiseShapeError(sourceMessage(jsonDocumentSource, "boolean expected"));
    return text[0] == 't';
}
//---------------------------------------------------------------------------
double JSONValue::asDouble() const
// The value of a number, or of the string form of a non-finite double
{
    if (kind == String) {
        if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity") return std::numeric_limits<double>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    if (kind != Number) raiseShapeError(sourceMessage(jsonDocumentSource, "number expected"));
    char* end;
    double result = std::strtod(text.c_str(), &end);
    checkNumberConsumed(text, end);
    return result;
}
//---------------------------------------------------------------------------
int64_t JSONValue::asInt() const
// The value of a number as a signed integer
{
    if (kind != Number) raiseShapeError(sourceMessage(jsonDocumentSource, "number expected"));
    char* end;
    long long result = std::strtoll(text.c_str(), &end, 10);
    checkNumberConsumed(text, end);
    return result;
}
//---------------------------------------------------------------------------
uint64_t JSONValue::asUnsigned() const
// The value of a number as an unsigned integer
{
    if (kind != Number) raiseShapeError(sourceMessage(jsonDocumentSource, "number expected"));
    char* end;
    unsigned long long result = std::strtoull(text.c_str(), &end, 10);
    checkNumberConsumed(text, end);
    return result;
}
//---------------------------------------------------------------------------
const std::string& JSONValue::asString() const
// The value of a string
{
    if (kind != String) raiseShapeError(sourceMessage(jsonDocumentSource, "string expected"));
    return text;
}
//---------------------------------------------------------------------------
const JSONValue& JSONValue::asObject() const
// This node when it is an object
{
    if (kind != Object) raiseShapeError(sourceMessage(jsonDocumentSource, "object expected"));
    return *this;
}
//---------------------------------------------------------------------------
const JSONValue& JSONValue::asArray() const
// This node when it is an array
{
    if (kind != Array) raiseShapeError(sourceMessage(jsonDocumentSource, "array expected"));
    return *this;
}
//---------------------------------------------------------------------------
const JSONValue* JSONValue::findMember(std::string_view memberName, bool required) const
// The first member of that name
{
    for (auto child = firstChild.get(); child; child = child->next.get())
        if (child->name == memberName) return child;
    if (required) raiseShapeError(sourceMessage(jsonDocumentSource, "unknown entry"));
    return nullptr;
}
//---------------------------------------------------------------------------
bool JSONValue::isNullMember(std::string_view memberName) const
// Is the required member null?
{
    return findMember(memberName, true)->kind == Null;
}
//---------------------------------------------------------------------------
bool JSONValue::getBool(std::string_view memberName) const
// The required member as a boolean
{
    return findMember(memberName, true)->asBool();
}
//---------------------------------------------------------------------------
const std::string& JSONValue::getString(std::string_view memberName) const
// The required member as a string
{
    return findMember(memberName, true)->asString();
}
//---------------------------------------------------------------------------
const JSONValue& JSONValue::getObject(std::string_view memberName) const
// The required member as an object
{
    return findMember(memberName, true)->asObject();
}
//---------------------------------------------------------------------------
const JSONValue& JSONValue::getArray(std::string_view memberName) const
// The required member as an array
{
    return findMember(memberName, true)->asArray();
}
//---------------------------------------------------------------------------
double JSONValue::getDouble(std::string_view memberName) const
// The required member as a double
{
    return findMember(memberName, true)->asDouble();
}
//---------------------------------------------------------------------------
int64_t JSONValue::getInt(std::string_view memberName) const
// The required member as a signed integer
{
    return findMember(memberName, true)->asInt();
}
//---------------------------------------------------------------------------
uint64_t JSONValue::getUnsigned(std::string_view memberName) const
// The required member as an unsigned integer
{
    return findMember(memberName, true)->asUnsigned();
}
//---------------------------------------------------------------------------
int JSONReader::read()
// The next character, -1 at the end of the input
{
    if (pending >= 0) {
        int c = pending;
        pending = -1;
        return c;
    }
    int c = in.get();
    return in.good() ? c : -1;
}
//---------------------------------------------------------------------------
void JSONReader::skipBlanks()
// Skip blanks and '#' comments
{
    while (true) {
        int c = read();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c != '#') {
            unread(c);
            return;
        }
        do {
            c = read();
        } while (c >= 0 && c != '\n' && c != '\r');
        if (c < 0) return;
    }
}
//---------------------------------------------------------------------------
bool JSONReader::atEnd()
// Is the input exhausted, with no character pending?
{
    if (pending >= 0) return false;
    in.get();
    return !in.good();
}
//---------------------------------------------------------------------------
bool JSONReader::readHex4(unsigned& codePoint)
// Read four hex digits of a \u escape
{
    codePoint = 0;
    for (unsigned index = 0; index < 4; ++index) {
        int c = read();
        int digit = (c >= 0 && c < 256) ? asciiHexValue(static_cast<char>(c)) : -1;
        if (digit < 0) return false;
        codePoint = (codePoint << 4) | static_cast<unsigned>(digit);
    }
    return true;
}
//---------------------------------------------------------------------------
bool JSONReader::parseString(std::string& result)
// Read a string after its opening quote
{
    while (true) {
        int c = read();
        if (c < 0) return false;
        if (c == '"') return true;
        if (c != '\\') {
            result.push_back(static_cast<char>(c));
            continue;
        }
        switch (c = read()) {
            case '"':
            case '\\':
            case '/': result.push_back(static_cast<char>(c)); break;
            case 'b': result.push_back('\b'); break;
            case 'f': result.push_back('\f'); break;
            case 'n': result.push_back('\n'); break;
            case 'r': result.push_back('\r'); break;
            case 't': result.push_back('\t'); break;
            case 'u': {
                unsigned codePoint;
                if (!readHex4(codePoint)) return false;
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                    // A high surrogate must be followed by an escaped low surrogate
                    unsigned low;
                    if (read() != '\\' || read() != 'u' || !readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    codePoint = 0x10000 + (codePoint - 0xD800) * 0x400 + (low - 0xDC00);
                }
                appendUtf8(result, codePoint);
                break;
            }
            default: return false;
        }
    }
}
//---------------------------------------------------------------------------
bool JSONReader::parseNumber(int c, std::string& text)
// Read a number that starts with c
{
    text.push_back(static_cast<char>(c));
    c = read();
    if (text[0] == '-') {
        if (!isDigit(c)) return false;
        text.push_back(static_cast<char>(c));
        c = read();
    }
    for (; isDigit(c); c = read()) text.push_back(static_cast<char>(c));
    if (c == '.') {
        text.push_back('.');
        c = read();
        if (!isDigit(c)) return false;
        for (; isDigit(c); c = read()) text.push_back(static_cast<char>(c));
    }
    if (c == 'e') {
        text.push_back('e');
        c = read();
        if (c == '+' || c == '-') {
            text.push_back(static_cast<char>(c));
            c = read();
        }
        if (!isDigit(c)) return false;
        for (; isDigit(c); c = read()) text.push_back(static_cast<char>(c));
    }
    unread(c);
    return true;
}
//---------------------------------------------------------------------------
bool JSONReader::parseKeyword(int c, JSONValue& value)
// Read the remaining letters of a keyword
{
    const char* keyword = (c == 't') ? "true" : ((c == 'f') ? "false" : "null");
    for (const char* letter = keyword + 1; *letter; ++letter)
        if (read() != *letter) return false;
    value.text = keyword;
    return true;
}
//---------------------------------------------------------------------------
bool JSONReader::parseMemberName(std::string& name)
// Read a member name and its colon
{
    skipBlanks();
    if (read() != '"') return false;
    name.clear();
    if (!parseString(name)) return false;
    skipBlanks();
    return read() == ':';
}
//---------------------------------------------------------------------------
std::unique_ptr<JSONValue> JSONReader::parseValue()
// Read one value; null on a syntax error
{
    /// An array or object whose closing bracket has not been read yet
    struct OpenContainer {
        /// The container
        JSONValue* container;
        /// Its last element or member so far
        JSONValue* last;
    };
    std::vector<OpenContainer> open;
    // Nodes are linked into the tree as soon as they are created, so a failure frees everything through root
    std::unique_ptr<JSONValue> root;
    // The name of the member whose value comes next
    std::string name;
    while (true) {
        skipBlanks();
        int c = read();
        std::unique_ptr<JSONValue> value;
        bool ok = true;
        switch (c) {
            case '"':
                value = std::make_unique<JSONValue>(JSONValue::String);
                ok = parseString(value->text);
                break;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                value = std::make_unique<JSONValue>(JSONValue::Number);
                ok = parseNumber(c, value->text);
                break;
            case 't':
            case 'f':
            case 'n':
                value = std::make_unique<JSONValue>(c == 'n' ? JSONValue::Null : JSONValue::Bool);
                ok = parseKeyword(c, *value);
                break;
            case '[':
            case '{':
                // The bound keeps a hostile document from exhausting memory
                if (open.size() >= maxDepth) return nullptr;
                value = std::make_unique<JSONValue>(c == '[' ? JSONValue::Array : JSONValue::Object);
                break;
            default: return nullptr;
        }
        if (!ok) return nullptr;

        JSONValue* node = value.get();
        if (open.empty()) {
            root = std::move(value);
        } else {
            auto& parent = open.back();
            node->name = std::move(name);
            (parent.last ? parent.last->next : parent.container->firstChild) = std::move(value);
            parent.last = node;
        }

        if (node->kind == JSONValue::Array || node->kind == JSONValue::Object) {
            skipBlanks();
            c = read();
            if (c != (node->kind == JSONValue::Array ? ']' : '}')) {
                unread(c);
                open.push_back({node, nullptr});
                if (node->kind == JSONValue::Object && !parseMemberName(name)) return nullptr;
                continue;
            }
        }

        // The value is complete: read the separators and closing brackets that follow it
        while (true) {
            if (open.empty()) return root;
            JSONValue* container = open.back().container;
            skipBlanks();
            c = read();
            if (c == ',') {
                if (container->kind == JSONValue::Object && !parseMemberName(name)) return nullptr;
                break;
            }
            if (c != (container->kind == JSONValue::Array ? ']' : '}')) return nullptr;
            open.pop_back();
        }
    }
}
//---------------------------------------------------------------------------
JSONDocument::JSONDocument()
// Constructor
{
}
//---------------------------------------------------------------------------
JSONDocument::~JSONDocument()
// Destructor
{
}
//---------------------------------------------------------------------------
bool JSONDocument::parse(InputStream& in)
// Parse exactly one value, surrounded by blanks and comments only
{
    JSONReader reader(in);
    auto value = reader.parseValue();
    if (!value) return false;
    reader.skipBlanks();
    if (!reader.atEnd()) return false;
    rootValue = std::move(value);
    return true;
}
//---------------------------------------------------------------------------
const JSONValue& JSONDocument::root() const
// The root
{
    if (!rootValue) raiseShapeError(sourceMessage(jsonDocumentSource, "invalid document"));
    return *rootValue;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
