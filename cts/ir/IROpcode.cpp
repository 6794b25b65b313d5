/*
 * Decodes and edits value records, which are packed byte sequences starting with an opcode byte.
 * The opcode selects a format, and the format selects a layout row that tells where the operands
 * stand, how large the record is without its name, and where a count enlarges it. Constants and
 * globals are sized from their own content instead. Phi records can also be sorted and filtered in
 * place, and the lookup of an incoming value relies on the sorted bit set there. Both tables are
 * indexed by enum number, so their rows must stay in the order of IROpcode and IRFormat.
 */
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using F = IRFormat;
//---------------------------------------------------------------------------
/// The opcode table, by opcode number
constexpr IROpcodeInfo opcodeTable[opcodeCount] = {
    {"const", F::Constant},
    {"functionargument", F::FunctionArgument},
    {"functionvar", F::FunctionVar},
    {"globalref", F::Global},
    {"headerptrpair", F::HeaderPtrPair},
    {"add", F::TwoOperand},
    {"sub", F::TwoOperand},
    {"mul", F::TwoOperand},
    {"sdiv", F::TwoOperand},
    {"udiv", F::TwoOperand},
    {"srem", F::TwoOperand},
    {"urem", F::TwoOperand},
    {"pow", F::TwoOperand},
    {"shl", F::TwoOperand},
    {"ashr", F::TwoOperand},
    {"lshr", F::TwoOperand},
    {"rotl", F::TwoOperand},
    {"rotr", F::TwoOperand},
    {"and", F::TwoOperand},
    {"or", F::TwoOperand},
    {"xor", F::TwoOperand},
    {"testbit", F::TwoOperand},
    {"saddoverflow", F::Overflow},
    {"uaddoverflow", F::Overflow},
    {"ssuboverflow", F::Overflow},
    {"usuboverflow", F::Overflow},
    {"smuloverflow", F::Overflow},
    {"umuloverflow", F::Overflow},
    {"overflowresult", F::OverflowResult},
    {"longmulfold", F::TwoOperand},
    {"crc32", F::TwoOperand},
    {"not", F::Unary},
    {"neg", F::Unary},
    {"isnull", F::Unary},
    {"isnotnull", F::Unary},
    {"bswap", F::Unary},
    {"ctlz", F::Unary},
    {"cmpeq", F::TwoOperand},
    {"cmpne", F::TwoOperand},
    {"cmpslt", F::TwoOperand},
    {"cmpsuolt", F::TwoOperand},
    {"cmpult", F::TwoOperand},
    {"cmpsle", F::TwoOperand},
    {"cmpsuole", F::TwoOperand},
    {"cmpule", F::TwoOperand},
    {"zext", F::Cast},
    {"SExt", F::Cast},
    {"trunc", F::Cast},
    {"fptosi", F::Cast},
    {"sitofp", F::Cast},
    {"fptobit", F::Cast},
    {"ptrtoint", F::Cast},
    {"inttoptr", F::Cast},
    {"builddata128", F::BuildData128},
    {"extractdata128", F::ExtractData128},
    {"select", F::Select},
    {"getelementptr", F::Access},
    {"load", F::Access},
    {"atomicload", F::Access},
    {"store", F::Store},
    {"atomicstore", F::Store},
    {"atomicrmwadd", F::Store},
    {"atomicrmwxchg", F::Store},
    {"atomicrmwumax", F::Store},
    {"atomiccmpxchg", F::CmpXchg},
    {"phi", F::Phi},
    {"br", F::Branch},
    {"condbr", F::CondBranch},
    {"checkedsadd", F::CheckedArithmetic},
    {"checkeduadd", F::CheckedArithmetic},
    {"checkedssub", F::CheckedArithmetic},
    {"checkedusub", F::CheckedArithmetic},
    {"checkedsmul", F::CheckedArithmetic},
    {"checkedumul", F::CheckedArithmetic},
    {"switch", F::Switch},
    {"return void", F::Terminator},
    {"return", F::Return},
    {"unreachable", F::Terminator},
    {"call", F::Call},
    {"call builtin", F::CallBuiltin},
    {"resume", F::Return},
};
//---------------------------------------------------------------------------
/// Where the operands of a format start and how many stand there without the counted ones
struct FormatLayout {
    /// The fixed size without counted parts
    uint8_t fixedSize;
    /// The offset of the first operand
    uint8_t operandBegin;
    /// The number of operands besides the counted ones
    uint8_t fixedOperands;
    /// The offset of the count n (0: none)
    uint8_t countOffset;
    /// The bytes per counted entry in the fixed size
    uint8_t bytesPerCount;
};
//---------------------------------------------------------------------------
/// The layout of every format; Constant and Global are sized separately
constexpr FormatLayout formatLayouts[formatCount] = {
    {6, 0, 0, 0, 0},    // Constant
    {15, 0, 0, 0, 0},   // Global
    {18, 0, 0, 0, 0},   // HeaderPtrPair
    {14, 6, 2, 0, 0},   // TwoOperand
    {14, 6, 2, 0, 0},   // Overflow
    {10, 6, 1, 0, 0},   // OverflowResult
    {10, 6, 1, 0, 0},   // Unary
    {10, 6, 1, 0, 0},   // Cast
    {14, 6, 2, 0, 0},   // BuildData128
    {11, 6, 1, 0, 0},   // ExtractData128
    {18, 6, 3, 0, 0},   // Select
    {18, 14, 1, 10, 4}, // Access
    {22, 14, 2, 10, 4}, // Store
    {22, 10, 3, 0, 0},  // CmpXchg
    {14, 0, 0, 0, 0},   // FunctionArgument
    {10, 0, 0, 0, 0},   // FunctionVar
    {10, 10, 0, 6, 8},  // Phi
    {10, 0, 0, 0, 0},   // Branch
    {18, 6, 1, 0, 0},   // CondBranch
    {22, 6, 2, 0, 0},   // CheckedArithmetic
    {18, 10, 1, 6, 8},  // Switch
    {10, 6, 1, 0, 0},   // Return
    {6, 0, 0, 0, 0},    // Terminator
    {14, 14, 0, 10, 4}, // Call
    {14, 14, 0, 10, 4}, // CallBuiltin
};
//---------------------------------------------------------------------------
/// The format table built by asking opcodeName until it has no name
constexpr std::array<IRFormat, opcodeCount> buildOpcodeFormats() {
    std::array<IRFormat, opcodeCount> result{};
    // The position in the table is the opcode number: row 5 is add, so result[5] becomes
    // TwoOperand. A missing row at the end would have a null name, stop the loop and leave
    // Constant, the zero value, as its format.
    for (uint32_t opcode = 0; opcode < opcodeCount && opcodeTable[opcode].name; ++opcode) result[opcode] = opcodeTable[opcode].format;
    return result;
}
//---------------------------------------------------------------------------
/// The count n of a counted format
uint32_t countOf(const uint8_t* record, const FormatLayout& layout) { return layout.countOffset ? IRInstruction::word(record, layout.countOffset) : 0; }
//---------------------------------------------------------------------------
/// The offset of the incoming blocks of a phi with n pairs
constexpr uint32_t phiBlocksOffset(uint32_t n) { return 10 + 4 * n; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const std::array<IRFormat, opcodeCount> opcodeFormats = buildOpcodeFormats();
//---------------------------------------------------------------------------
IROpcodeInfo opcodeName(uint8_t opcode)
// The row of the opcode table
{
    if (opcode >= opcodeCount) return {nullptr, IRFormat::Constant};
    return opcodeTable[opcode];
}
//---------------------------------------------------------------------------
uint32_t constantPayloadSize(IRTypeCode code)
// The payload size of a constant of a type code
{
    static constexpr uint8_t sizes[] = {0, 1, 1, 2, 4, 8, 16, 8, 8};
    auto index = static_cast<uint8_t>(code);
    // The type code is the position in the array, so a new code needs its size there. Codes past
    // the end count as having no payload, which leaves a constant of just the header.
    return index < sizeof(sizes) ? sizes[index] : 0;
}
//---------------------------------------------------------------------------
uint32_t instructionFixedSize(const uint8_t* record)
// The fixed size of a record
{
    IRFormat format = formatOf(record);
    switch (format) {
        case IRFormat::Constant: return IRInstruction::headerSize + constantPayloadSize(IRInstruction::typeCode(record));
        case IRFormat::Global: {
            uint64_t length = IRInstruction::doubleWord(record, 6);
            // The length stands at offset 6 and the data at 15, so 100 bytes of data give 115.
            // Above the limit, a 4-byte index at 15 replaces the data, hence 19.
            return (length <= maxInlineGlobalSize) ? static_cast<uint32_t>(15 + length) : 19;
        }
        default: {
            const FormatLayout& layout = formatLayouts[static_cast<uint8_t>(format)];
            // Formats without a count get n = 0 and thus the plain fixed size. A phi with 2 pairs
            // has 10 + 8 * 2 = 26 bytes, a call with 3 arguments 14 + 4 * 3 = 26.
            return layout.fixedSize + layout.bytesPerCount * countOf(record, layout);
        }
    }
}
//---------------------------------------------------------------------------
std::string_view instructionName(const uint8_t* record)
// The name of a record
{
    if (!IRInstruction::isNamed(record)) return {};
    // The name follows the fixed part directly and ends with a zero byte. Whatever changes the
    // fixed size of a named record must therefore move the name too.
    auto text = reinterpret_cast<const char*>(record + instructionFixedSize(record));
    return std::string_view(text, strlen(text));
}
//---------------------------------------------------------------------------
IRWordRange instructionOperands(const uint8_t* record)
// The operand ids of a record
{
    const FormatLayout& layout = formatLayouts[static_cast<uint8_t>(formatOf(record))];
    // Fixed and counted operands stand next to each other, so one range covers both: a load with 2
    // indices has 1 + 2 = 3 ids from offset 14. The blocks of a phi lie behind the range and are
    // not part of it.
    uint32_t count = layout.fixedOperands + countOf(record, layout);
    if (!count) return {};
    const uint8_t* begin = record + layout.operandBegin;
    return IRWordRange(begin, begin + 4 * count);
}
//---------------------------------------------------------------------------
uint64_t constantUnsignedValue(const uint8_t* record)
// The payload of an integer or bool constant, zero-extended
{
    const uint8_t* payload = record + IRInstruction::headerSize;
    switch (IRInstruction::typeCode(record)) {
        case IRTypeCode::Bool:
        case IRTypeCode::Int8: return payload[0];
        case IRTypeCode::Int16: return uint64_t(payload[0]) | (uint64_t(payload[1]) << 8);
        case IRTypeCode::Int32: return loadLittleEndian32(payload);
        // All other type codes read 8 bytes, so the record must hold at least that much payload;
        // of a 16-byte payload only the first half is returned.
        default: return loadLittleEndian64(payload);
    }
}
//---------------------------------------------------------------------------
int64_t constantSignedValue(const uint8_t* record)
// The payload of an integer or bool constant, sign-extended
{
    uint64_t value = constantUnsignedValue(record);
    switch (IRInstruction::typeCode(record)) {
        // A bool acts as a one-bit signed number here, so 1 becomes -1. The narrow casts below do
        // the same for their widths: an Int8 payload of 0xFF arrives as 255 and leaves as -1.
        case IRTypeCode::Bool: return -static_cast<int64_t>(value);
        case IRTypeCode::Int8: return static_cast<int8_t>(value);
        case IRTypeCode::Int16: return static_cast<int16_t>(value);
        case IRTypeCode::Int32: return static_cast<int32_t>(value);
        default: return static_cast<int64_t>(value);
    }
}
//---------------------------------------------------------------------------
const uint8_t* globalDataBytes(const uint8_t* record, const IRProgram& program)
// The data of a global
{
    if (IRInstruction::doubleWord(record, 6) <= maxInlineGlobalSize) return record + 15;
    // The word at 15 is an index into the program's list of large data. The size test must match
    // the one in instructionFixedSize, or data bytes would be taken for an index.
    return program.largeGlobalData()[IRInstruction::word(record, 15)].data();
}
//---------------------------------------------------------------------------
uint32_t phiIncomingFor(const uint8_t* phi, uint32_t block)
// The value a phi takes from block
{
    uint32_t n = IRInstruction::word(phi, 6);
    // All n values come first and then all n blocks, so with 10 pairs the values start at 10 and
    // the blocks at 50. Position i in one list belongs to position i in the other.
    const uint8_t* blocks = phi + phiBlocksOffset(n);
    if (!(IRInstruction::typeByte(phi) & IRInstruction::sortedPhiBit)) {
        for (uint32_t index = 0; index < n; ++index)
            if (loadLittleEndian32(blocks + 4 * index) == block) return IRInstruction::word(phi, 10 + 4 * index);
        return IRInstruction::noValue;
    }
    uint32_t low = 0, high = n;
    // Blocks before low are smaller than the one sought and those from high on are not, so low
    // ends at the first possible match.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (loadLittleEndian32(blocks + 4 * middle) < block)
            low = middle + 1;
        else
            high = middle;
    }
    // low equals n when all blocks are smaller, so the range check has to come before the read.
    if (low < n && loadLittleEndian32(blocks + 4 * low) == block) return IRInstruction::word(phi, 10 + 4 * low);
    return IRInstruction::noValue;
}
//---------------------------------------------------------------------------
void sortPhiIncoming(uint8_t* phi)
// Sorts a long incoming list by block
{
    uint32_t n = IRInstruction::word(phi, 6);
    // Short lists stay unsorted with the bit clear, and phiIncomingFor scans them in order.
    if (n <= 8 || (phi[1] & IRInstruction::sortedPhiBit)) return;
    using Pair = std::pair<uint32_t, uint32_t>;
    constexpr uint32_t inlinePairs = 1024;
    Pair scratch[inlinePairs];
    std::unique_ptr<Pair[]> heap;
    Pair* pairs = scratch;
    // Up to 1024 pairs are sorted on the stack; longer lists use a heap array that is freed on
    // return.
    if (n > inlinePairs) {
        heap.reset(new Pair[std::max<uint32_t>(n, 1280)]);
        pairs = heap.get();
    }
    uint32_t blocks = phiBlocksOffset(n);
    // The block goes first because pairs compare by their first member; equal blocks are then
    // ordered by value id. Copying is needed as the two lists must be permuted together.
    for (uint32_t index = 0; index < n; ++index) pairs[index] = {IRInstruction::word(phi, blocks + 4 * index), IRInstruction::word(phi, 10 + 4 * index)};
    std::sort(pairs, pairs + n);
    for (uint32_t index = 0; index < n; ++index) {
        IRInstruction::setWord(phi, 10 + 4 * index, pairs[index].second);
        IRInstruction::setWord(phi, blocks + 4 * index, pairs[index].first);
    }
    // The bit may only be set once both lists are written back in order, as phiIncomingFor then
    // uses binary search. Size and name position do not change.
    phi[1] |= IRInstruction::sortedPhiBit;
}
//---------------------------------------------------------------------------
void filterPhiIncoming(uint8_t* phi, const uint64_t* keep)
// Keeps only the marked incoming pairs
{
    uint32_t n = IRInstruction::word(phi, 6);
    // The old end is needed later to find the name, whose position follows from the count.
    uint32_t oldFixedSize = 10 + 8 * n;
    auto kept = [keep](uint32_t index) { return (keep[index / 64] >> (index % 64)) & 1; };
    uint32_t write = 0;
    // The write position never passes the read position, so compacting in place loses nothing.
    // With n = 3 and pairs 0 and 2 kept, the values at 10 and 18 go to 10 and 14. The order is
    // kept, so a sorted list stays sorted.
    for (uint32_t index = 0; index < n; ++index)
        if (kept(index)) IRInstruction::setWord(phi, 10 + 4 * write++, IRInstruction::word(phi, 10 + 4 * index));
    uint32_t keptCount = write;
    uint32_t oldBlocks = phiBlocksOffset(n);
    // write continues at keptCount, which is where the shorter block list starts: in the example
    // the blocks at 22 and 30 go to 18 and 22. This loop must come second, as it may overwrite the
    // old values.
    for (uint32_t index = 0; index < n; ++index)
        if (kept(index)) IRInstruction::setWord(phi, 10 + 4 * write++, IRInstruction::word(phi, oldBlocks + 4 * index));
    IRInstruction::setWord(phi, 6, keptCount);
    if (IRInstruction::isNamed(phi)) {
        auto name = reinterpret_cast<const char*>(phi + oldFixedSize);
        // The name moves up behind the shorter lists, from 34 to 26 in the example. Source and
        // target can overlap, and the extra byte is the terminating zero.
        memmove(phi + 10 + 8 * keptCount, name, strlen(name) + 1);
    }
}
//---------------------------------------------------------------------------
IRType indexPathType(IRType type, const uint8_t* indices, uint32_t count, const IRProgram& program)
// The type reached through the indices; index 0 only steps over the pointer
{
    for (uint32_t index = 1; index < count; ++index) {
        const uint8_t* operand = program.record(loadLittleEndian32(indices + 4 * index));
        // The indices are value ids, so the number has to be read from the constant's record. An
        // index that is not a constant counts as element 0.
        uint64_t step = (IRInstruction::opcode(operand) == IROpcode::Const) ? constantUnsignedValue(operand) : 0;
        type = type.elementAt(step, nullptr);
    }
    return type;
}
//---------------------------------------------------------------------------
IRType accessedType(const uint8_t* record, const IRProgram& program)
// The type an addressing record reaches through its indices
{
    // The type id stands at 6, the index count at 10 and the first operand at 14, so the index ids
    // start at 18.
    IRType type = indexPathType(program.type(IRInstruction::word(record, 6)), record + 18, IRInstruction::word(record, 10), program);
    // getelementptr yields an address, so its result is a pointer to the type reached; for other
    // opcodes it is that type itself.
    if (IRInstruction::opcode(record) == IROpcode::GetElementPtr) return type.pointerTo();
    return type;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
