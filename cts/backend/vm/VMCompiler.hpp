#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/IRAnalyzer.hpp"
#include "cts/backend/vm/VMInstruction.hpp"
#include <tsl/hopscotch_map.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
class IRType;
class VMProgram;
enum class IRTypeCode : uint8_t;
//---------------------------------------------------------------------------
/// An operand of a VM instruction: a register (holding one use of its IR
/// value, released when the operand goes) or an immediate
class VMOperand : public SlotHandle {
    public:
    /// The register offset (0 for an immediate)
    uint32_t reg = 0;
    /// The immediate's bits, zero-extended from its type's width
    uint64_t constant = 0;
    /// Is it an immediate?
    bool isConstant = false;

    /// Constructor, empty
    VMOperand() = default;
    /// Constructor of a register holding one use of value (null owner: no use)
    VMOperand(IRAnalyzerBase* owner, uint32_t value, uint32_t reg) : SlotHandle(owner, value), reg(reg) {}
    /// An immediate
    static VMOperand immediate(uint64_t bits) {
        VMOperand result;
        result.constant = bits;
        result.isConstant = true;
        return result;
    }
    /// Move constructor
    VMOperand(VMOperand&&) noexcept = default;
    /// Move assignment: releases what the target held first
    VMOperand& operator=(VMOperand&&) noexcept = default;
};
//---------------------------------------------------------------------------
/// Translates the functions of a finalised IR program into one VMProgram in
/// a single pass over each function's block order. Registers are byte
/// offsets in the function's register area, handed out by the slot allocator
/// and recycled as the liveness allows. Lives for one compile operation;
/// failures leave through IRAnalyzerBase::fail.
class VMCompiler {
    /// The id of no value
    static constexpr uint32_t noValue = 0xFFFFFFFF;
    /// A function of the IR program as the compiled code reaches it
    struct Registration {
        /// Kinds of registrations
        enum Kind : uint32_t { Program = 0, Runtime = 1, None = 2 };
        /// Program: a VMFunction; Runtime: a native function
        Kind kind = None;
        /// The VMFunction index or the native address
        uint64_t value = 0;
    };
    /// An address split by the folding: R + C (+ pending index x scale)
    struct AddressParts {
        /// The base register
        uint32_t base = 0;
        /// The constant offset
        int64_t offset = 0;
        /// The index still to be applied by the access, possibly empty
        VMOperand pendingIndex;
        /// The pending index's IR value
        uint32_t pendingValue = noValue;
        /// The scale of the pending index
        uint64_t scale = 0;
        /// An 8-byte temporary the folding allocated, 0 = none
        uint32_t temporary = 0;
    };

    //--- Compile state ---------------------------------------------------------------
    /// The IR program
    IRProgram& program;
    /// The program under construction
    VMProgram& vm;
    /// The registration of every IR function, by function id
    std::vector<Registration> registrations;
    /// {data offset of a 64-bit word, data offset it must point to}
    std::vector<std::pair<uint32_t, uint32_t>> relocations;
    /// The analysis of the current function, with the value registers
    IRAnalyzerBase analysis;
    /// Data offsets of 128-bit constants, globals and header-pointer pairs, by value id
    tsl::hopscotch_map<uint32_t, uint32_t> constantOffsets;

    //--- Per function ------------------------------------------------------------------
    /// The IR function being compiled
    uint32_t functionIndex = 0;
    /// The position of the block being compiled
    uint32_t currentBlock = 0;
    /// The dump line of the current IR instruction (0 = unknown)
    uint32_t currentLine = 0;
    /// Per block position: the index of its first instruction, or noValue
    std::vector<uint32_t> blockStarts;
    /// Per block position: the jumps waiting for its start {instruction, selector}
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> fixups;
    /// The register of the coroutine state pointer; 0 outside coroutines
    uint32_t stateRegister = 0;
    /// The data offset of the coroutine's dispatch table
    uint32_t dispatchOffset = 0;
    /// The resume points emitted so far in the current coroutine
    uint32_t resumeCounter = 0;
    /// Set while phi moves are emitted
    bool movesInProgress = false;
    /// Is traceir on for this compile operation?
    bool irTracing = false;

    //--- Driver (VMCompiler.cpp) ------------------------------------------------------------
    /// Registers every function of the IR program
    void registerFunctions();
    /// Compiles one function; false when the stop flag ended the compile
    bool compileFunction(uint32_t function, const volatile uint8_t* stopFlag);
    /// Sets up the function's entry, constants and parameters
    void beginFunction();
    /// Compiles the block at a position
    void compileBlock(uint32_t position);
    /// Translates one instruction; next is the following instruction of the block (or noValue)
    void compileInstruction(uint32_t id, uint32_t next);
    /// Writes the relocated addresses into the data segment
    void applyRelocations();

