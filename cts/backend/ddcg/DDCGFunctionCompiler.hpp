#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/IRAnalyzer.hpp"
#include "cts/backend/ddcg/CrcHashMap.hpp"
#include "cts/backend/ddcg/Operand.hpp"
#include "cts/backend/ddcg/OptimizationLevel.hpp"
#include "cts/backend/ddcg/SavedRegisterList.hpp"
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "cts/ir/IRInstructionList.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeBuffer;
class DDCGFunctionCompiler;
struct DDCGModule;
class OutputStream;
enum class IRTypeCode : uint8_t;
//---------------------------------------------------------------------------
/// Register masks of the register file: index 0-15 the general registers by
/// hardware number, 16-31 xmm0-xmm15
namespace registermask {
/// The registers values may live in: rbx, rdi, r8-r15, xmm4-xmm15
constexpr uint32_t allocatable = 0xFFF0FF88;
/// The registers that return to the free mask: the allocatable ones plus
/// rsp and rbp, which never hold values
constexpr uint32_t returnable = 0xFFF0FFB8;
/// The callee-saved registers values prefer: rbx, r12-r15
constexpr uint32_t calleeSaved = 0xF008;
/// Never temporaries: rsp, rbp
constexpr uint32_t neverTemporary = 0x30;
/// The general registers
constexpr uint32_t general = 0x0000FFFF;
/// The xmm registers
constexpr uint32_t xmm = 0xFFFF0000;
}
//---------------------------------------------------------------------------
/// The size code of a register or access that holds byteSize bytes (16-byte
/// values are handled in two 8-byte parts)
constexpr unsigned sizeCodeForBytes(uint32_t byteSize) { return byteSize >= 8 ? SizeCode::Qword : (byteSize >= 4 ? SizeCode::Dword : (byteSize >= 2 ? SizeCode::Word : SizeCode::Byte)); }
/// The register code of a register mask index at a size (xmm for 16-31)
constexpr RegisterCode registerCodeForMaskIndex(unsigned index, unsigned sizeCode) { return index >= 16 ? xmmCodeForMaskIndex(index) : registerCodeFor(index, sizeCode); }
//---------------------------------------------------------------------------
/// Where one IR value lives while its function is compiled: a home slot in
/// the frame, and per 8-byte part optionally a register caching it. The
/// flags hold one 16-bit half per part.
struct ValueLocation {
    /// Part flags: the mask index of the part's register
    static constexpr uint32_t registerIndexBits = 0x1F;
    /// Value flag (part 0 half): the value is a double and lives in xmm registers
    static constexpr uint32_t doubleFlag = 1u << 8;
    /// Part flag: the part keeps its register, locked, for the value's whole life
    static constexpr uint32_t pinnedFlag = 1u << 9;
    /// Part flag: the part has a register, whose record names this value
    static constexpr uint32_t hasRegisterFlag = 1u << 10;
    /// Part flag: the register holds the part's current value
    static constexpr uint32_t currentFlag = 1u << 11;
    /// Part flag: the register is newer than the home slot
    static constexpr uint32_t dirtyFlag = 1u << 12;
    /// Value flag: the value is the address of its slot; reading it is lea
    static constexpr uint32_t slotAddressFlag = 1u << 13;
    /// Part flag: the home slot lies in the coroutine state frame
    static constexpr uint32_t stateFrameFlag = 1u << 14;

    /// Offset of the home slot from rsp, or from the state base register; -1: no location
    int32_t frameOffset = -1;
    /// 1, 2, 4, 8 or 16
    uint32_t byteSize = 0;
    /// References not yet released; 0 for a value that is never released
    uint32_t useCount = 0;
    /// The last block position in which the value is live
    uint32_t lastBlock = 0;
    /// Link of the list of locations released at the end of lastBlock
    ValueLocation* nextToRelease = nullptr;
    /// Per part a 16-bit half of the flags above
    uint32_t flags = 0;

    /// Does the value have a location?
    bool exists() const { return frameOffset != -1; }
    /// The number of 8-byte parts
    unsigned partCount() const { return byteSize > 8 ? 2 : 1; }
    /// Is a flag of a part set?
    bool has(unsigned part, uint32_t flag) const { return (flags >> (16 * part)) & flag; }
    /// Sets flags of a part
    void set(unsigned part, uint32_t flag) { flags |= flag << (16 * part); }
    /// Clears flags of a part
    void clear(unsigned part, uint32_t flag) { flags &= ~(flag << (16 * part)); }
    /// Is the value a double?
    bool isDouble() const { return flags & doubleFlag; }
    /// The register mask index of a part with a register
    unsigned registerIndex(unsigned part) const { return (flags >> (16 * part)) & registerIndexBits; }
    /// Records the register of a part and sets hasRegisterFlag
    void setRegister(unsigned part, unsigned index) {
        flags = (flags & ~(uint32_t(0xFF) << (16 * part))) | ((index | hasRegisterFlag) << (16 * part));
    }
    /// The code of a part's register: xmm, or the general register at the
    /// value's width (qword for 16-byte values)
    RegisterCode registerCode(unsigned part) const;
    /// The size code of an access to one part
    unsigned partSizeCode() const { return sizeCodeForBytes(byteSize); }

    /// Writes a part's register to its home slot; the dirty flag stays (callers clear it)
    void spillPart(DDCGFunctionCompiler& compiler, unsigned part) const;
    /// Loads a part from its home slot into a register (lea for a slot-address value)
    void reloadPart(DDCGFunctionCompiler& compiler, unsigned part, RegisterCode destination) const;
};
static_assert(sizeof(ValueLocation) == 32);
//---------------------------------------------------------------------------
/// A handle on one part of an IR value, or on a constant. While locked it
/// keeps the part's register from being taken away; releasing it (also by
/// destruction or move-assignment) unlocks it and consumes one of the
/// value's references. Movable, not copyable.
class ValueRef {
    friend class DDCGFunctionCompiler;

