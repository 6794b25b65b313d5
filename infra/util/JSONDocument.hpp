#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class InputStream;
class JSONReader;
//---------------------------------------------------------------------------
/// One node of a parsed JSON document. Arrays and objects own their first
/// child, every node owns its next sibling. The accessors raise a
/// RuntimeException when the node does not have the expected shape.
class JSONValue {
    public:
    /// The kinds of values
    enum Kind : uint32_t { Null = 0, Bool = 1, Number = 2, String = 3, Object = 4, Array = 5 };

    private:
    /// The next element or member of the same parent
    std::unique_ptr<JSONValue> next;
    /// The first element or member of an array or object
    std::unique_ptr<JSONValue> firstChild;
    /// The decoded member name; empty for array elements and the root
    std::string name;
    /// The decoded string, the literal text of a number, or the keyword of true, false and null
    std::string text;
    /// The kind
    Kind kind;

    friend class JSONReader;

    /// Append rest after the last node of the sibling chain that starts at chain
    static std::unique_ptr<JSONValue> appendSiblings(std::unique_ptr<JSONValue> chain, std::unique_ptr<JSONValue> rest);

    public:
    /// Constructor
    explicit JSONValue(Kind kind) : kind(kind) {}
    /// Destructor; frees children and siblings without recursion
    ~JSONValue();
    /// Not copyable
    JSONValue(const JSONValue&) = delete;
    /// Not copyable
    JSONValue& operator=(const JSONValue&) = delete;

    /// The kind
    Kind getKind() const { return kind; }
    /// The member name
    const std::string& getName() const { return name; }
    /// The raw text of a scalar
    const std::string& getText() const { return text; }
    /// The first element or member, or null
    const JSONValue* getFirstChild() const { return firstChild.get(); }
    /// The next element or member of the same parent, or null
    const JSONValue* getNext() const { return next.get(); }
    /// The number of elements or members
    uint32_t size() const;

    /// The value of a boolean
    bool asBool() const;
    /// The value of a number, or of one of the strings "NaN", "Infinity" and "-Infinity"
    double asDouble() const;
    /// The value of a number as a signed integer
    int64_t asInt() const;
    /// The value of a number as an unsigned integer
    uint64_t asUnsigned() const;
    /// The value of a string
    const std::string& asString() const;
    /// This node when it is an object
    const JSONValue& asObject() const;
    /// This node when it is an array
    const JSONValue& asArray() const;

    /// The first member of that name; null or an error when there is none
    const JSONValue* findMember(std::string_view name, bool required) const;
    /// Is the required member null?
    bool isNullMember(std::string_view name) const;
    /// The required member as a boolean
    bool getBool(std::string_view name) const;
    /// The required member as a string
    const std::string& getString(std::string_view name) const;
    /// The required member as an object
    const JSONValue& getObject(std::string_view name) const;
    /// The required member as an array
    const JSONValue& getArray(std::string_view name) const;
    /// The required member as a double
    double getDouble(std::string_view name) const;
    /// The required member as a signed integer
    int64_t getInt(std::string_view name) const;
    /// The required member as an unsigned integer
    uint64_t getUnsigned(std::string_view name) const;
};
//---------------------------------------------------------------------------
/// The parser's cursor: reads a stream one character at a time with one
/// character of look-ahead. Nesting is tracked on an explicit stack, so the
/// depth of a document never threatens the call stack.
class JSONReader {
    public:
    /// The deepest nesting of arrays and objects that is accepted
    static constexpr unsigned maxDepth = 10000;

    private:
    /// The input, not owned
    InputStream& in;
    /// A pushed-back character, -1 when there is none
    int pending = -1;

    /// The next character, -1 at the end of the input
    int read();
    /// Push a character back
    void unread(int c) { pending = c; }
    /// Read four hex digits of a \u escape
    bool readHex4(unsigned& codePoint);
    /// Read a string after its opening quote
    bool parseString(std::string& result);
    /// Read a number that starts with c
    bool parseNumber(int c, std::string& text);
    /// Read the remaining letters of a keyword
    bool parseKeyword(int c, JSONValue& value);
    /// Read a member name and its colon
    bool parseMemberName(std::string& name);

    public:
    /// Constructor
    explicit JSONReader(InputStream& in) : in(in) {}

    /// Skip blanks and '#' comments
    void skipBlanks();
    /// Read one value; null on a syntax error
    std::unique_ptr<JSONValue> parseValue();
    /// Is the input exhausted, with no character pending?
    bool atEnd();
};
//---------------------------------------------------------------------------
/// A parsed JSON document; owns the tree
class JSONDocument {
    /// The root, null before the first successful parse
    std::unique_ptr<JSONValue> rootValue;

    public:
    /// Constructor
    JSONDocument();
    /// Destructor
    ~JSONDocument();
    /// Not copyable
    JSONDocument(const JSONDocument&) = delete;
    /// Not copyable
    JSONDocument& operator=(const JSONDocument&) = delete;

    /// Parse exactly one value, surrounded by blanks and comments only; on failure the document is unchanged
    bool parse(InputStream& in);
    /// The root
    const JSONValue& root() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
