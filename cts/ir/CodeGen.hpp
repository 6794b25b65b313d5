#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FunctionBuilder;
class IRProgram;
class LoopContext;
class OutputStream;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The root of code generation: builds one IRProgram for one compilation.
/// Every value handle points to it and every instruction is appended through
/// it to the program's insertion block. It gives blocks and terminators, phi
/// merging, string and data constants, calls of run-time functions (inlining
/// the cheap ones), random numbers for generated code and debugging output.
/// Functions are built through FunctionBuilder, which installs itself as the
/// current builder. One thread at a time.
class CodeGen {
    public:
    /// The inlining policies of callRuntime
    enum class InlineMode : int32_t {
        /// Never inline
        None = 0,
        /// Inline functions flagged InlineCheap
        Cheap = 1,
        /// Inline functions flagged InlineCheap or InlineAll
        All = 2
    };
    /// An incoming value of phi: the value that flows in from a block
    struct PhiEntry {
        /// The predecessor block
        uint32_t block;
        /// The value
        IRValue value;
    };
    /// A case of switchOn
    struct SwitchCase {
        /// The case value, always an i32 constant
        int32_t value;
        /// The target block
        uint32_t block;
    };
    /// Emits what is needed and returns the pointer to the 8-byte state of the
    /// random-number generator of the generated code
    using RandomStateSource = InlineCallback<24, IRPtr()>;
    /// The 16 bytes of a string value known at compile time
    using StringConstant = std::array<uint64_t, 2>;
    /// The declared run-time functions by address
    struct RuntimeDeclarations;
    /// The body of a conditional
    using Body = InlineCallback<8, void()>;
    /// The body of loop
    using LoopBody = InlineCallback<8, void(LoopContext&)>;
    /// A value carried around a loop of loopWithValues
    struct CarriedValue {
        /// The value on entry
        uint32_t initial;
        /// The name of its phis
        const char* name;
    };
    /// The result of a body of loopWithValues
    struct LoopBodyResult {
        /// Does the loop go on?
        IRBool continueCondition;
        /// Bit i is set when carried value i is used after the loop
        uint64_t liveMask;
    };
    /// The body of loopWithValues
    using LoopWithValuesBody = InlineCallback<8, LoopBodyResult(LoopContext&)>;

    private:
    /// The program under construction; null after finish
    std::shared_ptr<IRProgram> program;
    /// Unique per CodeGen in the process, starting at 1
    uint64_t id;
    /// The current function builder (null: none)
    FunctionBuilder* functionBuilder = nullptr;
    /// The run-time functions declared by callRuntime; null until the first
    std::unique_ptr<RuntimeDeclarations> runtimeDeclarations;
    /// The source of the random-number state; empty until installed
    RandomStateSource randomStateSource;
    /// The inlining policy of callRuntime
    InlineMode inlineMode = InlineMode::Cheap;

    friend class FunctionBuilder;

    public:
    /// Constructor; a program without names
    CodeGen() : CodeGen(false) {}
    /// Constructor; keepNames stores the names of globals and of everything inside functions
    explicit CodeGen(bool keepNames);
    /// Destructor
    ~CodeGen();
    CodeGen(const CodeGen&) = delete;
    CodeGen& operator=(const CodeGen&) = delete;

    //--- Program -------------------------------------------------------------
    /// The program; not after finish
    IRProgram& getProgram() const { return *program; }
    /// The id
    uint64_t getId() const { return id; }
    /// The inlining policy
    InlineMode getInlineMode() const { return inlineMode; }
    /// Sets the inlining policy
    void setInlineMode(InlineMode mode) { inlineMode = mode; }
    /// The current function builder, null when none
    FunctionBuilder* getFunctionBuilder() const { return functionBuilder; }
    /// The index of the current function (of the current builder)
    uint32_t currentFunction() const;
    /// Finalises the program and hands it out; the CodeGen must not emit afterwards
    std::shared_ptr<IRProgram> finish();
    /// Writes the program to standard error, as JSON or as text
    void dumpProgram(bool json);
    /// Writes the program to a stream (standard error when null), as JSON or as text
    void dumpProgramTo(OutputStream* stream, bool json);
    /// The size estimate of the program for the choice of a backend; 0xFFFFFFFF
    /// when a function has more than 500 blocks
    uint32_t complexityEstimate() const;