    /// The compiler, or for a constant its bits
    union {
        DDCGFunctionCompiler* owner;
        uint64_t constantBits;
    };
    /// The value's location, or for a constant its byte size
    union {
        ValueLocation* location;
        uint16_t constantSize;
    };
    /// 0 or 1
    uint32_t part = 0;
    /// The IR position of the value; -1 for an empty handle or a constant
    int32_t valuePos = -1;
    /// The IR type code
    uint8_t type = 0;
    /// Does the handle hold a lock count of the part's register?
    uint8_t locked = 0;
    /// Is it a constant?
    uint8_t constant = 0;

    /// The compiler's handle on a value part
    ValueRef(DDCGFunctionCompiler* owner, ValueLocation* location, unsigned part, int32_t valuePos, uint8_t type) : owner(owner), location(location), part(part), valuePos(valuePos), type(type) {}

    public:
    /// An empty handle
    ValueRef() : constantBits(0), location(nullptr) {}
    /// A constant handle
    static ValueRef makeConstant(uint64_t bits, uint16_t byteSize, uint8_t typeCode);
    /// Move constructor; the source becomes empty
    ValueRef(ValueRef&& other) noexcept;
    /// Move assignment: releases the target, then takes over the source
    ValueRef& operator=(ValueRef&& other) noexcept;
    /// Destructor; releases the handle
    ~ValueRef() { release(); }
    ValueRef(const ValueRef&) = delete;
    ValueRef& operator=(const ValueRef&) = delete;

    /// Is it a constant?
    bool isConstant() const { return constant; }
    /// Is it empty (moved from, released, or never bound)?
    bool isEmpty() const { return !constant && valuePos == -1; }
    /// Does it hold a lock?
    bool isLocked() const { return locked; }
    /// The part
    unsigned getPart() const { return part; }
    /// The IR position of the value
    int32_t getValuePos() const { return valuePos; }
    /// The IR type code
    uint8_t getType() const { return type; }
    /// The location of a value handle
    ValueLocation& getLocation() const { return *location; }
    /// The bits of a constant
    uint64_t getConstantBits() const { return constantBits; }
    /// The byte size of a constant
    uint16_t getConstantSize() const { return constantSize; }

    /// Takes one lock count of the part's register (nothing when locked or pinned)
    void lock();
    /// Gives the lock count back
    void unlock();
    /// Unlocks and consumes one reference; the handle becomes empty
    void release() noexcept;
    /// Gives the part a register: needRegister asks for one also when the
    /// part is not pinned, load fills it from the home slot, anyFree allows
    /// candidates held by dirty values. Constants and empty handles have no register.
    void assignRegister(bool needRegister, bool load, bool anyFree);
    /// Forgets the part's register without writing it back (its content is superseded)
    void dropRegister();
    /// Counts one more reference of the value, for a second handle that
    /// stands for the same use or definition (both halves of a 16-byte
    /// value); nothing for constants, empty handles and never-released values
    void addReference();
};
static_assert(sizeof(ValueRef) == 32);
//---------------------------------------------------------------------------
/// A scratch register, locked while the object holds it. It never holds a
/// value, so releasing it only unlocks it. Movable, not copyable.
class TempRegister {
    /// The compiler
    DDCGFunctionCompiler* owner;
    /// The register's mask index; -1 = none
    int32_t index = -1;

    /// Records and locks a register
    RegisterCode take(unsigned r, uint32_t byteSize);

    public:
    /// Constructor, holding nothing
    explicit TempRegister(DDCGFunctionCompiler& owner) : owner(&owner) {}
    /// Move constructor; the source holds nothing afterwards
    TempRegister(TempRegister&& other) noexcept : owner(other.owner), index(other.index) { other.index = -1; }
    /// Move assignment: releases the target's register first
    TempRegister& operator=(TempRegister&& other) noexcept;
    /// Destructor; releases the register
    ~TempRegister() { release(); }
    TempRegister(const TempRegister&) = delete;
    TempRegister& operator=(const TempRegister&) = delete;

    /// A general register of byteSize bytes, preferring one that holds no value; XX000 when all are locked
    RegisterCode acquireGPR(uint32_t byteSize);
    /// An xmm register, preferring one that holds no value; XX000 when all are locked
    RegisterCode acquireXMM();
    /// Exactly the register of mask index r, evicting its value
    RegisterCode acquireFixed(unsigned r, uint32_t byteSize);
    /// Evicts, records and locks r without looking at a register held before
    RegisterCode claim(unsigned r, uint32_t byteSize);
    /// Unlocks the register; the temporary holds nothing afterwards
    void release() noexcept;
    /// The mask index held, -1 = none
    int32_t maskIndex() const { return index; }
    /// The code of the register held at a size (xmm code for xmm registers)
    RegisterCode code(uint32_t byteSize) const { return registerCodeForMaskIndex(static_cast<unsigned>(index), sizeCodeForBytes(byteSize)); }
};
//---------------------------------------------------------------------------
/// The two targets of a conditional branch
struct BranchTargets {
    /// Taken when the condition holds
    uint32_t trueBlock;
    /// Taken otherwise
    uint32_t falseBlock;
};
//---------------------------------------------------------------------------
/// A non-owning callable that emits the jumps of a conditional branch:
/// (targets, isolate the true edge, isolate the false edge)
class BranchCallback {
    /// The callable object
    void* object;
    /// Calls it
    void (*invoke)(void* object, BranchTargets targets, bool trueFlag, bool falseFlag);

