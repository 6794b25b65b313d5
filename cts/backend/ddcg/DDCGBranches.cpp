#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <boost/container/small_vector.hpp>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
// Control transfer between blocks: the register state before a block's
// branch, conditional branches with their isolate flags, labels and jumps,
// and the phi moves of each edge.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Calls f with the id of every leading phi of a block until f returns false
template <typename F>
void forEachPhi(const IRProgram& program, uint32_t block, F&& f) {
    for (uint32_t id : program.block(block).instructions) {
        if (program.opcodeOf(id) != IROpcode::Phi) return;
        if (!f(id)) return;
    }
}
//---------------------------------------------------------------------------
/// Does a block begin with a phi?
bool hasPhis(const IRProgram& program, uint32_t block) {
    bool found = false;
    forEachPhi(program, block, [&](uint32_t) { return !(found = true); });
    return found;
}
//---------------------------------------------------------------------------
/// One row of the jump table: mnemonic, short opcode, second byte of the near form, inverse
struct JumpEncoding {
    const char* mnemonic;
    uint8_t shortOpcode;
    uint8_t nearOpcode;
    DDCGFunctionCompiler::JumpKind inverse;
};
using Kind = DDCGFunctionCompiler::JumpKind;
/// Per JumpKind; jmp's near form is E9 alone
constexpr JumpEncoding jumpForms[] = {
    {"jmp", 0xEB, 0xE9, Kind::Jmp}, {"je", 0x74, 0x84, Kind::Jne}, {"jne", 0x75, 0x85, Kind::Je}, {"jz", 0x74, 0x84, Kind::Jnz}, {"jnz", 0x75, 0x85, Kind::Jz},
    {"jl", 0x7C, 0x8C, Kind::Jge}, {"jle", 0x7E, 0x8E, Kind::Jg}, {"jg", 0x7F, 0x8F, Kind::Jle}, {"jge", 0x7D, 0x8D, Kind::Jl}, {"jb", 0x72, 0x82, Kind::Jae},
    {"jbe", 0x76, 0x86, Kind::Ja}, {"ja", 0x77, 0x87, Kind::Jbe}, {"jae", 0x73, 0x83, Kind::Jb}, {"jo", 0x70, 0x80, Kind::Jno}, {"jno", 0x71, 0x81, Kind::Jo},
};
/// The row of a kind
const JumpEncoding& formOf(Kind kind) { return jumpForms[static_cast<uint8_t>(kind)]; }
//---------------------------------------------------------------------------
/// Releases the handles an edge's moves filled, once the edge's jump is emitted
struct KeptOperandsRelease {
    std::vector<ValueRef>& kept;
    ~KeptOperandsRelease() { kept.clear(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::prepareRegistersForBranch(const ValueRef* keep)
// Values live into a jump target must be in their slots (or their pinned
// register) there; registers stay valid only on the edge that falls through
{
    const IRProgram& program = getProgram();
    IRWordRange successors = program.blockSuccessors(currentBlockIndex);
    uint32_t count = successors.size();
    int fallThrough = -1;
    if (count >= 1 && count <= 4 && nextBlockIndex != 0xFFFFFFFF && !(program.block(nextBlockIndex).orderNumber & 1)) {
        for (uint32_t index = 0; index < count; ++index)
            if (successors[index] == nextBlockIndex) fallThrough = static_cast<int>(index);
    }
    if (count == 1 && fallThrough == 0) return 0;
    // A join fallen into after a conditional jump: what only one of the two
    // edges needs is written on that edge (a stub, or behind the jump)
    int joinFallThrough = -1;
    if (deferJumpEdgeStores && fallThrough == -1 && count == 2 && nextBlockIndex != 0xFFFFFFFF)
        for (uint32_t index = 0; index < count; ++index)
            if (successors[index] == nextBlockIndex) joinFallThrough = static_cast<int>(index);

    // Registers whose value a phi of a successor reads: those reads are uses still to come
    uint32_t phiReads[32] = {};
    for (uint32_t successor : successors) {
        forEachPhi(program, successor, [&](uint32_t phi) {
            uint32_t input = phiIncomingFor(program.record(phi), currentBlockIndex);
            uint32_t number = input == IRProgram::noValue ? IRAnalyzerBase::noPosition : valueNumber(input);
            if (number < valueLocations.size()) {
                const ValueLocation& l = valueLocations[number];
                if (l.exists())
                    for (unsigned part = 0; part < l.partCount(); ++part)
                        if (l.has(part, ValueLocation::currentFlag)) ++phiReads[l.registerIndex(part)];
            }
            return true;
        });
    }

    int keptRegister = -1;
    if (keep && !keep->isConstant() && !keep->isEmpty() && keep->getLocation().has(keep->getPart(), ValueLocation::hasRegisterFlag)) keptRegister = static_cast<int>(keep->getLocation().registerIndex(keep->getPart()));

    uint32_t forget = 0;
    for (uint32_t rest = holdingMask; rest; rest &= rest - 1) {
        auto r = static_cast<unsigned>(std::countr_zero(rest));
        if (static_cast<int>(r) == keptRegister) continue;
        const RegisterRecord& record = registers[r];
        ValueLocation& l = locationAt(record.valuePos);
        auto part = static_cast<unsigned>(record.part);
        bool liveBeyond = l.useCount > phiReads[r] || l.lastBlock > currentBlock;
        bool liveIntoJumpTarget = false, liveIntoJoin = false;
        if (liveBeyond) {
            const ValueLiveness* live = livenessOf(static_cast<uint32_t>(record.valuePos));
            // A use count of 0 marks a value that is never released: live everywhere
            liveIntoJumpTarget = l.useCount == 0 || !live;
            if (!liveIntoJumpTarget) {
                // No value is live into the block that defines it (a loop's
                // back edge to the block of a running count): its next use
                // there follows a new definition. Arguments count as defined
                // at the entry, which a loop may return to.
                uint32_t defined = program.opcodeOf(static_cast<uint32_t>(record.valuePos)) != IROpcode::FunctionArgument ? live->definitionPosition : noPosition;
                auto liveInto = [&](uint32_t index) {
                    uint32_t position = blockPosition(successors[index]);
                    return position >= live->start && position <= live->end && position != defined;
                };
                for (uint32_t index = 0; index < count && !liveIntoJumpTarget; ++index)
                    if (static_cast<int>(index) != fallThrough && static_cast<int>(index) != joinFallThrough) liveIntoJumpTarget = liveInto(index);
                if (joinFallThrough != -1) liveIntoJoin = liveInto(static_cast<uint32_t>(joinFallThrough));
            } else if (joinFallThrough != -1) {
                liveIntoJoin = true;
            }
        }
        bool pinned = l.has(part, ValueLocation::pinnedFlag);
        if (pinned && (registermask::calleeSaved & (uint32_t(1) << r))) continue;
        if (pinned) {
            if (!liveIntoJumpTarget && !liveIntoJoin) continue;
            if (l.has(part, ValueLocation::dirtyFlag)) {
                l.spillPart(*this, part);
                l.clear(part, ValueLocation::dirtyFlag);
            } else if (!l.has(part, ValueLocation::currentFlag)) {
                l.set(part, ValueLocation::currentFlag);
                l.reloadPart(*this, part, l.registerCode(part));
            }
            continue;
        }
        if (l.has(part, ValueLocation::dirtyFlag)) {
            StubStore store{l.frameOffset + 8 * static_cast<int32_t>(part), l.byteSize < 8 ? l.byteSize : 8, l.registerCode(part), l.has(part, ValueLocation::stateFrameFlag)};
            if (joinFallThrough != -1 && liveIntoJumpTarget != liveIntoJoin) {
                // Needed on one edge only: written on that edge
                (liveIntoJumpTarget ? stubStores : fallThroughStores).push_back(store);
                l.clear(part, ValueLocation::dirtyFlag);
            } else if (liveIntoJumpTarget && deferJumpEdgeStores && fallThrough != -1) {
                // The fall-through keeps the register newer than the slot
                stubStores.push_back(store);
            } else if (liveIntoJumpTarget || liveIntoJoin) {
                l.spillPart(*this, part);
                l.clear(part, ValueLocation::dirtyFlag);
            }
        }
        if (fallThrough == -1) forget |= uint32_t(1) << r;
    }
    return forget;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::addPhiInputReferences(uint32_t target, uint32_t extra)
// Each edge's moves release one reference of every input; values that are
// never released (use count 0) and constants need nothing
{
    const IRProgram& program = getProgram();
    forEachPhi(program, target, [&](uint32_t phi) {
        uint32_t input = phiIncomingFor(program.record(phi), currentBlockIndex);
        uint32_t number = input == IRProgram::noValue ? IRAnalyzerBase::noPosition : valueNumber(input);
        if (number < valueLocations.size()) {
            ValueLocation& l = valueLocations[number];
            if (l.exists() && l.useCount) l.useCount += extra;
        }
        return true;
    });
}
//---------------------------------------------------------------------------
bool DDCGFunctionCompiler::phisConflict(uint32_t target, uint32_t other, const std::vector<int32_t>* positions)
// A phi of target that the other edge reads, or that is live on the other
// path, would be overwritten too early. Long phi lists are assumed to conflict,
// and so are phis without liveness at Base, where every value lives everywhere.
{
    constexpr uint32_t examinedLimit = 7;
    uint32_t otherPosition = blockPosition(other), targetPosition = blockPosition(target);
    uint32_t examined = 0;
    bool conflict = false;
    forEachPhi(getProgram(), target, [&](uint32_t phi) {
        if (positions && std::binary_search(positions->begin(), positions->end(), static_cast<int32_t>(phi))) return !(conflict = true);
        const ValueLiveness* live = livenessOf(phi);
        if (!live && !reusesStackSpace(optimizationLevel)) return !(conflict = true);
        uint32_t start = live ? live->start : targetPosition, end = live ? live->end : targetPosition;
        // A range stretched over a loop ends a block later only to outlive
        // the back edge; nothing reads the value in that block
        if (live && live->endExtended && end > start) --end;
        if (otherPosition >= start && otherPosition <= end) return !(conflict = true);
        if (++examined == examinedLimit) return !(conflict = true);
        return true;
    });
    return conflict;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitConditionalBranch(int32_t position, BranchCallback callback)
// The true edge must be isolated when its moves overwrite an input of the
// false edge's phis; the false edge when its moves clobber the true path
{
    constexpr uint32_t maxInputs = 32;
    const IRProgram& program = getProgram();
    auto branch = program.operandsOf<IRCondBranchOperands>(static_cast<uint32_t>(position));
    BranchTargets targets{branch.trueBlock(), branch.falseBlock()};
    std::vector<int32_t> inputs;
    forEachPhi(program, targets.falseBlock, [&](uint32_t phi) {
        uint32_t input = phiIncomingFor(program.record(phi), currentBlockIndex);
        if (input != IRProgram::noValue) inputs.push_back(static_cast<int32_t>(input));
        return inputs.size() < maxInputs;
    });
    std::sort(inputs.begin(), inputs.end());
    bool trueFlag = inputs.size() == maxInputs || phisConflict(targets.trueBlock, targets.falseBlock, &inputs);
    bool falseFlag = phisConflict(targets.falseBlock, targets.trueBlock, nullptr);
    callback(targets, trueFlag, falseFlag);
}
//---------------------------------------------------------------------------
DDCGFunctionCompiler::JumpKind DDCGFunctionCompiler::inverseJump(JumpKind kind)
// From the table
{
    return formOf(kind).inverse;
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::newLabel()
// Labels belong to the module's code buffer
{
    return code->newLabel();
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::encodeJumpToLabel(uint32_t label, uint8_t shortOpcode, uint8_t nearOpcode)
// Short only backwards within reach; a label ahead always gets rel32
{
    code->jumpToLabel(label, shortOpcode, nearOpcode, CodeBuffer::JumpForm::Auto);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitJumpToLabel(JumpKind kind, uint32_t label)
// One row of the table
{
    const JumpEncoding& form = formOf(kind);
    encodeJumpToLabel(label, form.shortOpcode, form.nearOpcode);
    traceJump(text, form.mnemonic, label);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitLoadLabelAddress(RegisterCode r, uint32_t label)
// REX.W [R] 8D, ModRM 00 r 101 (rip-relative), disp32 patched by a fixup
{
    constexpr uint32_t length = 7;
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    unsigned number = registerNumber(r);
    out[0] = static_cast<uint8_t>(number >= 8 ? 0x4C : 0x48);
    out[1] = 0x8D;
    out[2] = static_cast<uint8_t>((number & 7) << 3 | 5);
    std::memset(out + 3, 0, 4);
    code->setCursor(out + length);
    code->addFixup(label, code->offset(), CodeBuffer::rel32Fixup);
    if (text) text->write("lea ").write(registerName(resizeRegister(r, SizeCode::Qword))).write(", [rip+.L").writeUInt32(label).write("]\n");
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::jumpLabelOf(uint32_t target)
// Only a jump from within the header's loop skips the loads
{
    if (auto* body = loopBodyLabels.find(target)) {
        uint32_t header = blockPosition(target);
        if (header < blockLoop.size() && currentBlock >= header && currentBlock <= loops[blockLoop[header]].lastPosition) return body->value;
    }
    return blockLabels.find(target)->value;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitJumpToBlock(uint32_t target, bool allowFallThrough)
// The edge's moves run just before the jump
{
    KeptOperandsRelease release{keptOperands};
    emitEdgeMoves(currentBlockIndex, target, keptOperands);
    if (!(allowFallThrough && target == nextBlockIndex)) emitJumpToLabel(JumpKind::Jmp, jumpLabelOf(target));
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitConditionalJumpToBlock(JumpKind kind, uint32_t target, bool allowFallThrough, bool isolate)
// Isolated: the inverse condition skips the moves and their jmp. That jmp is
// never left out: the code behind the skip label is the path not taken.
{
    KeptOperandsRelease release{keptOperands};
    uint32_t targetLabel = jumpLabelOf(target);
    if (kind != JumpKind::Jmp && isolate) {
        uint32_t skip = newLabel();
        emitJumpToLabel(inverseJump(kind), skip);
        emitEdgeMoves(currentBlockIndex, target, keptOperands);
        emitJumpToLabel(JumpKind::Jmp, targetLabel);
        code->bindLabel(skip, text);
        return;
    }
    emitEdgeMoves(currentBlockIndex, target, keptOperands);
    if (!(allowFallThrough && target == nextBlockIndex)) emitJumpToLabel(kind, targetLabel);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTwoWayBranch(JumpKind kind, uint32_t trueBlock, uint32_t falseBlock, bool isolateTrue, bool isolateFalse)
// The edge to the following block is the fall-through. The write-backs only
// the jump's target needs go to a stub, so that the fall-through path, often
// the common one, skips them; not where the jump has phi moves.
{
    bool trueFalls = trueBlock == nextBlockIndex;
    uint32_t jumpTarget = trueFalls ? falseBlock : trueBlock;
    bool stubbed = fusesComparisons(optimizationLevel) && trueBlock != falseBlock && (trueFalls || falseBlock == nextBlockIndex) && !hasPhis(getProgram(), jumpTarget);
    auto firstStore = static_cast<uint32_t>(stubStores.size());
    deferJumpEdgeStores = stubbed;
    uint32_t forget = prepareRegistersForBranch(nullptr);
    deferJumpEdgeStores = false;
    if (stubStores.size() > firstStore || !fallThroughStores.empty()) {
        JumpKind jumpKind = trueFalls ? inverseJump(kind) : kind;
        if (stubStores.size() > firstStore) {
            uint32_t stub = newLabel();
            edgeStubs.push_back({stub, jumpLabelOf(jumpTarget), firstStore, static_cast<uint32_t>(stubStores.size()) - firstStore});
            emitJumpToLabel(jumpKind, stub);
        } else {
            emitJumpToLabel(jumpKind, jumpLabelOf(jumpTarget));
        }
        for (const StubStore& store : fallThroughStores) emitStoreToFrame(store.offset, Operand::reg(store.source), store.byteSize, store.inStateFrame);
        fallThroughStores.clear();
        emitJumpToBlock(trueFalls ? trueBlock : falseBlock, true);
        evictRegisters(forget);
        return;
    }
    if (trueBlock == nextBlockIndex) {
        emitConditionalJumpToBlock(inverseJump(kind), falseBlock, false, isolateFalse);
        emitJumpToBlock(trueBlock, true);
    } else {
        emitConditionalJumpToBlock(kind, trueBlock, false, isolateTrue);
        emitJumpToBlock(falseBlock, true);
    }
    evictRegisters(forget);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitEdgeStubs()
// The stubs read only registers, which hold at the stub what they held at its jump
{
    for (const EdgeStub& stub : edgeStubs) {
        code->bindLabel(stub.label, text);
        for (uint32_t index = stub.firstStore; index < stub.firstStore + stub.storeCount; ++index) {
            const StubStore& store = stubStores[index];
            emitStoreToFrame(store.offset, Operand::reg(store.source), store.byteSize, store.inStateFrame);
        }
        emitJumpToLabel(JumpKind::Jmp, stub.targetLabel);
    }
    edgeStubs.clear();
    stubStores.clear();
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::edgeSourceOperand(ValueRef& handle, TempRegister& temporary)
// Reads only: no register is assigned, loaded or locked for the value
{
    if (handle.isConstant()) {
        auto bits = static_cast<int64_t>(handle.getConstantBits());
        if (bits >= INT32_MIN && bits <= INT32_MAX) return Operand::imm(static_cast<int32_t>(bits));
        return Operand::reg(loadValueInto(handle, temporary.acquireGPR(8)));
    }
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    if (l.has(part, ValueLocation::currentFlag)) return Operand::reg(l.registerCode(part));
    if (l.flags & ValueLocation::slotAddressFlag) return Operand::reg(loadValueInto(handle, temporary.acquireGPR(8)));
    return slotOperand(l, part);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::writePhiPart(ValueRef& phiPart, ValueRef* source, RegisterCode sourceRegister)
// A pinned phi lives in its register, which is then current; any other phi
// in its slot, and a register caching its old value is forgotten
{
    ValueLocation& l = phiPart.getLocation();
    unsigned part = phiPart.getPart();
    if (l.has(part, ValueLocation::pinnedFlag)) {
        phiPart.assignRegister(false, false, true);
        RegisterCode destination = l.registerCode(part);
        if (source)
            loadValueInto(*source, destination);
        else
            emitMoveRegister(destination, sourceRegister);
        l.set(part, ValueLocation::currentFlag);
        return;
    }
    TempRegister temporary(*this);
    Operand operand = source ? edgeSourceOperand(*source, temporary) : Operand::reg(sourceRegister);
    emitStoreToFrame(l.frameOffset + 8 * static_cast<int32_t>(part), operand, l.byteSize < 8 ? l.byteSize : 8, l.has(part, ValueLocation::stateFrameFlag));
    phiPart.dropRegister();
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::movePhiInput(int32_t phi)
// A data128 phi is written in two parts; the counts are raised first
// because each part's handle consumes a reference
{
    auto input = static_cast<int32_t>(phiIncomingFor(getProgram().record(static_cast<uint32_t>(phi)), currentBlockIndex));
    ValueRef source = operandOf(input);
    ValueRef destination = operandOf(phi);
    writePhiPart(destination, &source, 0);
    if (destination.getLocation().partCount() == 2) {
        destination.addReference();
        source.addReference();
        ValueRef high = operandOfHalf(input, 1);
        ValueRef phiHigh = operandOfHalf(phi, 1);
        writePhiPart(phiHigh, &high, 0);
    }
    keptOperands.push_back(std::move(destination));
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitEdgeMoves(uint32_t from, uint32_t to, std::vector<ValueRef>& kept)
// A parallel copy: every phi must receive the value its input had before
// the edge, also when an input is another phi of the same block. A phi is
// written only once no other phi still has to read it; phis that read each
// other in a cycle are unblocked by copying one input into temporaries.
{
    const IRProgram& program = getProgram();
    // Pairs {phi, input}, sorted by phi: the group's positions
    boost::container::small_vector<std::pair<uint32_t, uint32_t>, 16> group;
    forEachPhi(program, to, [&](uint32_t phi) {
        uint32_t input = phiIncomingFor(program.record(phi), from);
        if (input != IRProgram::noValue) group.emplace_back(phi, input);
        return true;
    });
    // movePhiInput keeps the phi's handle in keptOperands; kept may be another list
    auto moveInput = [&](uint32_t phi) {
        movePhiInput(static_cast<int32_t>(phi));
        if (&kept != &keptOperands) {
            kept.push_back(std::move(keptOperands.back()));
            keptOperands.pop_back();
        }
    };
    if (group.size() < 2) {
        for (auto& entry : group) moveInput(entry.first);
        return;
    }
    std::sort(group.begin(), group.end());
    auto count = static_cast<uint32_t>(group.size());
    constexpr uint32_t none = 0xFFFFFFFF;
    auto indexOf = [&](uint32_t value) -> uint32_t {
        auto found = std::lower_bound(group.begin(), group.end(), std::pair<uint32_t, uint32_t>(value, 0));
        return (found != group.end() && found->first == value) ? static_cast<uint32_t>(found - group.begin()) : none;
    };
    // readers, the current and the next ready list
    boost::container::small_vector<uint32_t, 48> words(3 * count, 0);
    uint32_t* readers = words.data();
    uint32_t* ready = readers + count;
    uint32_t* next = ready + count;
    for (uint32_t i = 0; i < count; ++i)
        if (uint32_t j = indexOf(group[i].second); j != none) ++readers[j];
    uint32_t readyCount = 0, blocked = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (readers[i] == 0)
            ready[readyCount++] = i;
        else
            ++blocked;
    }

    // The input of the phi whose cycle was broken, in one or two temporaries
    TempRegister saved[2] = {TempRegister(*this), TempRegister(*this)};
    uint32_t savedPhi = none, scanStart = 0;
    auto unblockInputOf = [&](uint32_t i, uint32_t* list, uint32_t& listCount) {
        uint32_t j = indexOf(group[i].second);
        if (j != none && --readers[j] == 0) {
            list[listCount++] = j;
            --blocked;
        }
    };
    while (readyCount || blocked) {
        if (!readyCount) {
            uint32_t x = scanStart;
            while (x < count && readers[x] == 0) ++x;
            if (x == count)
                for (x = 0; readers[x] == 0; ++x) {}
            int32_t input = static_cast<int32_t>(group[x].second);
            ValueRef low = operandOf(input);
            ValueLocation& l = low.getLocation();
            RegisterCode first = l.isDouble() ? saved[0].acquireXMM() : saved[0].acquireGPR(l.byteSize < 8 ? l.byteSize : 8);
            loadValueInto(low, first);
            if (l.partCount() == 2) {
                low.addReference();
                ValueRef high = operandOfHalf(input, 1);
                loadValueInto(high, saved[1].acquireGPR(8));
            }
            unblockInputOf(x, ready, readyCount);
            savedPhi = x;
            scanStart = x + 1;
            continue;
        }
        uint32_t nextCount = 0;
        for (uint32_t k = 0; k < readyCount; ++k) {
            uint32_t i = ready[k];
            if (i != savedPhi) {
                unblockInputOf(i, next, nextCount);
                moveInput(group[i].first);
                continue;
            }
            auto phi = static_cast<int32_t>(group[i].first);
            ValueRef destination = operandOf(phi);
            ValueLocation& l = destination.getLocation();
            writePhiPart(destination, nullptr, saved[0].code(l.isDouble() ? 16 : (l.byteSize < 8 ? l.byteSize : 8)));
            if (l.partCount() == 2) {
                destination.addReference();
                ValueRef high = operandOfHalf(phi, 1);
                writePhiPart(high, nullptr, saved[1].code(8));
            }
            kept.push_back(std::move(destination));
            saved[0].release();
            saved[1].release();
            savedPhi = none;
        }
        std::swap(ready, next);
        readyCount = nextCount;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
