#include "cts/backend/vm/VMProgram.hpp"
#include "cts/backend/vm/VMShapes.hpp"
#include "infra/util/OutputStream.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void writeOperands(OutputStream& out, const VMInstruction& instruction, std::string_view form)
// Writes the operands of a shape: R as "%" and the offset, I as a number, Q
// as the 64-bit immediate; each preceded by a blank
{
    const uint32_t words[4] = {instruction.a, instruction.b, instruction.c, instruction.d};
    unsigned word = 0;
    for (char kind : form) {
        out.writeChar(' ');
        if (kind == 'Q') {
            out.writeUInt64(instruction.immediate());
            word += 2;
            continue;
        }
        if (kind == 'R') out.writeChar('%');
        out.writeUInt32(words[word++]);
    }
}
//---------------------------------------------------------------------------
std::string_view shapeForm(VMShape shape)
// The operand kinds of a shape in word order (D and T print as numbers)
{
    switch (shape) {
        case VMShape::None: return "";
        case VMShape::Q: return "Q";
        case VMShape::R: return "R";
        case VMShape::T: return "I";
        case VMShape::RR: return "RR";
        case VMShape::RRR: return "RRR";
        case VMShape::RRRR: return "RRRR";
        case VMShape::RI: return "RI";
        case VMShape::RRI: return "RRI";
        case VMShape::RRRI: return "RRRI";
        case VMShape::RRII: return "RRII";
        case VMShape::RIRI: return "RIRI";
        case VMShape::DRRR: return "IRRR";
        case VMShape::RII: return "RII";
        case VMShape::RQ: return "RQ";
        case VMShape::RRQ: return "RRQ";
        case VMShape::RIQ: return "RIQ";
        case VMShape::DQ: return "IQ";
    }
    return "";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void VMProgram::dump(OutputStream& out) const
// Writes every function's header and its instructions, one per line
{
    for (size_t index = 0; index < functions.size(); ++index) {
        const VMFunction& function = functions[index];
        out.write("function ").writeUInt64(index).writeChar('(');
        for (size_t parameter = 0; parameter < function.parameters.size(); ++parameter) {
            if (parameter) out.writeChar(',');
            out.writeChar('%').writeUInt32(function.parameters[parameter].offset);
        }
        out.writeChar(')');
        out.newline();
        out.write("# register size ").writeUInt32(function.registerSize);
        out.newline();

        size_t end = (index + 1 < functions.size()) ? functions[index + 1].entry : code.size();
        if (end > code.size()) end = code.size();
        for (size_t position = function.entry; position < end; ++position) {
            const VMInstruction& instruction = code[position];
            if (instruction.opcode == VMOpcode::Comment) {
                out.write("# ");
                uint64_t offset = instruction.immediate();
                if (offset < data.size()) {
                    auto text = reinterpret_cast<const char*>(data.data() + offset);
                    out.write(text, strnlen(text, data.size() - offset));
                }
            } else {
                out.write(vmOpcodeName(instruction.opcode));
                writeOperands(out, instruction, shapeForm(vmOpcodeShape(instruction.opcode)));
            }
            out.newline();
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