    public:
    /// Wraps a callable that outlives the call
    template <typename F>
    BranchCallback(F& callable) : object(&callable), invoke([](void* o, BranchTargets t, bool a, bool b) { (*static_cast<F*>(o))(t, a, b); }) {}
    /// Calls the callable
    void operator()(BranchTargets targets, bool trueFlag, bool falseFlag) const { invoke(object, targets, trueFlag, falseFlag); }
};
//---------------------------------------------------------------------------
/// The running state of binding a function's incoming parameters
struct ParameterCursor {
    /// The next of rdi, rsi, rdx, rcx, r8, r9
    uint32_t nextInteger = 0;
    /// The next of xmm0-xmm7
    uint32_t nextXmm = 0;
    /// The next stack-passed parameter: [rbp + stackOffset]
    int32_t stackOffset = 16;
};
//---------------------------------------------------------------------------
/// The position of instruction emission in a block: on the instruction after
/// the one being emitted. An emitter that fuses that instruction into its
/// own advances the cursor past it.
struct InstructionCursor {
    /// The next instruction
    IRInstructionList::Iterator position;
    /// The end of the block
    IRInstructionList::Iterator end;

    /// Is the block's last instruction being emitted?
    bool atEnd() const { return position == end; }
    /// The id of the next instruction; the block must have one
    uint32_t next() const { return *position; }
    /// Consumes the next instruction
    void advance() { ++position; }
};
//---------------------------------------------------------------------------
/// A function of the module being compiled: its entry label and, in debug
/// mode, the symbol the external build exports it by
struct FunctionSymbol {
    /// The entry label
    uint32_t label = 0;
    /// The symbol name; empty in machine-code mode
    std::string name;
};
//---------------------------------------------------------------------------
/// Where a compiled function starts in the code and which unwind records
/// describe it (their code addresses are relative to the entry until mapped)
struct FunctionEntry {
    /// The code offset of the entry
    uint64_t codeOffset = 0;
    /// The positions of its records in the unwind data
    UnwindRecordPositions recordPositions;
};
//---------------------------------------------------------------------------
/// The function compiler of the machine-code backend: one per module,
/// reused for every function. Every IR value has a home slot in the frame;
/// the register file caches value parts in registers and tracks which
/// register is free, holds a part, or is locked (by a handle, a temporary
/// or pinning).
class DDCGFunctionCompiler : public IRAnalyzerBase {
    friend class ValueRef;
    friend class TempRegister;
    friend struct ValueLocation;

    public:
    /// The record of one register
    struct RegisterRecord {
        /// Locks held by handles
        uint32_t lockCount = 0;
        /// The part of the value it holds
        int32_t part = 0;
        /// The IR position of the value it holds; -1 none (0 before the first use)
        int32_t valuePos = 0;
    };
    /// The most values pinned at once
    static constexpr uint32_t maxPinned = 6;
    /// Per loop, the fewest references of a value pinned there (0: any)
    std::vector<uint32_t> pinThresholds;
    /// Per loop, the largest pinThresholds of the loops nested in it (0: none limits)
    std::vector<uint32_t> nestedPinThresholds;
    /// Per value number: is the value read inside a loop nested in the loop it is defined in?
    std::vector<uint8_t> readInNestedLoop;
    /// Per loop: the references of its pinnable values (choosePinThresholds's
    /// scratch, kept so that its room serves the next function)
    std::vector<std::vector<uint32_t>> loopReferenceCounts;
    /// Fills pinThresholds and readInNestedLoop from the liveness of the function
    void choosePinThresholds();

    private:
    /// The module's code
    CodeBuffer* code;
    /// The module being compiled (global-data copies, trace strings); null in unit tests that need neither
    DDCGModule* module = nullptr;
    /// The debug text stream, null when none is written
    OutputStream* text;
    /// The optimisation level, read from optlevel at construction
    OptimizationLevel optimizationLevel;

    /// The values currently pinned in registers
    uint32_t pinnedCount = 0;
    /// Per register mask index
    RegisterRecord registers[32] = {};
    /// Allocatable registers that hold nothing
    uint32_t freeMask = registermask::allocatable;
    /// Registers holding a value part; disjoint from freeMask
    uint32_t holdingMask = 0;
    /// Registers that must not be taken away
    uint32_t lockedMask = 0;
    /// Bits 8-15 the next general register to consider as victim, bits 0-7 the next xmm one
    uint32_t victimCursors = 0;
    /// The register holding the coroutine state pointer
    RegisterCode stateBaseRegister = 0;
    /// Is stateBaseRegister set?
    bool hasStateBaseRegister = false;
    /// Calls of bindStatePointer in the current function
    uint32_t boundParameters = 0;
    /// Per block position: the locations released at the end of that block
    std::vector<ValueLocation*> deferredLocationReleases;

    /// The location of the value at an IR position
    ValueLocation& locationAt(int32_t pos);
    /// Frees a dead location's registers, pin and slot
    void releaseLocation(ValueLocation& location);
    /// Takes register r away from the part that has it (bits 10-12 cleared), spilling it when dirty
    void takeFromHolder(unsigned r, bool spill);
    /// Moves the unlocked value part in register from to the free register to
    void relocateHolder(unsigned from, unsigned to);
    /// Marks register r free; it leaves holdingMask
    void clearRegister(unsigned r);
    /// A register of a class for a value part, evicting a rotating victim when none is free
    unsigned chooseRegister(bool isDouble);
    /// Tries to pin a new location in a callee-saved register (the donor may
    /// give its register; mayRelocate lets a dirty holder move to a free register)
    void tryPin(ValueLocation& location, int32_t pos, ValueRef* donor, bool* needsLoad, bool mayRelocate);
    /// Records that part of the value at pos has register r (bit 10), held, not free
    void holdRegister(ValueLocation& location, unsigned part, int32_t pos, unsigned r);

