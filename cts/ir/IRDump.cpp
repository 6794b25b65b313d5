#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using I = IRInstruction;
using Color = IRPrinter::Color;
//---------------------------------------------------------------------------
/// Writes global data between quotes: printable bytes as they are (a
/// backslash and a quote escaped by a backslash), the others as a backslash
/// and three octal digits (text) or as "\u00" and two hex digits (JSON)
void writeGlobalData(OutputStream& out, const uint8_t* data, uint64_t length, bool json)
// Writes global data between quotes
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out.writeChar('"');
    for (uint64_t index = 0; index < length; ++index) {
        uint8_t c = data[index];
        if (c == '\\' || c == '"') {
            char escape[] = {'\\', static_cast<char>(c)};
            out.write(escape, sizeof(escape));
        } else if (c >= 32 && c <= 126) {
            out.writeChar(static_cast<char>(c));
        } else if (json) {
            char escape[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 15]};
            out.write(escape, sizeof(escape));
        } else {
            char escape[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
            out.write(escape, sizeof(escape));
        }
    }
    out.writeChar('"');
}
//---------------------------------------------------------------------------
/// The type of a "functionargument" or "functionvar" record
const IRType& declaredType(const IRProgram& program, uint32_t id)
// The type at the record's type index
{
    return program.type(I::word(program.record(id), 6));
}
//---------------------------------------------------------------------------
/// Writes the entries {"var", "type"} of arguments or variables as the array member key
void writeDeclaredValuesJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, const IRFunction::IdList& ids)
// Writes an array of {"var", "type"} objects
{
    JSONWriter::Array array = object.beginArray(key);
    for (uint32_t id : ids) {
        JSONWriter::Object entry = array.beginObject(false);
        writeValueNameJson(entry, "var", program, id);
        writeTypeJson(entry, declaredType(program, id));
    }
}
//---------------------------------------------------------------------------
/// Forwards to another stream and counts the line ends it passes on; names
/// written as stored may hold line breaks of their own
class LineCountingStream final : public OutputStream {
    /// The target
    OutputStream& target;

    public:
    /// The line ends written so far
    uint64_t lineEnds = 0;

    /// Constructor
    explicit LineCountingStream(OutputStream& target) : target(target) {}

    using OutputStream::write;
    bool good() override { return target.good(); }
    void write(const char* data, uint64_t length) override {
        lineEnds += static_cast<uint64_t>(std::count(data, data + length, '\n'));
        target.write(data, length);
    }
    void newline() override {
        ++lineEnds;
        target.newline();
    }
    bool flush() override { return target.flush(); }
};
//---------------------------------------------------------------------------
/// The text dump of a program, counting the lines it writes
class ProgramTextWriter {
    /// The program
    const IRProgram& program;
    /// The output, counting its lines
    LineCountingStream out;
    /// The printer
    IRPrinter printer;
    /// Called after each instruction's text; may be null
    IRAnnotator* annotator;

    /// Ends the current line
    void endLine() { out.newline(); }
    /// Writes a piece in a colour
    void writeColored(Color color, std::string_view text) {
        printer.beginColor(color);
        out.write(text);
        printer.resetColor();
    }
    /// Writes the line of a global
    void writeGlobal(uint32_t id);
    /// Writes a function
    void writeFunction(const IRFunction& function);
    /// Writes the line of an instruction
    void writeInstruction(uint32_t id);

    public:
    /// Constructor
    ProgramTextWriter(const IRProgram& program, OutputStream& target, bool color, IRAnnotator* annotator) : program(program), out(target), printer(out, color), annotator(annotator) {}

