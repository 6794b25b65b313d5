#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <bit>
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
        bool liveIntoJumpTarget = false;
        if (liveBeyond) {
            // A use count of 0 marks a value that is never released: live everywhere
            liveIntoJumpTarget = fallThrough == -1 || l.useCount == 0;
            if (!liveIntoJumpTarget) {
                const ValueLiveness* live = livenessOf(static_cast<uint32_t>(record.valuePos));
                uint32_t start = live ? live->start : currentBlock, end = live ? live->end : currentBlock;
                for (uint32_t index = 0; index < count && !liveIntoJumpTarget; ++index) {
                    if (static_cast<int>(index) == fallThrough) continue;
                    uint32_t position = blockPosition(successors[index]);
                    liveIntoJumpTarget = position >= start && position <= end;
                }
            }
        }
        bool pinned = l.has(part, ValueLocation::pinnedFlag);
        if (pinned && (registermask::calleeSaved & (uint32_t(1) << r))) continue;
        if (pinned) {
            if (!liveIntoJumpTarget) continue;
            if (l.has(part, ValueLocation::dirtyFlag)) {
                l.spillPart(*this, part);
                l.clear(part, ValueLocation::dirtyFlag);
            } else if (!l.has(part, ValueLocation::currentFlag)) {
                l.set(part, ValueLocation::currentFlag);
                l.reloadPart(*this, part, l.registerCode(part));
            }
            continue;
        }
        if (liveIntoJumpTarget && l.has(part, ValueLocation::dirtyFlag)) {
            l.spillPart(*this, part);
            l.clear(part, ValueLocation::dirtyFlag);
        }
        if (fallThrough == -1) forget |= uint32_t(1) << r;
    }
    return forget;
}
//---------------------------------------------------------------------------
bool DDCGFunctionCompiler::phisConflict(uint32_t target, uint32_t other, const std::vector<int32_t>* positions)
// A phi of target that the other edge reads, or that is live on the other
// path, would be overwritten too early. Long phi lists are assumed to conflict.
{
    constexpr uint32_t examinedLimit = 7;
    uint32_t otherPosition = blockPosition(other), targetPosition = blockPosition(target);
    uint32_t examined = 0;
    bool conflict = false;
    forEachPhi(getProgram(), target, [&](uint32_t phi) {
        if (positions && std::binary_search(positions->begin(), positions->end(), static_cast<int32_t>(phi))) return !(conflict = true);
        const ValueLiveness* live = livenessOf(phi);
        uint32_t start = live ? live->start : targetPosition, end = live ? live->end : targetPosition;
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
    const uint8_t* record = program.record(static_cast<uint32_t>(position));
    BranchTargets targets{IRInstruction::word(record, 10), IRInstruction::word(record, 14)};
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
}
//---------------------------------------------------------------------------