    /// A value defined before a loop and read in it, held in a caller-saved
    /// register from the loop's header to its last block
    struct LoopPin {
        int32_t valuePos;
        unsigned r;
        uint32_t lastPosition;
    };
    /// The loop pins in force, innermost loop last
    std::vector<LoopPin> loopPins;
    /// Header block -> the label behind its loop pins' loads, which the loop's back edges target
    CrcHashMap<uint32_t, uint32_t> loopBodyLabels;
    /// The most values one loop pins on entry
    static constexpr uint32_t maxLoopPins = 3;
    /// May the loop at loop index keep values in caller-saved registers? No
    /// call in its blocks, and every edge into them from outside enters the header
    bool loopAdmitsLoopPins(uint32_t loop) const;
    /// At the header of a loop that admits them: loads the values the header
    /// reads most into free caller-saved registers, pinned there; returns the
    /// label the back edges target, or the header's own label
    uint32_t pinLoopInvariants(uint32_t block, uint32_t headerLabel);
    /// After the block at position: the pins of the loops ending there end
    void unpinLoopInvariants(uint32_t position);

    public:
    /// Constructor for one module's code; text is the debug stream or null
    DDCGFunctionCompiler(IRProgram* program, CodeBuffer& code, OutputStream* text);
    /// Destructor
    ~DDCGFunctionCompiler();

    /// Per value number of the current function
    std::vector<ValueLocation> valueLocations;

    /// Starts a function of valueCount values: empty locations, no deferred
    /// releases, and a register file without the previous function's values
    void beginFunction(uint32_t valueCount);
    /// The block at a position starts (deferred lists are sized by the block order)
    void beginBlock(uint32_t position);
    /// The current block ends: releases the locations deferred to it
    void releaseDeferredLocations();

    /// Fills a new location: slot, size, liveness, flags; pins it when the
    /// optimisation level and the register pressure allow
    void initValueLocation(ValueLocation& location, int32_t pos, ValueRef* donor, bool* needsLoad);
    /// A handle on a part of the value at pos, creating its location when missing; no code
    ValueRef makeValueRef(int32_t pos, unsigned part = 0);

    /// Frees register r, spilling its value part first when dirty
    void evictRegister(unsigned r);
    /// Forgets the values of the unlocked registers in mask (no spills)
    void evictRegisters(uint32_t mask);

    /// Per incoming parameter of a function whose values live in a state
    /// frame: the second parameter, the state pointer, moves into rbx, which
    /// becomes the base of the state-frame slots
    void bindStatePointer(ValueRef& parameter, int32_t pos);
    /// Throws the 0A000 error of an unsupported operation
    [[noreturn]] static void raiseNotSupported(const std::string& message);
    /// Throws the XX000 error of an exhausted register class
    [[noreturn]] static void raiseOutOfTemporaries();

    //--- Moves (the primitives spills and reloads need) ------------------------------
    /// Register to register; nothing when equal
    void emitMoveRegister(RegisterCode destination, RegisterCode source);
    /// Loads a register, memory or immediate operand into a register
    void emitLoadOperand(RegisterCode destination, Operand source);
    /// Stores a register into a register or memory
    void emitStoreRegister(Operand destination, RegisterCode source);
    /// Stores an operand into the frame at offset (the state frame when inStateFrame)
    void emitStoreToFrame(int32_t offset, Operand source, uint32_t byteSize, bool inStateFrame);
    /// The base register of frame slots: rsp, or the state base register for the state frame
    RegisterCode frameBase(bool inStateFrame) const;
    /// The home-slot operand of a part
    Operand slotOperand(const ValueLocation& location, unsigned part) const;

    //--- Operands from handles, definitions of results ------------------------------
    /// Loads a value part or constant into destination; returns the code actually written
    RegisterCode loadValueInto(ValueRef& handle, RegisterCode destination);
    /// The operand where a handle's part lives now: its register (locked) or its home slot
    Operand locationOperand(ValueRef& handle, TempRegister& temporary);
    /// An immediate for a constant that fits 32 signed bits, else a register or memory operand
    Operand asOperand(ValueRef& handle, TempRegister& temporary);
    /// Constants loaded into the temporary; values as locationOperand
    Operand asRegisterOperand(ValueRef& handle, TempRegister& temporary);
    /// The handle's value in a register (the part's own, or the temporary for a constant)
    RegisterCode loadIntoRegister(ValueRef& handle, TempRegister& temporary);
    /// A handle for a part the current instruction defines (a pinned part is made current)
    ValueRef defineValueRef(int32_t pos, unsigned part);
    /// The part := a register's content
    void assignRegisterToValue(ValueRef& handle, RegisterCode source);
    /// The part := a temporary's content, taking its register over when possible
    void adoptTempRegister(ValueRef& handle, TempRegister& temporary);
    /// The part := an operand
    void assignOperandToValue(ValueRef& handle, Operand source);
    /// A result handle holding a copy of the operand, reusing a dying operand's register
    ValueRef makeResultRef(int32_t pos, unsigned part, ValueRef& operand);
    /// A result handle in a register; out receives the operand to combine into it
    ValueRef makeResultRefWithSource(int32_t pos, unsigned part, ValueRef& operand, Operand& out, TempRegister& temporary);
    /// A result handle in a register, possibly the operand's, without any copy
    ValueRef makeResultRefInPlace(int32_t pos, ValueRef& operand);
    /// The result handle of the makeResultRef family; tookOperandRegister
    /// tells whether it took the dying operand's register (no copy needed)
    ValueRef makeResultHandle(int32_t pos, unsigned part, ValueRef& operand, bool& tookOperandRegister);
    /// Loads 64 constant bits into an xmm register through a general temporary (mov, movq)
    void emitLoadConstantIntoXmm(RegisterCode destination, uint64_t bits);

