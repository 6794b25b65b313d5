#include "cts/ir/IRValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The program of a handle
IRProgram& programOf(const IRValue& value)
// Through the handle's CodeGen
{
    return value.codegen->getProgram();
}
//---------------------------------------------------------------------------
/// The i32 constant of an element index
uint32_t indexConstant(const IRValue& value, int32_t index)
// Interned
{
    return programOf(value).constInt32(index);
}
//---------------------------------------------------------------------------
/// The index of an unsigned 32-bit element number
uint32_t unsignedIndex(IRUInt32 index)
// Zero-extended to i64
{
    return index.codegen->getProgram().createZExt(index.id, IRTypeCode::Int64);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRBool::IRBool(CodeGen& codegen, bool value)
// An interned constant
    : IRValue(&codegen, codegen.getProgram().constBool(value))
{
}
//---------------------------------------------------------------------------
uint32_t IRBool::constantValue() const
// Reads the payload byte of a constant
{
    const IRProgram& program = programOf(*this);
    if (!program.isConstant(id)) return 0;
    return program.record(id)[IRInstruction::headerSize] ? 1 : 2;
}
//---------------------------------------------------------------------------
std::optional<IRBool> IRBool::notOperand() const
// The operand word of a "not" record
{
    const IRProgram& program = programOf(*this);
    if (program.opcodeOf(id) != IROpcode::Not) return std::nullopt;
    return IRBool(codegen, program.operandsOf<IRUnaryOperands>(id).operand());
}
//---------------------------------------------------------------------------
uint32_t IRBool::select(uint32_t whenTrue, uint32_t whenFalse) const
// A constant condition picks directly
{
    switch (constantValue()) {
        case 1: return whenTrue;
        case 2: return whenFalse;
        default: return programOf(*this).createSelect(id, whenTrue, whenFalse);
    }
}
//---------------------------------------------------------------------------
IRTypedPtr IRBool::select(const IRVariable& a, const IRVariable& b) const
// The slot addresses are pointers to a's type
{
    return IRTypedPtr(codegen, select(a.id, b.id), a.type.pointerTo());
}
//---------------------------------------------------------------------------
IRBool IRBool::operator!() const
// "not"
{
    return IRBool(codegen, programOf(*this).createNot(id));
}
//---------------------------------------------------------------------------
IRBool IRBool::operator==(IRBool rhs) const
// "cmpeq"
{
    return IRBool(codegen, programOf(*this).createCmpEq(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRBool::operator!=(IRBool rhs) const
// "cmpne"
{
    return IRBool(codegen, programOf(*this).createCmpNe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRBool::operator<(IRBool rhs) const
// "cmpult"
{
    return IRBool(codegen, programOf(*this).createCmpULt(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRBool::operator<=(IRBool rhs) const
// "cmpule"
{
    return IRBool(codegen, programOf(*this).createCmpULe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRBool::operator>(IRBool rhs) const
// "cmpult" with swapped operands
{
    return IRBool(codegen, programOf(*this).createCmpULt(rhs.id, id));
}
//---------------------------------------------------------------------------
IRBool IRBool::operator>=(IRBool rhs) const
// "cmpule" with swapped operands
{
    return IRBool(codegen, programOf(*this).createCmpULe(rhs.id, id));
}
//---------------------------------------------------------------------------
IRBool IRBool::andIfPresent(IRBool other) const
// "and" of two present values
{
    if (!isPresent()) return other;
    if (!other.isPresent()) return *this;
    return IRBool(codegen, programOf(*this).createAnd(id, other.id));
}
//---------------------------------------------------------------------------
IRBool IRBool::orIfPresent(IRBool other) const
// "or" of two present values
{
    if (!isPresent()) return other;
    if (!other.isPresent()) return *this;
    return IRBool(codegen, programOf(*this).createOr(id, other.id));
}
//---------------------------------------------------------------------------
IRDouble::IRDouble(CodeGen& codegen, double value)
// An interned constant, by its bits
    : IRValue(&codegen, codegen.getProgram().constDouble(value))
{
}
//---------------------------------------------------------------------------
IRDouble IRDouble::fromInt(IRValue integer)
// "sitofp"
{
    return IRDouble(integer.codegen, programOf(integer).createSIToFP(integer.id, IRTypeCode::Double));
}
//---------------------------------------------------------------------------
IRBool IRDouble::operator==(IRDouble rhs) const
// "cmpeq"
{
    return IRBool(codegen, programOf(*this).createCmpEq(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::operator!=(IRDouble rhs) const
// "cmpne"
{
    return IRBool(codegen, programOf(*this).createCmpNe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::operator<(IRDouble rhs) const
// "cmpslt"
{
    return IRBool(codegen, programOf(*this).createCmpSLt(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::operator<=(IRDouble rhs) const
// "cmpsle"
{
    return IRBool(codegen, programOf(*this).createCmpSLe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::operator>(IRDouble rhs) const
// "cmpslt" with swapped operands
{
    return IRBool(codegen, programOf(*this).createCmpSLt(rhs.id, id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::operator>=(IRDouble rhs) const
// "cmpsle" with swapped operands
{
    return IRBool(codegen, programOf(*this).createCmpSLe(rhs.id, id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::lessOrUnordered(IRDouble rhs) const
// "cmpsuolt"
{
    return IRBool(codegen, programOf(*this).createCmpSUOLt(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::lessOrEqualOrUnordered(IRDouble rhs) const
// "cmpsuole"
{
    return IRBool(codegen, programOf(*this).createCmpSUOLe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::operator-() const
// 0.0 - value, so that the constant 0.0 stays positive
{
    return IRDouble(codegen, programOf(*this).createSub(programOf(*this).constDouble(0.0), id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::operator+(IRDouble rhs) const
// "add"
{
    return IRDouble(codegen, programOf(*this).createAdd(id, rhs.id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::operator-(IRDouble rhs) const
// "sub"
{
    return IRDouble(codegen, programOf(*this).createSub(id, rhs.id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::operator*(IRDouble rhs) const
// "mul"
{
    return IRDouble(codegen, programOf(*this).createMul(id, rhs.id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::operator/(IRDouble rhs) const
// "sdiv"
{
    return IRDouble(codegen, programOf(*this).createSDiv(id, rhs.id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::operator%(IRDouble rhs) const
// "srem" (fmod)
{
    return IRDouble(codegen, programOf(*this).createSRem(id, rhs.id));
}
//---------------------------------------------------------------------------
IRDouble IRDouble::pow(IRDouble rhs) const
// "pow"
{
    return IRDouble(codegen, programOf(*this).createPow(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRDouble::outOfRange(double low, double high) const
// value <u low (NaN included) or high < value
{
    IRProgram& program = programOf(*this);
    uint32_t below = program.createCmpSUOLt(id, program.constDouble(low));
    uint32_t above = program.createCmpSLt(program.constDouble(high), id);
    return IRBool(codegen, program.createOr(below, above));
}
//---------------------------------------------------------------------------
IRData128::IRData128(CodeGen& codegen, uint64_t low, uint64_t high)
// An interned constant
    : IRValue(&codegen, codegen.getProgram().constData128(low, high))
{
}
//---------------------------------------------------------------------------
IRData128 IRData128::build(IRUInt64 low, IRUInt64 high)
// "builddata128"
{
    return IRData128(low.codegen, programOf(low).createBuildData128(low.id, high.id));
}
//---------------------------------------------------------------------------
IRUInt64 IRData128::extract(uint32_t half) const
// "extractdata128"
{
    return IRUInt64(codegen, programOf(*this).createExtractData128(id, half));
}
//---------------------------------------------------------------------------
IRPtr::IRPtr(CodeGen& codegen)
// The constant 0
    : IRValue(&codegen, codegen.getProgram().constPointer(0))
{
}
//---------------------------------------------------------------------------
IRPtr::IRPtr(CodeGen& codegen, const void* address)
// A pointer constant
    : IRValue(&codegen, codegen.getProgram().constPointer(reinterpret_cast<uintptr_t>(address)))
{
}
//---------------------------------------------------------------------------
IRPtr IRPtr::fromUInt64(IRUInt64 address)
// "inttoptr"
{
    return IRPtr(address.codegen, programOf(address).createIntToPtr(address.id, IRTypeCode::Ptr));
}
//---------------------------------------------------------------------------
IRPtr IRPtr::elementAt(int32_t index, const IRType& t) const
// Index 0 is the pointer itself
{
    if (!index) return *this;
    return elementAtValue(IRValue(codegen, indexConstant(*this, index)), t);
}
//---------------------------------------------------------------------------
IRPtr IRPtr::elementAtValue(IRValue index, const IRType& t) const
// "getelementptr" with one index
{
    return IRPtr(codegen, programOf(*this).createGetElementPtr(t, id, &index.id, 1));
}
//---------------------------------------------------------------------------
IRPtr IRPtr::elementAtUnsigned(IRUInt32 index, const IRType& t) const
// The index zero-extended
{
    return elementAtValue(IRValue(codegen, unsignedIndex(index)), t);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::loadAt(int32_t index, const IRType& t) const
// "load" with the index constant
{
    return loadAtValue(IRValue(codegen, indexConstant(*this, index)), t);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::loadAtValue(IRValue index, const IRType& t) const
// "load" with one index
{
    return programOf(*this).createLoad(t, id, &index.id, 1);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::loadAtUnsigned(IRUInt32 index, const IRType& t) const
// The index zero-extended
{
    return loadAtValue(IRValue(codegen, unsignedIndex(index)), t);
}
//---------------------------------------------------------------------------
void IRPtr::storeAt(int32_t index, const IRType& t, IRValue value) const
// "store" with the index constant
{
    storeAtValue(IRValue(codegen, indexConstant(*this, index)), t, value);
}
//---------------------------------------------------------------------------
void IRPtr::storeAtValue(IRValue index, const IRType& t, IRValue value) const
// "store" with one index
{
    programOf(*this).createStore(t, value.id, id, &index.id, 1);
}
//---------------------------------------------------------------------------
void IRPtr::storeAtUnsigned(IRUInt32 index, const IRType& t, IRValue value) const
// The index zero-extended
{
    storeAtValue(IRValue(codegen, unsignedIndex(index)), t, value);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::load(const IRType& t) const
// "load" without indices
{
    return programOf(*this).createLoad(t, id, nullptr, 0);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::atomicLoad(const IRType& t) const
// "atomicload" without indices
{
    return programOf(*this).createAtomicLoad(t, id, nullptr, 0);
}
//---------------------------------------------------------------------------
void IRPtr::store(const IRType& t, IRValue value) const
// "store" without indices
{
    programOf(*this).createStore(t, value.id, id, nullptr, 0);
}
//---------------------------------------------------------------------------
void IRPtr::atomicStore(const IRType& t, IRValue value) const
// "atomicstore" without indices
{
    programOf(*this).createAtomicStore(t, value.id, id, nullptr, 0);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::atomicAdd(const IRType& t, IRValue value) const
// "atomicrmwadd"
{
    return programOf(*this).createAtomicRmwAdd(t, value.id, id);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::atomicExchange(const IRType& t, IRValue value) const
// "atomicrmwxchg"
{
    return programOf(*this).createAtomicRmwXchg(t, value.id, id);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::atomicMax(const IRType& t, IRValue value) const
// "atomicrmwumax"
{
    return programOf(*this).createAtomicRmwUMax(t, value.id, id);
}
//---------------------------------------------------------------------------
uint32_t IRPtr::atomicCompareExchange(const IRType& t, IRValue expected, IRValue desired, uint32_t& previous) const
// "atomiccmpxchg" and its "overflowresult"
{
    return programOf(*this).createAtomicCmpXchg(t, expected.id, desired.id, id, &previous);
}
//---------------------------------------------------------------------------
IRPtr IRPtr::memberAt(int32_t member, const IRType& t) const
// Index path [0, member]
{
    const uint32_t indices[2] = {indexConstant(*this, 0), indexConstant(*this, member)};
    return IRPtr(codegen, programOf(*this).createGetElementPtr(t, id, indices, 2));
}
//---------------------------------------------------------------------------
IRPtr IRPtr::memberElementAt(int32_t member, const IRType& t) const
// Index path [0, member, 0]
{
    const uint32_t zero = indexConstant(*this, 0);
    const uint32_t indices[3] = {zero, indexConstant(*this, member), zero};
    return IRPtr(codegen, programOf(*this).createGetElementPtr(t, id, indices, 3));
}
//---------------------------------------------------------------------------
uint32_t IRPtr::loadMember(int32_t member, const IRType& t) const
// "load" with the index path [0, member]
{
    const uint32_t indices[2] = {indexConstant(*this, 0), indexConstant(*this, member)};
    return programOf(*this).createLoad(t, id, indices, 2);
}
//---------------------------------------------------------------------------
void IRPtr::storeMember(int32_t member, const IRType& t, IRValue value) const
// "store" with the index path [0, member]
{
    const uint32_t indices[2] = {indexConstant(*this, 0), indexConstant(*this, member)};
    programOf(*this).createStore(t, value.id, id, indices, 2);
}
//---------------------------------------------------------------------------
IRInt64 IRPtr::distance(IRPtr other, const IRType& t) const
// The byte difference divided by the element size
{
    IRProgram& program = programOf(*this);
    uint32_t address = program.createPtrToInt(id, IRTypeCode::Int64);
    uint32_t otherAddress = program.createPtrToInt(other.id, IRTypeCode::Int64);
    uint32_t bytes = program.createSub(address, otherAddress);
    uint64_t size = t.sizeAndAlignment(nullptr);
    if (size == 1) return IRInt64(codegen, bytes);
    return IRInt64(codegen, program.createSDiv(bytes, program.constInt64(static_cast<int64_t>(size))));
}
//---------------------------------------------------------------------------
IRBool IRPtr::operator==(IRPtr rhs) const
// "cmpeq"
{
    return IRBool(codegen, programOf(*this).createCmpEq(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRPtr::operator!=(IRPtr rhs) const
// "cmpne"
{
    return IRBool(codegen, programOf(*this).createCmpNe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRPtr::operator<(IRPtr rhs) const
// "cmpult"
{
    return IRBool(codegen, programOf(*this).createCmpULt(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRPtr::operator<=(IRPtr rhs) const
// "cmpule"
{
    return IRBool(codegen, programOf(*this).createCmpULe(id, rhs.id));
}
//---------------------------------------------------------------------------
IRBool IRPtr::isNull() const
// "isnull"
{
    return IRBool(codegen, programOf(*this).createIsNull(id));
}
//---------------------------------------------------------------------------
IRBool IRPtr::isNotNull() const
// "isnotnull"
{
    return IRBool(codegen, programOf(*this).createIsNotNull(id));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The pointer and indices through which a byte pointer reaches its t
struct ByteAccess {
    /// The pointer
    uint32_t pointer;
    /// The index, if any
    uint32_t index;
    /// The number of indices (0 or 1)
    uint32_t indexCount;
};
//---------------------------------------------------------------------------
/// The access of t at base + offset
ByteAccess byteAccess(const IRBytePtr& base, int32_t offset, const IRType& t)
// An element index when the offset is a multiple of a power-of-two size, else a byte address
{
    IRProgram& program = base.codegen->getProgram();
    if (!offset) return {base.id, 0, 0};
    uint64_t size = t.sizeAndAlignment(nullptr);
    auto byteOffset = static_cast<uint32_t>(offset);
    if (std::has_single_bit(size) && !(byteOffset & (size - 1))) return {base.id, program.constInt32(offset >> std::countr_zero(size)), 1};
    uint32_t index = program.createZExt(program.constInt32(offset), IRTypeCode::Int64);
    uint32_t address = program.createGetElementPtr(IRType(IRTypeKind::Int8), base.id, &index, 1);
    return {address, 0, 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t IRBytePtr::load(int32_t offset, const IRType& t) const
// "load" at the combined offset
{
    ByteAccess access = byteAccess(*this, this->offset + offset, t);
    return codegen->getProgram().createLoad(t, access.pointer, &access.index, access.indexCount);
}
//---------------------------------------------------------------------------
void IRBytePtr::store(int32_t offset, const IRType& t, IRValue value) const
// "store" at the combined offset
{
    ByteAccess access = byteAccess(*this, this->offset + offset, t);
    codegen->getProgram().createStore(t, value.id, access.pointer, &access.index, access.indexCount);
}
//---------------------------------------------------------------------------
IRVariable::IRVariable(CodeGen& codegen, const IRType& t, const char* name)
// A new "functionvar" of the current builder's function
    : IRValue(&codegen, codegen.getProgram().createFunctionVar(codegen.getFunctionBuilder()->getFunctionIndex(), t, name)), type(t)
{
    codegen.getFunctionBuilder()->adoptSlot(id);
}
//---------------------------------------------------------------------------
void IRVariable::release()
// Into the pool of the current builder, when the slot is its function's
{
    if (id == noValue) return;
    codegen->getFunctionBuilder()->releaseSlot(type, id);
    id = noValue;
    type = IRType();
}
//---------------------------------------------------------------------------
IRVariable& IRVariable::operator=(IRVariable&& other) noexcept
// Releases the own slot, then takes the other's
{
    if (this != &other) {
        release();
        codegen = other.codegen;
        id = other.id;
        type = std::move(other.type);
        other.id = noValue;
    }
    return *this;
}
//---------------------------------------------------------------------------
IRVariable IRVariable::temp(CodeGen& codegen, const IRType& t)
// The first pooled slot of an equal type, else a new slot "temp"
{
    FunctionBuilder::TemporaryPool& pool = codegen.getFunctionBuilder()->temporaries();
    auto found = pool.lower_bound(t);
    if (found != pool.end() && IRType::compare(found->first, t) == 0) {
        uint32_t id = found->second;
        pool.erase(found);
        return IRVariable(&codegen, id, t);
    }
    return IRVariable(codegen, t, "temp");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
