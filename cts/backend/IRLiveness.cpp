#include "cts/backend/IRAnalyzer.hpp"
#include "cts/ir/IRProgram.hpp"
#include <algorithm>
#include <bit>
#include <functional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using boost::container::small_vector;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Bytes that must stay free at the end of the 32-bit offset range
constexpr uint64_t slotRangeMargin = 16;
/// The largest offset
constexpr uint64_t slotRangeEnd = 0xFFFFFFFF;
//---------------------------------------------------------------------------
/// The values a phi takes, and the blocks they come from
struct PhiIncoming {
    /// The incoming values
    IRWordRange values;
    /// The incoming blocks, parallel to values
    IRWordRange blocks;

    /// Constructor
    explicit PhiIncoming(const uint8_t* phi) : values(instructionOperands(phi)), blocks(IRPhiOperands(phi).blocks()) {}
};
//---------------------------------------------------------------------------
/// Records definitions and uses of the values of one function at block
/// positions and keeps every range closed over the loops it crosses
class LiveRangeBuilder {
    /// The loop forest
    const std::vector<LoopInfo>& loops;
    /// The innermost loop of each position
    const std::vector<uint32_t>& blockLoop;
    /// The ranges by value number
    std::vector<ValueLiveness>& liveness;

    /// Starts the range of a value met first at a position
    void begin(ValueLiveness& value, uint32_t position, uint32_t definitionPosition, uint32_t lastUser) {
        value = {};
        value.seen = 1;
        value.start = value.end = position;
        value.references = 1;
        value.definitionPosition = definitionPosition;
        value.loop = blockLoop[position];
        value.lastUser = lastUser;
    }
    /// Extends a range to a position: over a loop that contains the position
    /// but not the range, and over a loop of the range that does not contain the position
    void extend(ValueLiveness& value, uint32_t position) const;

    public:
    /// Constructor
    LiveRangeBuilder(const std::vector<LoopInfo>& loops, const std::vector<uint32_t>& blockLoop, std::vector<ValueLiveness>& liveness) : loops(loops), blockLoop(blockLoop), liveness(liveness) {}