    //--- Parameters and branches --------------------------------------------------
    /// Binds the next incoming parameter to its home slot or pinned register
    void storeIncomingParameter(ParameterCursor& cursor, ValueRef& parameter);
    /// Before a block's terminating branch: writes back what the successors
    /// need; returns the registers to forget once the branch is emitted
    uint32_t prepareRegistersForBranch(const ValueRef* keep);
    /// A write-back that an edge stub makes: a register into a home slot
    struct StubStore {
        int32_t offset;
        uint32_t byteSize;
        RegisterCode source;
        bool inStateFrame;
    };
    /// The out-of-line edge of a conditional jump that falls through
    /// otherwise: the stores its target needs and the fall-through does not,
    /// then a jmp to the target; emitted behind the function's blocks
    struct EdgeStub {
        uint32_t label;
        uint32_t targetLabel;
        uint32_t firstStore;
        uint32_t storeCount;
    };
    /// The stores of the current function's edge stubs
    std::vector<StubStore> stubStores;
    /// The current function's edge stubs
    std::vector<EdgeStub> edgeStubs;
    /// The stores behind the conditional jump of the branch being emitted,
    /// for a join fallen into that alone needs them
    std::vector<StubStore> fallThroughStores;
    /// While set, prepareRegistersForBranch leaves the jump edge's stores to a
    /// stub (appended to stubStores) when the branch falls through otherwise
    bool deferJumpEdgeStores = false;
    /// Emits the edge stubs of the current function
    void emitEdgeStubs();
    /// Would the moves of the edge to target overwrite a value the edge to other still needs?
    bool phisConflict(uint32_t target, uint32_t other, const std::vector<int32_t>* positions);
    /// Gives the phi inputs of an edge from the current block to target extra
    /// references, for edges to the same block emitted more than once (a switch)
    void addPhiInputReferences(uint32_t target, uint32_t extra);
    /// Computes the isolate flags of a condbr and lets the callback emit the jumps
    void emitConditionalBranch(int32_t position, BranchCallback callback);

    //--- Operands of IR values ----------------------------------------------------
    /// The handle of a whole value (part 0 of a 16-byte value); constants, globals and header-pointer pairs become constants
    ValueRef operandOf(int32_t pos);
    /// The handle of part 0 or 1 of a value
    ValueRef operandOfHalf(int32_t pos, unsigned part);
    /// The address of the module's stable copy of a global's bytes
    uint64_t globalDataAddress(uint32_t globalPos);
    /// The result handle of the instruction at pos, with a register to write
    ValueRef resultOperand(int32_t pos);

    //--- Labels, jumps and block edges ----------------------------------------------
    /// The jumps of emitJumpToLabel; each condition's inverse is inverseJump
    enum class JumpKind : uint8_t { Jmp, Je, Jne, Jz, Jnz, Jl, Jle, Jg, Jge, Jb, Jbe, Ja, Jae, Jo, Jno };
    /// The condition that holds exactly when kind's does not (Jmp for Jmp)
    static JumpKind inverseJump(JumpKind kind);
    /// A new unbound label of the module's code
    uint32_t newLabel();
    /// A jump of a kind to a label, short when the label is bound within reach; text "jne .L7"
    void emitJumpToLabel(JumpKind kind, uint32_t label);
    /// The jump encoding alone, without text (0xE9 as near opcode: jmp)
    void encodeJumpToLabel(uint32_t label, uint8_t shortOpcode, uint8_t nearOpcode);
    /// lea r, [rip + label] with a 64-bit register
    void emitLoadLabelAddress(RegisterCode r, uint32_t label);
    /// The edge's phi moves, then a jmp unless the target follows and may be fallen into
    void emitJumpToBlock(uint32_t target, bool allowFallThrough);
    /// A conditional jump to a block; isolate runs the edge's moves only when the jump is taken
    void emitConditionalJumpToBlock(JumpKind kind, uint32_t target, bool allowFallThrough, bool isolate);
    /// The end of a block branching on the processor flags: kind taken goes to trueBlock
    void emitTwoWayBranch(JumpKind kind, uint32_t trueBlock, uint32_t falseBlock, bool isolateTrue, bool isolateFalse);
    /// Gives the phis of to their inputs on the edge from from, as one parallel copy
    void emitEdgeMoves(uint32_t from, uint32_t to, std::vector<ValueRef>& kept);
    /// Writes one phi's input on the edge from the current block; the phi's handle goes to keptOperands
    void movePhiInput(int32_t phi);
    /// Writes a phi part from a value handle, or (source null) from a register at the phi's width
    void writePhiPart(ValueRef& phiPart, ValueRef* source, RegisterCode sourceRegister);
    /// The operand of a handle for an edge move, without changing the register file (a
    /// move may run on one path only): its current register, an immediate, its slot, or the temporary
    Operand edgeSourceOperand(ValueRef& handle, TempRegister& temporary);

    //--- Switch ---------------------------------------------------------------------
    /// A switch as a balanced binary search over its unsigned case values
    void emitSwitch(int32_t position);

    //--- Comparisons and select -------------------------------------------------------
    /// One integer, pointer or double comparison; cursor points behind it and
    /// moves past the condbr a fused comparison consumes
    void emitComparison(int32_t position, unsigned setKind, JumpKind jumpKind, unsigned doubleKind, bool ordered, IRInstructionList::Iterator& cursor);
    /// The double form of emitComparison (ucomisd)
    void emitDoubleCompare(int32_t position, unsigned doubleKind, bool ordered, IRInstructionList::Iterator& cursor);
    /// With the flags set: fuses with the next condbr when it is the only
    /// use, else materialises the bool with SETcc. Releases the operands.
    void emitSetOrFuse(unsigned setKind, JumpKind jumpKind, int32_t position, IRInstructionList::Iterator& cursor, ValueRef& first, ValueRef* second);
    /// select: a conditional move, or a branch for doubles
    void emitSelect(int32_t position);

