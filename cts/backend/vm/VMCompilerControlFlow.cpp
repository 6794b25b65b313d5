#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/vm/VMCompiler.hpp"
#include "cts/backend/vm/VMDataRecords.hpp"
#include "cts/backend/vm/VMProgram.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <algorithm>
#include <cstddef>
#include <stdexcept>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
// The fields of a coroutine's state that compiled code reads and writes
/// The resume point; its low half is the dispatch index
constexpr uint32_t resumePointOffset = offsetof(Backend::CoroutineState, state);
/// The state that gets control back when the coroutine finishes
constexpr uint32_t previousStateOffset = offsetof(Backend::CoroutineState, previousState);
/// The result, or the state of the coroutine being waited for
constexpr uint32_t returnValuesOffset = offsetof(Backend::CoroutineState, returnValues);
//---------------------------------------------------------------------------
/// The table of a coroutine's resume points: a dense switch over 32-bit keys from 0
using ResumeDispatchTable = DenseSwitchTable<uint32_t>;
//---------------------------------------------------------------------------
/// The key of a switch case constant at the switch's width: the constant's
/// value sign-extended from its own type (a bool is 0 or 1), cut to the width
uint64_t caseKey(const uint8_t* constant, uint32_t width)
// Keys compare as unsigned numbers of the switch's width, as the interpreter compares them
{
    uint64_t value = (IRInstruction::typeCode(constant) == IRTypeCode::Bool) ? constantUnsignedValue(constant) : static_cast<uint64_t>(constantSignedValue(constant));
    return (width < 8) ? value & ((uint64_t(1) << (8 * width)) - 1) : value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool VMCompiler::beginsWithPhi(uint32_t block) const
// The phis come first
{
    const IRBlock& target = program.block(block);
    return !target.instructions.empty() && program.opcodeOf(target.instructions.front()) == IROpcode::Phi;
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::positionOf(uint32_t block) const
// From the analysis
{
    return analysis.blockPosition(block);
}
//---------------------------------------------------------------------------
bool VMCompiler::isNextBlock(uint32_t block) const
// The block right after the current one in the order
{
    return positionOf(block) == currentBlock + 1;
}
//---------------------------------------------------------------------------
void VMCompiler::storeResident(uint32_t value, uint32_t reg)
// Only state-resident values of a coroutine
{
    if (!stateRegister) return;
    const ValueSlot& slot = analysis.slotOf(value);
    if (slot.flags & ValueSlot::residentFlag) emitSizedStore(stateRegister, reg, slot.stateOffset(), slot.size);
}
//---------------------------------------------------------------------------
void VMCompiler::emitPhiMoves(uint32_t source, uint32_t target, std::vector<VMOperand>& destinations)
// A parallel copy: moves whose destination nobody reads any more go first; cycles are broken with temporaries
{
    movesInProgress = true;
    /// One phi of the target with an incoming value from the source
    struct Move {
        /// The phi
        uint32_t phi;
        /// Its incoming value
        uint32_t incoming;
        /// The size of the incoming value
        uint32_t size;
        /// The index of the incoming value among the moves when it is one of these phis, else -1
        int32_t readFrom = -1;
        /// The phis still to read this one
        uint32_t readers = 0;
        /// The register holding the saved incoming value, 0 = none
        uint32_t temporary = 0;
    };
    std::vector<Move> moves;
    for (uint32_t id : program.block(target).instructions) {
        if (program.opcodeOf(id) != IROpcode::Phi) break;
        uint32_t incoming = phiIncomingFor(program.record(id), source);
        if (incoming != noValue) moves.push_back({id, incoming, sizeOf(incoming)});
    }
    auto emitMove = [&](Move& move) {
        VMOperand destination = getDestination(move.phi);
        if (move.temporary) {
            emitCopy(destination.reg, move.temporary, move.size);
        } else {
            VMOperand value = getOperand(move.incoming);
            copyOperand(destination.reg, value, move.size);
        }
        storeResident(move.phi, destination.reg);
        destinations.push_back(std::move(destination));
    };

    if (moves.size() <= 1) {
        for (Move& move : moves) emitMove(move);
    } else {
        std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.phi < b.phi; });
        auto count = static_cast<uint32_t>(moves.size());
        for (Move& move : moves) {
            auto reader = std::lower_bound(moves.begin(), moves.end(), move.incoming, [](const Move& m, uint32_t id) { return m.phi < id; });
            if (reader == moves.end() || reader->phi != move.incoming) continue;
            move.readFrom = static_cast<int32_t>(reader - moves.begin());
            ++reader->readers;
        }
        std::vector<uint32_t> ready, next;
        uint32_t remaining = 0;
        for (uint32_t index = 0; index < count; ++index) {
            if (moves[index].readers)
                ++remaining;
            else
                ready.push_back(index);
        }
        // A move no longer reads its source phi; the source may become ready
        auto dropReader = [&](Move& move) {
            if (move.readFrom < 0) return;
            Move& read = moves[move.readFrom];
            if (--read.readers == 0) {
                next.push_back(static_cast<uint32_t>(move.readFrom));
                --remaining;
            }
        };
        uint32_t scanStart = 0;
        while (true) {
            for (uint32_t index : ready) {
                Move& move = moves[index];
                if (!move.temporary) dropReader(move);
                emitMove(move);
            }
            if (next.empty()) {
                if (!remaining) break;
                // Break a cycle: save the incoming value of the first phi still read
                uint32_t broken = scanStart;
                for (uint32_t step = 0; step < count && !moves[broken].readers; ++step) broken = (broken + 1) % count;
                scanStart = (broken + 1) % count;
                Move& move = moves[broken];
                move.temporary = allocateSlot(move.size);
                VMOperand value = getOperand(move.incoming);
                copyOperand(move.temporary, value, move.size);
                dropReader(move);
            }
            ready.swap(next);
            next.clear();
        }
        for (Move& move : moves)
            if (move.temporary) releaseSlot(move.temporary, move.size);
    }
    movesInProgress = false;
}
//---------------------------------------------------------------------------
void VMCompiler::jumpTo(uint32_t target, std::vector<VMOperand>& destinations)
// The steps of an unconditional branch
{
    if (stateRegister) flushFrameStores();
    emitPhiMoves(analysis.blockOrder[currentBlock], target, destinations);
    if (stateRegister) clearMarks();
    if (!isNextBlock(target)) emit(VMOpcode::Br, blockTarget(target, 0), 0);
}
//---------------------------------------------------------------------------
void VMCompiler::compileBr(uint32_t id)
// Moves, then a jump unless the target comes next
{
    std::vector<VMOperand> destinations;
    jumpTo(program.operandsOf<IRBranchOperands>(id).target(), destinations);
}
//---------------------------------------------------------------------------
void VMCompiler::compileCondBr(uint32_t id)
// Moves before the branch where that is safe, else in edge stubs behind it
{
    auto branch = program.operandsOf<IRCondBranchOperands>(id);
    uint32_t trueBlock = branch.trueBlock(), falseBlock = branch.falseBlock();
    uint32_t condition = branch.condition();
    std::vector<VMOperand> destinations;
    VMOperand test = getOperand(condition);
    if (test.isConstant || trueBlock == falseBlock) {
        uint32_t target = (!test.isConstant || test.constant) ? trueBlock : falseBlock;
        test.release();
        return jumpTo(target, destinations);
    }
    if (stateRegister) flushFrameStores();

    uint32_t current = analysis.blockOrder[currentBlock];
    // The leading phis of a block
    auto phisOf = [&](uint32_t block) {
        std::vector<uint32_t> phis;
        for (uint32_t phi : program.block(block).instructions) {
            if (program.opcodeOf(phi) != IROpcode::Phi) break;
            phis.push_back(phi);
        }
        return phis;
    };
    std::vector<uint32_t> truePhis = phisOf(trueBlock), falsePhis = phisOf(falseBlock);
    // Does a phi's live range cover a block?
    auto liveAt = [&](uint32_t phi, uint32_t block) {
        const ValueLiveness* liveness = analysis.livenessOf(phi);
        uint32_t position = positionOf(block);
        return liveness && liveness->seen && liveness->start <= position && position <= liveness->end;
    };
    bool split = truePhis.size() + falsePhis.size() > 6;
    for (uint32_t index = 0; index < falsePhis.size() && index < 32 && !split; ++index) {
        uint32_t incoming = phiIncomingFor(program.record(falsePhis[index]), current);
        split = std::find(truePhis.begin(), truePhis.end(), incoming) != truePhis.end();
    }
    for (uint32_t phi : truePhis) split = split || liveAt(phi, falseBlock) || phi == condition;
    for (uint32_t phi : falsePhis) split = split || liveAt(phi, trueBlock) || phi == condition;

    if (!split) {
        emitPhiMoves(current, trueBlock, destinations);
        emitPhiMoves(current, falseBlock, destinations);
        uint32_t trueTarget = blockTarget(trueBlock, 1), falseTarget = blockTarget(falseBlock, 2);
        emit(VMOpcode::CondBr, test.reg, trueTarget, falseTarget);
    } else {
        bool trueHasPhi = !truePhis.empty(), falseHasPhi = !falsePhis.empty();
        uint32_t trueTarget = trueHasPhi ? 0 : blockTarget(trueBlock, 1), falseTarget = falseHasPhi ? 0 : blockTarget(falseBlock, 2);
        auto branch = static_cast<uint32_t>(vm.code.size());
        emit(VMOpcode::CondBr, test.reg, trueTarget, falseTarget);
        if (trueHasPhi) {
            patchWord(branch, 1, static_cast<uint32_t>(vm.code.size()));
            emitPhiMoves(current, trueBlock, destinations);
            emit(VMOpcode::Br, blockTarget(trueBlock, 0), 0);
        }
        if (falseHasPhi) {
            patchWord(branch, 2, static_cast<uint32_t>(vm.code.size()));
            emitPhiMoves(current, falseBlock, destinations);
            if (!isNextBlock(falseBlock)) emit(VMOpcode::Br, blockTarget(falseBlock, 0), 0);
        }
    }
    if (stateRegister) clearMarks();
}
//---------------------------------------------------------------------------
void VMCompiler::compileSwitch(uint32_t id)
// A dense or sorted key table in the data segment; edges into phis get one stub per target block
{
    auto switchOperands = program.operandsOf<IRSwitchOperands>(id);
    uint32_t count = switchOperands.count(), value = switchOperands.value();
    uint32_t defaultBlock = switchOperands.defaultBlock();
    struct Case {
        /// The key at the switch's width
        uint64_t key;
        /// The target block
        uint32_t block;
    };
    uint32_t width = sizeOf(value);
    int e = vmSizeLog2(width);
    if (e < 0 || e > 3) IRAnalyzerBase::fail("switch index not supported");
    std::vector<Case> cases;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* constant = program.record(switchOperands.caseValue(index));
        cases.push_back({caseKey(constant, width), switchOperands.caseBlock(index)});
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return (a.key != b.key) ? a.key < b.key : a.block < b.block; });
    bool dense = !cases.empty() && cases.back().key - cases.front().key + 1 == cases.size();

    // The table; target words of blocks without phis are patched when the blocks start
    uint32_t tableOffset = alignData();
    auto targetWord = [&](uint32_t index) {
        return tableOffset + withVMSwitchKey(width, [&](auto key) {
                   using Key = decltype(key);
                   return dense ? DenseSwitchTable<Key>::targetOffset(index) : SwitchTable<Key>::targetOffset(index);
               });
    };
    auto targetOf = [&](uint32_t block, uint32_t wordOffset) { return beginsWithPhi(block) ? 0 : blockTarget(block, wordOffset); };
    std::vector<uint8_t> table;
    withVMSwitchKey(width, [&](auto key) {
        using Key = decltype(key);
        if (dense) {
            uint32_t defaultTarget = targetOf(defaultBlock, tableOffset + offsetof(DenseSwitchTable<Key>, defaultTarget));
            appendVMRecord(table, DenseSwitchTable<Key>{count, defaultTarget, static_cast<Key>(cases.front().key)});
            for (uint32_t index = 0; index < count; ++index) appendVMRecord(table, targetOf(cases[index].block, targetWord(index)));
        } else {
            uint32_t defaultTarget = targetOf(defaultBlock, tableOffset + offsetof(SwitchTable<Key>, defaultTarget));
            appendVMRecord(table, SwitchTable<Key>{count, defaultTarget});
            for (uint32_t index = 0; index < count; ++index)
                appendVMRecord(table, typename SwitchTable<Key>::Entry{static_cast<Key>(cases[index].key), targetOf(cases[index].block, targetWord(index))});
        }
    });
    appendData(table.data(), table.size());

    VMOperand index = getOperandInSlot(value);
    if (stateRegister) flushFrameStores();
    emit(vmOpcodeAfter(dense ? VMOpcode::SwitchDense8 : VMOpcode::Switch8, e), index.reg, tableOffset);

    std::vector<VMOperand> destinations;
    std::vector<std::pair<uint32_t, uint32_t>> stubs;
    uint32_t current = analysis.blockOrder[currentBlock];
    for (uint32_t position = 0; position < count; ++position) {
        uint32_t block = cases[position].block;
        if (!beginsWithPhi(block)) continue;
        auto stub = std::find_if(stubs.begin(), stubs.end(), [&](auto& entry) { return entry.first == block; });
        if (stub != stubs.end()) {
            storeLittleEndian32(vm.data.data() + targetWord(position), stub->second);
            continue;
        }
        auto start = static_cast<uint32_t>(vm.code.size());
        storeLittleEndian32(vm.data.data() + targetWord(position), start);
        stubs.emplace_back(block, start);
        emitPhiMoves(current, block, destinations);
        emit(VMOpcode::Br, blockTarget(block, 0), 0);
    }
    if (beginsWithPhi(defaultBlock)) {
        storeLittleEndian32(vm.data.data() + tableOffset + offsetof(SwitchTable<uint8_t>, defaultTarget), static_cast<uint32_t>(vm.code.size()));
        emitPhiMoves(current, defaultBlock, destinations);
        if (!isNextBlock(defaultBlock)) emit(VMOpcode::Br, blockTarget(defaultBlock, 0), 0);
    }
    if (stateRegister) clearMarks();
}
//---------------------------------------------------------------------------
void VMCompiler::compileChecked(uint32_t id, VMOpcode family)
// The Trap form jumps to the failure block on overflow; the success edge gets the moves
{
    auto checked = program.operandsOf<IRCheckedOperands>(id);
    uint32_t successBlock = checked.successBlock(), failureBlock = checked.failureBlock();
    VMOperand lhs = getOperandInSlot(checked.left()), rhs = getOperandInSlot(checked.right());
    if (stateRegister) flushFrameStores();
    VMOperand destination = getDestination(id);
    int width = std::max(0, static_cast<int>(typeOf(id)) - static_cast<int>(IRTypeCode::Int8));
    emit(vmOpcodeAfter(family, std::min(width, 3)), destination.reg, lhs.reg, rhs.reg, blockTarget(failureBlock, 3));
    // A traced result is printed here: past the jump to the success block the trace would never run
    if (irTracing) traceAfter(id);
    // The result is defined only on the success edge, so its state copy is written there
    if (stateRegister) flushFrameStores();
    std::vector<VMOperand> destinations;
    emitPhiMoves(analysis.blockOrder[currentBlock], successBlock, destinations);
    if (stateRegister) clearMarks();
    if (!isNextBlock(successBlock)) emit(VMOpcode::Br, blockTarget(successBlock, 0), 0);
}
//---------------------------------------------------------------------------
void VMCompiler::compileReturn(uint32_t id)
// Return forms by size; a finished coroutine hands back its previous state
{
    bool withValue = program.opcodeOf(id) == IROpcode::Return;
    VMOperand value;
    uint32_t size = 0;
    if (withValue) {
        uint32_t returned = program.operandsOf<IRUnaryOperands>(id).operand();
        value = getOperandInSlot(returned);
        size = sizeOf(returned);
    }
    if (stateRegister) {
        flushFrameStores();
        if (withValue) emitSizedStore(stateRegister, value.reg, returnValuesOffset, size);
        emit(VMOpcode::Load64, stateRegister, stateRegister, previousStateOffset);
        emit(VMOpcode::Return64, stateRegister, 0);
        return;
    }
    if (!withValue) return emit(VMOpcode::ReturnVoid, 0, 0);
    switch (size) {
        case 1: return emit(VMOpcode::Return8, value.reg, 0);
        case 2: return emit(VMOpcode::Return16, value.reg, 0);
        case 4: return emit(VMOpcode::Return32, value.reg, 0);
        case 8: return emit(VMOpcode::Return64, value.reg, 0);
        default: return emit(VMOpcode::Return, value.reg, size);
    }
}
//---------------------------------------------------------------------------
void VMCompiler::compileCallBuiltin(uint32_t id)
// memcpy and memset with three register operands
{
    auto call = program.operandsOf<IRCallOperands>(id);
    uint32_t builtin = call.callee(), count = call.count();
    std::vector<VMOperand> arguments;
    for (uint32_t argument : call.arguments()) arguments.push_back(getOperandInSlot(argument));
    if ((builtin != IRProgram::Memcpy && builtin != IRProgram::Memset) || count < 3) return;
    emit((builtin == IRProgram::Memcpy) ? VMOpcode::Memcpy : VMOpcode::Memset, arguments[0].reg, arguments[1].reg, arguments[2].reg);
}
//---------------------------------------------------------------------------
uint32_t VMCompiler::nextResumePoint()
// Stores the point's number in the state; the caller records where it continues
{
    const CoroutineFrame* frame = program.function(functionIndex).coroutineFrame.get();
    uint32_t point = ++resumeCounter;
    if (!frame || point > frame->resumePointCount) IRAnalyzerBase::fail("too many resume points");
    emitWide(VMOpcode::CStore64, stateRegister, resumePointOffset, point);
    return point;
}
//---------------------------------------------------------------------------
void VMCompiler::compileCall(uint32_t id)
// Native calls by signature, internal calls through an argument record, coroutine calls with suspension
{
    auto call = program.operandsOf<IRCallOperands>(id);
    uint32_t callee = call.callee(), count = call.count();
    if (callee >= registrations.size() || registrations[callee].kind == Registration::None) throw std::out_of_range("Couldn't find key.");
    const IRFunction& function = program.function(callee);
    std::vector<uint32_t> argumentIds(count);
    std::vector<VMOperand> arguments;
    for (uint32_t index = 0; index < count; ++index) {
        argumentIds[index] = call.argument(index);
        arguments.push_back(getOperandInSlot(argumentIds[index]));
    }
    IRTypeCode resultType = typeOf(id);

    bool coroutineCall = function.isCoroutine() && stateRegister;
    VMOperand destination;
    uint32_t resultRegister = 0, handle = 0;
    if (coroutineCall) {
        if (count < 2) throw std::out_of_range("index out of range");
        // The callee returns to this state; this state waits for the callee's
        emit(VMOpcode::Store64, arguments[1].reg, stateRegister, previousStateOffset);
        emit(VMOpcode::Store64, stateRegister, arguments[1].reg, returnValuesOffset);
        flushFrameStores();
        handle = allocateSlot(8);
        resultRegister = handle;
    } else if (resultType != IRTypeCode::Void) {
        destination = getDestination(id);
        resultRegister = destination.reg;
    }

    if (registrations[callee].kind == Registration::Runtime) {
        std::vector<IRTypeCode> types;
        for (uint32_t argument : argumentIds) types.push_back(typeOf(argument));
        VMOpcode opcode;
        if (!findVMOpcode(vmCallSignatureName(resultType, types.data(), count), opcode)) IRAnalyzerBase::fail("call signature not supported");
        bool hasResult = resultType != IRTypeCode::Void;
        uint32_t list = 0;
        if (count + (hasResult ? 1 : 0) > 2) {
            // An ArgumentSlotList of the signature's count
            std::vector<uint8_t> slots;
            for (auto& argument : arguments) appendVMRecord(slots, argument.reg);
            list = appendData(slots.data(), slots.size());
        }
        uint32_t a, b;
        if (hasResult) {
            a = resultRegister;
            b = (count == 1) ? arguments[0].reg : (count >= 2) ? list : 0;
        } else if (count <= 2) {
            a = (count >= 1) ? arguments[0].reg : 0;
            b = (count == 2) ? arguments[1].reg : 0;
        } else {
            a = list;
            b = 0;
        }
        emitWide(opcode, a, b, registrations[callee].value);
    } else {
        std::vector<uint8_t> argumentRecord;
        appendVMRecord(argumentRecord, InternalCallArguments{count});
        uint32_t total = 0;
        for (uint32_t index = 0; index < count; ++index) {
            uint32_t size = sizeOf(argumentIds[index]);
            appendVMRecord(argumentRecord, InternalCallArguments::Argument{arguments[index].reg, size});
            total += size;
        }
        uint32_t argumentOffset = appendData(argumentRecord.data(), argumentRecord.size());
        uint32_t area = allocateSlot(total);
        emit(VMOpcode::CallInternal, resultRegister, area, argumentOffset, static_cast<uint32_t>(registrations[callee].value));
        releaseSlot(area, total);
    }

    if (coroutineCall) {
        // Did the callee finish (it hands back this state)? Else suspend and pass its handle up
        uint32_t finished = allocateSlot(1);
        emit(VMOpcode::ICmpEq64, finished, handle, stateRegister);
        auto branch = static_cast<uint32_t>(vm.code.size());
        emit(VMOpcode::CondBr, finished, branch + 3, branch + 1);
        uint32_t point = nextResumePoint();
        emit(VMOpcode::Return64, handle, 0);
        storeLittleEndian32(vm.data.data() + dispatchOffset + ResumeDispatchTable::targetOffset(point), branch + 3);
        clearMarks();
        if (resultType != IRTypeCode::Void) {
            destination = getDestination(id);
            emit(VMOpcode::Load64, handle, stateRegister, returnValuesOffset);
            emitSizedLoad(destination.reg, handle, returnValuesOffset, sizeOf(id));
        }
        releaseSlot(finished, 1);
        releaseSlot(handle, 8);
    }
}
//---------------------------------------------------------------------------
void VMCompiler::compileResume(uint32_t id)
// Suspends with the value; the resumer continues behind the return
{
    VMOperand value = getOperandInSlot(program.operandsOf<IRUnaryOperands>(id).operand());
    if (!stateRegister) IRAnalyzerBase::fail("resume outside a coroutine");
    flushFrameStores();
    uint32_t point = nextResumePoint();
    emit(VMOpcode::Return64, value.reg, 0);
    storeLittleEndian32(vm.data.data() + dispatchOffset + ResumeDispatchTable::targetOffset(point), static_cast<uint32_t>(vm.code.size()));
    clearMarks();
}
//---------------------------------------------------------------------------
void VMCompiler::beginCoroutine()
// The launch function starts the body; the body dispatches on the state's resume point
{
    const IRFunction& coroutine = program.function(functionIndex);
    const CoroutineFrame* frame = coroutine.coroutineFrame.get();
    // The state is the second parameter, behind the 8-byte handle, in the launch function and the body
    stateRegister = IRAnalyzerBase::reservedBytes + 8;

    // Launch: parameters packed from the first register, then LaunchCoro
    VMFunction& launch = vm.functions[registrations[functionIndex].value];
    launch.entry = static_cast<uint32_t>(vm.code.size());
    launch.parameters.clear();
    uint32_t reg = IRAnalyzerBase::reservedBytes;
    for (uint32_t index = 0; index < coroutine.arguments.size(); ++index) {
        uint32_t argument = coroutine.arguments[index], size = sizeOf(argument);
        launch.parameters.push_back({reg, size});
        if (index >= 2 && frame)
            for (auto& saved : frame->savedValues)
                if (saved.first == argument) emit(VMOpcode::Store, stateRegister, reg, saved.second, size);
        reg += size;
    }
    launch.registerSize = reg;
    emit(VMOpcode::LaunchCoro, IRAnalyzerBase::reservedBytes, 0);

    // Body: the handle and the state
    VMFunction& body = vm.functions[registrations[functionIndex - 1].value];
    body.entry = static_cast<uint32_t>(vm.code.size());
    body.parameters.clear();
    for (uint32_t index = 0; index < 2 && index < coroutine.arguments.size(); ++index) body.parameters.push_back({assignRegister(coroutine.arguments[index], 0, 0), 8});

    // Dispatch on the resume point: 0 starts the body right after the switch
    uint32_t resumePoints = frame ? frame->resumePointCount : 0;
    std::vector<uint8_t> table;
    appendVMRecord(table, ResumeDispatchTable{resumePoints + 1, 0, 0});
    appendVMRecord(table, static_cast<uint32_t>(vm.code.size()) + 2);
    table.resize(ResumeDispatchTable::targetOffset(resumePoints + 1), 0);
    dispatchOffset = appendData(table.data(), table.size());
    uint32_t point = allocateSlot(4);
    emit(VMOpcode::Load32, point, stateRegister, resumePointOffset);
    emit(VMOpcode::SwitchDense32, point, dispatchOffset);
    releaseSlot(point, 4);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