    /// An argument, defined at the entry
    void defineArgument(uint32_t number) {
        begin(liveness[number], 0, 0, IRAnalyzerBase::noPosition);
    }
    /// The definition of an instruction's value at a position
    void define(uint32_t number, uint32_t position) {
        ValueLiveness& value = liveness[number];
        if (!value.seen) return begin(value, position, position, number);
        ++value.references;
        value.definitionPosition = position;
        value.lastUser = number;
        extend(value, position);
    }
    /// A use at a position by the instruction numbered user (noPosition: a phi input)
    void use(uint32_t number, uint32_t position, uint32_t user) {
        ValueLiveness& value = liveness[number];
        if (!value.seen) {
            begin(value, position, IRAnalyzerBase::noPosition, user);
            value.startExtended = 1;
            return;
        }
        ++value.references;
        value.lastUser = user;
        extend(value, position);
    }
};
//---------------------------------------------------------------------------
void LiveRangeBuilder::extend(ValueLiveness& value, uint32_t position) const
// Extends a range to a position by walking the loop tree
{
    uint32_t u = blockLoop[position], v = value.loop, low = position, high = position;
    bool climbed = false;
    auto widen = [&](uint32_t loop) {
        low = std::min(low, loops[loop].firstPosition);
        high = std::max(high, loops[loop].lastPosition);
    };
    // Loops around the position that are deeper than the range's loop
    while (loops[u].depth > loops[v].depth) {
        widen(u);
        u = loops[u].parent;
        climbed = true;
    }
    // Loops of the range that are deeper than the position's loop
    if (loops[v].depth > loops[u].depth) {
        do {
            value.start = std::min(value.start, loops[v].firstPosition);
            value.end = std::max(value.end, loops[v].lastPosition);
            v = loops[v].parent;
        } while (loops[v].depth > loops[u].depth);
        value.startExtended = value.endExtended = 1;
    }
    // Up to the common loop
    while (u != v) {
        widen(u);
        u = loops[u].parent;
        if (loops[v].firstPosition <= value.start) {
            value.start = loops[v].firstPosition;
            value.startExtended = 1;
        }
        if (loops[v].lastPosition >= value.end) {
            value.end = loops[v].lastPosition;
            value.endExtended = 1;
        }
        v = loops[v].parent;
    }
    if (low <= value.start) {
        if (low < value.start || climbed) value.startExtended = climbed;
        value.start = low;
    }
    if (high >= value.end) {
        if (high > value.end || climbed) value.endExtended = climbed;
        value.end = high;
    }
    value.loop = v;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool IRAnalyzerBase::isTracked(uint32_t value) const
// Is the value's liveness tracked?
{
    const uint8_t* r = program->record(value);
    IROpcode opcode = IRInstruction::opcode(r);
    if (opcode == IROpcode::FunctionArgument) return !excludeArguments;
    return opcode >= IROpcode::Add && IRInstruction::typeCode(r) != IRTypeCode::Void;
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::prepareFunction(uint32_t functionIndex)
// Sizes the per-value tables and gives the function variables their slots
{
    analysedFunction = functionIndex;
    const IRFunction& function = program->function(functionIndex);
    valueSlots.assign(function.valueCounter, 0);
    for (uint32_t variable : function.variables) allocateValueSlot(variable);
    liveness.assign(function.valueCounter, ValueLiveness{});
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::computeLiveness(uint32_t functionIndex)
// Computes the live ranges over block positions and the loop pressures
{
    prepareFunction(functionIndex);
    for (LoopInfo& loop : loops) loop.ownPressure = loop.nestedPressure = 0;
    liveRangesByStart.clear();
    auto blockCount = static_cast<uint32_t>(blockOrder.size());
    if (!blockCount) return;
    auto numberOf = [this](uint32_t id) { return static_cast<uint32_t>(IRInstruction::valueNumber(program->record(id))); };
    std::vector<uint32_t>& valueIds = livenessValueIds;
    valueIds.assign(liveness.size(), IRInstruction::noValue);
    LiveRangeBuilder builder(loops, blockLoop, liveness);

    // The values each block passes to the phis of its successors
    small_vector<small_vector<uint32_t, 4>, 16> phiInputs(blockCount);
    for (uint32_t block : blockOrder) {
        for (uint32_t id : program->block(block).instructions) {
            const uint8_t* r = program->record(id);
            if (IRInstruction::opcode(r) != IROpcode::Phi) continue;
            PhiIncoming incoming(r);
            for (uint32_t index = 0; index < incoming.values.size(); ++index) {
                uint32_t value = incoming.values[index];
                uint32_t from = blockPosition(incoming.blocks[index]);
                if (from != noPosition && isTracked(value)) phiInputs[from].push_back(value);
            }
        }
    }

    if (!excludeArguments) {
        for (uint32_t argument : program->function(functionIndex).arguments) {
            builder.defineArgument(numberOf(argument));
            valueIds[numberOf(argument)] = argument;
        }
    }

    for (uint32_t position = 0; position < blockCount; ++position) {
        for (uint32_t id : program->block(blockOrder[position]).instructions) {
            const uint8_t* r = program->record(id);
            uint32_t number = numberOf(id);
            if (isTracked(id)) {
                builder.define(number, position);
                valueIds[number] = id;
            }
            if (IRInstruction::opcode(r) == IROpcode::Phi) {
                // The phi's value is written at the end of every incoming block
                PhiIncoming incoming(r);
                for (uint32_t from : incoming.blocks)
                    if (uint32_t fromPosition = blockPosition(from); fromPosition != noPosition) builder.use(number, fromPosition, noPosition);
                continue;
            }
            for (uint32_t operand : instructionOperands(r)) {
                if (!isTracked(operand)) continue;
                builder.use(numberOf(operand), position, number);
                valueIds[numberOf(operand)] = operand;
            }
        }
        for (uint32_t value : phiInputs[position]) {
            builder.use(numberOf(value), position, noPosition);
            valueIds[numberOf(value)] = value;
        }
    }

    // Close the ranges, list those needed before their definition, measure the pressure
    small_vector<uint32_t, 64> alive;
    uint32_t group = noPosition, groupMaximum = 0;
    auto closeGroup = [&]() {
        if (group != noPosition) {
            uint32_t& scratch = loops[blockLoop[group]].nestedPressure;
            scratch = std::max(scratch, groupMaximum);
        }
        alive.clear();
        groupMaximum = 0;
    };
    for (uint32_t number = 0; number < liveness.size(); ++number) {
        ValueLiveness& value = liveness[number];
        if (value.seen) {
            if (value.endExtended) ++value.end;
            if (value.start < value.definitionPosition || value.startExtended) {
                auto entry = std::lower_bound(liveRangesByStart.begin(), liveRangesByStart.end(), value.start, [](auto& e, uint32_t key) { return e.first < key; });
                if (entry == liveRangesByStart.end() || entry->first != value.start) entry = liveRangesByStart.emplace(entry, value.start, std::vector<LiveRangeEntry>());
                entry->second.push_back({valueIds[number], value.references, value.end});
            }
            if (value.start == value.end && !value.startExtended) {
                // Block-local: the number of such values alive at once in the block
                if (value.start != group) {
                    closeGroup();
                    group = value.start;
                }
                alive.push_back(value.lastUser);
                std::push_heap(alive.begin(), alive.end(), std::greater<>());
                groupMaximum = std::max(groupMaximum, static_cast<uint32_t>(alive.size()));
            } else if (value.definitionPosition != noPosition) {
                ++loops[blockLoop[value.definitionPosition]].ownPressure;
            }
        }
        while (!alive.empty() && alive.front() <= number) {
            std::pop_heap(alive.begin(), alive.end(), std::greater<>());
            alive.pop_back();
        }
    }
    closeGroup();
    for (LoopInfo& loop : loops) {
        loop.ownPressure += loop.nestedPressure;
        loop.nestedPressure = 0;
    }
    for (auto loop = static_cast<uint32_t>(loops.size()); loop-- > 1;) {
        LoopInfo& parent = loops[loops[loop].parent];
        parent.nestedPressure = std::max(parent.nestedPressure, loops[loop].ownPressure + loops[loop].nestedPressure);
    }
}
//---------------------------------------------------------------------------
const std::vector<LiveRangeEntry>* IRAnalyzerBase::liveRangesAt(uint32_t position) const
// The values listed under a position
{
    auto entry = std::lower_bound(liveRangesByStart.begin(), liveRangesByStart.end(), position, [](auto& e, uint32_t key) { return e.first < key; });
    return (entry != liveRangesByStart.end() && entry->first == position) ? &entry->second : nullptr;
}
//---------------------------------------------------------------------------
uint32_t IRAnalyzerBase::valueNumber(uint32_t value) const
// The value number of a record, or of a numbered constant
{
    const uint8_t* r = program->record(value);
    switch (IRInstruction::opcode(r)) {
        case IROpcode::Const:
        case IROpcode::GlobalRef:
        case IROpcode::HeaderPtrPair: {
            auto entry = std::lower_bound(constantNumbers.begin(), constantNumbers.end(), value, [](auto& e, uint32_t key) { return e.first < key; });
            return (entry != constantNumbers.end() && entry->first == value) ? entry->second : noPosition;
        }
        default: return static_cast<uint32_t>(IRInstruction::valueNumber(r));
    }
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::numberConstants(uint32_t functionIndex)
// Numbers the collected constants after the function's own values
{
    analysedFunction = functionIndex;
    const IRFunction& function = program->function(functionIndex);
    ownValueCount = function.valueCounter;
    constantNumbers.clear();
    for (uint32_t index = 0; index < function.constants.size(); ++index) constantNumbers.emplace_back(function.constants[index], ownValueCount + index);
    std::sort(constantNumbers.begin(), constantNumbers.end());
    valueSlotRecords.assign(ownValueCount + function.constants.size(), ValueSlot{});
}
//---------------------------------------------------------------------------
const ValueLiveness* IRAnalyzerBase::livenessOf(uint32_t value) const
// The liveness of a tracked value that was met
{
    if (!isTracked(value)) return nullptr;
    uint32_t number = valueNumber(value);
    return (number < liveness.size() && liveness[number].seen) ? &liveness[number] : nullptr;
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::checkSlotRange(uint64_t size) const
// Fails when the area would come too close to the end of the offset range
{
    if (slotTop + size + slotRangeMargin > slotRangeEnd) fail("too many registers allocated");
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::alignSlotTop(bool toSixteen)
// Aligns the top, keeping the padding as free small slots
{
    for (uint32_t sizeClass = 0; sizeClass < (toSixteen ? 4u : 3u); ++sizeClass) {
        uint32_t bytes = 1u << sizeClass;
        if (!(slotTop & bytes)) continue;
        sizeClassSlots[sizeClass].push_back(slotTop);
        slotTop += bytes;
    }
}
//---------------------------------------------------------------------------
uint32_t IRAnalyzerBase::allocateSlot(uint32_t size)
// A slot of exactly size bytes, the last one freed of that size first
{
    if (!size) return 0;
    checkSlotRange(size);
    uint32_t offset;
    if (size > 16 || !std::has_single_bit(size)) {
        for (auto& [slotSize, offsets] : otherSizeSlots) {
            if (slotSize != size || offsets.empty()) continue;
            offset = offsets.back();
            offsets.pop_back();
            return offset;
        }
    } else {
        std::vector<uint32_t>& offsets = sizeClassSlots[std::countr_zero(size)];
        if (!offsets.empty()) {
            offset = offsets.back();
            offsets.pop_back();
            return offset;
        }
        alignSlotTop(size > 8);
    }
    offset = slotTop;
    slotTop += size;
    return offset;
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::releaseSlot(uint32_t offset, uint32_t size)
// Puts a slot on the free list of its size
{
    if (!size) return;
    if (size <= 16 && std::has_single_bit(size)) {
        sizeClassSlots[std::countr_zero(size)].push_back(offset);
        return;
    }
    for (auto& [slotSize, offsets] : otherSizeSlots) {
        if (slotSize != size) continue;
        offsets.push_back(offset);
        return;
    }
    otherSizeSlots.emplace_back(size, std::vector<uint32_t>{offset});
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::allocateValueSlot(uint32_t variableOffset)
// A fresh aligned slot for a function variable
{
    const uint8_t* r = program->record(variableOffset);
    uint32_t alignment;
    uint64_t size = program->type(IRSlotOperands(r).typeIndex()).sizeAndAlignment(&alignment);
    if (size > 7)
        size = (size + 7) & ~uint64_t(7);
    else if (size == 3)
        size = 4;
    else if (size > 4)
        size = 8;
    checkSlotRange(size);
    alignSlotTop(size > 8);
    uint32_t number = valueNumber(variableOffset);
    if (number >= valueSlots.size()) valueSlots.resize(number + 1, 0);
    valueSlots[number] = slotTop;
    slotTop += static_cast<uint32_t>(size);
}
//---------------------------------------------------------------------------
uint32_t IRAnalyzerBase::valueSlot(uint32_t variableOffset) const
// The slot of a function variable
{
    return valueSlots[valueNumber(variableOffset)];
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::setCurrentBlock(uint32_t position)
// The block being emitted starts
{
    currentBlock = position;
}
//---------------------------------------------------------------------------
ValueSlot& IRAnalyzerBase::slotOf(uint32_t value)
// The register record of a value
{
    return valueSlotRecords[valueNumber(value)];
}
//---------------------------------------------------------------------------
uint32_t IRAnalyzerBase::assignValueSlot(uint32_t instructionOffset, uint32_t remainingUses, uint32_t releaseBlock)
// Gives a value a register of its type's size
{
    const uint8_t* r = program->record(instructionOffset);
    uint32_t number = valueNumber(instructionOffset);
    uint32_t size = typeSize(static_cast<uint32_t>(IRInstruction::typeCode(r)));
    uint32_t flags = 0;
    // A coroutine's instruction result that survives a suspension lives in the state too
    if (program->function(analysedFunction).isCoroutine() && IRInstruction::opcode(r) >= IROpcode::Add && number < valueSlots.size() && valueSlots[number])
        flags = valueSlots[number] * 8 + ValueSlot::residentFlag;
    uint32_t offset = allocateSlot(size);
    valueSlotRecords[number] = ValueSlot{offset, size, remainingUses, releaseBlock, nullptr, flags};
    return offset;
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::releaseUse(uint32_t value) noexcept
// Consumes a use; the last one frees the register now or after the range's last block
{
    uint32_t number = valueNumber(value);
    if (number >= valueSlotRecords.size()) return;
    ValueSlot& slot = valueSlotRecords[number];
    if (slot.offset == ValueSlot::noOffset || !slot.remainingUses) return;
    if (--slot.remainingUses) return;
    if (slot.releaseBlock <= currentBlock) {
        releaseSlot(slot.offset, slot.size);
        slot.offset = ValueSlot::noOffset;
        return;
    }
    ValueSlot*& list = deferredReleases[slot.releaseBlock - 1];
    slot.next = list;
    list = &slot;
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::releaseDeferred(uint32_t position)
// Frees the registers queued for a block
{
    ValueSlot* slot = deferredReleases[position];
    deferredReleases[position] = nullptr;
    while (slot) {
        ValueSlot* next = slot->next;
        releaseSlot(slot->offset, slot->size);
        slot->offset = ValueSlot::noOffset;
        slot->next = nullptr;
        slot = next;
    }
}
//---------------------------------------------------------------------------
void IRAnalyzerBase::clearMarks()
// Clears the valid marks of the marked values
{
    for (uint32_t value : markedValues) slotOf(value).flags &= ~ValueSlot::validFlag;
    markedValues.clear();
}
//---------------------------------------------------------------------------
SlotHandle& SlotHandle::operator=(SlotHandle&& other) noexcept
// Releases the held use, then takes over the source's
{
    if (this == &other) return *this;
    release();
    owner = other.owner;
    value = other.value;
    other.owner = nullptr;
    other.value = noValue;
    return *this;
}
//---------------------------------------------------------------------------
void SlotHandle::release() noexcept
// Releases the held use
{
    if (owner && value != noValue) owner->releaseUse(value);
    owner = nullptr;
    value = noValue;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