    //--- Integer arithmetic, checked arithmetic and casts ---------------------------------
    /// The operations of emitBinaryOperation
    enum BinaryOperation : unsigned { Add = 0, Sub = 1, Imul = 2, Shl = 3, Sar = 4, Shr = 5, Rol = 6, Ror = 7, And = 8, Or = 9, Xor = 10, Crc32 = 11, Adc = 12 };
    /// destination := destination op source (a shift's register count must be in cl; adc adds the carry flag)
    void emitBinaryOperation(unsigned kind, RegisterCode destination, Operand source);
    /// Moves a value between registers of different widths (types are IR type codes)
    void emitIntegerResize(RegisterCode source, uint8_t sourceType, RegisterCode destination, uint8_t destinationType, bool isSigned);
    /// zext, SExt, trunc, ptrtoint, inttoptr
    void emitCast(int32_t position, bool isSigned);
    /// checkedsadd ... checkedsmul: the operation, then a branch to the failure block on overflow
    void emitCheckedArithmetic(unsigned kind, int32_t position, bool isSigned, bool commutative);
    /// checkedumul through rax and rdx
    void emitCheckedUnsignedMultiply(int32_t position);
    /// mul of the two operands of the instruction at position into rdx:rax
    /// (a constant goes to rax, mul takes no immediate); low and high hold
    /// rax and rdx afterwards, at the operands' size
    void emitUnsignedMultiply(int32_t position, TempRegister& low, TempRegister& high);
    /// The part of a result handle holds the newest value: current and dirty
    static void markResultWritten(ValueRef& result);
    /// The source of a multiply into destination: for a byte destination
    /// loaded into al (the only byte multiply is al times r/m8), else unchanged
    Operand multiplySource(RegisterCode destination, Operand source, TempRegister& accumulator);

    //--- Memory access and address computation ----------------------------------------
    /// One index list of an addressing record: the accessed type and the index value ids
    struct IndexList {
        /// The index of the accessed type in the program's type table
        uint32_t typeIndex = 0;
        /// The ids as little-endian u32 words inside the record
        const uint8_t* indices = nullptr;
        /// The number of indices
        uint32_t count = 0;
    };
    /// The registers a memory operand of emitAddress still refers to: the
    /// scaled index stays locked until the access is emitted, so that no
    /// later choice of a register takes it away
    struct AddressRegisters {
        /// The handle of the pending index value
        ValueRef index;
        /// The sign-extended (or scaled) copy of the index
        TempRegister extended;
        /// Constructor, holding nothing
        explicit AddressRegisters(DDCGFunctionCompiler& compiler) : extended(compiler) {}
    };
    /// The index list of the access or store record at pos
    IndexList indexListOf(int32_t pos) const;
    /// Are all indices of the getelementptr at pos constants?
    bool hasConstantIndices(int32_t pos) const;
    /// Folds a base pointer and index lists (outer walked first, then second,
    /// then first) into a memory operand with the access size of the type
    /// reached. With materialise the address ends up in work and [work] is
    /// returned; else work may hold part of the address. keep holds what the
    /// operand refers to.
    Operand emitAddress(Operand base, RegisterCode work, const IndexList& first, const IndexList* second, bool materialise, AddressRegisters& keep, const IndexList* outer = nullptr);
    /// A getelementptr that is not fused into its load or store: the address
    /// computed into its result register; outerAddress as for emitLoad
    void emitElementAddress(int32_t pos, int32_t outerAddress = -1);
    /// load and atomicload; fusedAddress is the position of a getelementptr
    /// folded into the access, -1 none; outerAddress that of a getelementptr
    /// of constant indices folded into fusedAddress, -1 none
    void emitLoad(int32_t pos, int32_t fusedAddress, int32_t outerAddress = -1);
    /// store and atomicstore (xchg); fusedAddress and outerAddress as for emitLoad
    void emitStore(int32_t pos, bool atomic, int32_t fusedAddress, int32_t outerAddress = -1);

    //--- Atomics ----------------------------------------------------------------------
    /// atomicrmwadd: lock xadd, the result is the previous memory value
    void emitAtomicAdd(int32_t pos);
    /// atomicrmwumax: a compare-exchange loop, the result is the previous memory value
    void emitAtomicUnsignedMax(int32_t pos);
    /// atomiccmpxchg at pos and its success flag, the instruction at flagPos
    void emitAtomicCompareExchange(int32_t pos, int32_t flagPos);

    //--- Calls, returns and coroutine suspension ------------------------------------------
    /// The handles emitCallInstruction fills for emitCall: one per 8-byte part
    std::vector<ValueRef> callArguments;
    /// The result handles of a call: none, one, or two for a 16-byte result
    std::vector<ValueRef> callResults;
    /// The resume points of the current coroutine body numbered so far
    uint32_t resumeCounter = 0;

