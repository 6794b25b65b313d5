#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include <cmath>
#include <cstdio>
#include <cstdlib>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void JSONWriter::writeLineStart()
// Write a line break and the current indentation
{
    static constexpr char blanks[] = "                    ";
    static constexpr uint32_t blankCount = sizeof(blanks) - 1;
    out.newline();
    for (uint32_t remaining = indent; remaining;) {
        uint32_t piece = remaining < blankCount ? remaining : blankCount;
        out.write(blanks, piece);
        remaining -= piece;
    }
}
//---------------------------------------------------------------------------
void JSONWriter::writeNull()
// Write null
{
    out.write("null");
}
//---------------------------------------------------------------------------
void JSONWriter::writeBool(bool value)
// Write true or false
{
    out.write(value ? "true" : "false");
}
//---------------------------------------------------------------------------
void JSONWriter::writeInt(int64_t value)
// Write a signed integer
{
    out.writeInt64(value);
}
//---------------------------------------------------------------------------
void JSONWriter::writeUnsigned(uint64_t value)
// Write an unsigned integer
{
    out.writeUInt64(value);
}
//---------------------------------------------------------------------------
void JSONWriter::writeDouble(double value)
// Write a double in the shortest of a few precisions that reads back exactly
{
    // Plain JSON has no non-finite numbers; the reader accepts these strings as numbers
    if (!std::isfinite(value)) {
        writeString(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"));
        return;
    }

    char buffer[100];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    buffer[sizeof(buffer) - 1] = 0;
    if (std::strtod(buffer, nullptr) != value) {
        // Precision 18 always reads back exactly, so the loop ends with a match
        for (int precision : {6, 9, 12, 15, 18}) {
            std::snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
            if (std::strtod(buffer, nullptr) == value) break;
        }
    }
    out.writeText(buffer);
}
//---------------------------------------------------------------------------
void JSONWriter::writeString(uint64_t length, const char* bytes)
// Write a quoted, escaped string
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out.writeChar('"');
    // Bytes that need no escape are written in runs
    uint64_t runStart = 0;
    for (uint64_t index = 0; index < length; ++index) {
        auto c = static_cast<unsigned char>(bytes[index]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.write(bytes + runStart, index - runStart);
        runStart = index + 1;
        switch (c) {
            case '"': out.write("\\\""); break;
            case '\\': out.write("\\\\"); break;
            case 0x08: out.write("\\b"); break;
            case 0x09: out.write("\\t"); break;
            case 0x0A: out.write("\\n"); break;
            case 0x0C: out.write("\\f"); break;
            case 0x0D: out.write("\\r"); break;
            default: {
                char escape[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 15]};
                out.write(escape, sizeof(escape));
                break;
            }
        }
    }
    out.write(bytes + runStart, length - runStart);
    out.writeChar('"');
}
//---------------------------------------------------------------------------
JSONWriter::Object::Object(JSONWriter& writer, bool pretty)
    : writer(writer), pretty(pretty)
// Constructor; writes "{"
{
    writer.out.writeChar('{');
    if (pretty) ++writer.indent;
}
//---------------------------------------------------------------------------
JSONWriter::Object::~Object()
// Destructor; writes "}"
{
    if (pretty) {
        --writer.indent;
        writer.writeLineStart();
    }
    writer.out.writeChar('}');
}
//---------------------------------------------------------------------------
void JSONWriter::Object::key(uint64_t length, const char* name)
// Write the member separator and the name
{
    if (pretty) {
        if (!first) writer.out.writeChar(',');
        writer.writeLineStart();
    } else if (!first) {
        writer.out.write(", ");
    }
    first = false;
    writer.writeString(length, name);
    writer.out.writeChar(':');
}
//---------------------------------------------------------------------------
void JSONWriter::Object::writeNull(std::string_view name)
// Write a null member
{
    key(name);
    writer.writeNull();
}
//---------------------------------------------------------------------------
void JSONWriter::Object::writeBool(std::string_view name, bool value)
// Write a boolean member
{
    key(name);
    writer.writeBool(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Object::writeInt(std::string_view name, int64_t value)
// Write a signed integer member
{
    key(name);
    writer.writeInt(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Object::writeUnsigned(std::string_view name, uint64_t value)
// Write an unsigned integer member
{
    key(name);
    writer.writeUnsigned(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Object::writeDouble(std::string_view name, double value)
// Write a double member
{
    key(name);
    writer.writeDouble(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Object::writeString(std::string_view name, std::string_view value)
// Write a string member
{
    key(name);
    writer.writeString(value);
}
//---------------------------------------------------------------------------
JSONWriter::Object JSONWriter::Object::beginObject(std::string_view name, bool pretty)
// Begin a nested object member
{
    key(name);
    return Object(writer, pretty);
}
//---------------------------------------------------------------------------
JSONWriter::Array JSONWriter::Object::beginArray(std::string_view name)
// Begin a nested array member
{
    key(name);
    return Array(writer);
}
//---------------------------------------------------------------------------
JSONWriter::Array::Array(JSONWriter& writer)
    : writer(writer)
// Constructor; writes "["
{
    writer.out.writeChar('[');
}
//---------------------------------------------------------------------------
JSONWriter::Array::~Array()
// Destructor; writes "]"
{
    writer.out.writeChar(']');
}
//---------------------------------------------------------------------------
void JSONWriter::Array::next()
// Write the element separator
{
    if (first)
        first = false;
    else
        writer.out.write(", ");
}
//---------------------------------------------------------------------------
void JSONWriter::Array::writeNull()
// Write a null element
{
    next();
    writer.writeNull();
}
//---------------------------------------------------------------------------
void JSONWriter::Array::writeBool(bool value)
// Write a boolean element
{
    next();
    writer.writeBool(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Array::writeInt(int64_t value)
// Write a signed integer element
{
    next();
    writer.writeInt(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Array::writeUnsigned(uint64_t value)
// Write an unsigned integer element
{
    next();
    writer.writeUnsigned(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Array::writeDouble(double value)
// Write a double element
{
    next();
    writer.writeDouble(value);
}
//---------------------------------------------------------------------------
void JSONWriter::Array::writeString(std::string_view value)
// Write a string element
{
    next();
    writer.writeString(value);
}
//---------------------------------------------------------------------------
JSONWriter::Object JSONWriter::Array::beginObject(bool pretty)
// Begin a nested object element
{
    next();
    return Object(writer, pretty);
}
//---------------------------------------------------------------------------
JSONWriter::Array JSONWriter::Array::beginArray()
// Begin a nested array element
{
    next();
    return Array(writer);
}
//---------------------------------------------------------------------------
std::string formatJsonDouble(double value)
// The text that JSONWriter::writeDouble writes for value
{
    StringOutputStream out;
    JSONWriter(out).writeDouble(value);
    return out.take();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
