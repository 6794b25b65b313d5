#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IRType.hpp"
#include <array>
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
//---------------------------------------------------------------------------
/// The operation of a value record; the number is the record's first byte
enum class IROpcode : uint8_t {
    Const = 0,
    FunctionArgument = 1,
    FunctionVar = 2,
    GlobalRef = 3,
    HeaderPtrPair = 4,
    Add = 5,
    Sub = 6,
    Mul = 7,
    SDiv = 8,
    UDiv = 9,
    SRem = 10,
    URem = 11,
    Pow = 12,
    Shl = 13,
    AShr = 14,
    LShr = 15,
    Rotl = 16,
    Rotr = 17,
    And = 18,
    Or = 19,
    Xor = 20,
    TestBit = 21,
    SAddOverflow = 22,
    UAddOverflow = 23,
    SSubOverflow = 24,
    USubOverflow = 25,
    SMulOverflow = 26,
    UMulOverflow = 27,
    OverflowResult = 28,
    LongMulFold = 29,
    Crc32 = 30,
    Not = 31,
    Neg = 32,
    IsNull = 33,
    IsNotNull = 34,
    BSwap = 35,
    Ctlz = 36,
    CmpEq = 37,
    CmpNe = 38,
    CmpSLt = 39,
    CmpSUOLt = 40,
    CmpULt = 41,
    CmpSLe = 42,
    CmpSUOLe = 43,
    CmpULe = 44,
    ZExt = 45,
    SExt = 46,
    Trunc = 47,
    FPToSI = 48,
    SIToFP = 49,
    FPToBit = 50,
    PtrToInt = 51,
    IntToPtr = 52,
    BuildData128 = 53,
    ExtractData128 = 54,
    Select = 55,
    GetElementPtr = 56,
    Load = 57,
    AtomicLoad = 58,
    Store = 59,
    AtomicStore = 60,
    AtomicRmwAdd = 61,
    AtomicRmwXchg = 62,
    AtomicRmwUMax = 63,
    AtomicCmpXchg = 64,
    Phi = 65,
    Br = 66,
    CondBr = 67,
    CheckedSAdd = 68,
    CheckedUAdd = 69,
    CheckedSSub = 70,
    CheckedUSub = 71,
    CheckedSMul = 72,
    CheckedUMul = 73,
    Switch = 74,
    ReturnVoid = 75,
    Return = 76,
    Unreachable = 77,
    Call = 78,
    CallBuiltin = 79,
    Resume = 80
};
//---------------------------------------------------------------------------
/// The format class of an opcode: where its operands stand, its fixed size,
/// its side effects and its printed forms
enum class IRFormat : uint8_t {
    Constant = 0,
    Global = 1,
    HeaderPtrPair = 2,
    TwoOperand = 3,
    Overflow = 4,
    OverflowResult = 5,
    Unary = 6,
    Cast = 7,
    BuildData128 = 8,
    ExtractData128 = 9,
    Select = 10,
    Access = 11,
    Store = 12,
    CmpXchg = 13,
    FunctionArgument = 14,
    FunctionVar = 15,
    Phi = 16,
    Branch = 17,
    CondBranch = 18,
    CheckedArithmetic = 19,
    Switch = 20,
    Return = 21,
    Terminator = 22,
    Call = 23,
    CallBuiltin = 24
};
//---------------------------------------------------------------------------
/// The number of opcodes
inline constexpr uint32_t opcodeCount = 81;
/// The number of formats
inline constexpr uint32_t formatCount = 25;
/// Globals with more data bytes than this keep their data outside the record
inline constexpr uint64_t maxInlineGlobalSize = 16383;
//---------------------------------------------------------------------------
/// The name and format of an opcode
struct IROpcodeInfo {
    /// The name; null above the last opcode
    const char* name;
    /// The format; Constant above the last opcode
    IRFormat format;
};
/// The row of the opcode table; any value above 80 yields a null name
IROpcodeInfo opcodeName(uint8_t opcode);
//---------------------------------------------------------------------------
/// The format of every opcode, built from opcodeName
extern const std::array<IRFormat, opcodeCount> opcodeFormats;
/// One bit per format that has side effects (12, 13 and 17 to 24)
inline constexpr uint32_t formatHasSideEffects = (1u << 12) | (1u << 13) | (((1u << 8) - 1) << 17);
//---------------------------------------------------------------------------
/// The format of an opcode
inline IRFormat formatOf(IROpcode opcode) { return opcodeFormats[static_cast<uint8_t>(opcode)]; }
/// The format of a record
inline IRFormat formatOf(const uint8_t* record) { return opcodeFormats[record[0]]; }
/// Does the format have side effects?
inline bool hasSideEffects(IRFormat format) { return (formatHasSideEffects >> static_cast<uint32_t>(format)) & 1; }
/// Is the opcode one of the checked arithmetic operations, which branch to a failure block on overflow?
inline bool isCheckedArithmetic(IROpcode opcode) { return opcode >= IROpcode::CheckedSAdd && opcode <= IROpcode::CheckedUMul; }
/// Do opcode 66 to 77 (br to unreachable) end a block?
inline bool isTerminator(IROpcode opcode) { return opcode >= IROpcode::Br && opcode <= IROpcode::Unreachable; }
/// The payload size of a constant of a type code (0 for void and unknown codes)
uint32_t constantPayloadSize(IRTypeCode code);
//---------------------------------------------------------------------------
/// The fixed size of a record, where its name starts
uint32_t instructionFixedSize(const uint8_t* record);
/// The name of a record; empty with a null text when unnamed
std::string_view instructionName(const uint8_t* record);
/// The operand ids of a record; empty for formats without operands
IRWordRange instructionOperands(const uint8_t* record);
/// The payload of an integer or bool constant, zero-extended
uint64_t constantUnsignedValue(const uint8_t* record);
/// The payload of an integer or bool constant, sign-extended (true is -1)
int64_t constantSignedValue(const uint8_t* record);
/// The data of a global
const uint8_t* globalDataBytes(const uint8_t* record, const IRProgram& program);
//---------------------------------------------------------------------------
/// The value a phi takes from block; noValue when the block is not listed
uint32_t phiIncomingFor(const uint8_t* phi, uint32_t block);
/// Sorts an incoming list of more than 8 pairs by block and sets the sorted bit
void sortPhiIncoming(uint8_t* phi);
/// Keeps only the incoming pairs whose bit is set in keep (bit i in word i / 64)
void filterPhiIncoming(uint8_t* phi, const uint64_t* keep);
//---------------------------------------------------------------------------
/// The type an addressing record (getelementptr: a pointer to it) reaches through its indices
IRType accessedType(const uint8_t* record, const IRProgram& program);
/// The type reached from type through count index ids stored as little-endian words at indices
IRType indexPathType(IRType type, const uint8_t* indices, uint32_t count, const IRProgram& program);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