    /// Calls a label of this module or, with targetIsAddress, a native
    /// address: places the arguments (System V), keeps the stack 16-byte
    /// aligned, gives up the registers the callee may clobber and lets the
    /// results adopt the result registers. A coroutine call links the
    /// callee's state to this one and suspends this state unless the callee
    /// hands back a value without a bit in common with the state pointer.
    /// Empties both lists. Where both halves of a 16-byte value are passed
    /// or defined, its location must count one more reference (as
    /// emitCallInstruction does): each half handle releases one.
    void emitCall(uint64_t target, bool targetIsAddress, std::vector<ValueRef>& arguments, std::vector<ValueRef>& results, bool coroutineCall);
    /// Extends an integer argument of 1 or 2 bytes loaded into narrow to
    /// the 32 bits the C convention passes
    void extendNarrowArgument(const ValueRef& argument, RegisterCode narrow);
    /// IR call at pos
    void emitCallInstruction(int32_t pos);
    /// IR return (hasValue) or return void at pos
    void emitReturn(int32_t pos, bool hasValue);
    /// IR resume at pos: suspends the coroutine with the operand's value
    void emitResume(int32_t pos);
    /// The common tail of every return: frame undone, saved registers restored, ret
    void emitEpilogue();
    /// Writes the dirty parts in state-frame slots of the registers in mask
    /// (except the state base) back to the state frame
    void writeBackStateFrame(uint32_t mask);
    /// With the value to hand up in rax: unless it shares no bit with the
    /// state pointer, records the next resume point in the state and
    /// returns; that point's label follows, where the registers that cache
    /// state-frame values are reloaded
    void suspend();

    //--- Unwind records and debug symbols -----------------------------------------------
    /// Debug mode: gives a function its unique symbol name (IR name, "__",
    /// counter) and a new entry label
    void nameDebugFunction(uint32_t functionId);
    /// The entry label of a function named or labelled in this compile; XX000 when it has none
    uint32_t functionLabel(uint32_t functionId) const;
    /// A change of the CFA offset by change bytes at the cursor: a directive
    /// in the debug text, else an adjustment of the unwind records
    void noteStackAdjustment(int32_t change);

    //--- Instruction dispatch ----------------------------------------------------------
    /// Emits one IR instruction; the cursor stands on the next one
    void emitInstruction(uint32_t instruction, InstructionCursor& cursor);
    /// The jumps of a condbr on a plain boolean condition (nothing fused into it)
    void emitBooleanBranch(uint32_t instruction, BranchTargets targets, bool trueFlag, bool falseFlag);
    /// Appends a one-byte instruction
    void appendByte(uint8_t byte);
    /// The operations that emitInstruction emits itself
    void emitNotOrNeg(uint32_t instruction, bool isNot);
    void emitDoubleToInteger(uint32_t instruction);
    void emitIntegerToDouble(uint32_t instruction);
    void emitDoubleBits(uint32_t instruction);
    void emitBuildData128(uint32_t instruction);
    void emitExtractData128(uint32_t instruction);
    void emitAtomicExchange(uint32_t instruction);
    void emitUnconditionalBranch(uint32_t instruction);
    void emitBuiltinCall(uint32_t instruction);
    /// getelementptr: folded into the load or store that follows it when the optimisation level allows, else computed
    void emitAddressOrFuse(uint32_t instruction, InstructionCursor& cursor);
    /// The id of the instruction that follows when it is an overflowresult (defined with the current one), else -1
    static int32_t overflowResultAfter(const IRProgram& program, const InstructionCursor& cursor);
    void notePhi(uint32_t instruction);
    /// Debug text: the instruction as a comment line
    void writeInstructionComment(uint32_t instruction);
    /// traceir: the prints before and after an instruction
    void emitTraceBefore(uint32_t instruction);
    void emitTraceAfter(uint32_t instruction);
    /// traceir: the print of an instruction's result and the end of its line
    void emitTraceResult(uint32_t instruction);
    /// traceir: a call printing a text the module keeps; flush ends the line
    void emitTraceTextCall(std::string text, bool flush);
    /// traceir: a call of the tracer's printer of a value's type
    void emitTraceValueCall(uint32_t value, IRTypeCode type);

    //--- Function and block emission -----------------------------------------------------
    /// Emits an IR function (a coroutine: its launcher, then its body under
    /// the companion's entry); false when the stop flag was seen after a block
    bool emitFunction(uint32_t functionIndex);
    /// Emits one block; nextBlock follows it in layout, 0xFFFFFFFF after the last
    void emitBlock(uint32_t block, uint32_t nextBlock);
    /// The launcher of coroutine function k: stores the resume entry into the state, jumps to the body
    void emitCoroutineLauncher(uint32_t functionIndex);
    /// The jump through the table of resume points at the start of a coroutine body
    void emitResumeDispatch(uint32_t functionIndex);
    /// The entry label and symbol of a function of the module, created when missing
    FunctionSymbol& symbolOf(uint32_t functionIndex);
    /// Between functions: the analysis, slot top, saved registers, labels and locations start over
    void resetFunctionState();
    /// frameArea + 40 (the saved registers), rounded up to a multiple of 16
    static uint32_t frameSizeFor(uint32_t frameArea) { return (frameArea + 40 + 15) & ~uint32_t(15); }
    /// The largest frame a generated function may have: half of the stacks
    /// that the system's threads run generated code on, and at most half of
    /// 8 MiB. The prologue does not probe the stack, so a larger frame would
    /// move rsp past the stack's guard page into other memory.
    static uint32_t maxFrameSize();
    /// The bound of maxFrameSize on threads with stacks of 8 MiB or more
    static constexpr uint32_t largestFrameSize = 4194304;

    /// Per compile: function id -> entry label and symbol name
    CrcHashMap<uint32_t, FunctionSymbol> functionSymbols;
    /// Per compile: the counter of debug symbol names
    uint32_t symbolCounter = 0;
    /// Per compile: function id -> entry offset and unwind record positions
    CrcHashMap<uint32_t, FunctionEntry> functionEntries;
    /// Per compile: the unwind data writer; null in debug mode
    UnwindInfoWriter* unwindWriter = nullptr;
    /// Per compile: the backend's stop flag, or null
    const volatile uint8_t* stopFlag = nullptr;
    /// The function being compiled
    uint32_t currentFunction = 0;
    /// The registers the prologue saved, in order
    SavedRegisterList savedRegisters;
    /// Coroutine body: the labels of the dispatch table (first block, then one per resume point)
    std::vector<uint32_t> resumeLabels;
    /// Blocks emitted so far in the current function
    uint32_t blockPositionCounter = 0;
    /// The code offset behind the prologue's sub rsp, whose last four bytes receive the frame size
    uint64_t frameSizePatchEnd = 0;
    /// Debug text: the position behind the prologue's placeholder line
    size_t frameTextPosition = 0;