    //--- Registers and operands ------------------------------------------------------------
    /// Gives a value a register with the given counts; returns it
    uint32_t assignRegister(uint32_t value, uint32_t remainingUses, uint32_t releaseBlock);
    /// Gives a value a register with its liveness numbers (1 and the current block without)
    uint32_t assignRegisterByLiveness(uint32_t value);
    /// The operand of a constant-like value that gets a register once and is reused
    VMOperand materialized(uint32_t value);
    /// The data offset of a constant-like value, appended once per compile
    uint32_t constantData(uint32_t value);
    /// Counts one more use of a value's counted register
    void addUse(uint32_t value);
    /// The type code of a value
    IRTypeCode typeOf(uint32_t value) const;
    /// The byte size of a value's type
    uint32_t sizeOf(uint32_t value) const;

    //--- Tracing ---------------------------------------------------------------------------
    /// Prints a text at run time
    void emitTraceText(const std::string& text);
    /// Prints a register's value of a type at run time; printer null: the type's printer
    void emitTraceValue(uint32_t reg, IRTypeCode type, const void* printer = nullptr);
    /// The trace calls in front of an instruction
    void traceBefore(uint32_t id);
    /// The trace calls behind an instruction
    void traceAfter(uint32_t id);

    //--- Instruction selection (VMCompilerInstructions.cpp) -----------------------------------
    /// add to testbit, longmulfold, crc32; family is the 8-bit opcode, or the bool one
    void compileIntBinary(uint32_t id, VMOpcode family, bool hasBoolForm);
    /// A double operation
    void compileFloatBinary(uint32_t id, VMOpcode opcode);
    /// sdiv with the strength reduction of constant divisors
    void compileSDiv(uint32_t id);
    /// A unary family; family is the 8-bit opcode, or the bool one
    void compileUnary(uint32_t id, VMOpcode family, bool hasBoolForm);
    /// A comparison; integerFamily is the 8-bit (or bool) opcode
    void compileCompare(uint32_t id, VMOpcode integerFamily, bool hasBoolForm, VMOpcode doubleOpcode);
    /// zext, SExt and trunc
    void compileIntCast(uint32_t id);
    /// fptosi, sitofp, fptobit, ptrtoint, inttoptr
    void compileOtherCast(uint32_t id);
    /// An instruction of one fixed opcode and register operands in record order
    void compileFixed(uint32_t id, VMOpcode opcode, uint32_t operandCount);
    /// select
    void compileSelect(uint32_t id);
    /// extractdata128
    void compileExtract(uint32_t id);
    /// Folds a base pointer, a type and indices into address parts
    void foldAddress(AddressParts& parts, uint32_t base, const IRType& type, const uint8_t* indices, uint32_t count, bool allowPending, uint32_t destination);
    /// getelementptr
    void compileGetElementPtr(uint32_t id);
    /// load and atomicload
    void compileLoad(uint32_t id, bool atomic);
    /// store and atomicstore
    void compileStore(uint32_t id, bool atomic);
    /// The atomic read-modify-write operations
    void compileAtomicRMW(uint32_t id, VMOpcode family);
    /// atomiccmpxchg with its success flag in the next instruction
    void compileCmpXchg(uint32_t id, uint32_t next);
    /// The overflow operations with their flag in the next instruction
    void compileOverflow(uint32_t id, uint32_t next, VMOpcode family);

    //--- Control flow and calls (VMCompilerControlFlow.cpp) -------------------------------------
    /// Does the block begin with a phi?
    bool beginsWithPhi(uint32_t block) const;
    /// The position of a block in the order
    uint32_t positionOf(uint32_t block) const;
    /// Is the block the next one in the order?
    bool isNextBlock(uint32_t block) const;
    /// The moves of an edge into the target's phis; the destinations go to the list
    void emitPhiMoves(uint32_t source, uint32_t target, std::vector<VMOperand>& destinations);
    /// Stores a state-resident value's register into the coroutine state
    void storeResident(uint32_t value, uint32_t reg);
    /// An unconditional branch: the edge's moves and a jump unless the target comes next
    void jumpTo(uint32_t target, std::vector<VMOperand>& destinations);
    /// br
    void compileBr(uint32_t id);
    /// condbr
    void compileCondBr(uint32_t id);
    /// switch
    void compileSwitch(uint32_t id);
    /// checkedsadd to checkedumul
    void compileChecked(uint32_t id, VMOpcode family);
    /// return and return void
    void compileReturn(uint32_t id);
    /// call
    void compileCall(uint32_t id);
    /// call builtin
    void compileCallBuiltin(uint32_t id);
    /// resume
    void compileResume(uint32_t id);
    /// The start of a coroutine: launch function, body entry and dispatch
    void beginCoroutine();
    /// Emits the next resume point's state store and records where it continues
    uint32_t nextResumePoint();

