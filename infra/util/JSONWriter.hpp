#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// A streaming JSON writer. Nesting is expressed by the scopes Object and
/// Array, which write their brackets when created and destroyed and insert
/// the separators between their members or elements. Scopes must end in the
/// reverse order of their creation.
class JSONWriter {
    public:
    class Object;
    class Array;

    private:
    /// The output, not owned
    OutputStream& out;
    /// The number of open pretty-printed objects
    uint32_t indent = 0;

    /// Write a line break and the current indentation
    void writeLineStart();

    public:
    /// Constructor
    explicit JSONWriter(OutputStream& out) : out(out) {}
    /// Not copyable
    JSONWriter(const JSONWriter&) = delete;
    /// Not copyable
    JSONWriter& operator=(const JSONWriter&) = delete;

    /// The output
    OutputStream& getOutput() const { return out; }

    /// Write null
    void writeNull();
    /// Write true or false
    void writeBool(bool value);
    /// Write a signed integer
    void writeInt(int64_t value);
    /// Write an unsigned integer
    void writeUnsigned(uint64_t value);
    /// Write a double in the shortest of a few precisions that reads back exactly; non-finite values as a string
    void writeDouble(double value);
    /// Write a quoted, escaped string; the bytes may contain zero bytes
    void writeString(uint64_t length, const char* bytes);
    /// Write a quoted, escaped string
    void writeString(std::string_view text) { writeString(text.size(), text.data()); }
};
//---------------------------------------------------------------------------
/// An object scope: "{" on creation, "}" on destruction. A pretty object puts
/// every member on its own line, indented by one blank per open pretty object.
class JSONWriter::Object {
    /// The writer
    JSONWriter& writer;
    /// True until the first member has been written
    bool first = true;
    /// Pretty-printed?
    bool pretty;

    public:
    /// Constructor; writes "{"
    explicit Object(JSONWriter& writer, bool pretty = false);
    /// Destructor; writes "}"
    ~Object();
    /// Not copyable
    Object(const Object&) = delete;
    /// Not copyable
    Object& operator=(const Object&) = delete;

    /// The writer
    JSONWriter& getWriter() const { return writer; }

    /// Write the member separator and the name; the caller then writes one value
    void key(uint64_t length, const char* name);
    /// Write the member separator and the name; the caller then writes one value
    void key(std::string_view name) { key(name.size(), name.data()); }

    /// Write a null member
    void writeNull(std::string_view name);
    /// Write a boolean member
    void writeBool(std::string_view name, bool value);
    /// Write a signed integer member
    void writeInt(std::string_view name, int64_t value);
    /// Write an unsigned integer member
    void writeUnsigned(std::string_view name, uint64_t value);
    /// Write a double member
    void writeDouble(std::string_view name, double value);
    /// Write a string member
    void writeString(std::string_view name, std::string_view value);
    /// Begin a nested object member
    Object beginObject(std::string_view name, bool pretty = false);
    /// Begin a nested array member
    Array beginArray(std::string_view name);
};
//---------------------------------------------------------------------------
/// An array scope: "[" on creation, "]" on destruction; elements are
/// separated by ", " and never broken into lines.
class JSONWriter::Array {
    /// The writer
    JSONWriter& writer;
    /// True until the first element has been written
    bool first = true;

    public:
    /// Constructor; writes "["
    explicit Array(JSONWriter& writer);
    /// Destructor; writes "]"
    ~Array();
    /// Not copyable
    Array(const Array&) = delete;
    /// Not copyable
    Array& operator=(const Array&) = delete;

    /// The writer
    JSONWriter& getWriter() const { return writer; }

    /// Write the element separator; the caller then writes one raw value
    void next();

    /// Write a null element
    void writeNull();
    /// Write a boolean element
    void writeBool(bool value);
    /// Write a signed integer element
    void writeInt(int64_t value);
    /// Write an unsigned integer element
    void writeUnsigned(uint64_t value);
    /// Write a double element
    void writeDouble(double value);
    /// Write a string element
    void writeString(std::string_view value);
    /// Begin a nested object element
    Object beginObject(bool pretty = false);
    /// Begin a nested array element
    Array beginArray();
};
//---------------------------------------------------------------------------
/// The text that JSONWriter::writeDouble writes for value
std::string formatJsonDouble(double value);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
