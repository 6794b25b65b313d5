/*
 * Builds the program's instructions one at a time and simplifies them on the way. A typical value
 * creator first looks for an operand that already is the result, then tries to compute constant
 * operands, and appends a record when neither works. The returned id may therefore name an
 * existing value or constant instead of a new instruction. Records lie in the program's shared
 * value buffer, with operands as u32 words behind a 6-byte header, so a record pointer must be
 * fetched again after an append. Loads, stores, calls and plain branches go straight to a record.
 */
#include "cts/ir/ConstantFolder.hpp"
#include "cts/ir/IRProgram.hpp"
#include <bit>
#include <cmath>
#include <cstring>
//---------------------------------------------------------------------------
// The instruction creators of IRProgram and their simplifications
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the type code an integer of 8 to 64 bits?
bool isIntegerCode(IRTypeCode code) { return code >= IRTypeCode::Int8 && code <= IRTypeCode::Int64; }
//---------------------------------------------------------------------------
/// The width in bits of an integer type code
uint32_t widthOf(IRTypeCode code) { return constantPayloadSize(code) * 8; }
//---------------------------------------------------------------------------
/// The double payload of a constant record
double doubleOf(const uint8_t* r) {
    // The payload starts at offset 6 of an unaligned record, so the bytes are copied instead of
    // being read through a cast pointer.
    double value;
    memcpy(&value, r + IRInstruction::headerSize, 8);
    return value;
}
//---------------------------------------------------------------------------
/// The opcode of the overflow-testing class behind an overflow branch
IROpcode overflowOpcodeOf(IROpcode checked) { return static_cast<IROpcode>(static_cast<uint8_t>(IROpcode::SAddOverflow) + (static_cast<uint8_t>(checked) - static_cast<uint8_t>(IROpcode::CheckedSAdd))); }
//---------------------------------------------------------------------------
/// The identities of the overflow-testing classes: the operand that is the
/// result unchanged, or noValue
uint32_t overflowIdentity(IROpcode opcode, uint32_t left, uint32_t right, bool leftIs0, bool rightIs0, bool leftIs1, bool rightIs1) {
    // Adding 0, subtracting 0 and multiplying by 1 cannot overflow, so the unchanged operand is
    // the full answer. Subtraction looks at the right side alone, because 0 - x is not x. The
    // default case serves the signed and unsigned multiplications.
    switch (opcode) {
        case IROpcode::SAddOverflow:
        case IROpcode::UAddOverflow:
            if (rightIs0) return left;
            if (leftIs0) return right;
            return IRInstruction::noValue;
        case IROpcode::SSubOverflow:
        case IROpcode::USubOverflow: return rightIs0 ? left : IRInstruction::noValue;
        default:
            if (rightIs1) return left;
            if (leftIs1) return right;
            return IRInstruction::noValue;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
// Helpers reading constants by value
namespace {
//---------------------------------------------------------------------------
/// Is the value an integer constant (i8 to i64) of the given value?
bool isIntegerConstant(const IRProgram& program, uint32_t id, int64_t value) {
    // The comparison uses the signed value, so an i8 constant with the bits 0xff matches -1 and
    // not 255. Bool, Ptr and Double constants do not match, whatever their bits.
    const uint8_t* r = program.record(id);
    return IRInstruction::opcode(r) == IROpcode::Const && isIntegerCode(IRInstruction::typeCode(r)) && constantSignedValue(r) == value;
}
//---------------------------------------------------------------------------
/// Is the value an integer constant 0 or the bool constant false?
bool isZeroOrFalse(const IRProgram& program, uint32_t id) {
    const uint8_t* r = program.record(id);
    // Other opcodes are rejected before the payload is read, because the bytes behind their header
    // are not a constant's value. Zeros of type Ptr or Double do not count here either.
    if (IRInstruction::opcode(r) != IROpcode::Const) return false;
    IRTypeCode code = IRInstruction::typeCode(r);
    return (code == IRTypeCode::Bool || isIntegerCode(code)) && !constantUnsignedValue(r);
}
//---------------------------------------------------------------------------
/// Is the value the bool constant true?
bool isTrue(const IRProgram& program, uint32_t id) {
    const uint8_t* r = program.record(id);
    // The Bool test keeps an integer 1 from passing as true. createAnd depends on this: x & true
    // is x, but for an integer x = 6, x & 1 is 0.
    return IRInstruction::opcode(r) == IROpcode::Const && IRInstruction::typeCode(r) == IRTypeCode::Bool && r[IRInstruction::headerSize];
}
//---------------------------------------------------------------------------
/// Is the value a double constant with exactly these bits?
bool isDoubleConstant(const IRProgram& program, uint32_t id, double value) {
    const uint8_t* r = program.record(id);
    // Comparing bytes separates 0.0 from -0.0, which == treats as equal. createAdd and createSub
    // need that difference for their identities.
    return IRInstruction::opcode(r) == IROpcode::Const && IRInstruction::typeCode(r) == IRTypeCode::Double && !memcmp(r + IRInstruction::headerSize, &value, 8);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t IRProgram::appendBinary(IROpcode opcode, IRTypeCode type, uint32_t left, uint32_t right, std::string_view name)
// Appends an instruction with two operands
{
    // The 14 bytes are the header plus words at offsets 6 and 10. The record is looked up by id
    // after the append, because a growing buffer invalidates older pointers.
    uint32_t id = appendInstruction(opcode, type, 14, name);
    IRInstruction::setWord(record(id), 6, left);
    IRInstruction::setWord(record(id), 10, right);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::appendUnary(IROpcode opcode, IRTypeCode type, uint32_t operand, std::string_view name)
// Appends an instruction with one operand
{
    // The 10 bytes are the header plus one word. That word need not be a value id: createBr passes
    // a block id through here.
    uint32_t id = appendInstruction(opcode, type, 10, name);
    IRInstruction::setWord(record(id), 6, operand);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::appendAccess(IROpcode opcode, IRTypeCode type, uint32_t fixedSize, uint32_t first, const uint32_t* operands, uint32_t operandCount, const uint32_t* indices,
                                 uint32_t indexCount, std::string_view name)
// Appends a record of the counted formats
{
    // fixedSize must cover the 14 bytes of header, first word and index count, plus 4 bytes for
    // each entry of operands. A load passes 18 for its one operand, a store 22 for its two, so a
    // store with 3 indices takes 22 + 12 = 34 bytes. The product is formed in 64 bits so that a
    // large count does not wrap.
    uint32_t id = appendInstruction(opcode, type, fixedSize + 4 * uint64_t(indexCount), name);
    uint8_t* r = record(id);
    IRInstruction::setWord(r, 6, first);
    IRInstruction::setWord(r, 10, indexCount);
    uint32_t offset = 14;
    // operands and indices are read after the append, so they must not point into the value
    // buffer, which may have moved. In a load the pointer lands at 14 and the indices start at 18.
    // The count at 10 covers the indices but not the operands.
    for (uint32_t index = 0; index < operandCount; ++index, offset += 4) IRInstruction::setWord(r, offset, operands[index]);
    for (uint32_t index = 0; index < indexCount; ++index, offset += 4) IRInstruction::setWord(r, offset, indices[index]);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::foldConstants(const ConstantFolder& folder, uint32_t left, uint32_t right)
// Folds two constants
{
    // noValue means that nothing was folded, either because an operand is not constant or because
    // the folder declined. result has no value of its own until fold returns true, so it is read
    // in that case alone.
    if (!isConstant(left) || !isConstant(right)) return noValue;
    uint32_t result;
    return folder.fold(*this, record(left), record(right), &result) ? result : noValue;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::foldOrAppend(const ConstantFolder& folder, IROpcode opcode, uint32_t left, uint32_t right, std::string_view name)
// Folds when both are constants, else appends the two-operand record
{
    uint32_t folded = foldConstants(folder, left, right);
    if (folded != noValue) return folded;
    // The result type is derived from the operand records before appendBinary runs, since the
    // append may move the buffer they lie in. Two constants that the folder declines also arrive
    // here and become an ordinary instruction.
    return appendBinary(opcode, folder.resultType(record(left), record(right)), left, right, name);
}
//---------------------------------------------------------------------------
int32_t IRProgram::powerOfTwoShift(uint32_t id) const
// The shift amount of a power-of-two integer constant above 1, or -1
{
    const uint8_t* r = record(id);
    if (IRInstruction::opcode(r) != IROpcode::Const || !isIntegerCode(IRInstruction::typeCode(r))) return -1;
    uint64_t value = constantUnsignedValue(r);
    // 0 has no set bit, and 1 would give a shift of 0, which createUDiv has already treated as an
    // identity. The value is read as unsigned, so 8 yields 3, and an i8 constant with the bits
    // 0x80 yields 7.
    if (value <= 1 || !std::has_single_bit(value)) return -1;
    return std::countr_zero(value);
}
//---------------------------------------------------------------------------
// Control flow
//---------------------------------------------------------------------------
uint32_t IRProgram::createReturnVoid()
// "return void"
{
    return appendInstruction(IROpcode::ReturnVoid, IRTypeCode::Void, 6, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createReturn(uint32_t value)
// "return"
{
    return appendUnary(IROpcode::Return, IRTypeCode::Void, value, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createUnreachable()
// "unreachable"
{
    return appendInstruction(IROpcode::Unreachable, IRTypeCode::Void, 6, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createResume(uint32_t value)
// "resume"
{
    return appendUnary(IROpcode::Resume, IRTypeCode::Void, value, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createBr(uint32_t target)
// "br"
{
    return appendUnary(IROpcode::Br, IRTypeCode::Void, target, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCondBr(uint32_t condition, uint32_t trueBlock, uint32_t falseBlock)
// "condbr"
{
    // The condition lies at offset 6, the true target at 10 and the false target at 14. A constant
    // condition is not reduced to a plain branch here, so both blocks remain targets of the
    // record.
    uint32_t id = appendInstruction(IROpcode::CondBr, IRTypeCode::Void, 18, {});
    uint8_t* r = record(id);
    IRInstruction::setWord(r, 6, condition);
    IRInstruction::setWord(r, 10, trueBlock);
    IRInstruction::setWord(r, 14, falseBlock);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSwitch(uint32_t value, const SwitchCase* cases, uint32_t count, uint32_t defaultBlock)
// "switch"
{
    // Case values are stored together, followed by their blocks in the same order and then the
    // default block. With two cases the record takes 34 bytes: values at 14 and 18, blocks at 22
    // and 26, default at 30. With no cases the default moves up to 14.
    uint32_t id = appendInstruction(IROpcode::Switch, IRTypeCode::Void, 18 + 8 * uint64_t(count), {});
    uint8_t* r = record(id);
    IRInstruction::setWord(r, 6, count);
    IRInstruction::setWord(r, 10, value);
    for (uint32_t index = 0; index < count; ++index) {
        IRInstruction::setWord(r, 14 + 4 * index, cases[index].value);
        IRInstruction::setWord(r, 14 + 4 * count + 4 * index, cases[index].block);
    }
    IRInstruction::setWord(r, 14 + 8 * count, defaultBlock);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createPhi(IRTypeCode type, uint32_t count, std::string_view name)
// "phi" with count incoming pairs (0, 0)
{
    // The room for the pairs is reserved at creation, so the number of incoming pairs must be
    // known by then. setPhiIncoming fills them in later, which allows a loop's phi to exist before
    // the value that flows back into it.
    uint32_t id = appendInstruction(IROpcode::Phi, type, 10 + 8 * uint64_t(count), name);
    IRInstruction::setWord(record(id), 6, count);
    return id;
}
//---------------------------------------------------------------------------
void IRProgram::setPhiIncoming(uint32_t phi, uint32_t index, uint32_t value, uint32_t block)
// Sets incoming pair index of a phi
{
    uint8_t* r = record(phi);
    // The values are stored first and the blocks behind them, so the place of a block depends on
    // the stored count. With two pairs, pair 1 has its value at 14 and its block at 22. index must
    // be below count, or the words land outside the pairs.
    uint32_t count = IRInstruction::word(r, 6);
    IRInstruction::setWord(r, 10 + 4 * index, value);
    IRInstruction::setWord(r, 10 + 4 * count + 4 * index, block);
    // A changed block can break the order by block, so the mark of a sorted list is cleared. The
    // type code and the bit for a name in the same byte stay as they were.
    r[1] &= static_cast<uint8_t>(~IRInstruction::sortedPhiBit);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCall(uint32_t function, const uint32_t* arguments, uint32_t count, std::string_view name)
// "call"
{
    // The call record takes its type code from the callee's return type, so that return type must
    // be set in the function table before a call to the function is created.
    IRTypeCode type = types[functionTable[function].returnType].typeCode();
    return appendAccess(IROpcode::Call, type, 14, function, nullptr, 0, arguments, count, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCallBuiltin(uint32_t builtin, const uint32_t* arguments, uint32_t count, std::string_view name)
// "call builtin"
{
    // The first word holds the builtin's number where createCall puts a function index, so a
    // reader must check the opcode before using it. The type is Void for each builtin.
    return appendAccess(IROpcode::CallBuiltin, IRTypeCode::Void, 14, builtin, nullptr, 0, arguments, count, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createFunctionVar(uint32_t function, const IRType& type, std::string_view name)
// "functionvar" of the given function
{
    // The record itself is typed Ptr, so the type of the variable has to be kept separately, as an
    // index into the type table at offset 6.
    uint32_t typeIndex = internType(type);
    IRFunction& owner = functionTable[function];
    std::string_view taken = owner.names.take(name);
    uint32_t id = appendRecord(IROpcode::FunctionVar, static_cast<uint8_t>(IRTypeCode::Ptr), 10, static_cast<int32_t>(owner.valueCounter), taken);
    // The record took the counter's old value. With a counter of 7 the variable gets number 7, and
    // the function's next value gets 8.
    ++owner.valueCounter;
    IRInstruction::setWord(record(id), 6, typeIndex);
    owner.variables.push_back(id);
    return id;
}
//---------------------------------------------------------------------------
// Memory
//---------------------------------------------------------------------------
uint32_t IRProgram::createGetElementPtr(const IRType& type, uint32_t base, const uint32_t* indices, uint32_t count, std::string_view name)
// "getelementptr"
{
    // No index at all, or a single constant 0, leaves the address unchanged, so base is the
    // result. Two or more indices produce a record even when they are all 0. The test comes before
    // internType, so a dropped instruction does not intern a type.
    if (!count || (count == 1 && isIntegerConstant(*this, indices[0], 0))) return base;
    uint32_t typeIndex = internType(type);
    return appendAccess(IROpcode::GetElementPtr, IRTypeCode::Ptr, 18, typeIndex, &base, 1, indices, count, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createLoad(const IRType& type, uint32_t pointer, const uint32_t* indices, uint32_t count, std::string_view name)
// "load"
{
    // The load is typed by what the index path reaches inside type, while the record's first word
    // refers to type itself. A path that ends at an i32 member of a struct therefore gives an i32
    // value. The cast is needed because indexPathType takes the ids as bytes.
    IRTypeCode code = indexPathType(type, reinterpret_cast<const uint8_t*>(indices), count, *this).typeCode();
    return appendAccess(IROpcode::Load, code, 18, internType(type), &pointer, 1, indices, count, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicLoad(const IRType& type, uint32_t pointer, const uint32_t* indices, uint32_t count, std::string_view name)
// "atomicload"
{
    // The layout and typing equal those of a plain load, so the opcode alone tells the two apart.
    IRTypeCode code = indexPathType(type, reinterpret_cast<const uint8_t*>(indices), count, *this).typeCode();
    return appendAccess(IROpcode::AtomicLoad, code, 18, internType(type), &pointer, 1, indices, count, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createStore(const IRType& type, uint32_t value, uint32_t pointer, const uint32_t* indices, uint32_t count)
// "store"
{
    // The value lies at offset 14 and the pointer at 18, with indices from 22 on. The pointer is
    // thus not where a load keeps it, at 14, and code handling both must look at the opcode. A
    // store yields no value and is typed Void.
    const uint32_t operands[2] = {value, pointer};
    return appendAccess(IROpcode::Store, IRTypeCode::Void, 22, internType(type), operands, 2, indices, count, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicStore(const IRType& type, uint32_t value, uint32_t pointer, const uint32_t* indices, uint32_t count)
// "atomicstore"
{
    // The operand order and the fixed size of 22 must agree with createStore, as both use the same
    // layout.
    const uint32_t operands[2] = {value, pointer};
    return appendAccess(IROpcode::AtomicStore, IRTypeCode::Void, 22, internType(type), operands, 2, indices, count, {});
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicRmw(IROpcode opcode, const IRType& type, uint32_t value, uint32_t pointer, std::string_view name)
// An atomic read-modify-write operation
{
    // This is the layout of a store with an index count of 0, so the address is the pointer
    // itself, without a path. Unlike a store, the record carries the type code of type, because
    // the operation yields a value.
    const uint32_t operands[2] = {value, pointer};
    return appendAccess(opcode, type.typeCode(), 22, internType(type), operands, 2, nullptr, 0, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicRmwAdd(const IRType& type, uint32_t value, uint32_t pointer, std::string_view name)
// "atomicrmwadd"
{
    return createAtomicRmw(IROpcode::AtomicRmwAdd, type, value, pointer, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicRmwXchg(const IRType& type, uint32_t value, uint32_t pointer, std::string_view name)
// "atomicrmwxchg"
{
    return createAtomicRmw(IROpcode::AtomicRmwXchg, type, value, pointer, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicRmwUMax(const IRType& type, uint32_t value, uint32_t pointer, std::string_view name)
// "atomicrmwumax"
{
    return createAtomicRmw(IROpcode::AtomicRmwUMax, type, value, pointer, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAtomicCmpXchg(const IRType& type, uint32_t expected, uint32_t newValue, uint32_t pointer, uint32_t* oldValueOut, std::string_view name)
// "atomiccmpxchg" and its success flag
{
    // The type is interned before the append, so nothing comes between fetching r and filling the
    // record.
    uint32_t typeIndex = internType(type);
    uint32_t exchange = appendInstruction(IROpcode::AtomicCmpXchg, type.typeCode(), 22, {});
    uint8_t* r = record(exchange);
    // These 22 bytes are not a counted format: offset 10 holds the expected value, where a store
    // of the same size keeps its index count. The pointer is at 18 in both.
    IRInstruction::setWord(r, 6, typeIndex);
    IRInstruction::setWord(r, 10, expected);
    IRInstruction::setWord(r, 14, newValue);
    IRInstruction::setWord(r, 18, pointer);
    *oldValueOut = exchange;
    // The id returned is the success flag, which also gets the name; the unnamed exchange is
    // handed out through oldValueOut. The flag uses the opcode OverflowResult, so that opcode does
    // not imply arithmetic, and its meaning depends on the instruction it refers to.
    return appendUnary(IROpcode::OverflowResult, IRTypeCode::Bool, exchange, name);
}
//---------------------------------------------------------------------------
// Arithmetic and logic
//---------------------------------------------------------------------------
uint32_t IRProgram::createAdd(uint32_t left, uint32_t right, std::string_view name)
// "add"
{
    // The type of left chooses between the double and the integer rules, so both operands are
    // expected to have one type.
    if (typeCodeOf(left) == IRTypeCode::Double) {
        // Only -0.0 is an identity: x + 0.0 turns x = -0.0 into 0.0
        if (isDoubleConstant(*this, right, -0.0)) return left;
        if (isDoubleConstant(*this, left, -0.0)) return right;
    } else {
        // The identities also help when the other operand is unknown, a case that constant folding
        // cannot handle. Both sides are tested because addition commutes.
        if (isIntegerConstant(*this, right, 0)) return left;
        if (isIntegerConstant(*this, left, 0)) return right;
    }
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Add), IROpcode::Add, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSub(uint32_t left, uint32_t right, std::string_view name)
// "sub"
{
    if (typeCodeOf(left) == IRTypeCode::Double) {
        // Only 0.0 is an identity: x - (-0.0) turns x = -0.0 into 0.0
        if (isDoubleConstant(*this, right, 0.0)) return left;
    } else if (isIntegerConstant(*this, right, 0)) {
        // The right side alone counts: x - 0 is x, but 0 - x is a negation and goes on to
        // foldOrAppend. The same holds for doubles above.
        return left;
    }
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Sub), IROpcode::Sub, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createMul(uint32_t left, uint32_t right, std::string_view name)
// "mul"
{
    if (typeCodeOf(left) == IRTypeCode::Double) {
        // x * 1.0 keeps the value, including -0.0 and the infinities. There is no such rule for
        // 0.0, as NaN * 0.0 is NaN and -1.0 * 0.0 is -0.0.
        if (isDoubleConstant(*this, right, 1.0)) return left;
        if (isDoubleConstant(*this, left, 1.0)) return right;
    } else {
        // A factor of 1 is the identity here, not 0 as in createAdd. A factor of 0 has no rule, so
        // 0 * x becomes an instruction when x is not constant.
        if (isIntegerConstant(*this, right, 1)) return left;
        if (isIntegerConstant(*this, left, 1)) return right;
    }
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Mul), IROpcode::Mul, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSDiv(uint32_t left, uint32_t right, std::string_view name)
// "sdiv"
{
    if (typeCodeOf(left) == IRTypeCode::Double) {
        // A dividend of 0.0 is not simplified: 0.0 / 0.0 is NaN, and 0.0 divided by a negative
        // number is -0.0.
        if (isDoubleConstant(*this, right, 1.0)) return left;
    } else {
        // Returning left serves both cases: a dividend of 0 is its own quotient, and x / 1 is x.
        if (isIntegerConstant(*this, left, 0) || isIntegerConstant(*this, right, 1)) return left;
        // x / -1 is -x, and createNeg folds a constant in turn, so 6 / -1 ends as the constant -6.
        // The test is limited to integers by the branch it stands in.
        if (isIntegerConstant(*this, right, -1)) return createNeg(left, name);
    }
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::SDiv), IROpcode::SDiv, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createUDiv(uint32_t left, uint32_t right, std::string_view name)
// "udiv"; a power-of-two divisor becomes a shift
{
    // The divisor 1 must be caught here, because powerOfTwoShift answers -1 for it and the
    // division would then be appended.
    if (isIntegerConstant(*this, left, 0) || isIntegerConstant(*this, right, 1)) return left;
    if (int32_t shift = powerOfTwoShift(right); shift > 0) {
        // The amount is created in the divisor's type, so the shift gets operands of the same
        // types as the division had. x / 8 becomes x >> 3. If x is the constant 40, foldOrAppend
        // gets two constants again and 40 >> 3 is 5.
        uint32_t amount = constInt(typeCodeOf(right), static_cast<uint64_t>(shift));
        return foldOrAppend(ConstantFolder::forOpcode(IROpcode::LShr), IROpcode::LShr, left, amount, {});
    }
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::UDiv), IROpcode::UDiv, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSRem(uint32_t left, uint32_t right, std::string_view name)
// "srem"
{
    // The remainder of 0 is 0, so left itself is the result. A divisor of 1 has no rule and leads
    // to an instruction when left is not constant.
    if (isIntegerConstant(*this, left, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::SRem), IROpcode::SRem, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createURem(uint32_t left, uint32_t right, std::string_view name)
// "urem"
{
    // Unlike createUDiv, this does not rewrite a power-of-two divisor: x % 8 with an unknown x
    // stays a urem.
    if (isIntegerConstant(*this, left, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::URem), IROpcode::URem, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createPow(uint32_t left, uint32_t right, std::string_view name)
// "pow"
{
    // There are no identities here, so even an exponent of 1 yields an instruction unless both
    // operands are constant.
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Pow), IROpcode::Pow, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createShl(uint32_t left, uint32_t right, std::string_view name)
// "shl"
{
    // A shift by 0 leaves the value as it is. A constant 0 on the left has no rule, so 0 << n is
    // appended when n is unknown.
    if (isIntegerConstant(*this, right, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Shl), IROpcode::Shl, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAShr(uint32_t left, uint32_t right, std::string_view name)
// "ashr"
{
    // The identity looks at the amount alone. Right shifts of negative values differ from lshr,
    // but a shift by 0 is the same for both.
    if (isIntegerConstant(*this, right, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::AShr), IROpcode::AShr, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createLShr(uint32_t left, uint32_t right, std::string_view name)
// "lshr"
{
    // createUDiv does not come through here but calls foldOrAppend itself, since its shift amount
    // is at least 1 and cannot match this identity.
    if (isIntegerConstant(*this, right, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::LShr), IROpcode::LShr, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createRotl(uint32_t left, uint32_t right, std::string_view name)
// "rotl"
{
    // Just the amount 0 is recognised as leaving the value unchanged. A full turn, such as 32 for
    // an i32, goes on to foldOrAppend.
    if (isIntegerConstant(*this, right, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Rotl), IROpcode::Rotl, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createRotr(uint32_t left, uint32_t right, std::string_view name)
// "rotr"
{
    if (isIntegerConstant(*this, right, 0)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Rotr), IROpcode::Rotr, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createAnd(uint32_t left, uint32_t right, std::string_view name)
// "and"
{
    // Zero absorbs the other operand, so the constant found is itself the result. This covers
    // integers as well as Bool, and the other side may be unknown.
    if (isZeroOrFalse(*this, left)) return left;
    if (isZeroOrFalse(*this, right)) return right;
    // true is neutral for Bool. The matching integer pattern with all bits set is not recognised,
    // so x & -1 becomes an instruction when x is not constant.
    if (isTrue(*this, left)) return right;
    if (isTrue(*this, right)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::And), IROpcode::And, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createOr(uint32_t left, uint32_t right, std::string_view name)
// "or"
{
    // The roles are swapped compared with createAnd: here zero is neutral and returns the other
    // operand, while true absorbs and returns itself.
    if (isZeroOrFalse(*this, left)) return right;
    if (isZeroOrFalse(*this, right)) return left;
    if (isTrue(*this, left)) return left;
    if (isTrue(*this, right)) return right;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Or), IROpcode::Or, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createXor(uint32_t left, uint32_t right, std::string_view name)
// "xor"
{
    // Zero is neutral on either side. true has no rule, because x ^ true inverts x and so is
    // neither of the operands.
    if (isZeroOrFalse(*this, left)) return right;
    if (isZeroOrFalse(*this, right)) return left;
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Xor), IROpcode::Xor, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createTestBit(uint32_t left, uint32_t right, std::string_view name)
// "testbit"
{
    // 0 has no bit set, so the tested position does not matter. The result must be a Bool
    // constant; returning left would pass on its integer type.
    if (isConstant(left) && isZeroOrFalse(*this, left)) return constBool(false);
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::TestBit), IROpcode::TestBit, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createLongMulFold(uint32_t left, uint32_t right, std::string_view name)
// "longmulfold"
{
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::LongMulFold), IROpcode::LongMulFold, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCrc32(uint32_t left, uint32_t right, std::string_view name)
// "crc32"
{
    return foldOrAppend(ConstantFolder::forOpcode(IROpcode::Crc32), IROpcode::Crc32, left, right, name);
}
//---------------------------------------------------------------------------
// Overflow pairs and branches
//---------------------------------------------------------------------------
uint32_t IRProgram::createOverflowPair(IROpcode opcode, uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// The arithmetic result and, in overflowOut, whether it overflowed
{
    // The identities are tried before folding because they need one known operand, while folding
    // needs two. In both cases no flag record is required.
    uint32_t same = overflowIdentity(opcode, left, right, isIntegerConstant(*this, left, 0), isIntegerConstant(*this, right, 0), isIntegerConstant(*this, left, 1),
                                     isIntegerConstant(*this, right, 1));
    // A folded result is reported below as not overflowing. This relies on the folder returning
    // false when the operation on the constants overflows; such operands then get a real pair of
    // records that decides at run time.
    if (same == noValue) same = foldConstants(ConstantFolder::forOpcode(opcode), left, right);
    if (same != noValue) {
        *overflowOut = constBool(false);
        return same;
    }
    // The flag record refers to the arithmetic record by id, so the arithmetic has to be appended
    // first. It gets the name and the operand type, while the flag is an unnamed Bool.
    uint32_t result = appendBinary(opcode, typeCodeOf(left), left, right, name);
    *overflowOut = appendUnary(IROpcode::OverflowResult, IRTypeCode::Bool, result, {});
    return result;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSAddOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// "saddoverflow" and its "overflowresult"
{
    return createOverflowPair(IROpcode::SAddOverflow, left, right, overflowOut, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createUAddOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// "uaddoverflow" and its "overflowresult"
{
    return createOverflowPair(IROpcode::UAddOverflow, left, right, overflowOut, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSSubOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// "ssuboverflow" and its "overflowresult"
{
    return createOverflowPair(IROpcode::SSubOverflow, left, right, overflowOut, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createUSubOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// "usuboverflow" and its "overflowresult"
{
    return createOverflowPair(IROpcode::USubOverflow, left, right, overflowOut, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSMulOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// "smuloverflow" and its "overflowresult"
{
    return createOverflowPair(IROpcode::SMulOverflow, left, right, overflowOut, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createUMulOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name)
// "umuloverflow" and its "overflowresult"
{
    return createOverflowPair(IROpcode::UMulOverflow, left, right, overflowOut, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedArithmetic(IROpcode opcode, uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// An overflow branch: the result, valid in the success block
{
    // overflowOpcodeOf converts by distance from CheckedSAdd, so the checked opcodes and the
    // overflow opcodes must be declared in the same order. CheckedSAdd has distance 0 and gives
    // SAddOverflow. With the converted opcode, this form shares the identities and the folding of
    // createOverflowPair.
    IROpcode overflowOpcode = overflowOpcodeOf(opcode);
    uint32_t same = overflowIdentity(overflowOpcode, left, right, isIntegerConstant(*this, left, 0), isIntegerConstant(*this, right, 0), isIntegerConstant(*this, left, 1),
                                     isIntegerConstant(*this, right, 1));
    if (same == noValue) same = foldConstants(ConstantFolder::forOpcode(overflowOpcode), left, right);
    if (same != noValue) {
        // The instruction would have ended the block as a branch, so a plain branch has to take
        // its place when the result is already known. failureBlock then gets no edge from here. As
        // in createOverflowPair, folding must decline constants that overflow.
        createBr(successBlock);
        return same;
    }
    // The record is a value and a branch in one: the operands lie at 6 and 10, the success block
    // at 14 and the failure block at 18.
    uint32_t id = appendInstruction(opcode, typeCodeOf(left), 22, name);
    uint8_t* r = record(id);
    IRInstruction::setWord(r, 6, left);
    IRInstruction::setWord(r, 10, right);
    IRInstruction::setWord(r, 14, successBlock);
    IRInstruction::setWord(r, 18, failureBlock);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedSAdd(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// "checkedsadd"
{
    return createCheckedArithmetic(IROpcode::CheckedSAdd, left, right, successBlock, failureBlock, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedUAdd(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// "checkeduadd"
{
    return createCheckedArithmetic(IROpcode::CheckedUAdd, left, right, successBlock, failureBlock, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedSSub(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// "checkedssub"
{
    return createCheckedArithmetic(IROpcode::CheckedSSub, left, right, successBlock, failureBlock, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedUSub(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// "checkedusub"
{
    return createCheckedArithmetic(IROpcode::CheckedUSub, left, right, successBlock, failureBlock, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedSMul(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// "checkedsmul"
{
    return createCheckedArithmetic(IROpcode::CheckedSMul, left, right, successBlock, failureBlock, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCheckedUMul(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name)
// "checkedumul"
{
    return createCheckedArithmetic(IROpcode::CheckedUMul, left, right, successBlock, failureBlock, name);
}
//---------------------------------------------------------------------------
// Comparisons
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The result of a comparison for left < right, equal, left > right
bool comparisonResult(IROpcode opcode, int order) {
    // The signedness has already gone into order, which is why CmpSLt and CmpULt share a case. The
    // default serves CmpSLe and CmpULe, so another opcode passed here would be treated as less or
    // equal.
    switch (opcode) {
        case IROpcode::CmpEq: return order == 0;
        case IROpcode::CmpNe: return order != 0;
        case IROpcode::CmpSLt:
        case IROpcode::CmpULt: return order < 0;
        default: return order <= 0;
    }
}
//---------------------------------------------------------------------------
/// -1, 0 or 1
template <typename T>
int orderOf(T a, T b) {
    // For doubles a NaN would be neither less nor greater and would come out as 0, that is, equal.
    // constantOrder therefore sorts NaN out before it calls this.
    return (a < b) ? -1 : ((b < a) ? 1 : 0);
}
//---------------------------------------------------------------------------
/// The order of two constants of one type code by the comparison; false when it cannot be decided
bool constantOrder(IROpcode opcode, uint32_t left, uint32_t right, const uint8_t* l, const uint8_t* r, int* order) {
    // The reading matters for bits such as 0xff in an i8: signed it is -1 and below 1, unsigned it
    // is 255 and above it. For CmpEq and CmpNe both readings lead to the same answer, so they take
    // the unsigned one.
    bool isSigned = opcode == IROpcode::CmpSLt || opcode == IROpcode::CmpSLe;
    switch (IRInstruction::typeCode(l)) {
        case IRTypeCode::Bool:
        // Bool and Ptr are ordered by their unsigned value even for the signed opcodes, so true is
        // greater than false.
        case IRTypeCode::Ptr: *order = orderOf(constantUnsignedValue(l), constantUnsignedValue(r)); return true;
        case IRTypeCode::Int8:
        case IRTypeCode::Int16:
        case IRTypeCode::Int32:
        case IRTypeCode::Int64:
            *order = isSigned ? orderOf(constantSignedValue(l), constantSignedValue(r)) : orderOf(constantUnsignedValue(l), constantUnsignedValue(r));
            return true;
        case IRTypeCode::Double: {
            double a = doubleOf(l), b = doubleOf(r);
            // A NaN is neither less than, equal to nor greater than a number, so no order can
            // express it. Returning false makes createComparison append the instruction.
            if (std::isnan(a) || std::isnan(b)) return false;
            *order = orderOf(a, b);
            return true;
        }
        case IRTypeCode::Data128:
            // Interned constants are equal exactly when their ids are; d128 has no order
            if (opcode != IROpcode::CmpEq && opcode != IROpcode::CmpNe) return false;
            *order = (left == right) ? 0 : 1;
            // The 1 stands for unequal and says nothing about which value is larger. That is
            // enough, since the check above lets just CmpEq and CmpNe through.
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createComparison(IROpcode opcode, uint32_t left, uint32_t right, std::string_view name)
// A comparison with its identities and folding
{
    IRTypeCode code = typeCodeOf(left);
    // A value equals itself even when it is unknown, so x <= x gives true and x < x gives false.
    // Doubles are left out because a NaN is not equal to itself.
    if (left == right && code != IRTypeCode::Double) return constBool(comparisonResult(opcode, 0));
    if (opcode == IROpcode::CmpEq || opcode == IROpcode::CmpNe) {
        // Equality with an integer 0 is turned into a null test of the other operand, whichever
        // side the 0 is on. createIsNull folds in turn, so comparing the constants 5 and 0 with
        // cmpeq gives false. A zero of type Ptr does not match here.
        uint32_t other = isIntegerConstant(*this, right, 0) ? left : (isIntegerConstant(*this, left, 0) ? right : noValue);
        if (other != noValue) return (opcode == IROpcode::CmpEq) ? createIsNull(other, name) : createIsNotNull(other, name);
    }
    // constantOrder reads both payloads according to the type of left, so constants of different
    // types must not reach it.
    if (isConstant(left) && isConstant(right) && code == typeCodeOf(right)) {
        int order;
        // The two record pointers are used up inside constantOrder, before constBool runs. If the
        // order cannot be decided, as with a NaN, control falls through to the append.
        if (constantOrder(opcode, left, right, record(left), record(right), &order)) return constBool(comparisonResult(opcode, order));
    }
    return appendBinary(opcode, IRTypeCode::Bool, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createUnorderedComparison(IROpcode opcode, uint32_t left, uint32_t right, std::string_view name)
// A double comparison that is true for unordered operands
{
    if (isConstant(left) && isConstant(right) && typeCodeOf(left) == IRTypeCode::Double && typeCodeOf(right) == IRTypeCode::Double) {
        double a = doubleOf(record(left)), b = doubleOf(record(right));
        // Negating the swapped comparison makes a NaN yield true: for a = 1 and b = NaN, b <= a is
        // false, so the result is true. For ordinary numbers !(b <= a) means a < b and !(b < a)
        // means a <= b. Writing it as a < b would lose the unordered case.
        return constBool((opcode == IROpcode::CmpSUOLt) ? !(b <= a) : !(b < a));
    }
    return appendBinary(opcode, IRTypeCode::Bool, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpEq(uint32_t left, uint32_t right, std::string_view name)
// "cmpeq"
{
    return createComparison(IROpcode::CmpEq, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpNe(uint32_t left, uint32_t right, std::string_view name)
// "cmpne"
{
    return createComparison(IROpcode::CmpNe, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpSLt(uint32_t left, uint32_t right, std::string_view name)
// "cmpslt"
{
    return createComparison(IROpcode::CmpSLt, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpULt(uint32_t left, uint32_t right, std::string_view name)
// "cmpult"
{
    return createComparison(IROpcode::CmpULt, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpSLe(uint32_t left, uint32_t right, std::string_view name)
// "cmpsle"
{
    return createComparison(IROpcode::CmpSLe, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpULe(uint32_t left, uint32_t right, std::string_view name)
// "cmpule"
{
    return createComparison(IROpcode::CmpULe, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpSUOLt(uint32_t left, uint32_t right, std::string_view name)
// "cmpsuolt"
{
    return createUnorderedComparison(IROpcode::CmpSUOLt, left, right, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCmpSUOLe(uint32_t left, uint32_t right, std::string_view name)
// "cmpsuole"
{
    return createUnorderedComparison(IROpcode::CmpSUOLe, left, right, name);
}
//---------------------------------------------------------------------------
// Unary operations
//---------------------------------------------------------------------------
uint32_t IRProgram::createIsNull(uint32_t operand, std::string_view name)
// "isnull"
{
    IRTypeCode code = typeCodeOf(operand);
    // Constants are folded for the types whose value can be read as a u64. Double and Data128
    // constants are not, and become an instruction like an unknown operand.
    if (isConstant(operand) && (code == IRTypeCode::Bool || code == IRTypeCode::Ptr || isIntegerCode(code))) return constBool(!constantUnsignedValue(record(operand)));
    return appendUnary(IROpcode::IsNull, IRTypeCode::Bool, operand, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createIsNotNull(uint32_t operand, std::string_view name)
// "isnotnull"
{
    IRTypeCode code = typeCodeOf(operand);
    // The foldable types are the same as in createIsNull, with the answer reversed. Comparisons by
    // cmpne with an integer 0 also end here.
    if (isConstant(operand) && (code == IRTypeCode::Bool || code == IRTypeCode::Ptr || isIntegerCode(code))) return constBool(constantUnsignedValue(record(operand)) != 0);
    return appendUnary(IROpcode::IsNotNull, IRTypeCode::Bool, operand, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createNot(uint32_t operand, std::string_view name)
// "not"
{
    IRTypeCode code = typeCodeOf(operand);
    if (isConstant(operand)) {
        // Bool needs its own rule, because the bitwise complement of 1 is not 0. Integers take the
        // complement of the bits: an i8 constant 5 gets 0xfa in its low byte.
        if (code == IRTypeCode::Bool) return constBool(!constantUnsignedValue(record(operand)));
        if (isIntegerCode(code)) return constInt(code, ~constantUnsignedValue(record(operand)));
    }
    return appendUnary(IROpcode::Not, code, operand, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createNeg(uint32_t operand, std::string_view name)
// "neg"
{
    IRTypeCode code = typeCodeOf(operand);
    if (isConstant(operand)) {
        // Negating the double flips its sign even for zero, so 0.0 becomes -0.0. Computing 0.0 - x
        // instead would give 0.0 there.
        if (code == IRTypeCode::Double) return constDouble(-doubleOf(record(operand)));
        // The subtraction is unsigned and may wrap without undefined behaviour. The smallest value
        // maps to itself: for an i8, 0 - 0x80 has 0x80 in its low byte again.
        if (isIntegerCode(code)) return constInt(code, 0 - constantUnsignedValue(record(operand)));
    }
    return appendUnary(IROpcode::Neg, code, operand, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createCtlz(uint32_t operand, std::string_view name)
// "ctlz"; a constant 0 gives the width, as the count instructions do
{
    IRTypeCode code = typeCodeOf(operand);
    if (isConstant(operand) && isIntegerCode(code)) {
        uint64_t value = constantUnsignedValue(record(operand));
        uint32_t width = widthOf(code);
        // The zeros are counted over 64 bits, so those above the type's width are subtracted. For
        // an i8 holding 1 this is 63 - 56 = 7; for an i32 holding 1 it is 63 - 32 = 31.
        return constInt(code, value ? std::countl_zero(value) - (64 - width) : width);
    }
    return appendUnary(IROpcode::Ctlz, code, operand, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createBswap(uint32_t operand, std::string_view name)
// "bswap"
{
    IRTypeCode code = typeCodeOf(operand);
    if (isConstant(operand) && isIntegerCode(code)) {
        uint64_t value = constantUnsignedValue(record(operand));
        // Swapping all eight bytes leaves the value's own bytes at the top, and the shift brings
        // them down again. For the i16 0x1234 the swap puts 0x3412 into the top 16 bits, and the
        // shift by 48 returns it. An i8 comes out unchanged.
        return constInt(code, __builtin_bswap64(value) >> (64 - widthOf(code)));
    }
    return appendUnary(IROpcode::BSwap, code, operand, name);
}
//---------------------------------------------------------------------------
// Casts
//---------------------------------------------------------------------------
uint32_t IRProgram::createCast(IROpcode opcode, uint32_t operand, IRTypeCode target, std::string_view name)
// A cast, folded for constant operands
{
    IRTypeCode source = typeCodeOf(operand);
    bool widthCast = opcode == IROpcode::ZExt || opcode == IROpcode::SExt || opcode == IROpcode::Trunc;
    // A change of width to the same type does nothing, so the operand is returned whether it is
    // constant or not. The other casts reinterpret or convert the value and are excluded from this
    // shortcut.
    if (widthCast && source == target) return operand;
    if (isConstant(operand)) {
        // r must not be used once a constant has been created, as that may grow the buffer. The
        // cases below respect this by reading the payload while forming the argument.
        const uint8_t* r = record(operand);
        // Pointers count as integers here because their payload can be read the same way. A
        // constant of another type breaks out of the integer cases and is appended as an
        // instruction.
        bool integerSource = source == IRTypeCode::Bool || isIntegerCode(source) || source == IRTypeCode::Ptr;
        switch (opcode) {
            case IROpcode::ZExt:
            case IROpcode::Trunc:
            case IROpcode::PtrToInt:
                // The unsigned reading fills the upper bits with zeros, so an i8 with the bits
                // 0xff extends to the i32 255. For a truncation, constInt receives the full source
                // value together with the narrower target type and has to reduce it.
                if (integerSource) return constInt(target, constantUnsignedValue(r));
                break;
            case IROpcode::SExt:
                // The signed reading repeats the sign bit upwards, so the i8 bits 0xff extend to
                // the i32 -1, where zext gives 255.
                if (integerSource) return constInt(target, static_cast<uint64_t>(constantSignedValue(r)));
                break;
            case IROpcode::IntToPtr:
                // The result is a pointer constant in any case; target plays no part in this
                // branch.
                if (integerSource) return constPointer(constantUnsignedValue(r));
                break;
            case IROpcode::SIToFP:
                // A double holds integers exactly up to 2^53, so a larger i64 constant may be
                // rounded here.
                if (integerSource) return constDouble(static_cast<double>(constantSignedValue(r)));
                break;
            case IROpcode::FPToBit:
                // This takes over the bits of the double without converting the number: 1.0
                // becomes 0x3ff0000000000000 and not 1.
                if (source == IRTypeCode::Double) return constInt(target, IRInstruction::doubleWord(r, IRInstruction::headerSize));
                break;
            case IROpcode::FPToSI: {
                // Only values inside the target's range fold; others are left to the backend
                if (source != IRTypeCode::Double || !isIntegerCode(target)) break;
                // The fraction is dropped toward zero before the range is tested. For an i8 the
                // limit is 2^7 = 128, so 127.9 folds to 127 and -128.7 to -128, while 128.0 is not
                // folded.
                double value = std::trunc(doubleOf(r));
                double limit = std::ldexp(1.0, static_cast<int>(widthOf(target)) - 1);
                // The upper bound is exclusive because the limit itself is one above the largest
                // value, while the lower bound is the smallest value. A NaN fails the comparisons
                // and is not folded. The test also keeps the conversion to int64_t defined, as
                // out-of-range values would be undefined behaviour in C++.
                if (value >= -limit && value < limit) return constInt(target, static_cast<uint64_t>(static_cast<int64_t>(value)));
                break;
            }
            default: break;
        }
    }
    // Constants whose case above ended in a break arrive here too, so a cast of a constant does
    // not guarantee a constant result.
    return appendUnary(opcode, target, operand, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createZExt(uint32_t operand, IRTypeCode target, std::string_view name)
// "zext"
{
    return createCast(IROpcode::ZExt, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSExt(uint32_t operand, IRTypeCode target, std::string_view name)
// "SExt"
{
    return createCast(IROpcode::SExt, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createTrunc(uint32_t operand, IRTypeCode target, std::string_view name)
// "trunc"
{
    return createCast(IROpcode::Trunc, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createFPToSI(uint32_t operand, IRTypeCode target, std::string_view name)
// "fptosi"
{
    return createCast(IROpcode::FPToSI, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createSIToFP(uint32_t operand, IRTypeCode target, std::string_view name)
// "sitofp"
{
    return createCast(IROpcode::SIToFP, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createFPToBit(uint32_t operand, IRTypeCode target, std::string_view name)
// "fptobit"
{
    return createCast(IROpcode::FPToBit, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createPtrToInt(uint32_t operand, IRTypeCode target, std::string_view name)
// "ptrtoint"
{
    return createCast(IROpcode::PtrToInt, operand, target, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createIntToPtr(uint32_t operand, IRTypeCode target, std::string_view name)
// "inttoptr"
{
    return createCast(IROpcode::IntToPtr, operand, target, name);
}
//---------------------------------------------------------------------------
// Other value operations
//---------------------------------------------------------------------------
uint32_t IRProgram::createSelect(uint32_t condition, uint32_t trueValue, uint32_t falseValue, std::string_view name)
// "select"
{
    // With the same value on both sides the condition does not matter, so this is tested first and
    // also works for an unknown condition.
    if (trueValue == falseValue) return trueValue;
    // The first payload byte alone decides, as in isTrue, so the condition must be a Bool. An
    // integer constant of 256 would have a first byte of 0 and select falseValue.
    if (isConstant(condition)) return record(condition)[IRInstruction::headerSize] ? trueValue : falseValue;
    // The result type is taken from trueValue, so falseValue must have the same type.
    uint32_t id = appendInstruction(IROpcode::Select, typeCodeOf(trueValue), 18, name);
    uint8_t* r = record(id);
    IRInstruction::setWord(r, 6, condition);
    IRInstruction::setWord(r, 10, trueValue);
    IRInstruction::setWord(r, 14, falseValue);
    return id;
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createBuildData128(uint32_t low, uint32_t high, std::string_view name)
// "builddata128"
{
    // Both halves must be constant; with one known half the value is still built by an
    // instruction. Each half is read as unsigned, so a narrower constant is not sign-extended.
    if (isConstant(low) && isConstant(high)) return constData128(constantUnsignedValue(record(low)), constantUnsignedValue(record(high)));
    return appendBinary(IROpcode::BuildData128, IRTypeCode::Data128, low, high, name);
}
//---------------------------------------------------------------------------
uint32_t IRProgram::createExtractData128(uint32_t value, uint32_t half, std::string_view name)
// "extractdata128"
{
    // half must be 0 or 1. It selects the 8 payload bytes at offset 6 for 0 and those at offset 14
    // for 1, and the result is an i64 constant.
    if (isConstant(value)) return constInt64(static_cast<int64_t>(IRInstruction::doubleWord(record(value), IRInstruction::headerSize + 8 * half)));
    uint32_t id = appendInstruction(IROpcode::ExtractData128, IRTypeCode::Int64, 11, name);
    uint8_t* r = record(id);
    IRInstruction::setWord(r, 6, value);
    // The half is a single byte at offset 10, which makes the record 11 bytes long. It must be
    // written and read as a byte, since a u32 access would reach beyond the record's fixed part.
    r[10] = static_cast<uint8_t>(half);
    return id;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