    public:
    /// Constructor for one compile operation into vm
    VMCompiler(IRProgram& program, VMProgram& vm);
    /// Destructor
    ~VMCompiler();
    VMCompiler(const VMCompiler&) = delete;
    VMCompiler& operator=(const VMCompiler&) = delete;

    /// Compiles the listed functions; false when the stop flag ended it.
    /// Unsupported IR raises IRAnalyzerBase::CompilationFailed.
    bool compile(const uint32_t* functionIds, uint32_t count, const volatile uint8_t* stopFlag);

    //--- Operations shared by the translations -------------------------------------------------
    /// Appends an instruction
    void emit(VMOpcode op, uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0);
    /// Appends an instruction with a 64-bit immediate in c and d
    void emitWide(VMOpcode op, uint32_t a, uint32_t b, uint64_t immediate);
    /// The operand of an IR value: a register or an immediate
    VMOperand getOperand(uint32_t value);
    /// The operand of an IR value in a register
    VMOperand getOperandInSlot(uint32_t value);
    /// The register receiving an instruction's result
    VMOperand getDestination(uint32_t value);
    /// Writes an operand into a register
    void copyOperand(uint32_t reg, const VMOperand& operand, uint32_t size);
    /// Copies a register
    void emitCopy(uint32_t reg, uint32_t source, uint32_t size);
    /// family + log2 of the size (a, b, offset), or generic (a, b, offset, size) for other sizes
    void emitSizedAccess(VMOpcode family, VMOpcode generic, uint32_t a, uint32_t b, uint32_t offset, uint32_t size);
    /// Load8..Load128 reg, base, offset, or Load with the size for other sizes
    void emitSizedLoad(uint32_t reg, uint32_t base, uint32_t offset, uint32_t size);
    /// Store8..Store128 base, reg, offset, or Store with the size for other sizes
    void emitSizedStore(uint32_t base, uint32_t reg, uint32_t offset, uint32_t size);
    /// The jump target of a block, or 0 with a fix-up of word selector (0-3: a-d; above: a data offset)
    uint32_t blockTarget(uint32_t block, uint32_t selector);
    /// Overwrites word 1 (b), 2 (c) or 3 (d) of an emitted instruction
    void patchWord(uint32_t instruction, uint32_t word, uint32_t value);
    /// The alignment of every block in the data segment: run-time functions
    /// read constant records (lookup tables, descriptors) in place
    static constexpr uint32_t dataAlignment = alignof(std::max_align_t);
    /// Pads the data segment to dataAlignment; returns its size, the offset of the next block
    uint32_t alignData();
    /// Appends bytes to the data segment at an aligned offset; returns that offset
    uint32_t appendData(const void* bytes, uint64_t length);
    /// Records that the word at data offset at must point to data offset target
    void addRelocation(uint32_t at, uint32_t target) { relocations.emplace_back(at, target); }
    /// A temporary register
    uint32_t allocateSlot(uint32_t size) { return analysis.allocateSlot(size); }
    /// Frees a temporary register
    void releaseSlot(uint32_t reg, uint32_t size) { analysis.releaseSlot(reg, size); }
    /// Stores the stale state-resident values of the block
    void flushFrameStores();
    /// Forgets which resident values have valid register copies
    void clearMarks() { analysis.clearMarks(); }
};
//---------------------------------------------------------------------------
/// The opcode n places after op (the width variants follow each other)
inline VMOpcode vmOpcodeAfter(VMOpcode op, uint32_t n) { return static_cast<VMOpcode>(static_cast<uint32_t>(op) + n); }
/// The opcode n places before op
inline VMOpcode vmOpcodeBefore(VMOpcode op, uint32_t n) { return static_cast<VMOpcode>(static_cast<uint32_t>(op) - n); }
/// The name of the native call opcode of a signature: "Call_" + result letter (+ "_" + argument letters)
std::string vmCallSignatureName(IRTypeCode result, const IRTypeCode* arguments, uint32_t count);
/// log2 of a size of 1, 2, 4, 8 or 16 bytes; -1 for any other size
inline int vmSizeLog2(uint64_t size) {
    switch (size) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        case 16: return 4;
        default: return -1;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
