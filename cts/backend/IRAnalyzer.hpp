#pragma once
//---------------------------------------------------------------------------
#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRAnnotator;
class IRProgram;
//---------------------------------------------------------------------------
/// One loop of the loop-nesting forest; entry 0 is the whole function
struct LoopInfo {
    /// The enclosing loop; the root is its own parent (0)
    uint32_t parent = 0;
    /// The nesting depth; root 0
    uint32_t depth = 0;
    /// The first position of the final block order inside the loop (the header)
    uint32_t firstPosition = 0;
    /// The last position of the final block order inside the loop
    uint32_t lastPosition = 0;
    /// Register pressure of the loop's own blocks
    uint32_t ownPressure = 0;
    /// The largest pressure of the loops nested in it
    uint32_t nestedPressure = 0;
    /// Always 0 after the loop analysis
    uint8_t flag = 0;
};
//---------------------------------------------------------------------------
/// The live range of one value over block positions of the final order
struct ValueLiveness {
    /// First block position
    uint32_t start = 0;
    /// Last block position (one more when endExtended, after the final pass)
    uint32_t end = 0;
    /// One for the definition plus one per use; phi inputs count as uses
    uint32_t references = 0;
    /// Block position of the definition; noPosition while only uses were seen
    uint32_t definitionPosition = 0;
    /// Innermost loop containing the definition and every use seen so far
    uint32_t loop = 0;
    /// Value number of the last user; noPosition after a use as a phi input
    uint32_t lastUser = 0;
    /// The start was moved to a loop's first position, or a use came before the definition
    uint8_t startExtended = 0;
    /// The end was moved to a loop's last position
    uint8_t endExtended = 0;
    /// Was the value met?
    uint8_t seen = 0;
};
//---------------------------------------------------------------------------
/// A value that needs its storage from the start of a block
struct LiveRangeEntry {
    /// The defining instruction (its value id)
    uint32_t instruction;
    /// Its references
    uint32_t references;
    /// The end of its range
    uint32_t end;
};
//---------------------------------------------------------------------------
/// The register of one value while a backend emits a function
struct ValueSlot {
    /// No register
    static constexpr uint32_t noOffset = 0xFFFFFFFF;
    /// flags: the value also lives in the coroutine state (offset in bits 3 and up)
    static constexpr uint32_t residentFlag = 1;
    /// flags: the register copy is valid in the block being emitted
    static constexpr uint32_t validFlag = 2;
    /// flags: the state copy is stale (a store is pending)
    static constexpr uint32_t staleFlag = 4;

    /// The register: a byte offset in the register area, noOffset = none
    uint32_t offset = noOffset;
    /// The bytes of the value's type
    uint32_t size = 0;
    /// Uses not yet released; 0 = not counted (never released by uses)
    uint32_t remainingUses = 0;
    /// The first block position at which the value is no longer needed
    uint32_t releaseBlock = 0;
    /// The next record of a deferred-release list
    ValueSlot* next = nullptr;
    /// residentFlag, validFlag, staleFlag; bits 3 and up the state offset
    uint32_t flags = 0;

    /// The offset in the coroutine state of a resident value
    uint32_t stateOffset() const { return flags >> 3; }
};
//---------------------------------------------------------------------------
class IRAnalyzerBase;
//---------------------------------------------------------------------------
/// The owner of one use of a value's register: releasing it consumes one of
/// the value's remaining uses. Movable, not copyable.
class SlotHandle {
    protected:
    /// The analysis owning the value's record; null when empty
    IRAnalyzerBase* owner = nullptr;
    /// The value id; noValue when empty
    uint32_t value = 0xFFFFFFFF;

    public:
    /// The id of no value
    static constexpr uint32_t noValue = 0xFFFFFFFF;

