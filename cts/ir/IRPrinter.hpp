#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONWriter.hpp"
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
class IRType;
class OutputStream;
enum class IROpcode : uint8_t;
enum class IRTypeCode : uint8_t;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The values of the setting `usecolor`
enum class UseColor : uint8_t {
    Off = 0,
    On = 1,
    /// Colour when writing to a terminal
    Auto = 2,
    /// As auto for the dumps; the explain statement colours its boxes
    Sql = 3
};
/// The setting `usecolor`: whether the IR text dumps and the explain boxes are coloured
extern TypedSetting<UseColor> useColorSetting;
/// Does a text dump colour its text under `usecolor`? Only a dump to
/// standard error follows a terminal.
bool useColorForDump(bool toStandardError);
//---------------------------------------------------------------------------
/// Adds text at the end of the instruction lines of an annotated text dump
class IRAnnotator {
    public:
    /// Destructor
    virtual ~IRAnnotator();
    /// Called after the text of an instruction, before its line ends; line counts from 1
    virtual void annotate(OutputStream& out, uint32_t value, uint64_t line) = 0;
};
//---------------------------------------------------------------------------
/// Writes the one-line text form of IR records and its pieces, optionally
/// coloured with terminal escape sequences. Held by value for one dump.
class IRPrinter {
    public:
    /// The terminal colours, by their escape code
    enum class Color : uint8_t { Red = 31, Green = 32, Yellow = 33, Blue = 34, Magenta = 35 };

    private:
    /// The output, not owned
    OutputStream* out;
    /// Write escape sequences?
    bool color;

    /// Writes "%" and the record's name, or its value id when unnamed
    void printName(const IRProgram& program, uint32_t id);

    public:
    /// Constructor
    IRPrinter(OutputStream& out, bool color) : out(&out), color(color) {}

    /// The output
    OutputStream& output() const { return *out; }
    /// Are escape sequences written?
    bool isColored() const { return color; }
    /// Starts a coloured piece
    void beginColor(Color c);
    /// Ends a coloured piece (a reset)
    void resetColor();

    /// Writes the text form of a record; nothing for an unknown opcode
    void printInstruction(const uint8_t* record, const IRProgram& program, bool maskPointers);
    /// Writes an opcode name in the colour of computing opcodes
    void printOpcode(IROpcode opcode);
    /// Writes an opcode name in the colour of control-flow opcodes
    void printControlOpcode(IROpcode opcode);
    /// Writes the name of a type code; nothing for an unknown code
    void printTypeCode(IRTypeCode code);
    /// Writes a type text
    void printType(const IRType& type);
    /// Writes the value of a constant record, after its type code when withType is set
    void printConstant(const uint8_t* record, bool withType, bool maskPointers);
    /// Writes a reference to a value: constants by their value, other records as "%" and their name or id
    void printValueRef(const IRProgram& program, uint32_t id, bool maskPointers);
    /// Writes a reference to a value, constants with their type code
    void printOperand(const IRProgram& program, uint32_t id, bool maskPointers);
    /// Writes "%" and the record's name, or its value id, never as a constant or global
    void printReference(const IRProgram& program, uint32_t id);
    /// Writes "%" and a block's name, or its id when unnamed
    void printBlockRef(const IRProgram& program, uint32_t block);
    /// Writes a function name, demangled
    void printFunctionName(std::string_view name);
};
//---------------------------------------------------------------------------
/// The name of a type code; empty for an unknown code
std::string_view typeCodeText(IRTypeCode code);
/// A function name, demangled when it is a mangled symbol name
std::string demangleFunctionName(std::string_view name);
/// A value, global or block name as the text dumps write it: as it is when
/// it consists of letters, digits and "_.$-", else between double quotes
/// with the escapes of global data, so that a name made from user text
/// cannot forge dump syntax
std::string irNameText(std::string_view name);
//---------------------------------------------------------------------------
/// Writes the uncoloured text form of a record
void printInstructionText(const uint8_t* record, const IRProgram& program, OutputStream& out, bool maskPointers);
/// Writes the JSON members of a record into the caller's object; nothing for an unknown opcode
void writeInstructionJson(const uint8_t* record, const IRProgram& program, JSONWriter::Object& object, bool maskPointers);
/// Writes the member "type" with the name of a type code
void typeCodeName(JSONWriter::Object& object, IRTypeCode code);
/// Writes the member "type" with a type text
void writeTypeJson(JSONWriter::Object& object, const IRType& type);
/// Writes the member "const" with the value of a constant record
void writeConstantJson(const uint8_t* record, JSONWriter::Object& object, bool maskPointers);
/// Writes the operand object of a value as the member key
void writeOperandJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, uint32_t id, bool maskPointers);
/// Writes the operand object of a value as an array element
void writeOperandJson(JSONWriter::Array& array, const IRProgram& program, uint32_t id, bool maskPointers);
/// Writes the member key with a record's name, or its value id when unnamed
void writeValueNameJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, uint32_t id);
/// Writes the member key with a block's name, or its id when unnamed
void writeBlockJson(JSONWriter::Object& object, std::string_view key, const IRProgram& program, uint32_t block);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
