/*
 * Builds test cases for integer operations by pairing a callback that emits one IR function with
 * runs whose expected results are computed on the host in plain C++. The entry point at the end
 * walks the tables of operations and widths, and the helpers append finished cases to the caller's
 * vector, the one piece of state they share. Operands are listed as 64-bit patterns, and expected
 * values are computed in 64 bits and masked back, so one host formula serves every width.
 * Callbacks are stored in the case, so what they need is captured by value.
 */
#include "cts/backend/BackendCorpusBuilders.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include <nmmintrin.h>
#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
// Integer arithmetic, logic, comparisons, casts, selects, trapping and
// overflow-flag arithmetic at every width
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An IR creator of a two-operand operation
using BinaryCreator = uint32_t (IRProgram::*)(uint32_t, uint32_t, std::string_view);
/// An IR creator of a one-operand operation
using UnaryCreator = uint32_t (IRProgram::*)(uint32_t, std::string_view);
/// The expected result of an operation on operands cut to the width
using BinaryOracle = uint64_t (*)(uint64_t a, uint64_t b, unsigned bits);
using UnaryOracle = uint64_t (*)(uint64_t a, unsigned bits);
//---------------------------------------------------------------------------
/// Which operand pairs an operation is run with
enum class OperandKind {
    /// Any pair
    General,
    /// Pairs whose divisor is neither 0 nor -1
    Divisor,
    /// Shift and bit amounts below the width
    Amount
};
//---------------------------------------------------------------------------
/// A two-operand integer operation
struct BinaryOperation {
    const char* name;
    // Called through the member pointer with two operand ids and an empty name.
    BinaryCreator create;
    // Gets both operands already cut to the width and may leave stray bits above it, because
    // addBinaryCase masks the result: 0xFF + 1 at 8 bits gives 0x100 here and 0 in the run.
    BinaryOracle oracle;
    // Has to fit the oracle: Divisor keeps a zero divisor away from / and %, and Amount keeps
    // shift counts below the width, where the C++ shifts are defined.
    OperandKind operands;
    /// Only i64 operands
    bool only64 = false;
};
//---------------------------------------------------------------------------
/// The bits of a and b as a 128-bit product, high xor low
uint64_t longMulFold(uint64_t a, uint64_t b, unsigned)
// Unsigned 128-bit product
{
    // One factor has to be widened before the multiplication, otherwise the product is formed in
    // 64 bits and the high half is lost. With both operands 2^64 - 1 the high half is
    // 0xFFFFFFFFFFFFFFFE and the low half is 1, so the fold is all ones.
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
}
//---------------------------------------------------------------------------
/// Rotates within the width
uint64_t rotateLeft(uint64_t a, uint64_t b, unsigned bits)
// b is below the width
{
    // An amount of 0 is split off because the other shift would then be by the full width, which
    // is undefined in C++ at 64 bits. Bits above the width are left for the caller to mask: 0x81
    // by 1 at 8 bits gives 0x102 | 0x01 = 0x103, which is cut to 0x03.
    return b ? (a << b) | (a >> (bits - b)) : a;
}
uint64_t rotateRight(uint64_t a, uint64_t b, unsigned bits)
// b is below the width
{
    // The operand has to be cut to the width beforehand, since the right shift would pull higher
    // bits down into the result. For 0x81 by 1 at 8 bits this gives 0x40 | 0x4080 = 0x40C0, which
    // the caller's mask turns into 0xC0.
    return b ? (a >> b) | (a << (bits - b)) : a;
}
//---------------------------------------------------------------------------
const BinaryOperation binaryOperations[] = {
    {"add", &IRProgram::createAdd, [](uint64_t a, uint64_t b, unsigned) { return a + b; }, OperandKind::General},
    {"sub", &IRProgram::createSub, [](uint64_t a, uint64_t b, unsigned) { return a - b; }, OperandKind::General},
    {"mul", &IRProgram::createMul, [](uint64_t a, uint64_t b, unsigned) { return a * b; }, OperandKind::General},
    {"udiv", &IRProgram::createUDiv, [](uint64_t a, uint64_t b, unsigned) { return a / b; }, OperandKind::Divisor},
    {"urem", &IRProgram::createURem, [](uint64_t a, uint64_t b, unsigned) { return a % b; }, OperandKind::Divisor},
    {"sdiv", &IRProgram::createSDiv, [](uint64_t a, uint64_t b, unsigned bits) { return static_cast<uint64_t>(signExtend(a, bits) / signExtend(b, bits)); }, OperandKind::Divisor},
    {"srem", &IRProgram::createSRem, [](uint64_t a, uint64_t b, unsigned bits) { return static_cast<uint64_t>(signExtend(a, bits) % signExtend(b, bits)); }, OperandKind::Divisor},
    {"shl", &IRProgram::createShl, [](uint64_t a, uint64_t b, unsigned) { return a << b; }, OperandKind::Amount},
    {"lshr", &IRProgram::createLShr, [](uint64_t a, uint64_t b, unsigned) { return a >> b; }, OperandKind::Amount},
    {"ashr", &IRProgram::createAShr, [](uint64_t a, uint64_t b, unsigned bits) { return static_cast<uint64_t>(signExtend(a, bits) >> b); }, OperandKind::Amount},
    {"rotl", &IRProgram::createRotl, rotateLeft, OperandKind::Amount},
    {"rotr", &IRProgram::createRotr, rotateRight, OperandKind::Amount},
    {"and", &IRProgram::createAnd, [](uint64_t a, uint64_t b, unsigned) { return a & b; }, OperandKind::General},
    {"or", &IRProgram::createOr, [](uint64_t a, uint64_t b, unsigned) { return a | b; }, OperandKind::General},
    {"xor", &IRProgram::createXor, [](uint64_t a, uint64_t b, unsigned) { return a ^ b; }, OperandKind::General},
    {"testbit", &IRProgram::createTestBit, [](uint64_t a, uint64_t b, unsigned) { return (a >> b) & 1; }, OperandKind::Amount},
    {"longmulfold", &IRProgram::createLongMulFold, longMulFold, OperandKind::General, true},
    {"crc32", &IRProgram::createCrc32, [](uint64_t a, uint64_t b, unsigned) { return static_cast<uint64_t>(_mm_crc32_u64(a & 0xFFFFFFFF, b)); }, OperandKind::General, true},
};
//---------------------------------------------------------------------------
/// The operand pairs of a kind at a width, cut to the width
std::vector<std::pair<uint64_t, uint64_t>> operandPairs(OperandKind kind, unsigned bits)
// Edge values of the width and mixed signs
{
    const uint64_t mask = widthMask(bits);
    // As bit patterns, min is the lone sign bit and max all bits below it, 0x80 and 0x7F at 8
    // bits. Read as unsigned numbers they are the two values around the middle of the range.
    const uint64_t min = uint64_t(1) << (bits - 1), max = min - 1;
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    if (kind == OperandKind::Amount) {
        // The 0x81 pattern has the top and bottom bit of every byte set, so it has a bit at both
        // ends at 8, 16, 32 and 64 bits, and a shift or rotate that loses or misplaces an end bit
        // changes the result.
        for (uint64_t a : {uint64_t(0x8181818181818181), ~uint64_t(0), uint64_t(1), min})
            for (uint64_t b : {uint64_t(0), uint64_t(1), uint64_t(3), uint64_t(bits - 1)}) pairs.push_back({a & mask, b});
        return pairs;
    }
    // Negative numbers are written as 64-bit patterns and get their narrow form from the mask
    // below, so -7 becomes 0xF9 at 8 bits. The two long patterns put different bits into each
    // width.
    const std::pair<uint64_t, uint64_t> candidates[] = {{7, 3}, {uint64_t(-7), 3}, {7, uint64_t(-3)}, {uint64_t(-7), uint64_t(-3)}, {max, 1}, {min, 1}, {min, 2}, {max, max}, {min, min}, {uint64_t(-1), uint64_t(-1)}, {0, 5}, {0x5A5A5A5A5A5A5A5A, 0x3C3C3C3C3C3C3C3C}, {0x0123456789ABCDEF, 0xFEDCBA9876543210}};
    for (auto [a, b] : candidates) {
        a &= mask;
        b &= mask;
        // The test has to follow the masking, because -1 equals mask only once it is cut. A
        // divisor of -1 is left out since the most negative 64-bit value divided by -1 overflows
        // in the host's own division. Unsigned division shares this filter, so it also runs
        // without an all-ones divisor.
        if (kind == OperandKind::Divisor && (b == 0 || b == mask)) continue;
        pairs.push_back({a, b});
    }
    return pairs;
}
//---------------------------------------------------------------------------
/// The case of a two-operand operation at a width: (a, b, -, -) -> result zero-extended into the result cell
void addBinaryCase(std::vector<CorpusCase>& cases, const BinaryOperation& operation, const IntegerWidth& width)
// Operands cut from the i64 arguments
{
    CorpusCase corpusCase{std::string(operation.name) + "_" + width.name, nullptr, CallSignature::Sort, {}};
    BinaryCreator create = operation.create;
    IRTypeCode code = width.code;
    // Creator and type code are copied into the callback, so it does not refer to the operation or
    // width parameters after this function returns.
    corpusCase.build = [create, code](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort);
        IRProgram& program = f.program();
        f.returnResult((program.*create)(f.argumentAs(0, code), f.argumentAs(1, code), {}));
        return f.id();
    };
    // The second mask is needed for results that leave the width: 0 - 5 is 0xFFFFFFFFFFFFFFFB in
    // 64 bits, and an 8-bit run expects 0xFB. Signed quotients and remainders are likewise reduced
    // to their zero-extended form.
    for (auto [a, b] : operandPairs(operation.operands, width.bits)) corpusCase.runs.push_back({{a, b}, operation.oracle(a, b, width.bits) & widthMask(width.bits)});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// The comparisons of the masks: creator and whether the operands are swapped (greater-than)
