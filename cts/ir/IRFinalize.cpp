/*
 * Brings each defined function into its final shape before later stages read it. simplifyBlocks
 * drops and merges blocks and relinks the block order, then eliminateDeadCode counts uses over
 * what remains, removes unused instructions and gathers the constants; coroutine frames are
 * prepared last, on the reduced code. collectFunctionConstants is the light alternative that
 * leaves the instructions alone, and the finalized flag makes it do nothing after either route.
 * Constants are shared between functions, so a pass that marks them has to unmark them before it
 * moves on.
 */
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include <tsl/hopscotch_set.h>
#include <vector>
//---------------------------------------------------------------------------
// The finalisation of IRProgram: block simplification, dead-code removal,
// constant lists and the closure of called functions
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void IRProgram::finalize()
// Cleans up every defined function once and prepares coroutine frames
{
    for (uint32_t index = 0; index < functionCount(); ++index) {
        if (!functionTable[index].isDefined()) continue;
        // The order matters: uses in unreachable blocks must be gone before dead code is counted,
        // and stripping a negation can leave its Not instruction unused.
        simplifyBlocks(index);
        eliminateDeadCode(index);
        if (functionTable[index].isCoroutine()) prepareCoroutineFrame(*this, index);
    }
    finalized = true;
}
//---------------------------------------------------------------------------
void IRProgram::simplifyBlocks(uint32_t functionIndex)
// Numbers the blocks, drops unreachable ones, merges chains and strips negated branch conditions
{
    // Needs at least one block, since the entry is read as order[0]. The vectors below are indexed
    // by block number, not by block id.
    IRFunction& function = functionTable[functionIndex];
    std::vector<uint32_t> order;
    for (uint32_t block = function.firstBlock; block; block = blockTable[block].next) {
        blockTable[block].blockNumber = static_cast<uint32_t>(order.size());
        order.push_back(block);
    }
    auto numberOf = [this](uint32_t block) { return blockTable[block].blockNumber; };

    // Reachability and in-edge counts
    std::vector<uint32_t> count(order.size(), 0), representative(order.size(), 0), stack;
    // The entry starts with one count for the call into the function. It is therefore never taken
    // for unreachable, and a branch back to it raises the count to 2, so it is never merged into
    // another block.
    count[0] = 1;
    for (uint32_t block = order[0];;) {
        // Each reached block starts as its own representative. A 0 that remains means unreachable,
        // as no block has id 0.
        representative[numberOf(block)] = block;
        for (uint32_t successor : blockSuccessors(block))
            if (count[numberOf(successor)]++ == 0) stack.push_back(successor);
        if (stack.empty()) break;
        block = stack.back();
        stack.pop_back();
    }

    // Merge straight-line chains
    for (uint32_t block : order) {
        IRInstructionList& instructions = blockTable[block].instructions;
        if (!count[numberOf(block)] || instructions.empty()) continue;
        // The list's last instruction is looked up again after each merge, so one block can
        // swallow a whole chain: with A to B to C and single edges, A takes B and then C.
        while (opcodeOf(instructions.back()) == IROpcode::Br) {
            uint32_t target = IRInstruction::word(record(instructions.back()), 6);
            IRInstructionList& targetInstructions = blockTable[target].instructions;
            // A count of 1 means this branch is the only way in. A target that starts with a phi
            // stays separate.
            if (count[numberOf(target)] != 1 || targetInstructions.empty() || opcodeOf(targetInstructions.front()) == IROpcode::Phi) break;
            instructions.splice(targetInstructions);
            representative[numberOf(target)] = block;
            // Zero marks the target as gone for the steps below, while its non-zero representative
            // still tells it from an unreachable block.
            count[numberOf(target)] = 0;
        }
    }

    // The root of a merged block's representative chain, shortening the chain
    auto rootOf = [&](uint32_t block) {
        // Chains arise when a block that has absorbed others is absorbed itself: if B took C and A
        // then took B, C leads to B and B to A. The second loop points C straight at A.
        uint32_t root = block;
        while (representative[numberOf(root)] != root) root = representative[numberOf(root)];
        while (block != root) {
            uint32_t next = representative[numberOf(block)];
            representative[numberOf(block)] = root;
            block = next;
        }
        return root;
    };

    // Rewrite phis and branches, relink the kept blocks
    uint32_t previous = 0;
    std::vector<uint64_t> keep;
    for (uint32_t block : order) {
        IRBlock& current = blockTable[block];
        if (!count[numberOf(block)]) {
            current.instructions.clear();
            current.previous = current.next = 0;
            continue;
        }
        for (uint32_t id : current.instructions) {
            uint8_t* phi = record(id);
            if (IRInstruction::opcode(phi) != IROpcode::Phi) break;
            uint32_t n = IRInstruction::word(phi, 6);
            // The incoming block ids follow n four-byte slots that begin at 10; for n = 3 they
            // start at 22.
            uint32_t blocksOffset = 10 + 4 * n;
            uint32_t first = 0;
            while (first < n && count[numberOf(IRInstruction::word(phi, blocksOffset + 4 * first))]) ++first;
            // Phis whose incoming blocks all survive skip the filter. Otherwise keep holds one bit
            // per incoming entry, and the entries before first are already known to stay.
            if (first < n) {
                keep.assign((n + 63) / 64, 0);
                for (uint32_t index = 0; index < first; ++index) keep[index / 64] |= uint64_t(1) << (index % 64);
                for (uint32_t index = first; index < n; ++index) {
                    uint32_t incoming = IRInstruction::word(phi, blocksOffset + 4 * index);
                    uint32_t target = representative[numberOf(incoming)];
                    bool kept = false;
                    if (!target) {
                        IRInstruction::setWord(phi, blocksOffset + 4 * index, 0);
                    } else if (target == incoming) {
                        kept = count[numberOf(incoming)] != 0;
                    } else {
                        // The incoming block was merged, so its edge now leaves from the absorbing
                        // block and the phi has to name that one.
                        uint32_t root = rootOf(incoming);
                        IRInstruction::setWord(phi, blocksOffset + 4 * index, root);
                        kept = count[numberOf(root)] != 0;
                    }
                    if (kept) keep[index / 64] |= uint64_t(1) << (index % 64);
                }
                filterPhiIncoming(phi, keep.data());
            }
            // Sorting follows the renaming and filtering because both change the list of incoming
            // blocks.
            sortPhiIncoming(phi);
        }
        current.previous = previous;
        if (previous) blockTable[previous].next = block;
        previous = block;
        if (!current.instructions.empty() && opcodeOf(current.instructions.back()) == IROpcode::CondBr) {
            uint8_t* branch = record(current.instructions.back());
            uint32_t condition = IRInstruction::word(branch, 6);
            bool swap = false;
            // Each Not removed flips the targets once: a double negation leaves them as they were,
            // a single one exchanges them.
            while (opcodeOf(condition) == IROpcode::Not) {
                condition = IRInstruction::word(record(condition), 6);
                swap = !swap;
            }
            IRInstruction::setWord(branch, 6, condition);
            if (swap) {
                uint32_t trueBlock = IRInstruction::word(branch, 10);
                IRInstruction::setWord(branch, 10, IRInstruction::word(branch, 14));
                IRInstruction::setWord(branch, 14, trueBlock);
            }
        }
    }
    // The entry is always kept, so previous is a real block here. Its old next link may still name
    // a dropped block.
    blockTable[previous].next = 0;
    function.lastBlock = previous;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends the constants and globals among a record's operands to the
/// function's list once, marking each by writing mark into its value number
void listConstantOperands(IRProgram& program, IRFunction& function, const uint8_t* r, int32_t mark) {
    for (uint32_t operand : instructionOperands(r)) {
        uint8_t* o = program.record(operand);
        // A negative value number means not listed yet. The mark must not be negative, or an
        // operand used twice would be listed twice.
        if (IRInstruction::valueNumber(o) < 0) {
            function.constants.push_back(operand);
            IRInstruction::setValueNumber(o, mark);
        }
    }
}
//---------------------------------------------------------------------------
/// Writes -1 back into the value numbers of the listed constants
void unmarkConstants(IRProgram& program, const IRFunction& function) {
    // Without this, the next function that uses the same constant would take it for listed and
    // leave it out.
    for (uint32_t id : function.constants) IRInstruction::setValueNumber(program.record(id), -1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IRProgram::eliminateDeadCode(uint32_t functionIndex)
// Removes unused instructions without effect and fills the constant list
{
    IRFunction& function = functionTable[functionIndex];
    // Constants and globals share one extra slot behind the function's own values: with a
    // valueCounter of 5 they all count in uses[5].
    auto extra = static_cast<int32_t>(function.valueCounter);
    std::vector<int32_t> uses(function.valueCounter + 1, 0);
    auto numberOf = [this](uint32_t id) { return static_cast<uint32_t>(IRInstruction::valueNumber(record(id))); };
    function.constants.clear();

    // Count the uses; every instruction counts itself once, or twice when it has an effect
    for (uint32_t block = function.firstBlock; block; block = blockTable[block].next) {
        uint32_t previousInstruction = noValue;
        for (uint32_t id : blockTable[block].instructions) {
            const uint8_t* r = record(id);
            // Has to come before the counting below, because an unmarked constant's -1 would index
            // far outside uses.
            listConstantOperands(*this, function, r, extra);
            for (uint32_t operand : instructionOperands(r)) ++uses[numberOf(operand)];
            // The extra counts keep both this instruction and the one directly before it, so the
            // pair stays adjacent.
            if (IRInstruction::opcode(r) == IROpcode::OverflowResult && previousInstruction != noValue) {
                ++uses[numberOf(id)];
                ++uses[numberOf(previousInstruction)];
            }
            uses[numberOf(id)] += hasSideEffects(formatOf(r)) ? 2 : 1;
            previousInstruction = id;
        }
    }

    // Remove the self count; an instruction left with nothing is dead and releases its operands
    std::vector<uint32_t> dead;
    for (uint32_t block = function.firstBlock; block; block = blockTable[block].next) {
        for (uint32_t id : blockTable[block].instructions) {
            // For a = add and an unused b = mul a, the counts are 2 and 1. The walk lowers a to 1,
            // finds b dead and releases its operand, which takes a to 0 as well.
            if (uses[numberOf(id)] != 1) {
                --uses[numberOf(id)];
                continue;
            }
            dead.push_back(id);
            while (!dead.empty()) {
                uint32_t value = dead.back();
                dead.pop_back();
                // Each stack entry takes away one use. A value not yet visited still has its self
                // count, so it stops at 1 here and is found dead when the outer walk reaches it.
                if (uses[numberOf(value)]-- != 1) continue;
                for (uint32_t operand : instructionOperands(record(value))) dead.push_back(operand);
            }
        }
    }

    for (uint32_t block = function.firstBlock; block; block = blockTable[block].next)
        blockTable[block].instructions.retain([&](uint32_t id) { return uses[numberOf(id)] != 0; });
    // Comes after the removal loop, which still looks up constants by their mark. The list can
    // keep constants whose only users were just removed.
    unmarkConstants(*this, function);
}
//---------------------------------------------------------------------------
void IRProgram::collectFunctionConstants()
// Fills the constant lists of a program that was not finalised
{
    if (finalized) return;
    for (uint32_t index = 0; index < functionCount(); ++index) {
        IRFunction& function = functionTable[index];
        if (!function.isDefined()) continue;
        function.constants.clear();
        for (uint32_t block = function.firstBlock; block; block = blockTable[block].next)
            for (uint32_t id : blockTable[block].instructions) listConstantOperands(*this, function, record(id), static_cast<int32_t>(function.valueCounter));
        // The marks are cleared per function, before the next one is scanned.
        unmarkConstants(*this, function);
        if (function.isCoroutine()) prepareCoroutineFrame(*this, index);
    }
    finalized = true;
}
//---------------------------------------------------------------------------
void IRProgram::collectCalledFunctions(std::vector<uint32_t>& functions, bool withDependencies, bool withDeclared) const
// Extends the list by the functions its functions reach
{
    tsl::hopscotch_set<uint32_t> seen(functions.begin(), functions.end());
    auto add = [&](uint32_t index) {
        if (seen.insert(index).second) functions.push_back(index);
    };
    // The list serves as its own work queue and grows during the loop, so it is walked by index;
    // push_back may invalidate iterators. The seen set ends recursion, as each function is added
    // once.
    for (size_t position = 0; position < functions.size(); ++position) {
        const IRFunction& function = functionTable[functions[position]];
        if (withDependencies)
            for (uint32_t dependency : function.dependencies) add(dependency);
        for (uint32_t block = function.firstBlock; block; block = blockTable[block].next) {
            for (uint32_t id : blockTable[block].instructions) {
                const uint8_t* r = record(id);
                if (IRInstruction::opcode(r) != IROpcode::Call) continue;
                uint32_t callee = IRInstruction::word(r, 6);
                // The filter on runtimeAddress applies to callees only; dependencies are added
                // above whatever withDeclared says.
                if (withDeclared || !functionTable[callee].runtimeAddress) add(callee);
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
