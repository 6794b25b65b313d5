#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include <algorithm>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A set of value numbers
class ValueSet {
    /// The words
    std::vector<uint64_t> words;

    public:
    /// Constructor, empty, for numbers below count
    explicit ValueSet(uint32_t count = 0) : words((uint64_t(count) + 63) / 64, 0) {}

    /// Adds a number
    void insert(uint32_t number) { words[number / 64] |= uint64_t(1) << (number % 64); }
    /// Removes a number
    void erase(uint32_t number) { words[number / 64] &= ~(uint64_t(1) << (number % 64)); }
    /// Adds the members of other; returns whether something was new
    bool unionWith(const ValueSet& other) {
        uint64_t changed = 0;
        for (size_t index = 0; index < words.size(); ++index) {
            changed |= other.words[index] & ~words[index];
            words[index] |= other.words[index];
        }
        return changed;
    }
    /// Adds the members of a not in b
    void unionWithDifference(const ValueSet& a, const ValueSet& b) {
        for (size_t index = 0; index < words.size(); ++index) words[index] |= a.words[index] & ~b.words[index];
    }
    /// Calls f for each member
    template <typename F>
    void forEach(F&& f) const {
        for (size_t index = 0; index < words.size(); ++index)
            for (uint64_t word = words[index]; word; word &= word - 1) f(static_cast<uint32_t>(index * 64 + __builtin_ctzll(word)));
    }
};
//---------------------------------------------------------------------------
/// The liveness facts of one block
struct BlockLiveness {
    /// Values used before any definition in the block (phi operands excluded)
    ValueSet uses;
    /// Values defined in the block, phis included
    ValueSet defs;
    /// Values live on entry
    ValueSet liveIn;
    /// Values live on exit
    ValueSet liveOut;
};
//---------------------------------------------------------------------------
/// The slot size of a type code
constexpr uint32_t slotSizes[] = {0, 1, 1, 2, 4, 8, 16, 8, 8};
//---------------------------------------------------------------------------
/// Computes the frame of one function
class FrameBuilder {
    /// The program
    IRProgram& program;
    /// The function
    IRFunction& function;
    /// The blocks in order
    std::vector<uint32_t> order;
    /// The liveness per block position
    std::vector<BlockLiveness> liveness;
    /// The value id of each tracked value number
    std::vector<uint32_t> idOfNumber;

    /// The value number of a value whose liveness is tracked, or -1 (constants, arguments, variables, void results)
    int32_t trackedNumber(uint32_t id) const {
        const uint8_t* r = program.record(id);
        if (IRInstruction::opcode(r) < IROpcode::Add || IRInstruction::typeCode(r) == IRTypeCode::Void) return -1;
        return IRInstruction::valueNumber(r);
    }
    /// Is the instruction a suspension point?
    bool suspends(const uint8_t* r) const {
        IROpcode opcode = IRInstruction::opcode(r);
        return opcode == IROpcode::Resume || (opcode == IROpcode::Call && program.function(IRCallOperands(r).callee()).isCoroutine());
    }
    /// Adds the values that the phis of successor take from block
    void addPhiUses(uint32_t block, uint32_t successor, ValueSet& set) const;

    public:
    /// Constructor
    FrameBuilder(IRProgram& program, uint32_t functionIndex) : program(program), function(program.function(functionIndex)) {}

