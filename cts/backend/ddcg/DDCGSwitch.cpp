#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// A switch becomes a balanced binary search: the sorted cases lie in an
// implicit complete binary tree (node i has children 2i and 2i+1, an
// in-order walk visits the cases in order), one unsigned compare per node.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One case: its value zero-extended from the switch's type, and its block
using SwitchCase = std::pair<uint64_t, uint32_t>;
//---------------------------------------------------------------------------
/// The key of a case constant at the switch's width: sign-extended from the
/// constant's own type (a bool is 0 or 1), cut to the width. Case constants
/// may be narrower than the value (i32 cases on an i64 switch).
uint64_t caseKey(const uint8_t* constant, uint32_t width) {
    uint64_t value = IRInstruction::typeCode(constant) == IRTypeCode::Bool ? constantUnsignedValue(constant) : static_cast<uint64_t>(constantSignedValue(constant));
    return width < 8 ? value & ((uint64_t(1) << (8 * width)) - 1) : value;
}
//---------------------------------------------------------------------------
/// Places the sorted cases from next on into the subtree of node, in order
void fillTree(std::vector<SwitchCase>& tree, uint32_t node, const SwitchCase*& next) {
    if (node >= tree.size()) return;
    fillTree(tree, 2 * node, next);
    tree[node] = *next++;
    fillTree(tree, 2 * node + 1, next);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitSwitch(int32_t position)
// Every node compares, branches below (jb) or above (ja) to its subtrees or
// the default, and on equality takes the case's edge. The jumps all lead
// forward, so they are near jumps.
{
    const IRProgram& program = getProgram();
    auto switchOperands = program.operandsOf<IRSwitchOperands>(static_cast<uint32_t>(position));
    uint32_t count = switchOperands.count();
    auto value = static_cast<int32_t>(switchOperands.value());
    uint32_t defaultBlock = switchOperands.defaultBlock();
    uint32_t width = typeSize(static_cast<uint32_t>(IRInstruction::typeCode(program.record(static_cast<uint32_t>(value)))));
    std::vector<SwitchCase> cases(count);
    for (uint32_t k = 0; k < count; ++k) cases[k] = {caseKey(program.record(switchOperands.caseValue(k)), width), switchOperands.caseBlock(k)};
    std::sort(cases.begin(), cases.end());
    std::vector<SwitchCase> tree(count + 1);
    const SwitchCase* next = cases.data();
    fillTree(tree, 1, next);

    std::vector<uint32_t> labels(count + 1);
    for (uint32_t node = 1; node <= count; ++node) labels[node] = newLabel();
    uint32_t defaultLabel = newLabel();

    ValueRef handle;
    TempRegister valueTemporary(*this), caseTemporary(*this);
    RegisterCode v = 0, t = 0;
    if (count) {
        handle = operandOf(value);
        v = loadIntoRegister(handle, valueTemporary);
        t = caseTemporary.acquireGPR(1u << registerSize(v));
    }
    // A block reached by several cases (or a case and the default) gets its
    // edge moves once per edge: the inputs must survive all but the last
    std::vector<uint32_t> targets;
    for (auto& [c, block] : cases) targets.push_back(block);
    targets.push_back(defaultBlock);
    std::sort(targets.begin(), targets.end());
    for (size_t k = 0; k < targets.size();) {
        size_t end = k;
        while (end < targets.size() && targets[end] == targets[k]) ++end;
        if (end - k > 1) addPhiInputReferences(targets[k], static_cast<uint32_t>(end - k - 1));
        k = end;
    }
    uint32_t forget = prepareRegistersForBranch(nullptr);
    for (uint32_t node = 1; node <= count; ++node) {
        auto [c, block] = tree[node];
        code->bindLabel(labels[node], text);
        if (c <= static_cast<uint64_t>(INT32_MAX)) {
            code->setCursor(encodeImmediateGroup(code->reserve(CodeBuffer::instructionSpace), Operand::reg(v), static_cast<int32_t>(c), 0x38, 7));
            traceInstruction(text, "cmp", Operand::reg(v), Operand::imm(static_cast<int32_t>(c)));
        } else {
            code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(t), static_cast<int64_t>(c)));
            traceInstructionImm(text, "mov", Operand::reg(t), static_cast<int64_t>(c));
            code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), Operand::reg(v), Operand::reg(t), 0x38));
            traceInstruction(text, "cmp", Operand::reg(v), Operand::reg(t));
        }
        if (2 * node <= count) {
            encodeJumpToLabel(labels[2 * node], 0x72, 0x82);
            traceJump(text, "jb", labels[2 * node]);
            uint32_t above = 2 * node + 1 <= count ? labels[2 * node + 1] : defaultLabel;
            encodeJumpToLabel(above, 0x77, 0x87);
            traceJump(text, "ja", above);
        } else {
            encodeJumpToLabel(defaultLabel, 0x75, 0x85);
            traceJump(text, "jne", defaultLabel);
        }
        emitJumpToBlock(block, false);
    }
    code->bindLabel(defaultLabel, text);
    emitJumpToBlock(defaultBlock, false);
    // Unlocked first, so that the value's register is forgotten with the others
    handle.release();
    valueTemporary.release();
    caseTemporary.release();
    evictRegisters(forget);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
