#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include <boost/container/small_vector.hpp>
#include <algorithm>
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The mask bit of a register index
constexpr uint32_t bitOf(unsigned r) { return uint32_t(1) << r; }
/// The lowest register of a non-empty mask
inline unsigned lowest(uint32_t mask) { return static_cast<unsigned>(std::countr_zero(mask)); }
/// Calls f with every operand that the instructions other than phis read in
/// the blocks at positions first to last of the order
template <typename Order, typename F>
void forEachOperandRead(const IRProgram& program, const Order& blockOrder, uint32_t first, uint32_t last, F&& f) {
    for (uint32_t position = first; position <= last; ++position)
        for (uint32_t id : program.block(blockOrder[position]).instructions) {
            const uint8_t* record = program.record(id);
            if (IRInstruction::opcode(record) == IROpcode::Phi) continue;
            for (uint32_t operand : instructionOperands(record)) f(operand);
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RegisterCode ValueLocation::registerCode(unsigned part) const
// xmm, or the general register at the width of one part
{
    return registerCodeForMaskIndex(registerIndex(part), partSizeCode());
}
//---------------------------------------------------------------------------
ValueRef ValueRef::makeConstant(uint64_t bits, uint16_t byteSize, uint8_t typeCode)
// A handle that owns no register and counts no reference
{
    ValueRef result;
    result.constantBits = bits;
    result.constantSize = byteSize;
    result.type = typeCode;
    result.constant = 1;
    return result;
}
//---------------------------------------------------------------------------
ValueRef::ValueRef(ValueRef&& other) noexcept : constantBits(other.constantBits), location(other.location), part(other.part), valuePos(other.valuePos), type(other.type), locked(other.locked), constant(other.constant)
// The lock travels with the handle
{
    other.valuePos = -1;
    other.locked = 0;
    other.constant = 0;
}
//---------------------------------------------------------------------------
ValueRef& ValueRef::operator=(ValueRef&& other) noexcept
// Releases the target first
{
    if (this == &other) return *this;
    release();
    constantBits = other.constantBits;
    location = other.location;
    part = other.part;
    valuePos = other.valuePos;
    type = other.type;
    locked = other.locked;
    constant = other.constant;
    other.valuePos = -1;
    other.locked = 0;
    other.constant = 0;
    return *this;
}
//---------------------------------------------------------------------------
void ValueRef::lock()
// Pinned parts are locked by their pin, without a count
{
    if (locked || constant || valuePos == -1) return;
    if (location->has(part, ValueLocation::pinnedFlag) || !location->has(part, ValueLocation::hasRegisterFlag)) return;
    unsigned r = location->registerIndex(part);
    if (owner->registers[r].lockCount++ == 0) owner->lockedMask |= bitOf(r);
    locked = 1;
}
//---------------------------------------------------------------------------
void ValueRef::unlock()
// The register stays locked while another handle or a temporary holds it
{
    if (!locked) return;
    unsigned r = location->registerIndex(part);
    if (--owner->registers[r].lockCount == 0) owner->lockedMask &= ~bitOf(r);
    locked = 0;
}
//---------------------------------------------------------------------------
void ValueRef::release() noexcept
// The last reference frees the value now, or at the end of its last block
{
    if (constant || valuePos == -1) {
        constant = 0;
        valuePos = -1;
        return;
    }
    unlock();
    valuePos = -1;
    DDCGFunctionCompiler& compiler = *owner;
    if (!reusesStackSpace(compiler.optimizationLevel)) return;
    ValueLocation& l = *location;
    // A use count of 0 marks a value that is never released
    if (!l.exists() || l.useCount == 0 || --l.useCount != 0) return;
    if (compiler.currentBlock >= l.lastBlock) {
        compiler.releaseLocation(l);
        return;
    }
    auto& lists = compiler.deferredLocationReleases;
    if (lists.size() <= l.lastBlock) lists.resize(l.lastBlock + 1, nullptr);
    l.nextToRelease = lists[l.lastBlock];
    lists[l.lastBlock] = &l;
}
//---------------------------------------------------------------------------
void ValueRef::assignRegister(bool needRegister, bool load, bool anyFree)
// anyFree would admit registers held by dirty values, but the candidates are
// free registers, which hold nothing; eviction is the rotating victim's job
{
    (void)anyFree;
    if (constant || valuePos == -1) return;
    ValueLocation& l = *location;
    DDCGFunctionCompiler& compiler = *owner;
    if (l.has(part, ValueLocation::pinnedFlag)) {
        if (!l.has(part, ValueLocation::hasRegisterFlag)) {
            // The pin lost its register to a fixed temporary: give it a new one, locked by the pin
            unsigned r = compiler.chooseRegister(l.isDouble());
            compiler.holdRegister(l, part, valuePos, r);
            compiler.lockedMask |= bitOf(r);
            l.set(part, ValueLocation::currentFlag);
        } else if (!l.has(part, ValueLocation::currentFlag)) {
            l.set(part, ValueLocation::currentFlag);
            if (load) l.reloadPart(compiler, part, l.registerCode(part));
        }
        return;
    }
    if (!needRegister) return;
    if (!l.has(part, ValueLocation::hasRegisterFlag)) compiler.holdRegister(l, part, valuePos, compiler.chooseRegister(l.isDouble()));
    if (!l.has(part, ValueLocation::currentFlag)) {
        l.set(part, ValueLocation::currentFlag);
        if (load) l.reloadPart(compiler, part, l.registerCode(part));
    }
    lock();
}
//---------------------------------------------------------------------------
void ValueRef::dropRegister()
// The register's content is superseded: no write-back
{
    if (constant || valuePos == -1) return;
    unlock();
    ValueLocation& l = *location;
    l.clear(part, ValueLocation::dirtyFlag);
    if (!l.has(part, ValueLocation::hasRegisterFlag)) return;
    owner->clearRegister(l.registerIndex(part));
    l.clear(part, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag);
}
//---------------------------------------------------------------------------
void ValueRef::addReference()
// A use count of 0 marks a value that is never released
{
    if (constant || valuePos == -1 || location->useCount == 0) return;
    ++location->useCount;
}
//---------------------------------------------------------------------------
TempRegister& TempRegister::operator=(TempRegister&& other) noexcept
// Releases the target's register first
{
    if (this == &other) return *this;
    release();
    owner = other.owner;
    index = other.index;
    other.index = -1;
    return *this;
}
//---------------------------------------------------------------------------
RegisterCode TempRegister::take(unsigned r, uint32_t byteSize)
// Temporaries lock by mask bit only; they never hold a value
{
    index = static_cast<int32_t>(r);
    owner->lockedMask |= bitOf(r);
    return code(byteSize);
}
//---------------------------------------------------------------------------
RegisterCode TempRegister::acquireGPR(uint32_t byteSize)
// A register holding nothing first, else the lowest unlocked one, evicted
{
    if (index >= 0 && index < 16) return code(byteSize);
    release();
    uint32_t unlocked = registermask::general & ~owner->lockedMask & ~registermask::neverTemporary;
    if (!unlocked) DDCGFunctionCompiler::raiseOutOfTemporaries();
    if (uint32_t empty = unlocked & ~owner->holdingMask) return take(lowest(empty), byteSize);
    unsigned r = lowest(unlocked);
    owner->evictRegister(r);
    return take(r, byteSize);
}
//---------------------------------------------------------------------------
RegisterCode TempRegister::acquireXMM()
// As acquireGPR over all sixteen xmm registers
{
    if (index >= 16) return code(8);
    release();
    uint32_t unlocked = registermask::xmm & ~owner->lockedMask;
    if (!unlocked) DDCGFunctionCompiler::raiseOutOfTemporaries();
    if (uint32_t empty = unlocked & ~owner->holdingMask) return take(lowest(empty), 8);
    unsigned r = lowest(unlocked);
    owner->evictRegister(r);
    return take(r, 8);
}
//---------------------------------------------------------------------------
RegisterCode TempRegister::acquireFixed(unsigned r, uint32_t byteSize)
// Keeps r when it is held already
{
    if (index == static_cast<int32_t>(r)) return code(byteSize);
    release();
    return claim(r, byteSize);
}
//---------------------------------------------------------------------------
RegisterCode TempRegister::claim(unsigned r, uint32_t byteSize)
// The caller knows that the temporary holds nothing else
{
    owner->evictRegister(r);
    return take(r, byteSize);
}
//---------------------------------------------------------------------------
void TempRegister::release() noexcept
// The register keeps no value
{
    if (index < 0) return;
    owner->lockedMask &= ~bitOf(static_cast<unsigned>(index));
    index = -1;
}
//---------------------------------------------------------------------------
DDCGFunctionCompiler::DDCGFunctionCompiler(IRProgram* program, CodeBuffer& code, OutputStream* text) : IRAnalyzerBase(program, false), code(&code), text(text), optimizationLevel(getOptimizationLevel())
// The register file starts empty
{
}
//---------------------------------------------------------------------------
DDCGFunctionCompiler::~DDCGFunctionCompiler() = default;
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::raiseNotSupported(const std::string& message)
// An operation or operand size the backend does not handle
{
    throw RuntimeException(sqlstate::FeatureNotSupported, message);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::raiseOutOfTemporaries()
// Every register of a class is locked
{
    throw RuntimeException(sqlstate::InternalError, "DDCGBackend ran out of temporary registers");
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::beginFunction(uint32_t valueCount)
// The register records name values of the previous function, whose
// locations are gone: the register file starts over as well
{
    valueLocations.assign(valueCount, ValueLocation{});
    deferredLocationReleases.assign(blockOrder.size() + 1, nullptr);
    for (RegisterRecord& record : registers) record = RegisterRecord{};
    freeMask = registermask::allocatable;
    holdingMask = 0;
    lockedMask = 0;
    pinnedCount = 0;
    loopPins.clear();
    stateBaseRegister = 0;
    hasStateBaseRegister = false;
    boundParameters = 0;
    setCurrentBlock(0);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::beginBlock(uint32_t position)
// Deferred lists exist for every position
{
    setCurrentBlock(position);
    if (deferredLocationReleases.size() <= position) deferredLocationReleases.resize(position + 1, nullptr);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::releaseDeferredLocations()
// The values whose last block ends here die
{
    if (currentBlock >= deferredLocationReleases.size()) return;
    ValueLocation* l = deferredLocationReleases[currentBlock];
    deferredLocationReleases[currentBlock] = nullptr;
    while (l) {
        ValueLocation* next = l->nextToRelease;
        releaseLocation(*l);
        l = next;
    }
}
//---------------------------------------------------------------------------
ValueLocation& DDCGFunctionCompiler::locationAt(int32_t pos)
// Locations are indexed by value number
{
    uint32_t number = valueNumber(static_cast<uint32_t>(pos));
    if (number >= valueLocations.size()) throw RuntimeException(sqlstate::InternalError, "DDCGBackend has no location for value " + std::to_string(pos));
    return valueLocations[number];
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::releaseLocation(ValueLocation& l)
// Registers back to the free mask, the pin given up, the slot returned
{
    for (unsigned part = 0; part < l.partCount(); ++part) {
        bool pinned = l.has(part, ValueLocation::pinnedFlag);
        if (l.has(part, ValueLocation::hasRegisterFlag)) {
            unsigned r = l.registerIndex(part);
            clearRegister(r);
            if (pinned) lockedMask &= ~bitOf(r);
        }
        if (pinned) --pinnedCount;
    }
    l.flags = 0;
    l.nextToRelease = nullptr;
    releaseSlot(static_cast<uint32_t>(l.frameOffset), l.byteSize);
    l.frameOffset = -1;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::takeFromHolder(unsigned r, bool spill)
// The holder keeps its pin (if any) but no longer has the register
{
    const RegisterRecord& record = registers[r];
    ValueLocation& l = locationAt(record.valuePos);
    unsigned part = static_cast<unsigned>(record.part);
    if (spill && l.has(part, ValueLocation::dirtyFlag)) l.spillPart(*this, part);
    l.clear(part, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::relocateHolder(unsigned from, unsigned to)
// The whole register is copied: the holder keeps its flags
{
    RegisterRecord record = registers[from];
    ValueLocation& l = locationAt(record.valuePos);
    auto part = static_cast<unsigned>(record.part);
    emitMoveRegister(registerCodeFor(to, SizeCode::Qword), registerCodeFor(from, SizeCode::Qword));
    clearRegister(from);
    holdRegister(l, part, record.valuePos, to);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::clearRegister(unsigned r)
// rsp and rbp may return to the free mask, the fixed temporaries never do
{
    registers[r] = RegisterRecord{0, 0, -1};
    holdingMask &= ~bitOf(r);
    if (registermask::returnable & bitOf(r)) freeMask |= bitOf(r);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::holdRegister(ValueLocation& l, unsigned part, int32_t pos, unsigned r)
// The register record names the part
{
    l.setRegister(part, r);
    registers[r] = RegisterRecord{0, static_cast<int32_t>(part), pos};
    freeMask &= ~bitOf(r);
    holdingMask |= bitOf(r);
}
//---------------------------------------------------------------------------
unsigned DDCGFunctionCompiler::chooseRegister(bool isDouble)
// The lowest free callee-saved register, else the lowest free one, else the
// next unlocked one from the class's rotating cursor, whose value is spilled
{
    uint32_t classMask = isDouble ? registermask::xmm : registermask::general;
    if (uint32_t candidates = classMask & freeMask & ~lockedMask) {
        uint32_t preferred = candidates & registermask::calleeSaved;
        return lowest(preferred ? preferred : candidates);
    }
    uint32_t victims = classMask & ~lockedMask & registermask::allocatable;
    if (!victims) raiseOutOfTemporaries();
    unsigned shift = isDouble ? 0 : 8;
    unsigned cursor = (victimCursors >> shift) & 0xFF;
    uint32_t atOrAbove = victims & (~uint32_t(0) << cursor);
    unsigned r = lowest(atOrAbove ? atOrAbove : victims);
    unsigned next = r + 1;
    if (next == (isDouble ? 32u : 16u)) next = isDouble ? 16 : 0;
    victimCursors = (victimCursors & ~(uint32_t(0xFF) << shift)) | (next << shift);
    if (holdingMask & bitOf(r)) takeFromHolder(r, true);
    return r;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::evictRegister(unsigned r)
// The holder is written back first when its register is newer
{
    if (!(holdingMask & bitOf(r))) return;
    takeFromHolder(r, true);
    clearRegister(r);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::evictRegisters(uint32_t mask)
// Callers have written dirty values back; the dirty bit stays as it is
{
    for (uint32_t rest = mask & ~lockedMask & holdingMask; rest; rest &= rest - 1) {
        unsigned r = lowest(rest);
        const RegisterRecord& record = registers[r];
        locationAt(record.valuePos).clear(static_cast<unsigned>(record.part), ValueLocation::hasRegisterFlag | ValueLocation::currentFlag);
        clearRegister(r);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::initValueLocation(ValueLocation& l, int32_t pos, ValueRef* donor, bool* needsLoad)
// Values without liveness live in the current block only, except at Base:
// there no liveness is computed, so such a value lives for the whole
// function with use count 0, the mark of a value that never dies.
{
    bool counted = reusesStackSpace(optimizationLevel);
    const ValueLiveness* live = livenessOf(static_cast<uint32_t>(pos));
    uint32_t lastBlock = live ? live->end : (counted ? currentBlock : ~uint32_t(0));
    uint32_t references = live ? live->references : (counted ? 1 : 0);
    IRTypeCode type = IRInstruction::typeCode(getProgram().record(static_cast<uint32_t>(pos)));
    uint32_t byteSize = typeSize(static_cast<uint32_t>(type));
    bool isDouble = type == IRTypeCode::Double;
    l.frameOffset = static_cast<int32_t>(allocateSlot(byteSize));
    l.byteSize = byteSize;
    l.useCount = references;
    l.lastBlock = lastBlock;
    l.nextToRelease = nullptr;
    l.flags = isDouble ? ValueLocation::doubleFlag : 0;

    if (!pinsRegisters(optimizationLevel) || byteSize > 8 || isDouble || pinnedCount >= maxPinned || lastBlock == currentBlock) return;
    // The loop the value is defined in: a phi gets its place on the first
    // edge into its block, which may come from an enclosing loop
    uint32_t home = (live && live->definitionPosition != noPosition) ? live->definitionPosition : currentBlock;
    uint32_t homeLoop = (home < blockLoop.size() && blockLoop[home] < loops.size()) ? blockLoop[home] : ~uint32_t(0);
    uint32_t pressure = homeLoop < loops.size() ? loops[homeLoop].nestedPressure : 0;
    // The inner loops keep the registers their values need: a value pinned
    // past that takes a register an inner loop's pin relies on, unless it is
    // defined in a loop (function-level values keep to the pressure), read in
    // those inner loops and read more often than the values those pins are
    // kept for (a value read only outside them runs less often than its count says)
    uint32_t number = valueNumber(static_cast<uint32_t>(pos));
    bool readInner = number < readInNestedLoop.size() && readInNestedLoop[number];
    bool outranksInnerPins = homeLoop != 0 && readInner && homeLoop < nestedPinThresholds.size() && nestedPinThresholds[homeLoop] && references > nestedPinThresholds[homeLoop];
    if (pinnedCount + pressure > maxPinned - 1 && !(outranksInnerPins && pinnedCount < maxPinned - 1)) return;
    if (home < blockLoop.size() && blockLoop[home] < pinThresholds.size() && references < pinThresholds[blockLoop[home]]) return;
    if (!(registermask::calleeSaved & ~lockedMask)) return;
    // A value that dies within its loop may move a dirty holder aside; one
    // live beyond it would keep the register from the pins of later loops.
    // Not a phi: its place is made within an edge's moves, which may run on
    // one path only, so the register file must not change there.
    bool diesInLoop = live && homeLoop != 0 && homeLoop < loops.size() && live->end <= loops[homeLoop].lastPosition;
    bool mayRelocate = diesInLoop && getProgram().opcodeOf(static_cast<uint32_t>(pos)) != IROpcode::Phi;
    tryPin(l, pos, donor, needsLoad, mayRelocate);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::choosePinThresholds()
// Per loop, the references of its most read values that may be pinned (at
// most 8 bytes, not double, defined in the loop's own blocks, live across
// blocks), as many as there are callee-saved registers; values read less
// stay in their slots, so that the registers go to those read most
{
    pinThresholds.clear();
    nestedPinThresholds.clear();
    readInNestedLoop.clear();
    if (!pinsRegisters(optimizationLevel)) return;
    const IRProgram& program = getProgram();
    auto loopCount = static_cast<uint32_t>(loops.size());
    std::vector<std::vector<uint32_t>>& references = loopReferenceCounts;
    if (references.size() < loopCount) references.resize(loopCount);
    for (uint32_t loop = 0; loop < loopCount; ++loop) references[loop].clear();
    readInNestedLoop.assign(liveness.size(), 0);
    auto isNestedIn = [&](uint32_t inner, uint32_t outer) {
        while (inner != 0 && loops[inner].depth > loops[outer].depth) inner = loops[inner].parent;
        return inner == outer;
    };
    for (uint32_t position = 0; position < blockOrder.size() && position < blockLoop.size(); ++position) {
        uint32_t useLoop = blockLoop[position];
        if (useLoop == 0 || useLoop >= loops.size()) continue;
        forEachOperandRead(program, blockOrder, position, position, [&](uint32_t operand) {
            const ValueLiveness* live = livenessOf(operand);
            uint32_t number = valueNumber(operand);
            if (!live || number >= readInNestedLoop.size() || live->definitionPosition >= blockLoop.size()) return;
            uint32_t defineLoop = blockLoop[live->definitionPosition];
            if (defineLoop != useLoop && defineLoop < loops.size() && isNestedIn(useLoop, defineLoop)) readInNestedLoop[number] = 1;
        });
    }
    for (uint32_t block : blockOrder) {
        for (uint32_t id : program.block(block).instructions) {
            const ValueLiveness* live = livenessOf(id);
            if (!live || !live->seen || live->definitionPosition >= blockLoop.size() || (live->start == live->end && !live->startExtended)) continue;
            IRTypeCode type = program.typeCodeOf(id);
            if (type == IRTypeCode::Void || type == IRTypeCode::Double || typeSize(static_cast<uint32_t>(type)) > 8) continue;
            uint32_t loop = blockLoop[live->definitionPosition];
            if (loop < loopCount) references[loop].push_back(live->references);
        }
    }
    constexpr auto registerCount = static_cast<uint32_t>(std::popcount(registermask::calleeSaved));
    pinThresholds.assign(loops.size(), 0);
    for (uint32_t loop = 0; loop < loopCount; ++loop) {
        std::vector<uint32_t>& counts = references[loop];
        if (counts.size() <= registerCount) continue;
        std::nth_element(counts.begin(), counts.begin() + (registerCount - 1), counts.end(), std::greater<>());
        pinThresholds[loop] = counts[registerCount - 1];
    }
    // Inner loops follow their parents
    nestedPinThresholds.assign(loops.size(), 0);
    for (auto loop = static_cast<uint32_t>(loops.size()); loop-- > 1;) {
        uint32_t& parent = nestedPinThresholds[loops[loop].parent];
        parent = std::max({parent, pinThresholds[loop], nestedPinThresholds[loop]});
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::tryPin(ValueLocation& l, int32_t pos, ValueRef* donor, bool* needsLoad, bool mayRelocate)
// A dying operand's callee-saved register passes to the result without a move
{
    unsigned r;
    ValueLocation* donorLocation = (donor && !donor->isConstant() && !donor->isEmpty()) ? &donor->getLocation() : nullptr;
    unsigned donorPart = donor ? donor->getPart() : 0;
    if (donorLocation && donorLocation->has(donorPart, ValueLocation::hasRegisterFlag) && (registermask::calleeSaved & bitOf(donorLocation->registerIndex(donorPart)))) {
        donor->unlock();
        r = donorLocation->registerIndex(donorPart);
        donorLocation->clear(donorPart, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag);
        if (needsLoad) *needsLoad = false;
    } else if (uint32_t empty = registermask::calleeSaved & ~lockedMask & ~holdingMask) {
        r = lowest(empty);
    } else {
        // A held register is taken from a clean holder, which needs no spill,
        // else, when allowed, from a dirty one that moves to a free
        // caller-saved register (a move, where a spill would cost a store
        // and later reloads)
        uint32_t clean = 0;
        for (uint32_t rest = registermask::calleeSaved & ~lockedMask; rest; rest &= rest - 1) {
            unsigned candidate = lowest(rest);
            const RegisterRecord& record = registers[candidate];
            if (!locationAt(record.valuePos).has(static_cast<unsigned>(record.part), ValueLocation::dirtyFlag)) {
                clean = bitOf(candidate);
                break;
            }
        }
        if (clean) {
            r = lowest(clean);
            evictRegister(r);
        } else {
            uint32_t held = registermask::calleeSaved & ~lockedMask;
            uint32_t spare = registermask::general & registermask::allocatable & ~registermask::calleeSaved & freeMask & ~lockedMask;
            if (!mayRelocate || !held || !spare) return;
            r = lowest(held);
            relocateHolder(r, lowest(spare));
        }
    }
    l.set(0, ValueLocation::pinnedFlag);
    holdRegister(l, 0, pos, r);
    ++pinnedCount;
    lockedMask |= bitOf(r);
}
//---------------------------------------------------------------------------
bool DDCGFunctionCompiler::loopAdmitsLoopPins(uint32_t loop) const
// A call clobbers the caller-saved registers and claims the argument
// registers; an entry that bypasses the header would skip the loads
{
    const IRProgram& program = getProgram();
    const LoopInfo& info = loops[loop];
    for (uint32_t position = info.firstPosition; position <= info.lastPosition; ++position) {
        for (uint32_t id : program.block(blockOrder[position]).instructions) {
            switch (program.opcodeOf(id)) {
                case IROpcode::Call:
                case IROpcode::CallBuiltin:
                case IROpcode::Pow:
                case IROpcode::SRem: return false;
                default: break;
            }
        }
    }
    for (uint32_t position = 0; position < blockOrder.size(); ++position) {
        if (position >= info.firstPosition && position <= info.lastPosition) continue;
        for (uint32_t successor : program.blockSuccessors(blockOrder[position])) {
            uint32_t target = blockPosition(successor);
            if (target > info.firstPosition && target <= info.lastPosition) return false;
        }
    }
    return true;
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::pinLoopInvariants(uint32_t block, uint32_t headerLabel)
// A header is a join: only pinned values hold registers here, and every
// other value live into it is in its slot. The loads run on every entry
// from outside; the back edges jump behind them. The pins are clean: the
// slots stay valid, so the loop's exits need no write-back.
{
    uint32_t position = currentBlock;
    if (!pinsRegisters(optimizationLevel) || hasStateBaseRegister || isIRTracing() || position >= blockLoop.size()) return headerLabel;
    uint32_t loop = blockLoop[position];
    if (loop == 0 || loop >= loops.size() || loops[loop].firstPosition != position || position == 0) return headerLabel;
    uint32_t spare = registermask::general & registermask::allocatable & ~registermask::calleeSaved & freeMask & ~lockedMask & ~holdingMask;
    if (!spare || !loopAdmitsLoopPins(loop)) return headerLabel;

    // The values defined before the loop, by their reads in its header:
    // every iteration runs the header, so an entry's loads are no more
    // than the iterations would reload (a loop that mostly ends in its
    // first iteration, like a hash chain's, gains nothing but loses none)
    const LoopInfo& info = loops[loop];
    struct Candidate {
        uint32_t pos;
        uint32_t reads;
    };
    boost::container::small_vector<Candidate, 16> candidates;
    forEachOperandRead(getProgram(), blockOrder, info.firstPosition, info.firstPosition, [&](uint32_t operand) {
        const ValueLiveness* live = livenessOf(operand);
        uint32_t number = valueNumber(operand);
        if (!live || number >= valueLocations.size() || live->definitionPosition >= info.firstPosition || live->end <= info.lastPosition) return;
        const ValueLocation& l = valueLocations[number];
        if (!l.exists() || l.byteSize > 8 || l.isDouble() || (l.flags & (ValueLocation::pinnedFlag | ValueLocation::hasRegisterFlag | ValueLocation::slotAddressFlag | ValueLocation::stateFrameFlag))) return;
        auto found = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.pos == operand; });
        if (found != candidates.end()) ++found->reads;
        else candidates.push_back({operand, 1});
    });
    if (candidates.empty()) return headerLabel;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.reads > b.reads; });
    // r10 and r11 first: no call or fixed temporary ever claims them
    constexpr unsigned order[] = {gpr::r10, gpr::r11, gpr::r9, gpr::r8, gpr::rdi};
    uint32_t pinned = 0;
    for (const Candidate& candidate : candidates) {
        // Loop pins count with the others: the registers left for temporaries stay as many
        if (pinned == maxLoopPins || pinnedCount >= maxPinned) break;
        unsigned r = 0;
        bool found = false;
        for (unsigned choice : order)
            if (spare & bitOf(choice)) {
                r = choice;
                found = true;
                break;
            }
        if (!found) break;
        spare &= ~bitOf(r);
        auto pos = static_cast<int32_t>(candidate.pos);
        ValueLocation& l = locationAt(pos);
        l.set(0, ValueLocation::pinnedFlag | ValueLocation::currentFlag);
        holdRegister(l, 0, pos, r);
        lockedMask |= bitOf(r);
        ++pinnedCount;
        l.reloadPart(*this, 0, l.registerCode(0));
        loopPins.push_back(LoopPin{pos, r, info.lastPosition});
        ++pinned;
    }
    if (!pinned) return headerLabel;
    uint32_t body = code->newLabel();
    code->bindLabel(body, text);
    return body;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::unpinLoopInvariants(uint32_t position)
// A pin that ended earlier (its value died and gave its register away) is skipped
{
    while (!loopPins.empty() && loopPins.back().lastPosition <= position) {
        LoopPin pin = loopPins.back();
        loopPins.pop_back();
        ValueLocation& l = locationAt(pin.valuePos);
        if (!l.exists() || !l.has(0, ValueLocation::pinnedFlag) || !l.has(0, ValueLocation::hasRegisterFlag) || l.registerIndex(0) != pin.r || registers[pin.r].valuePos != pin.valuePos) continue;
        if (l.has(0, ValueLocation::dirtyFlag)) l.spillPart(*this, 0);
        l.clear(0, ValueLocation::pinnedFlag | ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag);
        clearRegister(pin.r);
        lockedMask &= ~bitOf(pin.r);
        --pinnedCount;
    }
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::makeValueRef(int32_t pos, unsigned part)
// The first reference creates the location
{
    ValueLocation& l = locationAt(pos);
    if (!l.exists()) initValueLocation(l, pos, nullptr, nullptr);
    return ValueRef(this, &l, part, pos, static_cast<uint8_t>(IRInstruction::typeCode(getProgram().record(static_cast<uint32_t>(pos)))));
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::bindStatePointer(ValueRef& parameter, int32_t pos)
// The state pointer arrives in rsi. Its part is marked pinned, so that no
// handle's unlock can take rbx out of lockedMask while it is the base.
{
    uint32_t index = boundParameters++;
    if (index == 0) return;
    ValueLocation& l = parameter.getLocation();
    unsigned part = parameter.getPart();
    if (index == 1) {
        // A register or pin the parameter got at its creation is given up for rbx
        parameter.unlock();
        if (l.has(part, ValueLocation::hasRegisterFlag)) {
            unsigned old = l.registerIndex(part);
            clearRegister(old);
            if (l.has(part, ValueLocation::pinnedFlag)) lockedMask &= ~bitOf(old);
        }
        if (l.has(part, ValueLocation::pinnedFlag)) --pinnedCount;
        l.clear(part, ValueLocation::pinnedFlag | ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag);
        unsigned r = gpr::rbx;
        evictRegister(r);
        l.set(part, ValueLocation::pinnedFlag | ValueLocation::currentFlag);
        holdRegister(l, part, pos, r);
        lockedMask |= bitOf(r);
        ++pinnedCount;
        if (l.useCount) ++l.useCount;
        stateBaseRegister = registerCodeFor(gpr::rbx, SizeCode::Qword);
        hasStateBaseRegister = true;
        emitMoveRegister(stateBaseRegister, registerCodeFor(gpr::rsi, SizeCode::Qword));
        return;
    }
    if (l.useCount == 1) return;
    parameter.assignRegister(false, false, true);
    l.clear(part, ValueLocation::currentFlag);
    if (l.has(part, ValueLocation::pinnedFlag)) {
        l.reloadPart(*this, part, l.registerCode(part));
        l.set(part, ValueLocation::currentFlag);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