    /// Computes the live sets of all blocks
    void computeLiveness();
    /// The values live across a suspension point; counts the points
    std::vector<uint32_t> savedValues(uint32_t& resumePoints) const;
    /// The frame
    std::unique_ptr<CoroutineFrame> build();
};
//---------------------------------------------------------------------------
void FrameBuilder::addPhiUses(uint32_t block, uint32_t successor, ValueSet& set) const
// Adds the values that the phis of successor take from block
{
    for (uint32_t id : program.block(successor).instructions) {
        const uint8_t* r = program.record(id);
        if (IRInstruction::opcode(r) != IROpcode::Phi) break;
        uint32_t value = phiIncomingFor(r, block);
        if (value == IRInstruction::noValue) continue;
        if (int32_t number = trackedNumber(value); number >= 0) set.insert(number);
    }
}
//---------------------------------------------------------------------------
void FrameBuilder::computeLiveness()
// Computes the live sets of all blocks
{
    uint32_t values = function.valueCounter;
    idOfNumber.assign(values, IRInstruction::noValue);
    for (uint32_t block = function.firstBlock; block; block = program.block(block).next) order.push_back(block);
    liveness.resize(order.size());
    for (size_t position = 0; position < order.size(); ++position) {
        BlockLiveness& facts = liveness[position];
        facts = {ValueSet(values), ValueSet(values), ValueSet(values), ValueSet(values)};
        for (uint32_t id : program.block(order[position]).instructions) {
            const uint8_t* r = program.record(id);
            if (IRInstruction::opcode(r) != IROpcode::Phi) {
                ValueSet used(values);
                for (uint32_t operand : instructionOperands(r))
                    if (int32_t number = trackedNumber(operand); number >= 0) used.insert(number);
                facts.uses.unionWithDifference(used, facts.defs);
            }
            if (int32_t number = trackedNumber(id); number >= 0) {
                facts.defs.insert(number);
                idOfNumber[number] = id;
            }
        }
    }
    std::vector<uint32_t> positionOf(program.blockCount(), 0);
    for (size_t position = 0; position < order.size(); ++position) positionOf[order[position]] = static_cast<uint32_t>(position);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t position = order.size(); position-- > 0;) {
            BlockLiveness& facts = liveness[position];
            for (uint32_t successor : program.blockSuccessors(order[position])) {
                changed |= facts.liveOut.unionWith(liveness[positionOf[successor]].liveIn);
                ValueSet phiUses(values);
                addPhiUses(order[position], successor, phiUses);
                changed |= facts.liveOut.unionWith(phiUses);
            }
            ValueSet in = facts.uses;
            in.unionWithDifference(facts.liveOut, facts.defs);
            changed |= facts.liveIn.unionWith(in);
        }
    }
}
//---------------------------------------------------------------------------
std::vector<uint32_t> FrameBuilder::savedValues(uint32_t& resumePoints) const
// The values live across a suspension point
{
    uint32_t values = function.valueCounter;
    ValueSet saved(values);
    resumePoints = 0;
    for (size_t position = 0; position < order.size(); ++position) {
        std::vector<uint32_t> instructions;
        for (uint32_t id : program.block(order[position]).instructions) instructions.push_back(id);
        ValueSet live = liveness[position].liveOut;
        for (size_t index = instructions.size(); index-- > 0;) {
            const uint8_t* r = program.record(instructions[index]);
            if (IRInstruction::opcode(r) == IROpcode::Phi) break;
            if (int32_t number = trackedNumber(instructions[index]); number >= 0) live.erase(number);
            if (suspends(r)) {
                saved.unionWith(live);
                ++resumePoints;
            }
            for (uint32_t operand : instructionOperands(r))
                if (int32_t number = trackedNumber(operand); number >= 0) live.insert(number);
        }
    }
    std::vector<uint32_t> result;
    saved.forEach([&](uint32_t number) { result.push_back(idOfNumber[number]); });
    return result;
}
//---------------------------------------------------------------------------
std::unique_ptr<CoroutineFrame> FrameBuilder::build()
// The frame
{
    computeLiveness();
    auto frame = std::make_unique<CoroutineFrame>();
    std::vector<uint32_t> saved = savedValues(frame->resumePointCount);

    // One region per type code, larger slots first, then higher codes first
    uint32_t slotsOfType[9] = {};
    for (uint32_t id : saved) ++slotsOfType[static_cast<uint8_t>(program.typeCodeOf(id))];
    uint32_t codes[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::sort(codes, codes + 9, [](uint32_t a, uint32_t b) { return (slotSizes[a] != slotSizes[b]) ? slotSizes[a] > slotSizes[b] : a > b; });
    uint32_t regionBase[9] = {}, offset = CoroutineFrame::headerSize;
    for (uint32_t code : codes) {
        regionBase[code] = offset;
        offset += slotSizes[code] * slotsOfType[code];
    }
    uint32_t nextSlot[9] = {};
    for (uint32_t id : saved) {
        auto code = static_cast<uint8_t>(program.typeCodeOf(id));
        frame->savedValues.emplace_back(id, regionBase[code] + slotSizes[code] * nextSlot[code]++);
    }
    std::sort(frame->savedValues.begin(), frame->savedValues.end(), [](auto& a, auto& b) { return (a.second != b.second) ? a.second < b.second : a.first < b.first; });

    // The variables from a multiple of 16, by alignment, then by position
    offset = (offset + 15) & ~15u;
    struct Variable {
        uint32_t index, alignment;
        uint64_t size;
    };
    std::vector<Variable> variables;
    for (uint32_t index = 0; index < function.variables.size(); ++index) {
        uint32_t alignment;
        uint64_t size = program.type(program.operandsOf<IRSlotOperands>(function.variables[index]).typeIndex()).sizeAndAlignment(&alignment);
        variables.push_back({index, alignment, size});
    }
    std::sort(variables.begin(), variables.end(), [](auto& a, auto& b) { return (a.alignment != b.alignment) ? a.alignment > b.alignment : a.index < b.index; });
    frame->variableOffsets.assign(variables.size(), 0);
    for (auto& variable : variables) {
        offset = (offset + variable.alignment - 1) / variable.alignment * variable.alignment;
        frame->variableOffsets[variable.index] = offset;
        offset += static_cast<uint32_t>(variable.size);
    }
    frame->frameSize = offset;
    return frame;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void prepareCoroutineFrame(IRProgram& program, uint32_t functionIndex)
// Computes the frame of a coroutine function and attaches it
{
    FrameBuilder builder(program, functionIndex);
    program.function(functionIndex).coroutineFrame = builder.build();
}
//---------------------------------------------------------------------------
uint32_t coroutineSlotSize(IRTypeCode code)
// By the table; unknown codes take nothing
{
    auto index = static_cast<uint8_t>(code);
    return index < std::size(slotSizes) ? slotSizes[index] : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
