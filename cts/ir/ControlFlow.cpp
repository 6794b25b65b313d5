#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The early exits of a loop of loopWithValues
struct LoopContext::ExitRecords {
    /// One exit: the block that branches to the exit, and the carried values there
    struct Record {
        /// The branching block
        uint32_t block;
        /// The values, one per carried value
        std::vector<uint32_t> values;
    };
    /// The exits in creation order
    std::vector<Record> records;
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of incoming pairs of a phi
uint32_t phiCount(const IRProgram& program, uint32_t phi)
// The count word
{
    return program.operandsOf<IRPhiOperands>(phi).count();
}
//---------------------------------------------------------------------------
/// Incoming pair index of a phi: {value, block}
std::pair<uint32_t, uint32_t> phiIncoming(const IRProgram& program, uint32_t phi, uint32_t index)
// Values first, then blocks
{
    auto operands = program.operandsOf<IRPhiOperands>(phi);
    return {operands.value(index), operands.block(index)};
}
//---------------------------------------------------------------------------
/// The three arguments of lockSpinlock
struct SpinlockCall {
    /// The code generator
    CodeGen* codegen;
    /// The arguments
    uint32_t arguments[3];
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void CodeGen::conditionalBranch(IRBool condition, uint32_t whenTrue, uint32_t whenFalse)
// Strips negations by swapping the targets; a constant gives "br"
{
    if (isTerminated()) return;
    while (auto operand = condition.notOperand()) {
        condition = *operand;
        std::swap(whenTrue, whenFalse);
    }
    switch (condition.constantValue()) {
        case 1: program->createBr(whenTrue); break;
        case 2: program->createBr(whenFalse); break;
        default: program->createCondBr(condition.id, whenTrue, whenFalse); break;
    }
}
//---------------------------------------------------------------------------
void CodeGen::branchIf(IRBool condition, uint32_t target)
// The constant false needs no block
{
    uint32_t constant = condition.constantValue();
    if (constant == 2) return;
    uint32_t cont = createBlock("cont");
    if (constant == 1)
        branch(target);
    else
        conditionalBranch(condition, target, cont);
    setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void CodeGen::branchIfNot(IRBool condition, uint32_t target)
// The constant true needs no block
{
    uint32_t constant = condition.constantValue();
    if (constant == 1) return;
    uint32_t cont = createBlock("cont");
    if (constant == 2)
        branch(target);
    else
        conditionalBranch(condition, cont, target);
    setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void CodeGen::ifThen(IRBool condition, Body body)
// A constant condition generates the body in place or not at all
{
    switch (condition.constantValue()) {
        case 1:
            body();
            if (isTerminated()) setInsertBlock(createBlock("cont"));
            return;
        case 2: return;
        default: break;
    }
    uint32_t thenBlock = createBlock("then");
    uint32_t cont = createBlock("cont");
    conditionalBranch(condition, thenBlock, cont);
    setInsertBlock(thenBlock);
    body();
    branch(cont);
    setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void CodeGen::ifThenElse(IRBool condition, Body thenBody, Body elseBody)
// A constant condition generates only the chosen body in place
{
    uint32_t constant = condition.constantValue();
    if (constant) {
        if (constant == 1)
            thenBody();
        else
            elseBody();
        if (isTerminated()) setInsertBlock(createBlock("cont"));
        return;
    }
    uint32_t thenBlock = createBlock("then");
    uint32_t elseBlock = createBlock("else");
    uint32_t cont = createBlock("cont");
    conditionalBranch(condition, thenBlock, elseBlock);
    setInsertBlock(thenBlock);
    thenBody();
    branch(cont);
    setInsertBlock(elseBlock);
    elseBody();
    branch(cont);
    setInsertBlock(cont);
}
//---------------------------------------------------------------------------
uint32_t CodeGen::mergeValues(uint32_t condition, uint32_t thenBlock, IRBool thenValue, uint32_t elseBlock, IRBool elseValue)
// True on the then side and false on the else side is the condition itself
{
    bool thenIsCondition = thenValue.id == condition || thenValue.constantValue() == 1;
    if (thenIsCondition && (elseValue.id == condition || elseValue.constantValue() == 2)) return condition;
    if (thenValue.id == elseValue.id) return thenValue.id;
    uint32_t phi = program->createPhi(program->typeCodeOf(thenValue.id), 2);
    program->setPhiIncoming(phi, 0, thenValue.id, thenBlock);
    program->setPhiIncoming(phi, 1, elseValue.id, elseBlock);
    return phi;
}
//---------------------------------------------------------------------------
uint32_t CodeGen::phi2(uint32_t blockA, uint32_t valueA, uint32_t blockB, uint32_t valueB)
// Equal values need no phi
{
    if (valueA == valueB) return valueA;
    const PhiEntry entries[2] = {{blockA, IRValue(this, valueA)}, {blockB, IRValue(this, valueB)}};
    return phi(entries, 2).id;
}
//---------------------------------------------------------------------------
uint32_t& LoopContext::doneBlock()
// Created on first use
{
    if (!done) done = codegen->createBlock("loopDone");
    return done;
}
//---------------------------------------------------------------------------
void LoopContext::exitIf(IRBool condition, const uint32_t* values, uint64_t count)
// Records the exit, then branches to the done block or on
{
    if (condition.constantValue() == 2) return;
    exits->records.push_back({codegen->currentBlock(), std::vector<uint32_t>(values, values + count)});
    uint32_t cont = codegen->createBlock("cont");
    codegen->conditionalBranch(condition, doneBlock(), cont);
    codegen->setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void CodeGen::loop(const char* name, LoopBody body, uint32_t doneBlock)
// The body branches back unless it ended terminated; continues in the done block when there is one
{
    uint32_t loopBlock = createBlock("loop");
    branch(loopBlock);
    program->setInsertBlock(loopBlock);
    LoopContext context(this, loopBlock, doneBlock, name, nullptr);
    body(context);
    branch(loopBlock);
    if (context.hasDoneBlock()) setInsertBlock(context.doneBlock());
}
//---------------------------------------------------------------------------
void CodeGen::loopWithValues(const char* name, IRBool enter, uint32_t count, const CarriedValue* carried, uint32_t* values, uint32_t* phis, LoopWithValuesBody body)
// Head phis with (initial, entry) and (next, back edge); exit phis over the head's pairs and the exits
{
    uint32_t loopBlock = createBlock("loop");
    uint32_t done = createBlock("loopDone");
    uint32_t entry = currentBlock();
    bool enterAlways = enter.constantValue() == 1;
    if (enterAlways)
        program->createBr(loopBlock);
    else
        program->createCondBr(enter.id, loopBlock, done);
    program->setInsertBlock(loopBlock);

    for (uint32_t index = 0; index < count; ++index) {
        uint32_t phi = program->createPhi(program->typeCodeOf(carried[index].initial), 2, carried[index].name);
        program->setPhiIncoming(phi, 0, carried[index].initial, entry);
        values[index] = phis[index] = phi;
    }

    LoopContext::ExitRecords exits;
    LoopContext context(this, loopBlock, done, name, &exits);
    LoopBodyResult result = body(context);
    if (!isTerminated()) {
        uint32_t backEdge = currentBlock();
        for (uint32_t index = 0; index < count; ++index) program->setPhiIncoming(phis[index], 1, values[index], backEdge);
        program->createCondBr(result.continueCondition.id, loopBlock, done);
    }
    setInsertBlock(done);

    for (uint32_t index = 0; index < count; ++index) {
        if (!((result.liveMask >> index) & 1)) {
            values[index] = IRValue::noValue;
            continue;
        }
        if (enterAlways && exits.records.empty()) continue;
        uint32_t headCount = phiCount(*program, phis[index]);
        auto slots = static_cast<uint32_t>(headCount + exits.records.size());
        uint32_t phi = program->createPhi(program->typeCodeOf(phis[index]), slots, carried[index].name);
        for (uint32_t slot = 0; slot < headCount; ++slot) {
            auto [value, block] = phiIncoming(*program, phis[index], slot);
            program->setPhiIncoming(phi, slot, value, block);
        }
        for (uint32_t record = 0; record < exits.records.size(); ++record) {
            const auto& exit = exits.records[record];
            program->setPhiIncoming(phi, headCount + record, exit.values.at(index), exit.block);
        }
        values[index] = phi;
    }
}
//---------------------------------------------------------------------------
void CodeGen::branchToOverflow(IRBool condition)
// The trap block is not needed for the constant false
{
    if (condition.constantValue() == 2) return;
    branchIf(condition, functionBuilder->overflowBlock());
}
//---------------------------------------------------------------------------
void CodeGen::branchToDiv0(IRBool condition)
// The trap block is not needed for the constant false
{
    if (condition.constantValue() == 2) return;
    branchIf(condition, functionBuilder->div0Block());
}
//---------------------------------------------------------------------------
void CodeGen::acquireSpinlock(IRPtr lock, int8_t base)
// Exchanges in "held"; when it was held already, the run-time function waits
{
    auto held = static_cast<uint8_t>(base + 1);
    const IRType byteType(IRTypeKind::Int8);
    IRUInt8 heldValue(*this, held);
    IRUInt8 old(this, lock.atomicExchange(byteType, heldValue));
    SpinlockCall call{this, {lock.id, heldValue.id, old.id}};
    ifThen(old >= held, [&call] { call.codegen->callRuntime(getIRRuntimeFunctions().lockSpinlock, call.arguments, 3); });
}
//---------------------------------------------------------------------------
void CodeGen::releaseSpinlock(IRPtr lock, int8_t base)
// Exchanges in "free"; when there were waiters, the run-time function wakes them
{
    auto held = static_cast<uint8_t>(base + 1);
    const IRType byteType(IRTypeKind::Int8);
    IRUInt8 old(this, lock.atomicExchange(byteType, IRUInt8(*this, static_cast<uint8_t>(base))));
    SpinlockCall call{this, {lock.id}};
    ifThen(old > held, [&call] { call.codegen->callRuntime(getIRRuntimeFunctions().unlockedSpinlock, call.arguments, 1); });
}
//---------------------------------------------------------------------------
void IRDouble::checkRange(double low, double high) const
// NaN and values outside [low, high] reach the "overflow" trap
{
    codegen->branchToOverflow(outOfRange(low, high));
}
//---------------------------------------------------------------------------
namespace {
/// The bits of the local tuple id
constexpr unsigned localTidBits = 54;
}
//---------------------------------------------------------------------------
IRUInt64 globalTidPartition(IRUInt64 tid)
// The top bits
{
    return tid >> uint64_t(localTidBits);
}
//---------------------------------------------------------------------------
IRUInt64 globalTidLocal(IRUInt64 tid)
// The low bits
{
    return tid & ((uint64_t(1) << localTidBits) - 1);
}
//---------------------------------------------------------------------------
IRUInt64 makeGlobalTid(IRUInt64 partition, IRUInt64 local)
// Partition in the top bits, local tuple id in the low bits
{
    return (partition << uint64_t(localTidBits)) | local;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