const std::pair<BinaryCreator, bool> comparisons[] = {{&IRProgram::createCmpEq, false},  {&IRProgram::createCmpNe, false}, {&IRProgram::createCmpSLt, false}, {&IRProgram::createCmpSLe, false},
                                                      {&IRProgram::createCmpSLt, true},  {&IRProgram::createCmpSLe, true}, {&IRProgram::createCmpULt, false}, {&IRProgram::createCmpULe, false},
                                                      {&IRProgram::createCmpULt, true},  {&IRProgram::createCmpULe, true}};
//---------------------------------------------------------------------------
/// The comparisons at a width: (a, b) -> bit mask of eq, ne, slt, sle, sgt,
/// sge, ult, ule, ugt, uge; once combined without branches, once branching on each
void addComparisonCases(std::vector<CorpusCase>& cases, const IntegerWidth& width)
// Greater-than swaps the operands
{
    IRTypeCode code = width.code;
    auto pairs = operandPairs(OperandKind::General, width.bits);
    pairs.push_back({5, 5});
    // Both forms use the same pairs and expected masks, so a mismatch in just one of them points
    // to how the flags are consumed rather than to the comparison itself.
    for (bool branched : {false, true}) {
        CorpusCase corpusCase{std::string(branched ? "compare_branch_" : "compare_") + width.name, nullptr, CallSignature::PlanStep, {}};
        corpusCase.build = [code, branched](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::PlanStep);
            IRProgram& program = f.program();
            uint32_t a = f.argumentAs(0, code), b = f.argumentAs(1, code);
            // The operands are created once up front, while the comparison itself is created when
            // the emitting helper asks for flag k.
            auto flag = [&](uint32_t k) {
                // The table position is also the flag's position in the mask, so the order of the
                // table has to match the list given to flagMask below. Entry 4, for example, is
                // signed less-than with swapped operands: b < a, which is a > b.
                auto [create, swapped] = comparisons[k];
                return swapped ? (program.*create)(b, a, {}) : (program.*create)(a, b, {});
            };
            // The count 10 is the number of entries in the comparison table; it has to change
            // together with the table and the expected list.
            f.returnResult(branched ? emitBranchedFlagMask(f, 10, flag) : emitFlagMask(f, 10, flag));
            return f.id();
        };
        for (auto [a, b] : pairs) {
            // The signed flags compare the extended values and the unsigned ones the cut values.
            // For -7 and 3 at 8 bits, sa < sb holds, but as unsigned numbers 0xF9 is above 3, so
            // ugt and uge are set as well.
            int64_t sa = signExtend(a, width.bits), sb = signExtend(b, width.bits);
            corpusCase.runs.push_back({{a, b}, flagMask({a == b, a != b, sa < sb, sa <= sb, sa > sb, sa >= sb, a < b, a <= b, a > b, a >= b})});
        }
        cases.push_back(std::move(corpusCase));
    }
}
//---------------------------------------------------------------------------
/// A one-operand integer operation
struct UnaryOperation {
    const char* name;
    UnaryCreator create;
    // Sees the operand cut to the width but held in 64 bits, which is why ctlz subtracts the 64 -
    // bits extra leading zeros: for 1 at 8 bits, 63 - 56 = 7. Results may have bits above the
    // width, which addUnaryCase masks off.
    UnaryOracle oracle;
    /// Is the operand 0 outside the operation's domain?
    bool nonZero = false;
};
//---------------------------------------------------------------------------
/// Reverses the bytes within the width
uint64_t byteSwap(uint64_t a, unsigned bits)
// Byte by byte
{
    uint64_t result = 0;
    // The lowest byte is taken first and pushed up by each later round, so 0x0102 at 16 bits
    // becomes 0x02 and then 0x0201. At 8 bits there is a single round and the value comes back
    // unchanged.
    for (unsigned byte = 0; byte < bits / 8; ++byte) result = (result << 8) | ((a >> (8 * byte)) & 0xFF);
    return result;
}
//---------------------------------------------------------------------------
const UnaryOperation unaryOperations[] = {
    {"not", &IRProgram::createNot, [](uint64_t a, unsigned) { return ~a; }},
    {"neg", &IRProgram::createNeg, [](uint64_t a, unsigned) { return 0 - a; }},
    {"ctlz", &IRProgram::createCtlz, [](uint64_t a, unsigned bits) { return static_cast<uint64_t>(std::countl_zero(a) - (64 - static_cast<int>(bits))); }, true},
    {"bswap", &IRProgram::createBswap, byteSwap},
    {"isnull", &IRProgram::createIsNull, [](uint64_t a, unsigned) { return uint64_t(a == 0); }},
    {"isnotnull", &IRProgram::createIsNotNull, [](uint64_t a, unsigned) { return uint64_t(a != 0); }},
};
//---------------------------------------------------------------------------
/// Operands of the one-operand operations and the casts
const uint64_t unaryOperands[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x80000000, 0xFFFFFFFF, 0x8000000000000000, ~uint64_t(0), 0x0102030405060708, 0x00F0F0F0F0F0F0F1};
//---------------------------------------------------------------------------
/// The case of a one-operand operation at a width: (a) -> result zero-extended
void addUnaryCase(std::vector<CorpusCase>& cases, const UnaryOperation& operation, const IntegerWidth& width)
// The operand is cut from the argument
{
    UnaryCreator create = operation.create;
    IRTypeCode code = width.code;
    CorpusCase corpusCase{std::string(operation.name) + "_" + width.name, nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [create, code](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        f.returnResult((f.program().*create)(f.argumentAs(0, code), {}));
        return f.id();
    };
    for (uint64_t operand : unaryOperands) {
        // The oracle gets the cut value, while the run passes the whole operand. The emitted code
        // therefore has to ignore the upper argument bits: 0x0102030405060708 counts as 8 at 8
        // bits.
        uint64_t a = operand & widthMask(width.bits);
        // The check is made on the cut value, since a nonzero operand can become 0 at a narrow
        // width: 0x8000 is 0 at 8 bits and is skipped there for ctlz.
        if (operation.nonZero && !a) continue;
        corpusCase.runs.push_back({{operand}, operation.oracle(a, width.bits) & widthMask(width.bits)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// The types of the casts: bool and the integer widths
struct CastType {
    IRTypeCode code;
    // Bool counts as one bit wide, so comparing bit counts is enough to tell widening from
    // narrowing, and the same masks give the expected values for it.
    unsigned bits;
    const char* name;
};
const CastType castTypes[] = {{IRTypeCode::Bool, 1, "bool"}, {IRTypeCode::Int8, 8, "i8"}, {IRTypeCode::Int16, 16, "i16"}, {IRTypeCode::Int32, 32, "i32"}, {IRTypeCode::Int64, 64, "i64"}};
//---------------------------------------------------------------------------
/// The casts between all pairs: zext and sext widen, trunc narrows; (a) -> result zero-extended
void addCastCases(std::vector<CorpusCase>& cases)
// The source is the argument cut to the source type
{
    for (auto& from : castTypes) {
        for (auto& to : castTypes) {
            // Types of equal width have no cast between them; in this table that is each type with
            // itself.
            if (from.bits == to.bits) continue;
            const char* names[] = {"zext", "sext", "trunc"};
            for (unsigned kind = 0; kind < 3; ++kind) {
                // Truncation is kept exactly when the source is wider, and the two extensions
                // exactly when it is narrower. The 10 widening pairs thus give two cases each and
                // the 10 narrowing pairs one, 30 cases in all.
                if ((kind == 2) != (from.bits > to.bits)) continue;
                IRTypeCode source = from.code, target = to.code;
                CorpusCase corpusCase{std::string(names[kind]) + "_" + from.name + "_" + to.name, nullptr, CallSignature::Unary64, {}};
                corpusCase.build = [source, target, kind](CorpusBuild& build) {
                    EntryFunction f(build, CallSignature::Unary64);
                    IRProgram& program = f.program();
                    uint32_t value = f.argumentAs(0, source);
                    // The nested choice calls just one creator, so the function contains the cast
                    // under test and no unused ones.
                    uint32_t result = kind == 0 ? program.createZExt(value, target) : kind == 1 ? program.createSExt(value, target) : program.createTrunc(value, target);
                    f.returnResult(result);
                    return f.id();
                };
                for (uint64_t operand : unaryOperands) {
                    uint64_t value = operand & widthMask(from.bits);
                    // Sign extension copies the top bit of the source type, so a true bool widens
                    // to all ones, 0xFF as i8, where zero extension gives 1. Truncation starts
                    // from the plain value and is cut to the target by the mask in the next step.
                    uint64_t expected = kind == 1 ? static_cast<uint64_t>(signExtend(value, from.bits)) : value;
                    corpusCase.runs.push_back({{operand}, expected & widthMask(to.bits)});
                }
                cases.push_back(std::move(corpusCase));
            }
        }
    }
}
//---------------------------------------------------------------------------
/// Selects at every width, of bools and of 16-byte values: (condition, a, b, -) -> the chosen value
void addSelectCases(std::vector<CorpusCase>& cases)
// The condition is the lowest bit of the first argument
{
    for (auto& type : castTypes) {
        IRTypeCode code = type.code;
        CorpusCase corpusCase{std::string("select_") + type.name, nullptr, CallSignature::Sort, {}};
        corpusCase.build = [code](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::Sort);
            f.returnResult(f.program().createSelect(f.argumentAs(0, IRTypeCode::Bool), f.argumentAs(1, code), f.argumentAs(2, code)));
            return f.id();
        };
        // Conditions 2 and 3 check that higher bits do not count: 2 has a clear lowest bit and
        // picks b, 3 picks a.
        for (uint64_t condition : {0, 1, 2, 3}) {
            // The two values differ even after being cut to a bool: a ends in 0x11 with its lowest
            // bit set, b in 0x88 with it clear. A wrong choice is therefore visible at every type
            // in the table.
            uint64_t a = 0x8877665544332211, b = 0x1122334455667788;
            corpusCase.runs.push_back({{condition, a, b}, ((condition & 1) ? a : b) & widthMask(type.bits)});
        }
        cases.push_back(std::move(corpusCase));
    }
    // 16 bytes: {a, b} or {b, a}; the result is low - 3 * high
    CorpusCase corpusCase{"select_d128", nullptr, CallSignature::Sort, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort);
        IRProgram& program = f.program();
        uint32_t a = f.argument(1).id, b = f.argument(2).id;
        // Both candidates hold the same two words in opposite order, so a correct select has to
        // switch both halves together.
        uint32_t chosen = program.createSelect(f.argumentAs(0, IRTypeCode::Bool), program.createBuildData128(a, b), program.createBuildData128(b, a));
        uint32_t low = program.createExtractData128(chosen, 0), high = program.createExtractData128(chosen, 1);
        // The formula is not symmetric, so swapped or mixed halves show in the single result. With
        // 1000 and 7 the right answers are 979 and -2993, while a mix would give 1000 - 3000 =
        // -2000 or 7 - 21 = -14.
        f.returnResult(program.createSub(low, program.createMul(high, program.constInt64(3))));
        return f.id();
    };
    // The second result is negative and wraps as an unsigned 64-bit number, 7 - 3000 modulo 2^64.
    // The cast on 7 makes the subtraction unsigned.
    for (uint64_t condition : {0, 1}) corpusCase.runs.push_back({{condition, 1000, 7}, condition ? uint64_t(1000 - 21) : uint64_t(7) - 3000});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// Bool logic and comparisons: (a, b) -> bit mask of and, or, xor, not a, eq, ne, ult, ule
void addBoolCase(std::vector<CorpusCase>& cases)
// The operands are the lowest bits of the arguments
{
    CorpusCase corpusCase{"bool_logic", nullptr, CallSignature::PlanStep, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::PlanStep);
        IRProgram& program = f.program();
        uint32_t a = f.argumentAs(0, IRTypeCode::Bool), b = f.argumentAs(1, IRTypeCode::Bool);
        // All eight values are computed before the mask is built, unlike in the comparison cases.
        // Their order has to match the list passed to flagMask in the runs, as position k becomes
        // flag k.
        const uint32_t flags[] = {program.createAnd(a, b), program.createOr(a, b), program.createXor(a, b), program.createNot(a), program.createCmpEq(a, b), program.createCmpNe(a, b), program.createCmpULt(a, b), program.createCmpULe(a, b)};
        f.returnResult(emitFlagMask(f, 8, [&](uint32_t k) { return flags[k]; }));
        return f.id();
    };
    // The four combinations cover the whole truth table. In the ordering flags false sorts below
    // true, so ult holds just for a = false and b = true.
    for (bool a : {false, true})
        for (bool b : {false, true}) corpusCase.runs.push_back({{a, b}, flagMask({a && b, a || b, a != b, !a, a == b, a != b, a < b, a <= b})});
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
/// Signed division by constants (the VM uses multiplier and shift forms): (a) -> quotient zero-extended
void addConstantDivisionCases(std::vector<CorpusCase>& cases)
// One case per width and divisor
{
    for (auto& width : integerWidths) {
        // The divisors mix powers of two, other values, both signs and the two trivial cases 1 and
        // -1, so that the different ways to replace a constant division are reached.
        for (int64_t divisor : {2, -4, 3, 7, -7, 10, 1, -1}) {
            IRTypeCode code = width.code;
            // A negative divisor is spelled with an m in the case name instead of a minus sign: -4
            // ends in "_by_m4".
            std::string name = std::string("sdiv_") + width.name + "_by_" + (divisor < 0 ? "m" : "") + std::to_string(divisor < 0 ? -divisor : divisor);
            CorpusCase corpusCase{name, nullptr, CallSignature::Unary64, {}};
            corpusCase.build = [code, divisor](CorpusBuild& build) {
                EntryFunction f(build, CallSignature::Unary64);
                IRProgram& program = f.program();
                f.returnResult(program.createSDiv(f.argumentAs(0, code), program.constInt(code, static_cast<uint64_t>(divisor))));
                return f.id();
            };
            const uint64_t mask = widthMask(width.bits), min = uint64_t(1) << (width.bits - 1);
            // The negative odd dividends check rounding toward zero: -9 / 2 has to be -4, whereas
            // an arithmetic shift alone would give -5. The values around min and max test the ends
            // of the range.
            for (uint64_t dividend : {uint64_t(0), uint64_t(1), ~uint64_t(0), uint64_t(7), uint64_t(-7), uint64_t(100), uint64_t(-100), min, min - 1, min + 1, uint64_t(-9)}) {
                dividend &= mask;
                // The most negative value divided by -1 wraps to itself
                uint64_t expected = divisor == -1 ? 0 - dividend : static_cast<uint64_t>(signExtend(dividend, width.bits) / divisor);
                // For the divisor -1 the quotient comes from unsigned negation, since dividing the
                // most negative 64-bit value by -1 is undefined in C++. At 8 bits 0x80 becomes 0 -
                // 0x80, which the mask cuts to 0x80 again.
                corpusCase.runs.push_back({{dividend}, expected & mask});
            }
            cases.push_back(std::move(corpusCase));
        }
    }
}
//---------------------------------------------------------------------------
/// The trapping and flag-setting arithmetic of one integer handle class
template <typename Handle, typename Native>
struct CheckedCases {
    /// The three operations
    enum Operation { Add, Sub, Mul };
    // Indexed by the enumerators, so the order has to stay Add, Sub, Mul.
    static constexpr const char* operationNames[] = {"add", "sub", "mul"};

    /// The true result and whether it overflowed
    static bool evaluate(Operation operation, Native a, Native b, Native& result) {
        // The builtins return true on overflow and still store the result wrapped to Native. The
        // flag cases rely on that wrapped value: for int8_t, 127 + 1 reports overflow and stores
        // -128.
        switch (operation) {
            case Add: return __builtin_add_overflow(a, b, &result);
            case Sub: return __builtin_sub_overflow(a, b, &result);
            case Mul: return __builtin_mul_overflow(a, b, &result);
        }
        return false;
    }
    /// The operand pairs: small values, edges and mixed signs
    static std::vector<std::pair<Native, Native>> operands() {
        constexpr Native min = std::numeric_limits<Native>::min(), max = std::numeric_limits<Native>::max();
        // The smallest value whose double no longer fits: 64 for int8_t and 128 for uint8_t. The
        // cast brings narrow types back from the promotion to int.
        constexpr Native half = static_cast<Native>(max / 2 + 1);
        // Several pairs sit right at the limit. For int8_t 100 + 27 is exactly 127 and fits, 63 *
        // 2 = 126 fits, and 64 * 2 = 128 does not. -1 * min overflows for signed types; for
        // unsigned ones the same pair reads as max and 0.
        return {{1, 2}, {100, 27}, {max, 1}, {min, 1}, {max, max}, {min, min}, {half, 2}, {static_cast<Native>(half - 1), 2}, {0, max}, {static_cast<Native>(-1), min}, {static_cast<Native>(-1), static_cast<Native>(-1)}};
    }
    /// The value as the runner reports it, zero-extended from the width
    static uint64_t word(Native value) { return static_cast<uint64_t>(static_cast<std::make_unsigned_t<Native>>(value)); }

    /// Adds the cases of both forms for the three operations
    static void add(std::vector<CorpusCase>& cases, const char* typeName) {
        for (Operation operation : {Add, Sub, Mul}) {
            // The s or u prefix keeps the names apart, because the signed and unsigned classes of
            // one width are added with the same type name.
            std::string suffix = std::string(std::is_signed_v<Native> ? "s" : "u") + operationNames[operation] + "_" + typeName;
            // Trapping: (a, b, -, -) -> result, or 22003 through the "overflow" trap block
            CorpusCase trapping{"checked_" + suffix, nullptr, CallSignature::Sort, {}};
            trapping.build = [operation](CorpusBuild& build) {
                EntryFunction f(build, CallSignature::Sort);
                Handle a(&f.codegen(), f.argumentAs(0, Handle::typeCode)), b(&f.codegen(), f.argumentAs(1, Handle::typeCode));
                // The checked operations take no flag or error target here; an overflow leaves the
                // function through the trap, so the return below is reached just with a result
                // that fits.
                Handle result = operation == Add ? a.checkedAdd(b) : operation == Sub ? a.checkedSub(b) : a.checkedMul(b);
                f.returnResult(result);
                return f.id();
            };
            // Flag: (scratch, a, b, -) -> flag; the wrapped result in scratch word 0
            CorpusCase flagged{"overflow_" + suffix, nullptr, CallSignature::Sort, {}};
            flagged.build = [operation](CorpusBuild& build) {
                // The first argument is declared as a pointer for the scratch memory, which moves
                // the operands to positions 1 and 2.
                EntryFunction f(build, CallSignature::Sort, {pointerType()});
                Handle a(&f.codegen(), f.argumentAs(1, Handle::typeCode)), b(&f.codegen(), f.argumentAs(2, Handle::typeCode));
                // Starts out empty and is filled by the overflow call as an output argument, so
                // its id must not be read before that call.
                Handle result;
                IRBool overflow = operation == Add ? a.addWithOverflow(b, result) : operation == Sub ? a.subWithOverflow(b, result) : a.mulWithOverflow(b, result);
                // The result is converted to 64 bits so that a whole scratch word is written. The
                // run compares it with word(result), the zero-extended form, also for signed
                // types.
                f.pointer(0).store(IRType(IRTypeKind::Int64), IRValue(&f.codegen(), convertValue(f.program(), result.id, IRTypeCode::Int64)));
                f.returnResult(overflow);
                return f.id();
            };
            // Flag choosing a value: (a, b, -, -) -> the wrapped result, or 0 when it overflowed
            CorpusCase chosen{"overflow_select_" + suffix, nullptr, CallSignature::Sort, {}};
            chosen.build = [operation](CorpusBuild& build) {
                EntryFunction f(build, CallSignature::Sort);
                Handle a(&f.codegen(), f.argumentAs(0, Handle::typeCode)), b(&f.codegen(), f.argumentAs(1, Handle::typeCode));
                Handle result;
                IRBool overflow = operation == Add ? a.addWithOverflow(b, result) : operation == Sub ? a.subWithOverflow(b, result) : a.mulWithOverflow(b, result);
                Handle zero(f.codegen(), Native(0));
                // The flag being set picks the first value, so zero has to come first and the
                // wrapped result second. Here the flag is used as a select condition instead of
                // being returned.
                f.returnResult(overflow.select(zero.id, result.id));
                return f.id();
            };
            for (auto [a, b] : operands()) {
                Native result = 0;
                bool overflow = evaluate(operation, a, b, result);
                CorpusRun run{{word(a), word(b)}, word(result)};
                // The SQL state is set just for pairs that overflow; a pair that fits has to
                // return normally with its result.
                if (overflow) run.sqlState = "22003";
                trapping.runs.push_back(run);
                // The flag itself is the expected return value, and the SQL state stays null
                // because this form reports overflow without raising an error. The wrapped result
                // is expected in scratch word 0 for overflowing pairs too.
                flagged.runs.push_back({{scratchArgument, word(a), word(b)}, overflow, nullptr, {}, {word(result)}});
                // Overflowing pairs expect 0 instead of the wrapped result. For uint8_t 255 + 1
                // both are 0, but for int8_t 127 + 1 the wrapped result would be 0x80, so a select
                // that takes the wrong side shows there.
                chosen.runs.push_back({{word(a), word(b)}, overflow ? 0 : word(result)});
            }
            cases.push_back(std::move(trapping));
            cases.push_back(std::move(flagged));
            cases.push_back(std::move(chosen));
        }
    }
};
//---------------------------------------------------------------------------
/// Division guarded by the "div0" trap block
void addDivisionByZeroCases(std::vector<CorpusCase>& cases)
// Signed i32 with negative results, unsigned i64 remainder
{
    // (a, b) -> a / b as signed 32 bits, or 22012
    CorpusCase signedCase{"div0_sdiv_i32", nullptr, CallSignature::Comparator, {}};
    signedCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Comparator);
        CodeGen& codegen = f.codegen();
        IRInt32 a(&codegen, f.argumentAs(0, IRTypeCode::Int32)), b(&codegen, f.argumentAs(1, IRTypeCode::Int32));
        // The guard has to be emitted before the division, so that a zero divisor leaves through
        // the trap block and never reaches the divide.
        codegen.branchToDiv0(b == 0);
        f.returnResult(a / b);
        return f.id();
    };
    // The quotients round toward zero: -7 / 2 is -3 and 100 / -7 is -14. A zero divisor raises the
    // error even when the dividend is 0 as well. Negative results go through signedResult32 to get
    // the form in which they are compared.
    signedCase.runs = {{{7, 2}, 3}, {{uint64_t(-7), 2}, signedResult32(-3)}, {{7, 0}, 0, "22012"}, {{0, 0}, 0, "22012"}, {{100, uint64_t(-7)}, signedResult32(-14)}, {{0x80000000, 1}, signedResult32(INT32_MIN)}};
    cases.push_back(std::move(signedCase));
    // (a, b) -> a % b unsigned, b zero-extended from 32 bits, or 22012
    CorpusCase unsignedCase{"div0_urem_i64", nullptr, CallSignature::HashTrie, {}};
    unsignedCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::HashTrie);
        CodeGen& codegen = f.codegen();
        // The second argument is first taken as an unsigned 32-bit handle and then widened, so a
        // divisor with its top bit set stays positive.
        IRUInt64 a(&codegen, f.argument(0).id), b(IRUInt32(&codegen, f.argument(1).id));
        codegen.branchToDiv0(b.isNull());
        f.returnResult(a % b);
        return f.id();
    };
    // The dividend 2^64 - 1 needs unsigned arithmetic: modulo 10 it leaves 5, while read as signed
    // it would be -1. It is also (2^32 - 1) * (2^32 + 1), so the last remainder is 0.
    unsignedCase.runs = {{{100, 7}, 2}, {{~uint64_t(0), 10}, 5}, {{5, 0}, 0, "22012"}, {{~uint64_t(0), 0xFFFFFFFF}, 0}};
    cases.push_back(std::move(unsignedCase));
}
//---------------------------------------------------------------------------
/// The cases with constant operands at a width, each result in its own
/// scratch word: (scratch, a, -, -)
void addConstantOperandCases(std::vector<CorpusCase>& cases, const IntegerWidth& width)
// Constants on either side, shift and rotate amounts, divisors, and minimum and maximum by select
{
    IRTypeCode code = width.code;
    const unsigned bits = width.bits;
    const uint64_t mask = widthMask(bits), min = uint64_t(1) << (bits - 1), max = min - 1;
    // Shared frame of the four cases below: emit writes its results to scratch words, and oracle
    // returns the same words in the same order. The emitters are stored in the case and run later,
    // so they must not capture locals of this function by reference; the oracles are called right
    // here.
    auto add = [&](const char* name, std::function<void(EntryFunction&, uint32_t a, uint32_t b)> emit, std::function<std::vector<uint64_t>(uint64_t a, uint64_t b)> oracle, const std::vector<std::pair<uint64_t, uint64_t>>& operands) {
        CorpusCase corpusCase{std::string(name) + "_" + width.name, nullptr, CallSignature::Sort, {}};
        corpusCase.build = [emit, code](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::Sort, {pointerType()});
            emit(f, f.argumentAs(1, code), f.argumentAs(2, code));
            // The return value is a fixed 0, so what a run checks lies entirely in the scratch
            // words.
            f.returnResult(f.program().constInt64(0));
            return f.id();
        };
        for (auto [a, b] : operands) {
            // The oracle sees cut operands, while the run passes the uncut ones and leaves the
            // cutting to the emitted code.
            auto words = oracle(a & mask, b & mask);
            // Each expected word is reduced to the width, so the oracles may compute in 64 bits
            // and the stored words are expected zero-extended.
            for (auto& word : words) word &= mask;
            corpusCase.runs.push_back({{scratchArgument, a, b}, 0, nullptr, {}, words});
        }
        cases.push_back(std::move(corpusCase));
    };
    std::vector<std::pair<uint64_t, uint64_t>> singles;
    // Zero at the width is filtered out because the values serve as divisors in 1000 / a. The
    // second operand is a filler that the one-operand emitters ignore.
    for (uint64_t a : {uint64_t(1), uint64_t(3), uint64_t(0x80), max, min, ~uint64_t(0), uint64_t(0x8181818181818181), uint64_t(-100)})
        if (a & mask) singles.push_back({a, 0});
    // Captures just the type code by value, so copies of it inside the stored emitters stay valid
    // after this function returns.
    auto c = [code](EntryFunction& f, uint64_t value) { return f.program().constInt(code, value); };

    // 100 - a, a * 7, a & 0x5A, a | 0x81, a ^ 0x3C, a + max, 1000 / a (unsigned), a - (-5)
    add("constant_operands",
        [c, max](EntryFunction& f, uint32_t a, uint32_t) {
            IRProgram& p = f.program();
            storeWords(f, 0, {p.createSub(c(f, 100), a), p.createMul(a, c(f, 7)), p.createAnd(a, c(f, 0x5A)), p.createOr(a, c(f, 0x81)), p.createXor(a, c(f, 0x3C)), p.createAdd(a, c(f, max)), p.createUDiv(c(f, 1000), a), p.createSub(a, c(f, uint64_t(-5)))});
        },
        [mask, max](uint64_t a, uint64_t) { return std::vector<uint64_t>{100 - a, a * 7, a & 0x5A, a | 0x81, a ^ 0x3C, a + max, (1000 & mask) / a, a + 5}; }, singles);
    // shl 3, lshr 5, ashr (width - 1), rotl 1, rotr (width - 3), testbit (width - 1), ashr 2
    add("shift_constants",
        [c, bits](EntryFunction& f, uint32_t a, uint32_t) {
            IRProgram& p = f.program();
            // The amounts depend on the width where the upper limit matters: bits - 1 is the
            // largest legal amount and moves the sign bit to position 0.
            storeWords(f, 0, {p.createShl(a, c(f, 3)), p.createLShr(a, c(f, 5)), p.createAShr(a, c(f, bits - 1)), p.createRotl(a, c(f, 1)), p.createRotr(a, c(f, bits - 3)), p.createTestBit(a, c(f, bits - 1)), p.createAShr(a, c(f, 2))});
        },
        [bits](uint64_t a, uint64_t) {
            // The sign extension comes first so that the 64-bit right shift fills with the sign of
            // the narrow value. At 8 bits 0x81 is -127, and shifting by 2 gives -32, or 0xE0 after
            // the mask.
            auto arithmetic = [&](unsigned n) { return static_cast<uint64_t>(signExtend(a, bits) >> n); };
            // Rotating right by bits - 3 is the same as rotating left by 3: 0x81 at 8 bits yields
            // 0x04 | 0x408 = 0x40C, which is cut to 0x0C.
            return std::vector<uint64_t>{a << 3, a >> 5, arithmetic(bits - 1), rotateLeft(a, 1, bits), rotateRight(a, bits - 3, bits), (a >> (bits - 1)) & 1, arithmetic(2)};
        },
        singles);
    // a / 10, a % 10, a % 7 (signed), a / 16, a % 16, a % -4 (signed)
    add("division_constants",
        [c](EntryFunction& f, uint32_t a, uint32_t) {
            IRProgram& p = f.program();
            storeWords(f, 0, {p.createUDiv(a, c(f, 10)), p.createURem(a, c(f, 10)), p.createSRem(a, c(f, 7)), p.createUDiv(a, c(f, 16)), p.createURem(a, c(f, 16)), p.createSRem(a, c(f, uint64_t(-4)))});
        },
        [bits](uint64_t a, uint64_t) {
            int64_t s = signExtend(a, bits);
            // Signed remainders take the sign of the dividend. For -100 at 8 bits, 156 when read
            // unsigned, the words are 15, 6, -2 (0xFE), 9, 12 and 0.
            return std::vector<uint64_t>{a / 10, a % 10, static_cast<uint64_t>(s % 7), a / 16, a % 16, static_cast<uint64_t>(s % -4)};
        },
        singles);
    // signed and unsigned minimum and maximum by select on a comparison
    add("select_min_max",
        [](EntryFunction& f, uint32_t a, uint32_t b) {
            IRProgram& p = f.program();
            // Each comparison feeds two selects, the second with its operands exchanged, so
            // minimum and maximum come from one condition.
            uint32_t less = p.createCmpSLt(a, b), below = p.createCmpULt(a, b);
            storeWords(f, 0, {p.createSelect(less, a, b), p.createSelect(less, b, a), p.createSelect(below, a, b), p.createSelect(below, b, a)});
        },
        [bits](uint64_t a, uint64_t b) {
            bool less = signExtend(a, bits) < signExtend(b, bits);
            // Signed and unsigned order disagree on mixed signs: for -7 and 3 at 8 bits the words
            // are 0xF9, 3, 3 and 0xF9.
            return std::vector<uint64_t>{less ? a : b, less ? b : a, std::min(a, b), std::max(a, b)};
        },
        operandPairs(OperandKind::General, bits));
}
//---------------------------------------------------------------------------
/// (scratch, a, -, -): 64-bit constants beyond 32 bits as operands, and constants of every width stored at constant and variable indices
void addWideConstantCase(std::vector<CorpusCase>& cases)
// Immediate forms and their limits
{
    CorpusCase corpusCase{"wide_constants", nullptr, CallSignature::Sort, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Sort, {pointerType()});
        CodeGen& codegen = f.codegen();
        IRProgram& p = f.program();
        uint32_t a = f.argument(1).id;
        // None of these five constants fits in a sign-extended 32-bit immediate, so they need the
        // 64-bit form in each operation. They fill scratch words 0 to 4.
        storeWords(f, 0, {p.createAdd(a, p.constInt64(0x123456789)), p.createAnd(a, p.constInt64(int64_t(0xFFFFFFFF00000000))), p.createCmpEq(a, p.constInt64(int64_t(0x8000000000000001))), p.createMul(a, p.constInt64(0x100000001)),
                          p.createCmpULt(a, p.constInt64(int64_t(0xFFFFFFFF00000000)))});
        IRPtr base = f.pointer(0);
        auto constant = [&](IRTypeCode code, uint64_t value) { return IRValue(&codegen, p.constInt(code, value)); };
        // Index 5 counts 64-bit elements, so this is scratch word 5, directly after the five
        // results above.
        base.storeAt(5, IRType(IRTypeKind::Int64), constant(IRTypeCode::Int64, 0x1122334455667788));
        // With Int8 as the element type the index is a byte offset, which places the narrower
        // stores at bytes 48, 56 and 60 without overlap.
        base.elementAt(48, IRType(IRTypeKind::Int8)).store(IRType(IRTypeKind::Int32), constant(IRTypeCode::Int32, 0xCAFEBABE));
        base.elementAt(56, IRType(IRTypeKind::Int8)).store(IRType(IRTypeKind::Int16), constant(IRTypeCode::Int16, 0xFFFE));
        base.elementAt(60, IRType(IRTypeKind::Int8)).store(IRType(IRTypeKind::Int8), constant(IRTypeCode::Int8, 0x7F));
        // Masking bounds the variable indices to 0..3 and 0..1, which keeps every indexed store
        // inside its own region whatever a is.
        IRValue low2(&codegen, p.createAnd(a, p.constInt64(3))), low1(&codegen, p.createAnd(a, p.constInt64(1)));
        // The index is scaled by the size of the stored type. The regions are bytes 64 to 79 for
        // four i32, 96 to 111 for two i64, 112 to 115 for four i8 and 120 to 127 for four i16.
        base.elementAt(64, IRType(IRTypeKind::Int8)).storeAtValue(low2, IRType(IRTypeKind::Int32), constant(IRTypeCode::Int32, 0x11223344));
        base.elementAt(96, IRType(IRTypeKind::Int8)).storeAtValue(low1, IRType(IRTypeKind::Int64), constant(IRTypeCode::Int64, 0x0102030405060708));
        base.elementAt(112, IRType(IRTypeKind::Int8)).storeAtValue(low2, IRType(IRTypeKind::Int8), constant(IRTypeCode::Int8, 0xFF));
        base.elementAt(120, IRType(IRTypeKind::Int8)).storeAtValue(low2, IRType(IRTypeKind::Int16), constant(IRTypeCode::Int16, 0x8001));
        f.returnResult(p.constInt64(0));
        return f.id();
    };
    // The values 0 to 3 reach every variable index. The two large ones hit the compared constants
    // exactly, so equality becomes true once and the unsigned less-than is false at its own bound.
    for (uint64_t a : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(0x8000000000000001), uint64_t(0xFFFFFFFF00000000), uint64_t(0x123)}) {
        // The first six words mirror the stores to words 0 to 5. Sums and products wrap modulo
        // 2^64 as in the IR, and comparisons count as 0 or 1.
        ScratchImage image({a + 0x123456789, a & 0xFFFFFFFF00000000, a == 0x8000000000000001, a * 0x100000001, a < 0xFFFFFFFF00000000, 0x1122334455667788});
        image.put(48, 0xCAFEBABE, 4);
        image.put(56, 0xFFFE, 2);
        image.put(60, 0x7F, 1);
        // From here the offsets repeat the scaling of the indexed stores by hand. For a = 2 they
        // are 72, 96, 114 and 124. A change to a region or index above has to be made here too.
        image.put(64 + 4 * (a & 3), 0x11223344, 4);
        image.put(96 + 8 * (a & 1), 0x0102030405060708, 8);
        image.put(112 + (a & 3), 0xFF, 1);
        image.put(120 + 2 * (a & 3), 0x8001, 2);
        // Sixteen words are 128 bytes, just enough to include the last possible i16 store at bytes
        // 126 and 127.
        corpusCase.runs.push_back({{scratchArgument, a}, 0, nullptr, {}, image.leading(16)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void addIntegerCases(std::vector<CorpusCase>& cases)
// Every operation at every width
{
    // Operations marked only64 are added at 64 bits alone, and the others at each width in the
    // table.
    for (auto& operation : binaryOperations)
        for (auto& width : integerWidths)
            if (!operation.only64 || width.bits == 64) addBinaryCase(cases, operation, width);
    for (auto& width : integerWidths) addComparisonCases(cases, width);
    for (auto& operation : unaryOperations)
        for (auto& width : integerWidths) addUnaryCase(cases, operation, width);
    addCastCases(cases);
    addSelectCases(cases);
    addBoolCase(cases);
    addConstantDivisionCases(cases);
    for (auto& width : integerWidths) addConstantOperandCases(cases, width);
    addWideConstantCase(cases);
    // Signed and unsigned handles share the type name on purpose, as the prefix added by the
    // template tells them apart. The native type has to match the handle in width and sign, since
    // it supplies the expected values.
    CheckedCases<IRInt8, int8_t>::add(cases, "i8");
    CheckedCases<IRUInt8, uint8_t>::add(cases, "i8");
    CheckedCases<IRInt16, int16_t>::add(cases, "i16");
    CheckedCases<IRUInt16, uint16_t>::add(cases, "i16");
    CheckedCases<IRInt32, int32_t>::add(cases, "i32");
    CheckedCases<IRUInt32, uint32_t>::add(cases, "i32");
    CheckedCases<IRInt64, int64_t>::add(cases, "i64");
    CheckedCases<IRUInt64, uint64_t>::add(cases, "i64");
    addDivisionByZeroCases(cases);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