    //--- Blocks and terminators ------------------------------------------------
    /// A new empty block at the end of the current function; the name only documents the call site
    uint32_t createBlock(const char* name);
    /// Moves the block behind the insertion block and makes it the insertion block (0: none)
    void setInsertBlock(uint32_t block);
    /// The insertion block, 0 when none
    uint32_t currentBlock() const;
    /// Does the insertion block end with a terminator?
    bool isTerminated() const;
    /// "br" to the target unless the insertion block is terminated
    void branch(uint32_t target);
    /// "return void"
    void returnVoid();
    /// "return" of a value
    void returnValue(IRValue value);
    /// "unreachable"
    void unreachable();
    /// "resume" with a value
    void resume(IRValue value);
    /// "switch" over i32 case constants
    void switchOn(IRValue value, const SwitchCase* cases, uint32_t count, uint32_t defaultBlock);
    /// Merges the entries' values; one entry needs no phi
    IRValue phi(const PhiEntry* entries, uint64_t count);

    //--- Structured control flow -------------------------------------------------
    /// Ends the insertion block with a branch on the condition: negations swap
    /// the targets, a constant picks one; nothing when the block is terminated
    void conditionalBranch(IRBool condition, uint32_t whenTrue, uint32_t whenFalse);
    /// Leaves to target when the condition holds, else continues in a new block
    void branchIf(IRBool condition, uint32_t target);
    /// Leaves to target when the condition is false, else continues in a new block
    void branchIfNot(IRBool condition, uint32_t target);
    /// Generates body as code executed only when the condition holds
    void ifThen(IRBool condition, Body body);
    /// Generates both alternatives
    void ifThenElse(IRBool condition, Body thenBody, Body elseBody);
    /// The truth value merged after a branch on condition; the condition itself when the sides are true and false
    uint32_t mergeValues(uint32_t condition, uint32_t thenBlock, IRBool thenValue, uint32_t elseBlock, IRBool elseValue);
    /// valueA when both are equal, else a two-way phi typed by valueA
    uint32_t phi2(uint32_t blockA, uint32_t valueA, uint32_t blockB, uint32_t valueB);
    /// A loop whose body leaves through LoopContext::doneBlock; the given done block is used when not 0
    void loop(const char* name, LoopBody body, uint32_t doneBlock = 0);
    /// A loop entered when enter holds, carrying count values: values[i] is
    /// the current id of carried value i (on return: after the loop, or
    /// noValue when not live), phis[i] receives its loop-head phi. The body
    /// leaves early through LoopContext::exitIf.
    void loopWithValues(const char* name, IRBool enter, uint32_t count, const CarriedValue* carried, uint32_t* values, uint32_t* phis, LoopWithValuesBody body);
    /// Leaves to the function's "overflow" trap when the condition holds
    void branchToOverflow(IRBool condition);
    /// Leaves to the function's "div0" trap when the condition holds
    void branchToDiv0(IRBool condition);
    /// Takes the spin lock byte (base: free, base+1: held, base+2: held with waiters)
    void acquireSpinlock(IRPtr lock, int8_t base);
    /// Releases the spin lock byte and wakes waiters
    void releaseSpinlock(IRPtr lock, int8_t base);

