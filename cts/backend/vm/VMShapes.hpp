#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/vm/VMInstruction.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The operand shape of an opcode: which of the words a, b, c, d it uses and
/// as what. R register, I immediate (also jump targets, data offsets and
/// function indices), D data offset, T jump target, Q 64-bit immediate in c, d.
enum class VMShape : uint8_t {
    None,
    Q,
    R,
    T,
    RR,
    RRR,
    RRRR,
    RI,
    RRI,
    RRRI,
    RRII,
    RIRI,
    DRRR,
    RII,
    RQ,
    RRQ,
    RIQ,
    DQ
};
//---------------------------------------------------------------------------
/// The value types of native call signatures, by their letters
enum class VMCallType : uint8_t {
    /// "v"
    Void,
    /// "i1"
    Int1,
    /// "i8"
    Int8,
    /// "i16"
    Int16,
    /// "i32"
    Int32,
    /// "i64"
    Int64,
    /// "p"
    Pointer,
    /// "d"
    Double,
    /// "d128"
    Data128
};
//---------------------------------------------------------------------------
/// The C signature of a Call_ opcode, read from its name
struct VMCallSignature {
    /// The most arguments a signature name can list
    static constexpr unsigned maxArguments = 12;

    /// Was the name a well-formed signature?
    bool valid = false;
    /// The result type
    VMCallType result = VMCallType::Void;
    /// The number of arguments
    uint32_t argumentCount = 0;
    /// The argument types
    VMCallType arguments[maxArguments] = {};
};
//---------------------------------------------------------------------------
/// Reads one type letter at position pos of text and advances pos; false
/// when there is none
constexpr bool readVMCallType(std::string_view text, size_t& pos, VMCallType& type) {
    auto rest = text.substr(pos);
    struct Letter {
        std::string_view text;
        VMCallType type;
    };
    // Longer spellings first, so "i16" is not read as "i1"
    constexpr Letter letters[] = {{"d128", VMCallType::Data128}, {"i16", VMCallType::Int16}, {"i32", VMCallType::Int32}, {"i64", VMCallType::Int64}, {"i1", VMCallType::Int1}, {"i8", VMCallType::Int8}, {"p", VMCallType::Pointer}, {"d", VMCallType::Double}, {"v", VMCallType::Void}};
    for (auto& letter : letters)
        if (rest.substr(0, letter.text.size()) == letter.text) {
            type = letter.type;
            pos += letter.text.size();
            return true;
        }
    return false;
}
//---------------------------------------------------------------------------
/// Parses "Call_" + result letter [+ "_" + argument letters]
constexpr VMCallSignature parseVMCallSignature(std::string_view name) {
    VMCallSignature result;
    constexpr std::string_view prefix = "Call_";
    if (name.substr(0, prefix.size()) != prefix) return result;
    size_t pos = prefix.size();
    if (!readVMCallType(name, pos, result.result)) return result;
    if (pos < name.size()) {
        if (name[pos] != '_') return result;
        ++pos;
        if (pos == name.size()) return result;
        while (pos < name.size()) {
            VMCallType type{};
            if (result.argumentCount == VMCallSignature::maxArguments || !readVMCallType(name, pos, type) || type == VMCallType::Void) return result;
            result.arguments[result.argumentCount++] = type;
        }
    }
    result.valid = true;
    return result;
}
//---------------------------------------------------------------------------
/// The operand shape of a native call: a call with a result stores it in a
/// and takes one argument register in b or an argument list at data offset
/// b; a void call takes its arguments from a and b, or a list at a
constexpr VMShape vmCallShape(const VMCallSignature& signature) {
    if (signature.result != VMCallType::Void) return (signature.argumentCount == 0) ? VMShape::RQ : ((signature.argumentCount == 1) ? VMShape::RRQ : VMShape::RIQ);
    switch (signature.argumentCount) {
        case 0: return VMShape::Q;
        case 1: return VMShape::RQ;
        case 2: return VMShape::RRQ;
        default: return VMShape::DQ;
    }
}
//---------------------------------------------------------------------------
/// The first native call opcode; all opcodes from here on are calls
constexpr uint32_t firstVMCallOpcode = static_cast<uint32_t>(VMOpcode::Call_d128_d128d128d128d128);
//---------------------------------------------------------------------------
/// The operand shape of an opcode (Comment counts as None; its text is at
/// the data offset Q)
VMShape vmOpcodeShape(VMOpcode opcode);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