    /// Constructor, empty
    SlotHandle() = default;
    /// Constructor, holding one use of a value
    SlotHandle(IRAnalyzerBase* owner, uint32_t value) : owner(owner), value(value) {}
    /// Move constructor; the source becomes empty
    SlotHandle(SlotHandle&& other) noexcept : owner(other.owner), value(other.value) {
        other.owner = nullptr;
        other.value = noValue;
    }
    /// Move assignment: releases the target's use, then takes over the source
    SlotHandle& operator=(SlotHandle&& other) noexcept;
    /// Destructor; releases the use
    ~SlotHandle() { release(); }
    SlotHandle(const SlotHandle&) = delete;
    SlotHandle& operator=(const SlotHandle&) = delete;

    /// Releases the use now; the handle becomes empty
    void release() noexcept;
    /// The value id, noValue when empty
    uint32_t valueId() const { return value; }
    /// Is it empty?
    bool empty() const { return value == noValue; }
};
//---------------------------------------------------------------------------
/// Block order, loops, liveness and frame slots of one IR function at a time,
/// shared by the backends that generate code themselves. A backend runs
/// analyzeLoops and computeLiveness per function, allocates slots while it
/// emits, and calls reset before the next function.
class IRAnalyzerBase {
    public:
    /// The failure exit of the analyses and of the code generators built on them
    struct CompilationFailed {};
    /// A block position or number that is not set
    static constexpr uint32_t noPosition = 0xFFFFFFFF;
    /// Bytes at the start of every register area that are never handed out
    static constexpr uint32_t reservedBytes = 16;


    protected:
    /// The program whose functions are analysed
    IRProgram* program;
    /// Function arguments are not tracked by the liveness
    uint8_t excludeArguments;
    /// Stored for the embedding backend; the analyses never call it
    std::function<void()> callback;

    public:
    //--- Block order and loops --------------------------------------------------
    /// Per position of the final order: the innermost loop containing the block
    std::vector<uint32_t> blockLoop;
    /// The block ids of the analysed function in the final order
    boost::container::small_vector<uint32_t, 32> blockOrder;
    /// The loop forest; entry 0 is the root
    std::vector<LoopInfo> loops;

    //--- Liveness and slots ------------------------------------------------------
    /// Per value number of the current function
    std::vector<ValueLiveness> liveness;
    /// Free slots of 1, 2, 4, 8 and 16 bytes (stacks)
    std::vector<uint32_t> sizeClassSlots[5];
    /// Per value number: the slot of a function variable (coroutines: the state
    /// offset of each resident value and variable, written by the backend)
    std::vector<uint32_t> valueSlots;
    /// The first unused byte of the register area
    uint32_t slotTop = reservedBytes;
    /// Free slots of the other sizes, by size (stacks)
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> otherSizeSlots;
    /// The position of the block being emitted
    uint32_t currentBlock = 0;
    /// Per block position: the records whose slots are freed when that block was emitted
    std::vector<ValueSlot*> deferredReleases;
    /// Per block position: the values that need their storage from the block's
    /// start, in value-number order; sorted by position
    std::vector<std::pair<uint32_t, std::vector<LiveRangeEntry>>> liveRangesByStart;
    /// Per value number: the id last seen for it (computeLiveness's scratch,
    /// kept so that its room serves the next function)
    std::vector<uint32_t> livenessValueIds;

    //--- Value registers (the VM compiler's records) -----------------------------------
    /// Per value number: the register record
    std::vector<ValueSlot> valueSlotRecords;
    /// Value ids whose register copies were marked valid in the current block
    std::vector<uint32_t> markedValues;
    /// The number of the function's own values; constants of its list follow
    uint32_t ownValueCount = 0;

    private:
    /// The function being analysed; noPosition before the first
    uint32_t analysedFunction = noPosition;
    /// Value number of each collected constant of the current function, sorted by id
    std::vector<std::pair<uint32_t, uint32_t>> constantNumbers;
    /// The id map (value id -> number), sorted by id once queried
    mutable std::vector<std::pair<uint32_t, uint32_t>> idMap;
    /// Is idMap sorted?
    mutable bool idMapSorted = true;

    /// Fails when size more bytes would leave fewer than 16 bytes of the offset range
    void checkSlotRange(uint64_t size) const;
    /// Aligns slotTop to 8 (16 with toSixteen), putting the padding on the free lists
    void alignSlotTop(bool toSixteen);