    //--- Integer operations, division, bit counting, byte swap -------------------------------
    /// How emitIntegerBinary takes its second operand
    enum OperandMode : unsigned { PlainOperands = 0, CommutativeOperands = 1, ShiftCount = 2, MultiplyOperands = 3, Crc32Operands = 4 };
    /// Two-operand integer arithmetic, logic, shifts, rotates and crc32
    void emitIntegerBinary(unsigned kind, int32_t position, unsigned mode);
    /// sdiv, udiv, srem, urem; signed constant divisors without idiv
    void emitDivision(int32_t position, bool isSigned, bool remainder);
    /// longmulfold: the low and high half of the unsigned 128-bit product xor-ed
    void emitLongMultiplyFold(int32_t position);
    /// The overflow pairs: the result and seto or setc for the overflowresult
    /// at flagPosition (where cursor points), or jo or jc when a condbr on it
    /// follows as its only use; cursor then moves past both
    void emitOverflowArithmetic(unsigned kind, int32_t position, int32_t flagPosition, IRInstructionList::Iterator& cursor, bool isSigned, bool commutative);
    /// The condbr that reads only the overflowresult at flagPosition and
    /// directly follows it (cursor points at the overflowresult); noValue when there is none
    uint32_t overflowBranchAfter(int32_t flagPosition, IRInstructionList::Iterator cursor);
    /// The upper sum of a 128-bit addition behind a uaddoverflow's
    /// overflowresult at flagPosition (where cursor points), which adc
    /// computes from the carry: its position, with its addends in left and
    /// right; -1 when the next four instructions are not that form
    int32_t carrySumAfter(int32_t flagPosition, IRInstructionList::Iterator cursor, int32_t& left, int32_t& right);
    /// Consumes the reference the overflowresult behind the pair at position holds on its result
    void consumeOverflowResultUse(int32_t position);
    /// umuloverflow through rax and rdx
    void emitUnsignedMultiplyOverflow(int32_t position, int32_t flagPosition);
    /// and, or; a bool result read only by the next condbr fuses with it
    void emitLogicOrFuse(unsigned kind, uint32_t instruction, InstructionCursor& cursor);
    /// testbit; may fuse with the next condbr
    void emitTestBit(int32_t position, IRInstructionList::Iterator& cursor);
    /// isnull, isnotnull; may fuse with the next condbr
    void emitNullTest(unsigned setKind, JumpKind jumpKind, int32_t position, IRInstructionList::Iterator& cursor);
    /// ctlz: lzcnt, or bsr with a zero test
    void emitCountLeadingZeros(int32_t position);
    /// bswap
    void emitByteSwap(int32_t position);
    /// Does ctlz use lzcnt? The processor's support unless a test chose otherwise
    bool usesLzcnt = processorHasLzcnt();
    /// Does the processor execute lzcnt (not as bsr)?
    static bool processorHasLzcnt();

    //--- Double arithmetic ---------------------------------------------------------------
    /// The operations of emitDoubleArithmetic
    enum class DoubleOperation : uint8_t { Add = 0, Sub = 1, Mul = 2, Div = 3 };
    /// add, sub, mul and sdiv with a double result: one scalar SSE2 instruction
    void emitDoubleArithmetic(DoubleOperation operation, int32_t pos);
    /// pow and double srem: a call of the C library function at functionAddress (pow or fmod)
    void emitDoubleLibraryCall(uint64_t functionAddress, int32_t pos);

    //--- Per-function state of block emission ------------------------------------------
    /// Block index -> label, for every block of the current function
    CrcHashMap<uint32_t, uint32_t> blockLabels;
    /// The block being emitted
    uint32_t currentBlockIndex = 0;
    /// The block emitted after it; 0xFFFFFFFF after the last block
    uint32_t nextBlockIndex = 0xFFFFFFFF;
    /// Operands an edge's moves filled; released once the edge's jump is emitted
    std::vector<ValueRef> keptOperands;
    /// The label a jump from the current block to a block targets: behind
    /// the loop pins' loads on a back edge to a header that has them
    uint32_t jumpLabelOf(uint32_t target);

    //--- Inspection ----------------------------------------------------------------
    /// The optimisation level in force
    OptimizationLevel getOptimizationLevelInForce() const { return optimizationLevel; }
    /// The record of a register
    const RegisterRecord& registerRecord(unsigned r) const { return registers[r]; }
    /// Allocatable registers holding nothing
    uint32_t getFreeMask() const { return freeMask; }
    /// Registers holding a value part
    uint32_t getHoldingMask() const { return holdingMask; }
    /// Locked registers
    uint32_t getLockedMask() const { return lockedMask; }
    /// Values pinned now
    uint32_t getPinnedCount() const { return pinnedCount; }
    /// Is a state base register bound?
    bool hasStateBase() const { return hasStateBaseRegister; }
    /// The state base register
    RegisterCode getStateBaseRegister() const { return stateBaseRegister; }
    /// The code buffer
    CodeBuffer& getCode() const { return *code; }
    /// The debug text stream, null when none is written
    OutputStream* getText() const { return text; }
    /// Attaches the module whose global-data copies and trace strings generated code refers to
    void setModule(DDCGModule* m) { module = m; }
    /// The module, null when none is attached
    DDCGModule* getModule() const { return module; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
