/*
 * Renders one IR record at a time, either as a line of text with optional terminal colours or as
 * members of a JSON object. Both paths run alike: the record's opcode gives its format, constants
 * are handled first and return early, and a switch on the format then picks operands out of the
 * record by byte offset. The literal offsets in the two switches follow the same layout as the
 * operand views in IROperands.hpp, so a layout change has to reach all three places. Operands are
 * value ids that are looked up in the program again, which yields a constant, a header-pointer
 * pair, a global or a plain name. The text printer carries an output stream and a colour flag,
 * while the JSON functions work on the object or array passed to them.
 */
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include <bit>
#include <cstdlib>
#include <cxxabi.h>
#include <iterator>
#include <memory>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<UseColor> useColorSetting("usecolor", "Colors for TIR dump and boxes in explain statement.", UseColor::Auto,
                                       makeEnumSettingType<UseColor>({{'0', "off", UseColor::Off}, {'1', "on", UseColor::On}, {'2', "auto", UseColor::Auto}, {'3', "sql", UseColor::Sql}}));
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using I = IRInstruction;
//---------------------------------------------------------------------------
/// The names of the type codes 0 to 8
constexpr std::string_view typeCodeNames[] = {"void", "bool", "i8", "i16", "i32", "i64", "d128", "double", "ptr"};
/// The names of the builtins of "call builtin", by number
constexpr std::string_view builtinNames[] = {"memcpy", "memset"};
//---------------------------------------------------------------------------
/// The name of a builtin; empty for an unknown number
std::string_view builtinName(uint32_t builtin)
// The name of a builtin
{
    // The number is the index into the table, so 1 gives "memset". For a number past the end the
    // text form has nothing between the type and the argument list, and the JSON form leaves out
    // "fun".
    return builtin < std::size(builtinNames) ? builtinNames[builtin] : std::string_view();
}
//---------------------------------------------------------------------------
/// Is the format printed in the colour of control flow?
bool isControlFormat(IRFormat format)
// Is the format printed in the colour of control flow?
{
    // Relies on the declaration order of IRFormat: Phi and what follows it count as control flow.
    // CheckedArithmetic also lies in that range but is coloured as a computation, although it
    // names two successor blocks. A format inserted after Phi turns red without any change here.
    return format >= IRFormat::Phi && format != IRFormat::CheckedArithmetic;
}
//---------------------------------------------------------------------------
/// The format of a record; false for an unknown opcode
bool knownFormat(const uint8_t* record, IRFormat& format)
// The format of a record
{
    // The opcode is the first byte of the record and is checked before formatOf is asked about it.
    // On this return the output parameter stays unset, so callers must not read it after false.
    if (record[0] >= opcodeCount) return false;
    format = formatOf(record);
    // Guards the callers' switches, which have no default case, against a format number outside
    // the enumeration.
    return static_cast<uint32_t>(format) < formatCount;
}
//---------------------------------------------------------------------------
/// The constant payload as a double
double constantDouble(const uint8_t* record)
// The constant payload as a double
{
    // Reinterprets the eight payload bytes instead of converting a number: the bits
    // 0x3FF0000000000000 become 1.0, where a numeric cast would give about 4.6e18.
    return std::bit_cast<double>(I::doubleWord(record, I::headerSize));
}
//---------------------------------------------------------------------------
/// The type at the type index at offset 6 of a record
const IRType& recordType(const uint8_t* record, const IRProgram& program)
// The type at the type index at offset 6
{
    // Valid for accesses, stores, compare-exchanges, function arguments and function variables,
    // whose first word after the header is a type index. In other formats the same word means
    // something else, such as the left operand of a two-operand record, so the caller must have
    // checked the format.
    return program.type(I::word(record, 6));
}
//---------------------------------------------------------------------------
/// Writes the members of an operand object
void writeOperandMembers(JSONWriter::Object& object, const IRProgram& program, uint32_t id, bool element, bool maskPointers)
// Writes the members of an operand object
{
    // An operand is just an id, so the kind of the record behind it decides which members appear.
    const uint8_t* r = program.record(id);
    switch (I::opcode(r)) {
        case IROpcode::Const:
            typeCodeName(object, I::typeCode(r));
            writeConstantJson(r, object, maskPointers);
            break;
        case IROpcode::HeaderPtrPair:
            object.writeUnsigned("header", I::doubleWord(r, 6));
            // Goes back through this function for the global, so "globalRef" is a nested object
            // here, while a direct reference to a global writes it as the plain value true. A pair
            // with header 5 and a global named g gives
            // {"header":5,"globalRef":{"globalRef":true,"var":"g"}}.
            writeOperandJson(object, "globalRef", program, I::word(r, 14), maskPointers);
            break;
        default: {
            bool global = I::opcode(r) == IROpcode::GlobalRef;
            // Array elements carry "global" with true or false each time; an operand under a key
            // of its own gets "globalRef" only when it is a global. Readers of the JSON have to
            // handle both shapes.
            if (element)
                object.writeBool("global", global);
            else if (global)
                object.writeBool("globalRef", true);
            writeValueNameJson(object, "var", program, id);
            break;
        }
    }
}
//---------------------------------------------------------------------------
/// Writes the array member key with the operand objects of count consecutive ids at offset
void writeOperandArray(JSONWriter::Object& object, std::string_view key, const uint8_t* record, uint32_t offset, uint32_t count, const IRProgram& program, bool maskPointers)
// Writes an array of operand objects
{
    JSONWriter::Array array = object.beginArray(key);
    // Ids are four bytes apart: offset 14 with count 2 reads the words at 14 and 18. A count of
    // zero still leaves the key with an empty array.
    for (uint32_t index = 0; index < count; ++index) writeOperandJson(array, program, I::word(record, offset + 4 * index), maskPointers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool useColorForDump(bool toStandardError)
// Does a text dump colour its text under the setting?
{
    // Sql behaves like Auto here. Both need the dump to go to standard error and standard error to
    // be a terminal, so a redirected dump stays free of escape sequences; On colours regardless of
    // the destination.
    switch (useColorSetting.get()) {
        case UseColor::On: return true;
        case UseColor::Auto:
        case UseColor::Sql: return toStandardError && isatty(STDERR_FILENO);
        default: return false;
    }
}
//---------------------------------------------------------------------------
IRAnnotator::~IRAnnotator()
// Destructor
{
}
//---------------------------------------------------------------------------
void IRPrinter::beginColor(Color c)
// Starts a coloured piece
{
    // The colour flag is tested here and in resetColor, so the printing functions can call both
    // unconditionally and produce plain text when it is off.
    if (!color) return;
    // Builds the escape sequence from the two decimal digits of the enum value: 35 gives '3' and
    // '5', hence ESC[35m. This holds for values up to 99. The array has no terminating zero, so
    // its sizeof is exactly the five bytes to write.
    char escape[] = {'\x1b', '[', static_cast<char>('0' + static_cast<uint8_t>(c) / 10), static_cast<char>('0' + static_cast<uint8_t>(c) % 10), 'm'};
    out->write(escape, sizeof(escape));
}
//---------------------------------------------------------------------------
void IRPrinter::resetColor()
// Ends a coloured piece
{
    // Clears all attributes instead of restoring an earlier colour, so coloured pieces cannot be
    // nested: text written after an inner piece would come out uncoloured.
    if (color) out->write("\x1b[0m");
}
//---------------------------------------------------------------------------
void IRPrinter::printName(const IRProgram& program, uint32_t id)
// Writes "%" and the record's name, or its value id
{
    out->writeChar('%');
    // A record without a name is shown by its id, so an unnamed value 12 reads %12. Names pass
    // through irNameText first, unlike in the JSON form, which writes them as they are.
    if (std::string_view name = instructionName(program.record(id)); !name.empty())
        out->write(irNameText(name));
    else
        out->writeUInt32(id);
}
//---------------------------------------------------------------------------
void IRPrinter::printOpcode(IROpcode opcode)
// Writes an opcode name in the colour of computing opcodes
{
    beginColor(Color::Green);
    out->writeText(opcodeName(static_cast<uint8_t>(opcode)).name);
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printControlOpcode(IROpcode opcode)
// Writes an opcode name in the colour of control-flow opcodes
{
    beginColor(Color::Red);
    out->writeText(opcodeName(static_cast<uint8_t>(opcode)).name);
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printTypeCode(IRTypeCode code)
// Writes the name of a type code
{
    std::string_view name = typeCodeText(code);
    // A code without a name leaves no trace, not even an empty pair of escape sequences.
    if (name.empty()) return;
    beginColor(Color::Yellow);
    out->write(name);
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printType(const IRType& type)
// Writes a type text
{
    beginColor(Color::Yellow);
    *out << type;
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printConstant(const uint8_t* record, bool withType, bool maskPointers)
// Writes the value of a constant record
{
    IRTypeCode code = I::typeCode(record);
    // The type and its space are written before the check for codes without a value, so a void
    // constant with its type still gives "void " and then stops.
    if (withType) {
        printTypeCode(code);
        out->writeChar(' ');
    }
    // Also keeps codes without a name away from the default case below, which would read eight
    // payload bytes and print them as a pointer.
    if (code == IRTypeCode::Void || typeCodeText(code).empty()) return;
    beginColor(Color::Magenta);
    switch (code) {
        case IRTypeCode::Bool: out->write(record[I::headerSize] ? "true" : "false"); break;
        case IRTypeCode::Int8:
        case IRTypeCode::Int16:
        // The value is fetched as a signed 64-bit number and narrowed; for these three widths it
        // fits, so an i8 holding the byte 0xFF prints as -1 and not as 255.
        case IRTypeCode::Int32: out->writeInt32(static_cast<int32_t>(constantSignedValue(record))); break;
        case IRTypeCode::Int64: out->writeInt64(constantSignedValue(record)); break;
        case IRTypeCode::Data128:
            // The low half comes first, then the high half eight bytes later, both unsigned: a
            // value of 2^64 + 5 prints as {5,1}.
            out->writeChar('{').writeUInt64(I::doubleWord(record, I::headerSize)).writeChar(',').writeUInt64(I::doubleWord(record, I::headerSize + 8)).writeChar('}');
            break;
        case IRTypeCode::Double: out->writeDouble(constantDouble(record)); break;
        // With the codes above handled, this prints pointers. Masking replaces each one with 1, so
        // the text does not depend on the actual address.
        default: out->writeHex(maskPointers ? 1 : I::doubleWord(record, I::headerSize)); break;
    }
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printValueRef(const IRProgram& program, uint32_t id, bool maskPointers)
// Writes a reference to a value
{
    const uint8_t* r = program.record(id);
    switch (I::opcode(r)) {
        // Leaves out the type code, which suits places where the type was already printed ahead of
        // the operands. Where it was not, printOperand is the one to call.
        case IROpcode::Const: printConstant(r, false, maskPointers); break;
        case IROpcode::HeaderPtrPair:
            out->writeChar('{').writeUInt64(I::doubleWord(r, 6)).writeChar(',');
            // The second part is the id of the global, so this call normally ends in the GlobalRef
            // case and the pair reads {5,global %g}. The header is printed in full even when
            // pointers are masked.
            printValueRef(program, I::word(r, 14), maskPointers);
            out->writeChar('}');
            break;
        case IROpcode::GlobalRef:
            resetColor();
            out->write("global ");
            printName(program, id);
            resetColor();
            break;
        default: printReference(program, id); break;
    }
}
//---------------------------------------------------------------------------
void IRPrinter::printOperand(const IRProgram& program, uint32_t id, bool maskPointers)
// Writes a reference to a value, constants with their type code
{
    // Constants are the sole kind that shows its type here: a constant reads "i32 7", while any
    // other value is written just as printValueRef does, for example %5.
    if (program.isConstant(id))
        printConstant(program.record(id), true, maskPointers);
    else
        printValueRef(program, id, maskPointers);
}
//---------------------------------------------------------------------------
void IRPrinter::printReference(const IRProgram& program, uint32_t id)
// Writes "%" and the record's name or value id between resets
{
    // Resets on both sides so that the name appears in the default colour whatever was written
    // before it.
    resetColor();
    printName(program, id);
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printBlockRef(const IRProgram& program, uint32_t block)
// Writes "%" and a block's name or id
{
    beginColor(Color::Blue);
    out->writeChar('%');
    // Blocks have their own numbering and names, separate from value ids, so %3 can stand for a
    // block or a value. Blue marks the block, and without colour the position in the line has to
    // tell them apart.
    if (std::string_view name = program.block(block).name; !name.empty())
        out->write(irNameText(name));
    else
        out->writeUInt32(block);
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printFunctionName(std::string_view name)
// Writes a function name, demangled
{
    beginColor(Color::Blue);
    out->write(demangleFunctionName(name));
    resetColor();
}
//---------------------------------------------------------------------------
void IRPrinter::printInstruction(const uint8_t* record, const IRProgram& program, bool maskPointers)
// Writes the text form of a record
{
    IRFormat format;
    // A record with an unknown opcode or format prints nothing at all, and the caller gets no sign
    // of it.
    if (!knownFormat(record, format)) return;
    // Constants have no opcode name in the text, just type and value such as "i32 7", so they must
    // leave before the opcode is printed.
    if (format == IRFormat::Constant) {
        printConstant(record, true, maskPointers);
        return;
    }

    IROpcode opcode = I::opcode(record);
    if (isControlFormat(format))
        printControlOpcode(opcode);
    else
        printOpcode(opcode);

    // Each piece comes after its separator: " " or ", "
    constexpr std::string_view S = " ", C = ", ";
    // The helpers below take byte offsets from the start of the record, header included, and not
    // operand numbers. The first field after the header is at offset 6, the next word at 10, then
    // 14.
    auto word = [record](uint32_t offset) { return I::word(record, offset); };
    auto value = [&](std::string_view separator, uint32_t offset) {
        out->write(separator);
        printValueRef(program, word(offset), maskPointers);
    };
    auto typed = [&](std::string_view separator, uint32_t offset) {
        out->write(separator);
        printOperand(program, word(offset), maskPointers);
    };
    auto block = [&](std::string_view separator, uint32_t offset) {
        out->write(separator);
        printBlockRef(program, word(offset));
    };
    auto number = [&](uint64_t n) { out->write(S).writeUInt64(n); };
    // Prints the type of the operand whose id is stored at the offset, not the type of the record
    // itself. The two can differ: a comparison of two i64 values shows i64, although its result is
    // a bool.
    auto operandType = [&](uint32_t offset) {
        out->write(S);
        printTypeCode(program.typeCodeOf(word(offset)));
    };
    auto ownType = [&]() {
        out->write(S);
        printTypeCode(I::typeCode(record));
    };
    auto typeText = [&]() {
        out->write(S);
        printType(recordType(record, program));
    };
    // ", " and a typed operand for each of count ids from offset on
    auto moreOperands = [&](uint32_t offset, uint32_t count) {
        for (uint32_t index = 0; index < count; ++index) typed(C, offset + 4 * index);
    };
    // " [" and the count pairs of a value and a block, the values from offset on and the blocks behind them
    auto pairList = [&](uint32_t offset, uint32_t count) {
        // Values and blocks sit in two runs, not interleaved. With offset 10 and count 2 the
        // values are at 10 and 14 and their blocks at 18 and 22, and the text reads like [i32 1,
        // %a i32 2, %b]. The comma is inside a pair, and a space separates pairs.
        out->write(" [");
        for (uint32_t index = 0; index < count; ++index) {
            typed(index ? S : std::string_view(), offset + 4 * index);
            block(C, offset + 4 * count + 4 * index);
        }
        out->writeChar(']');
    };
    // " (" and the typed arguments of a call
    auto callArguments = [&]() {
        out->write(" (");
        // Calls and builtin calls share this layout: callee at 6, argument count at 10, arguments
        // from 14. Without arguments the result is an empty pair of parentheses.
        for (uint32_t index = 0, count = word(10); index < count; ++index) typed(index ? C : std::string_view(), 14 + 4 * index);
        out->writeChar(')');
    };

    switch (format) {
        // Constants have returned above; the case completes a switch without a default. A format
        // that has no case here would print its opcode and nothing more.
        case IRFormat::Constant: break;
        case IRFormat::Global:
            number(I::doubleWord(record, 6));
            // The byte that marks a constant global, shown as a number. The global's data is not
            // part of the text.
            number(record[14]);
            break;
        case IRFormat::HeaderPtrPair:
            number(I::doubleWord(record, 6));
            value(S, 14);
            break;
        case IRFormat::TwoOperand:
        case IRFormat::Overflow:
            // The left operand's type stands for both operands, which then follow without types,
            // as in "i32 %5, 7".
            operandType(6);
            value(S, 6);
            value(C, 10);
            break;
        case IRFormat::OverflowResult: typed(S, 6); break;
        case IRFormat::Unary:
            operandType(6);
            value(S, 6);
            break;
        case IRFormat::Cast:
            // The record's own type is the result type of the cast. The source is printed with
            // printOperand, so its type shows when it is a constant.
            ownType();
            typed(S, 6);
            break;
        case IRFormat::BuildData128:
            ownType();
            typed(S, 6);
            typed(S, 10);
            break;
        case IRFormat::ExtractData128:
            ownType();
            typed(S, 6);
            number(record[10]);
            break;
        case IRFormat::Select:
            // Uses the true value at 10 for the type, because the word at 6 is the condition and
            // would give bool.
            operandType(10);
            value(S, 6);
            value(C, 10);
            value(C, 14);
            break;
        case IRFormat::Access:
            typeText();
            typed(S, 14);
            // The pointer at 14 is followed directly by the indices, whose count is at 10. With
            // two indices the words at 18 and 22 are added.
            moreOperands(18, word(10));
            break;
        case IRFormat::Store:
            typeText();
            typed(S, 14);
            // One more than the index count, because the value at 14 is followed by the pointer at
            // 18 and the indices begin at 22. With two indices this covers 18, 22 and 26.
            moreOperands(18, 1 + word(10));
            break;
        case IRFormat::CmpXchg:
            typeText();
            typed(S, 10);
            // The expected value at 10 comes first; these two are the replacement at 14 and the
            // pointer at 18.
            moreOperands(14, 2);
            break;
        case IRFormat::FunctionArgument:
            typeText();
            number(word(10));
            break;
        case IRFormat::FunctionVar: typeText(); break;
        case IRFormat::Phi:
            ownType();
            // The pair count is at 6 and the incoming values start right behind it.
            pairList(10, word(6));
            break;
        case IRFormat::Branch: block(S, 6); break;
        case IRFormat::CondBranch:
            typed(S, 6);
            block(S, 10);
            block(S, 14);
            break;
        case IRFormat::CheckedArithmetic:
            operandType(6);
            value(S, 6);
            value(C, 10);
            // The success block precedes the failure block, so swapping these two offsets would
            // reverse the meaning of the printed branch.
            block(S, 14);
            block(S, 18);
            break;
        case IRFormat::Switch:
            typed(S, 10);
            // The default block lies behind both runs, each four bytes per case: with three cases
            // the constants are at 14 to 22, the case blocks at 26 to 34 and the default at 38. It
            // is printed ahead of the case list.
            block(C, 14 + 8 * word(6));
            pairList(14, word(6));
            break;
        // The returned value is written without a type, so a constant appears as a bare number.
        case IRFormat::Return: value(S, 6); break;
        case IRFormat::Terminator: break;
        case IRFormat::Call:
            ownType();
            out->write(S);
            printFunctionName(program.function(word(6)).name);
            callArguments();
            break;
        case IRFormat::CallBuiltin:
            ownType();
            out->write(S).write(builtinName(word(6)));
            callArguments();
            break;
    }
}
//---------------------------------------------------------------------------
std::string_view typeCodeText(IRTypeCode code)
// The name of a type code
{
    // The enum value is used as an index, so the name table must keep the order of IRTypeCode. A
    // code beyond the table gives an empty view, which printConstant takes as having no value to
    // print.
    auto index = static_cast<uint8_t>(code);
    return index < std::size(typeCodeNames) ? typeCodeNames[index] : std::string_view();
}
//---------------------------------------------------------------------------
std::string demangleFunctionName(std::string_view name)
// A function name, demangled when it is a mangled symbol name
{
    // Only symbol names: the demangler would also turn a plain "f" into the type name "float"
    if (!name.starts_with("_Z")) return std::string(name);
    // The demangler needs a zero-terminated string, which a string_view does not promise, hence
    // the copy.
    std::string terminated(name);
    int status = 0;
    // Given no output buffer, the demangler allocates the result with malloc, so it has to be
    // released with free and not delete. The unique_ptr does that on each path out, including when
    // copying the result into a string throws.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(terminated.c_str(), nullptr, nullptr, &status), &std::free);
    // A name that starts with _Z but does not demangle is returned unchanged, so the output still
    // identifies the function.
    if (status != 0 || !demangled) return terminated;
    return std::string(demangled.get());
}
//---------------------------------------------------------------------------
void printInstructionText(const uint8_t* record, const IRProgram& program, OutputStream& out, bool maskPointers)
// Writes the uncoloured text form of a record
{
    // The printer lives just for this call, with colour off whatever the setting says.
    IRPrinter(out, false).printInstruction(record, program, maskPointers);
}
//---------------------------------------------------------------------------
void typeCodeName(JSONWriter::Object& object, IRTypeCode code)
// Writes the member "type" with the name of a type code
{
    // Shares its key with writeTypeJson, so a record's object may receive a call to one of them
    // but not both. The format cases in writeInstructionJson keep to that.
    object.writeString("type", typeCodeText(code));
}
//---------------------------------------------------------------------------
void writeTypeJson(JSONWriter::Object& object, const IRType& type)
// Writes the member "type" with a type text
{
    object.writeString("type", type.text());
}
//---------------------------------------------------------------------------
void writeConstantJson(const uint8_t* record, JSONWriter::Object& object, bool maskPointers)
// Writes the member "const" with the value of a constant record
{
    // The key is written on its own and the bare value follows through the writer, so each case
    // below has to write exactly one value.
    object.key("const");
    JSONWriter& writer = object.getWriter();
    switch (I::typeCode(record)) {
        case IRTypeCode::Bool: writer.writeBool(record[I::headerSize]); break;
        case IRTypeCode::Int8:
        case IRTypeCode::Int16:
        case IRTypeCode::Int32:
        case IRTypeCode::Int64: writer.writeInt(constantSignedValue(record)); break;
        case IRTypeCode::Data128: {
            // A two-element array, low half first. The braces around the case end its lifetime
            // before anything else is written to the object.
            JSONWriter::Array halves(writer);
            halves.writeUnsigned(I::doubleWord(record, I::headerSize));
            halves.writeUnsigned(I::doubleWord(record, I::headerSize + 8));
            break;
        }
        case IRTypeCode::Double: writer.writeDouble(constantDouble(record)); break;
        // Pointers are decimal numbers here, whereas the text form uses hexadecimal; masking gives
        // 1 in both.
        case IRTypeCode::Ptr: writer.writeUnsigned(maskPointers ? 1 : I::doubleWord(record, I::headerSize)); break;
        // Void has no value, but the key is already out, so null completes the member.
        default: writer.writeNull(); break;
    }
}
//---------------------------------------------------------------------------
void writeOperandJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, uint32_t id, bool maskPointers)
// Writes the operand object of a value as the member key
{
    JSONWriter::Object operand = object.beginObject(key, false);
    writeOperandMembers(operand, program, id, false, maskPointers);
}
//---------------------------------------------------------------------------
void writeOperandJson(JSONWriter::Array& array, const IRProgram& program, uint32_t id, bool maskPointers)
// Writes the operand object of a value as an array element
{
    // Passes true for an array element, which is what makes "global" appear in each element.
    JSONWriter::Object operand = array.beginObject(false);
    writeOperandMembers(operand, program, id, true, maskPointers);
}
//---------------------------------------------------------------------------
void writeValueNameJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, uint32_t id)
// Writes the member key with a record's name or value id
{
    // The JSON type tells the two cases apart: a string is a name and a number is an id, so a
    // value named "7" is not confused with value 7.
    if (std::string_view name = instructionName(program.record(id)); !name.empty())
        object.writeString(key, name);
    else
        object.writeUnsigned(key, id);
}
//---------------------------------------------------------------------------
void writeBlockJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, uint32_t block)
// Writes the member key with a block's name or id
{
    if (std::string_view name = program.block(block).name; !name.empty())
        object.writeString(key, name);
    else
        object.writeUnsigned(key, block);
}
//---------------------------------------------------------------------------
void writeInstructionJson(const uint8_t* record, const IRProgram& program, JSONWriter::Object& object, bool maskPointers)
// Writes the JSON members of a record
{
    IRFormat format;
    // The object stays without members from this function when the record is unknown, so a reader
    // can notice the missing "opcode".
    if (!knownFormat(record, format)) return;
    // As in the text form, a constant has no "opcode" member, just "type" and "const".
    if (format == IRFormat::Constant) {
        typeCodeName(object, I::typeCode(record));
        writeConstantJson(record, object, maskPointers);
        return;
    }

    object.writeString("opcode", opcodeName(record[0]).name);
    auto word = [record](uint32_t offset) { return I::word(record, offset); };
    auto operand = [&](std::string_view key, uint32_t offset) { writeOperandJson(object, key, program, word(offset), maskPointers); };
    auto operands = [&](std::string_view key, uint32_t offset, uint32_t count) { writeOperandArray(object, key, record, offset, count, program, maskPointers); };
    auto block = [&](std::string_view key, uint32_t offset) { writeBlockJson(object, key, program, word(offset)); };
    auto operandType = [&](uint32_t offset) { typeCodeName(object, program.typeCodeOf(word(offset))); };
    auto ownType = [&]() { typeCodeName(object, I::typeCode(record)); };
    auto typeText = [&]() { writeTypeJson(object, recordType(record, program)); };
    // The array member key of count one-line objects {valueKey, blockKey}, the values from offset on and the blocks behind them
    auto pairArray = [&](std::string_view key, std::string_view valueKey, std::string_view blockKey, uint32_t offset, uint32_t count) {
        // The array and each pair are local objects, and a pair goes out of scope before the next
        // one begins. With offset 14 and count 3, pair 1 combines the value at 18 with the block
        // at 30.
        JSONWriter::Array array = object.beginArray(key);
        for (uint32_t index = 0; index < count; ++index) {
            JSONWriter::Object pair = array.beginObject(false);
            writeOperandJson(pair, valueKey, program, word(offset + 4 * index), maskPointers);
            writeBlockJson(pair, blockKey, program, word(offset + 4 * count + 4 * index));
        }
    };

    switch (format) {
        case IRFormat::Constant: break;
        case IRFormat::Global:
            object.writeUnsigned("size", I::doubleWord(record, 6));
            object.writeBool("isConst", record[14]);
            break;
        case IRFormat::HeaderPtrPair:
            object.writeUnsigned("header", I::doubleWord(record, 6));
            operand("globalRef", 14);
            break;
        case IRFormat::TwoOperand:
        case IRFormat::Overflow:
            operandType(6);
            operands("src", 6, 2);
            break;
        // A single operand is still written as a one-element "src" array, so readers can treat
        // "src" alike for one and two operands.
        case IRFormat::OverflowResult: operands("src", 6, 1); break;
        case IRFormat::Unary:
            operandType(6);
            operands("src", 6, 1);
            break;
        case IRFormat::Cast:
        case IRFormat::ExtractData128:
            ownType();
            operands("src", 6, 1);
            break;
        case IRFormat::BuildData128:
            ownType();
            operands("src", 6, 2);
            break;
        case IRFormat::Select:
            operandType(10);
            // The condition gets a key of its own, and "src" holds the true value followed by the
            // false value.
            operand("condition", 6);
            operands("src", 10, 2);
            break;
        case IRFormat::Access:
            typeText();
            operand("pointer", 14);
            operands("offsets", 18, word(10));
            break;
        case IRFormat::Store:
            typeText();
            operand("value", 14);
            operand("pointer", 18);
            // Value and pointer have keys of their own here, so the indices start at 22 with their
            // plain count, while the text form counts the pointer in with them.
            operands("offsets", 22, word(10));
            break;
        case IRFormat::CmpXchg:
            typeText();
            operand("expectedValue", 10);
            operand("newValue", 14);
            operand("pointer", 18);
            break;
        case IRFormat::FunctionArgument:
            typeText();
            object.writeUnsigned("slot", word(10));
            break;
        case IRFormat::FunctionVar: typeText(); break;
        case IRFormat::Phi:
            ownType();
            pairArray("incoming", "value", "block", 10, word(6));
            break;
        case IRFormat::Branch: block("target", 6); break;
        case IRFormat::CondBranch:
            operand("condition", 6);
            block("targetTrue", 10);
            block("targetFalse", 14);
            break;
        case IRFormat::CheckedArithmetic:
            operandType(6);
            operands("src", 6, 2);
            block("targetSuccess", 14);
            block("targetFailure", 18);
            break;
        case IRFormat::Switch:
            operand("value", 10);
            // The same offset calculation as in the text form: eight bytes per case behind the
            // first case constant.
            block("targetElse", 14 + 8 * word(6));
            pairArray("cases", "case", "target", 14, word(6));
            break;
        case IRFormat::Return: operand("value", 6); break;
        case IRFormat::Terminator: break;
        case IRFormat::Call:
            ownType();
            // The callee word is a function index here and a builtin number in the next case, so
            // the two must not share a lookup.
            object.writeString("fun", demangleFunctionName(program.function(word(6)).name));
            operands("args", 14, word(10));
            break;
        case IRFormat::CallBuiltin:
            ownType();
            if (std::string_view name = builtinName(word(6)); !name.empty()) object.writeString("fun", name);
            operands("args", 14, word(10));
            break;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