    /// Writes the whole program
    void write();
};
//---------------------------------------------------------------------------
void ProgramTextWriter::writeGlobal(uint32_t id)
// Writes the line of a global
{
    const uint8_t* r = program.record(id);
    uint64_t length = I::doubleWord(r, 6);
    out.write(r[14] ? "const " : "global ");
    printer.printReference(program, id);
    out.writeChar('[').writeUInt64(length).write("] = ");
    writeGlobalData(out, globalDataBytes(r, program), length, false);
    endLine();
}
//---------------------------------------------------------------------------
void ProgramTextWriter::writeInstruction(uint32_t id)
// Writes the line of an instruction
{
    const uint8_t* r = program.record(id);
    out.write("  ");
    if (I::typeCode(r) != IRTypeCode::Void) {
        printer.printReference(program, id);
        out.write(" = ");
    }
    printer.printInstruction(r, program, false);
    if (annotator) annotator->annotate(out, id, out.lineEnds + 1);
    endLine();
}
//---------------------------------------------------------------------------
void ProgramTextWriter::writeFunction(const IRFunction& function)
// Writes a function
{
    bool defined = !function.runtimeAddress;
    writeColored(Color::Red, defined ? "define " : "declare ");
    printer.printType(program.type(function.returnType));
    out.write(" @");
    printer.printFunctionName(function.name);
    out.writeChar('(');
    bool first = true;
    for (uint32_t argument : function.arguments) {
        if (!first) out.write(", ");
        first = false;
        printer.printType(declaredType(program, argument));
        out.writeChar(' ');
        printer.printReference(program, argument);
    }
    out.writeChar(')');
    if (!defined) {
        endLine();
        return;
    }

    out.write(" [");
    endLine();
    for (uint32_t variable : function.variables) {
        out.write("  ");
        printer.printType(declaredType(program, variable));
        out.writeChar(' ');
        printer.printReference(program, variable);
        endLine();
    }
    out.write("] {");
    endLine();
    for (uint32_t block = function.firstBlock; block; block = program.block(block).next) {
        if (block != function.firstBlock) endLine();
        const IRBlock& b = program.block(block);
        printer.beginColor(Color::Blue);
        if (!b.name.empty())
            out.write(irNameText(b.name));
        else
            out.writeUInt32(block);
        printer.resetColor();
        out.writeChar(':');
        endLine();
        for (uint32_t id : b.instructions) writeInstruction(id);
    }
    out.writeChar('}');
    endLine();
}
//---------------------------------------------------------------------------
void ProgramTextWriter::write()
// Writes the whole program
{
    bool written = false;
    for (uint32_t global : program.globals()) {
        if (written) endLine();
        writeGlobal(global);
        written = true;
    }
    for (uint32_t index = 0; index < program.functionCount(); ++index) {
        if (written) endLine();
        writeFunction(program.function(index));
        written = true;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string irNameText(std::string_view name)
// Plain names stay; others are quoted with the escapes of global data
{
    auto plain = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '$' || c == '-'; };
    if (!name.empty() && std::all_of(name.begin(), name.end(), plain)) return std::string(name);
    StringOutputStream text;
    writeGlobalData(text, reinterpret_cast<const uint8_t*>(name.data()), name.size(), false);
    return text.take();
}
//---------------------------------------------------------------------------
void IRProgram::print(OutputStream& out, bool color) const
// Writes the text dump
{
    ProgramTextWriter(*this, out, color, nullptr).write();
}
//---------------------------------------------------------------------------
void IRProgram::printAnnotated(OutputStream& out, IRAnnotator& annotator, bool color) const
// Writes the text dump with annotated instruction lines
{
    ProgramTextWriter(*this, out, color, &annotator).write();
}
//---------------------------------------------------------------------------
void IRProgram::writeFunctionJson(uint32_t function, JSONWriter::Object& object) const
// Writes the members of a function's JSON object
{
    const IRFunction& f = functionTable[function];
    object.writeString("name", demangleFunctionName(f.name));
    object.writeString("returnType", types[f.returnType].text());
    writeDeclaredValuesJson(object, "args", *this, f.arguments);
    if (f.runtimeAddress) return;

    writeDeclaredValuesJson(object, "variables", *this, f.variables);
    JSONWriter::Array blocks = object.beginArray("blocks");
    for (uint32_t block = f.firstBlock; block; block = blockTable[block].next) {
        JSONWriter::Object blockObject = blocks.beginObject(true);
        writeBlockJson(blockObject, "label", *this, block);
        JSONWriter::Array instructions = blockObject.beginArray("instructions");
        for (uint32_t id : blockTable[block].instructions) {
            JSONWriter::Object instruction = instructions.beginObject(true);
            const uint8_t* r = record(id);
            if (I::typeCode(r) != IRTypeCode::Void) writeValueNameJson(instruction, "dst", *this, id);
            writeInstructionJson(r, *this, instruction, false);
        }
    }
}
//---------------------------------------------------------------------------
void IRProgram::writeJson(OutputStream& out) const
// Writes the JSON dump
{
    JSONWriter writer(out);
    JSONWriter::Object document(writer, true);
    {
        JSONWriter::Array globals = document.beginArray("globals");
        for (uint32_t id : globalList) {
            JSONWriter::Object global = globals.beginObject(true);
            const uint8_t* r = record(id);
            uint64_t length = I::doubleWord(r, 6);
            global.writeBool("isConst", r[14]);
            writeValueNameJson(global, "name", *this, id);
            global.writeUnsigned("size", length);
            global.key("data");
            writeGlobalData(out, globalDataBytes(r, *this), length, true);
        }
    }
    JSONWriter::Array functions = document.beginArray("functions");
    for (uint32_t index = 0; index < functionCount(); ++index) {
        JSONWriter::Object function = functions.beginObject(true);
        writeFunctionJson(index, function);
    }
}
//---------------------------------------------------------------------------
void IRProgram::dumpTo(OutputStream* out, bool json) const
// Writes the JSON or the text dump to out, or to standard error
{
    OutputStream& target = out ? *out : OStreamOutputStream::standardError();
    if (json)
        writeJson(target);
    else
        print(target, useColorForDump(!out));
    target.flush();
}
//---------------------------------------------------------------------------
void IRProgram::dump(bool json) const
// Writes the JSON or the text dump to standard error
{
    dumpTo(nullptr, json);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