    public:
    /// Constructor: empty state bound to a program; slot top 16
    IRAnalyzerBase(IRProgram* program, bool excludeArguments, std::function<void()> callback = {});
    /// Destructor
    ~IRAnalyzerBase();
    IRAnalyzerBase(const IRAnalyzerBase&) = delete;
    IRAnalyzerBase& operator=(const IRAnalyzerBase&) = delete;

    /// The program
    IRProgram& getProgram() const { return *program; }

    /// Writes the message and a newline to standard error and throws CompilationFailed
    [[noreturn]] static void fail(const std::string& message);

    //--- Block order and loops --------------------------------------------------
    /// Reverse post-order of the reachable blocks into blockOrder; sets the
    /// blocks' listPosition and orderNumber and one deferred list per position
    void computeBlockOrder(uint32_t functionIndex);
    /// computeBlockOrder, then the loop forest and the loop-contiguous order
    void analyzeLoops(uint32_t functionIndex);
    /// Clears the per-function state; slotTop and the id map stay
    void reset();
    /// The position of a block in the current order; noPosition when it is not in it
    uint32_t blockPosition(uint32_t block) const;
    /// The index of the function analysed last; noPosition before the first
    uint32_t functionIndex() const { return analysedFunction; }

    //--- Liveness ------------------------------------------------------------------
    /// prepareFunction, then the live ranges and loop pressures
    void computeLiveness(uint32_t functionIndex);
    /// Sizes valueSlots, gives every function variable its slot, zeroes liveness
    void prepareFunction(uint32_t functionIndex);
    /// The value number of a value of the current function: its record's
    /// number, or the number given to a collected constant; noPosition if none
    uint32_t valueNumber(uint32_t value) const;
    /// Numbers the function's collected constants after its own values and
    /// sizes valueSlotRecords to cover them (cleared)
    void numberConstants(uint32_t functionIndex);
    /// The liveness of a value, or null when it has none
    const ValueLiveness* livenessOf(uint32_t value) const;
    /// Is the value one whose liveness is tracked (an instruction result, or an
    /// argument unless excluded)?
    bool isTracked(uint32_t value) const;
    /// The values listed in liveRangesByStart under a position, or null
    const std::vector<LiveRangeEntry>* liveRangesAt(uint32_t position) const;

    //--- Slots ---------------------------------------------------------------------
    /// A slot of exactly size bytes, reusing a free one; size 0 gives 0
    uint32_t allocateSlot(uint32_t size);
    /// Returns a slot to the free list of its size; size 0 does nothing
    void releaseSlot(uint32_t offset, uint32_t size);
    /// The slot of the function variable whose record is at variableOffset
    void allocateValueSlot(uint32_t variableOffset);
    /// The slot of a function variable
    uint32_t valueSlot(uint32_t variableOffset) const;
    /// The block being emitted starts
    void setCurrentBlock(uint32_t position);

    //--- Value registers -------------------------------------------------------------
    /// The register record of a value
    ValueSlot& slotOf(uint32_t value);
    /// Gives the value a register of its type's size with the given counts
    uint32_t assignValueSlot(uint32_t instructionOffset, uint32_t remainingUses, uint32_t releaseBlock);
    /// Releases one use of a value (see SlotHandle)
    void releaseUse(uint32_t value) noexcept;
    /// Frees the registers queued for the block at a position
    void releaseDeferred(uint32_t position);
    /// Clears the valid mark of every marked value and empties the list
    void clearMarks();

    //--- Id map ------------------------------------------------------------------------
    /// Inserts or overwrites the number of an id
    void recordMapping(uint32_t id, uint32_t number);
    /// The number of an id, 0 when there is none
    uint32_t lookupMapping(uint32_t id) const;
};
//---------------------------------------------------------------------------
/// The byte size of an IR type code; 0 for unknown codes
uint32_t typeSize(uint32_t typeCode);
/// Writes the text dump of the program to a file; the recorder, when given,
/// learns the line of every instruction. False when the file could not be opened.
bool writeIRToFile(const IRProgram& program, const std::string& path, IRAnalyzerBase* lineRecorder);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