    //--- Constants and data ------------------------------------------------------
    /// An i64 constant as an untyped handle
    IRValue constUInt64Value(uint64_t value);
    /// A constant global holding the bytes, named after them ("str " and up to 28 bytes)
    IRPtr stringLiteral(uint64_t length, const void* bytes);
    /// A constant global with the given name
    IRPtr globalData(const void* bytes, uint64_t length, uint64_t nameLength, const char* name);
    /// The 16-byte string value of the bytes, built at compile time
    IRData128 stringValue(uint64_t length, const void* bytes);
    /// The length field of a 16-byte string value
    IRUInt32 stringLength(IRValue stringValue);
    /// The 16 bytes of a string value known at compile time whose length is
    /// at most maxLength; for a long string the second word is the address of
    /// the global's data bytes, valid until the program grows
    std::optional<StringConstant> constantString(IRValue stringValue, uint32_t maxLength) const;

    //--- Run-time calls ------------------------------------------------------------
    /// Calls a run-time function, or expands its inline emitter when the
    /// inline mode allows; returns the id of the result (of the "call" record
    /// for a void function)
    uint32_t callRuntime(const RuntimeFunctionDescriptor& descriptor, const uint32_t* arguments, uint32_t count);

    //--- Random numbers --------------------------------------------------------------
    /// Installs the source of the random-number state; the source is left empty
    void setRandomStateSource(RandomStateSource&& source);
    /// The initial generator state for this CodeGen's program
    uint64_t randomSeed() const;
    /// Emits one xorshift64* step on the state of the random-state source
    IRUInt64 randomUInt64();

    //--- Debugging ---------------------------------------------------------------------
    /// Emits a reading of the steady clock
    IRValue recordClock();
    /// Emits the milliseconds between two clock readings
    IRValue diffClock(uint32_t start, uint32_t end);
    /// Emits a line end to the debug output (plain) or the result output
    void printNewline(bool plain);
    /// Emits a signed integer's decimal text
    void printInt64(uint32_t value, bool plain);
    /// Emits an unsigned integer's decimal text
    void printUInt64(uint32_t value, bool plain);
    /// Emits a double's text
    void printDouble(uint32_t value, bool plain);
    /// Emits a pointer's text
    void printPtr(uint32_t value, bool plain);
    /// Emits the bytes
    void printString(uint64_t length, const void* bytes, bool plain);
    /// Emits a zero-terminated text
    void printString(const char* text, bool plain);
    /// Emits a debugger trap
    void debugBreak();
};
//---------------------------------------------------------------------------
/// The state of one loop under construction, handed to its body
class LoopContext {
    public:
    /// The exit records of loopWithValues
    struct ExitRecords;

    private:
    /// The code generator
    CodeGen* codegen;
    /// The loop head
    uint32_t loopBlock;
    /// The exit block (0 until created)
    uint32_t done;
    /// The loop's name
    std::string_view name;
    /// The early exits of loopWithValues; null in a plain loop
    ExitRecords* exits;

    public:
    /// Constructor
    LoopContext(CodeGen* codegen, uint32_t loopBlock, uint32_t done, std::string_view name, ExitRecords* exits) : codegen(codegen), loopBlock(loopBlock), done(done), name(name), exits(exits) {}

    /// The loop head
    uint32_t headBlock() const { return loopBlock; }
    /// Was the exit block created or given?
    bool hasDoneBlock() const { return done != 0; }
    /// The exit block, created on first use
    uint32_t& doneBlock();
    /// Leaves a loop of loopWithValues when the condition holds, with the
    /// current values of the carried values (at least one per carried value)
    void exitIf(IRBool condition, const uint32_t* values, uint64_t count);
};
//---------------------------------------------------------------------------
/// The partition number of a global tuple id (its top 10 bits)
IRUInt64 globalTidPartition(IRUInt64 tid);
/// The tuple id within the partition (the low 54 bits)
IRUInt64 globalTidLocal(IRUInt64 tid);
/// The global tuple id of a partition and a local tuple id
IRUInt64 makeGlobalTid(IRUInt64 partition, IRUInt64 local);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
