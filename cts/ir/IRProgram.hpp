#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRBlock.hpp"
#include "cts/ir/IRConstantPool.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IRInstructionList.hpp"
#include "cts/ir/IRNameTable.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IROperands.hpp"
#include "cts/ir/IRType.hpp"
#include "cts/ir/IRValueBuffer.hpp"
#include "infra/util/JSONWriter.hpp"
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConstantFolder;
class IRAnnotator;
class OutputStream;
//---------------------------------------------------------------------------
/// The intermediate representation of one compiled statement. Every value
/// (constant, global, argument, variable, instruction) is a packed record in
/// one growable buffer and is named by its byte offset, the value id, which
/// stays valid for the life of the program. Values are created only through
/// the creators below; they simplify as they create, so a creator may return
/// an existing value or an interned constant instead of a new record. Equal
/// constants always have the same id. One thread at a time.
class IRProgram {
    public:
    /// The id that names no value
    static constexpr uint32_t noValue = IRInstruction::noValue;
    /// The builtin numbers of "call builtin"
    enum Builtin : uint32_t { Memcpy = 0, Memset = 1 };
    /// One case of a "switch": a case constant and its block
    struct SwitchCase {
        /// The id of the case constant
        uint32_t value;
        /// The target block
        uint32_t block;
    };

    private:
    /// The value records
    IRValueBuffer buffer;
    /// The index of constants, small globals and header-pointer pairs
    IRConstantPool constantPool;
    /// The type table; each entry holds one reference
    std::vector<IRType> types;
    /// The index of each type in the table
    std::map<IRType, uint32_t, IRTypeLess> typeIndex;
    /// The table index + 1 of the scalar kinds (void to double) by pointer
    /// depth below scalarDepthLimit; 0 = not interned yet
    static constexpr uint32_t scalarDepthLimit = 4;
    uint32_t scalarTypeIndex[8][scalarDepthLimit] = {};
    /// The function table
    std::vector<IRFunction> functionTable;
    /// The block table; block 0 is a placeholder
    std::vector<IRBlock> blockTable;
    /// The data of globals longer than 16,383 bytes
    std::vector<std::vector<uint8_t>> largeGlobals;
    /// The ids of all globals in creation order
    std::vector<uint32_t> globalList;
    /// The names of functions (always kept)
    IRNameTable functionNames;
    /// The names of globals (kept when the program keeps names)
    IRNameTable globalNames;
    /// The chunks of the instruction lists
    IRInstructionPool instructionPool;
    /// The block new instructions go to (0: none); its function is the current one
    uint32_t insertionBlock = 0;
    /// Was the program finalised?
    bool finalized = false;

    /// Appends a record: header, then the name; returns its id. Sizes are
    /// 64-bit so that a huge operand count reaches the buffer's limit check.
    uint32_t appendRecord(IROpcode opcode, uint8_t typeByte, uint64_t fixedSize, int32_t number, std::string_view name);
    /// Appends an instruction to the insertion block, numbered and named in its function
    uint32_t appendInstruction(IROpcode opcode, IRTypeCode type, uint64_t fixedSize, std::string_view name);
    /// Appends an instruction with two operands
    uint32_t appendBinary(IROpcode opcode, IRTypeCode type, uint32_t left, uint32_t right, std::string_view name);
    /// Appends an instruction with one operand
    uint32_t appendUnary(IROpcode opcode, IRTypeCode type, uint32_t operand, std::string_view name);
    /// Appends a record of the counted formats: first (a type index, callee or
    /// builtin number) at 6, the count at 10, then the operands and the counted ids
    uint32_t appendAccess(IROpcode opcode, IRTypeCode type, uint32_t fixedSize, uint32_t first, const uint32_t* operands, uint32_t operandCount, const uint32_t* indices, uint32_t indexCount, std::string_view name);
    /// Folds two constants through a folder and its result type; noValue when it does not fold
    uint32_t foldConstants(const ConstantFolder& folder, uint32_t left, uint32_t right);
    /// Folds when both are constants, else appends the two-operand record
    uint32_t foldOrAppend(const ConstantFolder& folder, IROpcode opcode, uint32_t left, uint32_t right, std::string_view name);
    /// The overflow pairs
    uint32_t createOverflowPair(IROpcode opcode, uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name);
    /// The overflow branches
    uint32_t createCheckedArithmetic(IROpcode opcode, uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name);
    /// The comparisons with identities
    uint32_t createComparison(IROpcode opcode, uint32_t left, uint32_t right, std::string_view name);
    /// The unordered double comparisons
    uint32_t createUnorderedComparison(IROpcode opcode, uint32_t left, uint32_t right, std::string_view name);
    /// The casts
    uint32_t createCast(IROpcode opcode, uint32_t operand, IRTypeCode target, std::string_view name);
    /// The atomic read-modify-write operations
    uint32_t createAtomicRmw(IROpcode opcode, const IRType& type, uint32_t value, uint32_t pointer, std::string_view name);
    /// The identity of a power-of-two divisor: the shift amount, or -1
    int32_t powerOfTwoShift(uint32_t id) const;

    friend class IRInstructionMark;

    public:
    /// Constructor; keepNames stores the names of globals and of everything inside functions
    explicit IRProgram(bool keepNames);
    /// Destructor
    ~IRProgram();
    IRProgram(const IRProgram&) = delete;
    IRProgram& operator=(const IRProgram&) = delete;

    //--- Records -----------------------------------------------------------
    /// The record of a value; invalidated by every creation
    uint8_t* record(uint32_t id) { return buffer.data() + id; }
    /// The record of a value; invalidated by every creation
    const uint8_t* record(uint32_t id) const { return buffer.data() + id; }
    /// The value buffer
    const IRValueBuffer& valueBuffer() const { return buffer; }
    /// The opcode of a value
    IROpcode opcodeOf(uint32_t id) const { return IRInstruction::opcode(record(id)); }
    /// The type code of a value
    IRTypeCode typeCodeOf(uint32_t id) const { return IRInstruction::typeCode(record(id)); }
    /// The named operands of a value's record through the view of its format (IROperands.hpp)
    template <class Operands>
    Operands operandsOf(uint32_t id) const {
        return Operands(record(id));
    }
    /// Is the value a constant?
    bool isConstant(uint32_t id) const { return opcodeOf(id) == IROpcode::Const; }
    /// Does the program keep names?
    bool keepsNames() const { return globalNames.keepsNames(); }

    //--- Types -------------------------------------------------------------
    /// The index of a type in the type table, added on first use
    uint32_t internType(const IRType& type);
    /// The type at an index
    const IRType& type(uint32_t index) const { return types[index]; }
    /// The number of types
    uint32_t typeCount() const { return static_cast<uint32_t>(types.size()); }

    //--- Globals -----------------------------------------------------------
    /// A constant global holding the data; data up to 16,383 bytes is uniqued by content
    uint32_t createGlobal(std::string_view name, const void* data, uint64_t length);
    /// A d128 value of a header word and the address of a global; uniqued
    uint32_t createHeaderPtrPair(uint64_t header, uint32_t global);
    /// The ids of all globals in creation order
    const std::vector<uint32_t>& globals() const { return globalList; }
    /// The data of globals longer than 16,383 bytes
    const std::vector<std::vector<uint8_t>>& largeGlobalData() const { return largeGlobals; }

    //--- Constants ---------------------------------------------------------
    /// The id of the constant {header, payload}; header is {opcode 0, type code, number 0}
    uint32_t internConstant(const uint8_t* header, const void* payload, uint32_t length);
    /// A bool constant
    uint32_t constBool(bool value);
    /// An i8 constant
    uint32_t constInt8(int8_t value);
    /// An i16 constant
    uint32_t constInt16(int16_t value);
    /// An i32 constant
    uint32_t constInt32(int32_t value);
    /// An i64 constant
    uint32_t constInt64(int64_t value);
    /// A d128 constant
    uint32_t constData128(uint64_t low, uint64_t high);
    /// A double constant (by its bits: 0.0 and -0.0 differ)
    uint32_t constDouble(double value);
    /// A pointer constant
    uint32_t constPointer(uint64_t address);
    /// An integer constant of a type code, cut to its width (bool keeps the lowest bit; other codes give i64)
    uint32_t constInt(IRTypeCode type, uint64_t value);

    //--- Functions and blocks ----------------------------------------------
    /// Declares or defines a function; a coroutine (flags 0x20) first gets its
    /// companion "coro_<name>" at the index before. Returns the function's index.
    uint32_t createFunction(std::string_view name, const IRType& returnType, const IRFunction::Parameter* parameters, uint32_t parameterCount, uint8_t entry, const void* runtimeAddress,
                            const char* descriptorText, uint32_t flags);
    /// A new block at the end of the function's block order
    uint32_t createBlock(uint32_t function, std::string_view name);
    /// Moves a block behind another block of its function
    void placeBlockAfter(uint32_t block, uint32_t after);
    /// The target blocks of the block's last instruction
    IRWordRange blockSuccessors(uint32_t block) const;
    /// The function at an index
    IRFunction& function(uint32_t index) { return functionTable[index]; }
    /// The function at an index
    const IRFunction& function(uint32_t index) const { return functionTable[index]; }
    /// The number of functions
    uint32_t functionCount() const { return static_cast<uint32_t>(functionTable.size()); }
    /// The block with an id
    IRBlock& block(uint32_t id) { return blockTable[id]; }
    /// The block with an id
    const IRBlock& block(uint32_t id) const { return blockTable[id]; }
    /// The number of blocks, placeholder included
    uint32_t blockCount() const { return static_cast<uint32_t>(blockTable.size()); }
    /// The block new instructions go to (0: none)
    uint32_t insertBlock() const { return insertionBlock; }
    /// Sets the block new instructions go to (0: none)
    void setInsertBlock(uint32_t block) { insertionBlock = block; }
    /// The function of the insertion block
    uint32_t currentFunction() const { return blockTable[insertionBlock].function; }
    /// The number of instructions in all blocks
    uint64_t instructionCount() const;

    /// Visits function indices in ascending order: mode 0 the defined
    /// functions, mode 1 those with a run-time address or a block, else all
    class FunctionIterator {
        /// The program
        const IRProgram* program;
        /// The current index; the function count at the end
        uint32_t index;
        /// The mode
        uint32_t mode;

        /// Moves to the next match from index on
        void skip();

        public:
        /// Constructor; moves to the first match from start on
        FunctionIterator(const IRProgram& program, uint32_t start, uint32_t mode) : program(&program), index(start), mode(mode) { skip(); }
        /// The function index
        uint32_t operator*() const { return index; }
        /// The next match
        FunctionIterator& operator++() {
            ++index;
            skip();
            return *this;
        }
        /// At the end?
        bool atEnd() const { return index >= program->functionCount(); }
    };

    //--- Control flow (no simplification) -------------------------------------
    /// "return void"
    uint32_t createReturnVoid();
    /// "return" of a value
    uint32_t createReturn(uint32_t value);
    /// "unreachable"
    uint32_t createUnreachable();
    /// "resume" with a value
    uint32_t createResume(uint32_t value);
    /// "br"
    uint32_t createBr(uint32_t target);
    /// "condbr"
    uint32_t createCondBr(uint32_t condition, uint32_t trueBlock, uint32_t falseBlock);
    /// "switch" over case constants
    uint32_t createSwitch(uint32_t value, const SwitchCase* cases, uint32_t count, uint32_t defaultBlock);
    /// "phi" with count incoming pairs, all (0, 0) until set
    uint32_t createPhi(IRTypeCode type, uint32_t count, std::string_view name = {});
    /// Sets incoming pair index of a phi; the list counts as unsorted again
    void setPhiIncoming(uint32_t phi, uint32_t index, uint32_t value, uint32_t block);
    /// "call" of a function
    uint32_t createCall(uint32_t function, const uint32_t* arguments, uint32_t count, std::string_view name = {});
    /// "call builtin"
    uint32_t createCallBuiltin(uint32_t builtin, const uint32_t* arguments, uint32_t count, std::string_view name = {});
    /// "functionvar" of the given function, not appended to a block
    uint32_t createFunctionVar(uint32_t function, const IRType& type, std::string_view name = {});

    //--- Memory --------------------------------------------------------------
    /// "getelementptr"; no indices or one constant 0 give the base
    uint32_t createGetElementPtr(const IRType& type, uint32_t base, const uint32_t* indices, uint32_t count, std::string_view name = {});
    /// "load" of the type reached through the indices
    uint32_t createLoad(const IRType& type, uint32_t pointer, const uint32_t* indices, uint32_t count, std::string_view name = {});
    /// "atomicload"
    uint32_t createAtomicLoad(const IRType& type, uint32_t pointer, const uint32_t* indices, uint32_t count, std::string_view name = {});
    /// "store"
    uint32_t createStore(const IRType& type, uint32_t value, uint32_t pointer, const uint32_t* indices, uint32_t count);
    /// "atomicstore"
    uint32_t createAtomicStore(const IRType& type, uint32_t value, uint32_t pointer, const uint32_t* indices, uint32_t count);
    /// "atomicrmwadd"
    uint32_t createAtomicRmwAdd(const IRType& type, uint32_t value, uint32_t pointer, std::string_view name = {});
    /// "atomicrmwxchg"
    uint32_t createAtomicRmwXchg(const IRType& type, uint32_t value, uint32_t pointer, std::string_view name = {});
    /// "atomicrmwumax"
    uint32_t createAtomicRmwUMax(const IRType& type, uint32_t value, uint32_t pointer, std::string_view name = {});
    /// "atomiccmpxchg" and its success flag: returns the flag, stores the old value's id in oldValueOut
    uint32_t createAtomicCmpXchg(const IRType& type, uint32_t expected, uint32_t newValue, uint32_t pointer, uint32_t* oldValueOut, std::string_view name = {});

    //--- Arithmetic and logic ------------------------------------------------
    /// "add"; 0 (integers) or -0.0 (doubles) on either side gives the other operand
    uint32_t createAdd(uint32_t left, uint32_t right, std::string_view name = {});
    /// "sub"; a right 0 (integers) or 0.0 (doubles) gives the left operand
    uint32_t createSub(uint32_t left, uint32_t right, std::string_view name = {});
    /// "mul"; 1 or 1.0 on either side gives the other operand
    uint32_t createMul(uint32_t left, uint32_t right, std::string_view name = {});
    /// "sdiv"; a left 0 or right 1 gives the left operand, a right -1 its negation
    uint32_t createSDiv(uint32_t left, uint32_t right, std::string_view name = {});
    /// "udiv"; a right power of two 2^k becomes "lshr" by k
    uint32_t createUDiv(uint32_t left, uint32_t right, std::string_view name = {});
    /// "srem"; a left 0 gives it; doubles fold with fmod
    uint32_t createSRem(uint32_t left, uint32_t right, std::string_view name = {});
    /// "urem"; a left 0 gives it
    uint32_t createURem(uint32_t left, uint32_t right, std::string_view name = {});
    /// "pow"; only doubles fold
    uint32_t createPow(uint32_t left, uint32_t right, std::string_view name = {});
    /// "shl"; a right 0 gives the left operand
    uint32_t createShl(uint32_t left, uint32_t right, std::string_view name = {});
    /// "ashr"; a right 0 gives the left operand
    uint32_t createAShr(uint32_t left, uint32_t right, std::string_view name = {});
    /// "lshr"; a right 0 gives the left operand
    uint32_t createLShr(uint32_t left, uint32_t right, std::string_view name = {});
    /// "rotl"; a right 0 gives the left operand
    uint32_t createRotl(uint32_t left, uint32_t right, std::string_view name = {});
    /// "rotr"; a right 0 gives the left operand
    uint32_t createRotr(uint32_t left, uint32_t right, std::string_view name = {});
    /// "and"; 0 or false gives that constant, true the other operand
    uint32_t createAnd(uint32_t left, uint32_t right, std::string_view name = {});
    /// "or"; 0 or false gives the other operand, true that constant
    uint32_t createOr(uint32_t left, uint32_t right, std::string_view name = {});
    /// "xor"; 0 or false gives the other operand
    uint32_t createXor(uint32_t left, uint32_t right, std::string_view name = {});
    /// "testbit" (bool); a left 0 or false gives false
    uint32_t createTestBit(uint32_t left, uint32_t right, std::string_view name = {});
    /// "longmulfold": high and low half of the 128-bit product xor-ed
    uint32_t createLongMulFold(uint32_t left, uint32_t right, std::string_view name = {});
    /// "crc32": one CRC-32C step over the right operand
    uint32_t createCrc32(uint32_t left, uint32_t right, std::string_view name = {});

    //--- Overflow pairs: the result, and a bool overflow value in overflowOut ---
    /// "saddoverflow" and its "overflowresult"
    uint32_t createSAddOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name = {});
    /// "uaddoverflow" and its "overflowresult"
    uint32_t createUAddOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name = {});
    /// "ssuboverflow" and its "overflowresult"
    uint32_t createSSubOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name = {});
    /// "usuboverflow" and its "overflowresult"
    uint32_t createUSubOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name = {});
    /// "smuloverflow" and its "overflowresult"
    uint32_t createSMulOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name = {});
    /// "umuloverflow" and its "overflowresult"
    uint32_t createUMulOverflow(uint32_t left, uint32_t right, uint32_t* overflowOut, std::string_view name = {});

    //--- Overflow branches: end the block; the result is valid in the success block ---
    /// "checkedsadd", or "br" to the success block when it folds
    uint32_t createCheckedSAdd(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name = {});
    /// "checkeduadd", or "br" to the success block when it folds
    uint32_t createCheckedUAdd(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name = {});
    /// "checkedssub", or "br" to the success block when it folds
    uint32_t createCheckedSSub(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name = {});
    /// "checkedusub", or "br" to the success block when it folds
    uint32_t createCheckedUSub(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name = {});
    /// "checkedsmul", or "br" to the success block when it folds
    uint32_t createCheckedSMul(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name = {});
    /// "checkedumul", or "br" to the success block when it folds
    uint32_t createCheckedUMul(uint32_t left, uint32_t right, uint32_t successBlock, uint32_t failureBlock, std::string_view name = {});

    //--- Comparisons (bool) ----------------------------------------------------
    /// "cmpeq"; an integer 0 on one side gives "isnull" of the other
    uint32_t createCmpEq(uint32_t left, uint32_t right, std::string_view name = {});
    /// "cmpne"; an integer 0 on one side gives "isnotnull" of the other
    uint32_t createCmpNe(uint32_t left, uint32_t right, std::string_view name = {});
    /// "cmpslt"
    uint32_t createCmpSLt(uint32_t left, uint32_t right, std::string_view name = {});
    /// "cmpult"
    uint32_t createCmpULt(uint32_t left, uint32_t right, std::string_view name = {});
    /// "cmpsle"
    uint32_t createCmpSLe(uint32_t left, uint32_t right, std::string_view name = {});
    /// "cmpule"
    uint32_t createCmpULe(uint32_t left, uint32_t right, std::string_view name = {});
    /// Double less-than that is true for unordered operands
    uint32_t createCmpSUOLt(uint32_t left, uint32_t right, std::string_view name = {});
    /// Double less-or-equal that is true for unordered operands
    uint32_t createCmpSUOLe(uint32_t left, uint32_t right, std::string_view name = {});

    //--- Unary operations ------------------------------------------------------
    /// "isnull" (bool)
    uint32_t createIsNull(uint32_t operand, std::string_view name = {});
    /// "isnotnull" (bool)
    uint32_t createIsNotNull(uint32_t operand, std::string_view name = {});
    /// "not": bool negation or bitwise complement
    uint32_t createNot(uint32_t operand, std::string_view name = {});
    /// "neg": 0 - value, or the double with its sign flipped
    uint32_t createNeg(uint32_t operand, std::string_view name = {});
    /// "ctlz"; a constant 0 gives the width
    uint32_t createCtlz(uint32_t operand, std::string_view name = {});
    /// "bswap"
    uint32_t createBswap(uint32_t operand, std::string_view name = {});

    //--- Casts to a target type code -------------------------------------------
    /// "zext"; the same type gives the operand
    uint32_t createZExt(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "SExt"; the same type gives the operand
    uint32_t createSExt(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "trunc"; the same type gives the operand
    uint32_t createTrunc(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "fptosi"; constants inside the target's range fold
    uint32_t createFPToSI(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "sitofp"
    uint32_t createSIToFP(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "fptobit": the bits of a double
    uint32_t createFPToBit(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "ptrtoint"
    uint32_t createPtrToInt(uint32_t operand, IRTypeCode target, std::string_view name = {});
    /// "inttoptr"
    uint32_t createIntToPtr(uint32_t operand, IRTypeCode target, std::string_view name = {});

    //--- Other value operations -------------------------------------------------
    /// "select"; equal values or a constant condition need no record
    uint32_t createSelect(uint32_t condition, uint32_t trueValue, uint32_t falseValue, std::string_view name = {});
    /// "builddata128" of a low and a high half
    uint32_t createBuildData128(uint32_t low, uint32_t high, std::string_view name = {});
    /// "extractdata128" of half 0 (low) or 1 (high)
    uint32_t createExtractData128(uint32_t value, uint32_t half, std::string_view name = {});

    //--- Finalisation --------------------------------------------------------------
    /// Cleans up every defined function once and prepares coroutine frames
    void finalize();
    /// Fills the constant lists of a program that was not finalised
    void collectFunctionConstants();
    /// Extends the list by the functions its functions reach through calls (and dependencies)
    void collectCalledFunctions(std::vector<uint32_t>& functions, bool withDependencies, bool withDeclared) const;
    /// Numbers the blocks, drops unreachable ones, merges chains and strips negated branch conditions
    void simplifyBlocks(uint32_t function);
    /// Removes unused instructions without effect and fills the constant list
    void eliminateDeadCode(uint32_t function);
    /// Was the program finalised?
    bool isFinalized() const { return finalized; }

    //--- Dumps ----------------------------------------------------------------------
    /// Writes the text dump, with terminal colours when color is set
    void print(OutputStream& out, bool color) const;
    /// Writes the text dump; the annotator adds text at the end of every instruction line
    void printAnnotated(OutputStream& out, IRAnnotator& annotator, bool color) const;
    /// Writes the JSON dump
    void writeJson(OutputStream& out) const;
    /// Writes the members of a function's JSON object
    void writeFunctionJson(uint32_t function, JSONWriter::Object& object) const;
    /// Writes the JSON or the text dump to out and flushes it; to standard error when out is null
    void dumpTo(OutputStream* out, bool json) const;
    /// Writes the JSON or the text dump to standard error
    void dump(bool json) const;
};
//---------------------------------------------------------------------------
/// Remembers the insertion block and its length, to move what is appended
/// afterwards into another block
class IRInstructionMark {
    /// The program
    IRProgram& program;
    /// The recorded block
    uint32_t block;
    /// Its instruction count at the mark
    uint32_t count;

    public:
    /// Constructor
    explicit IRInstructionMark(IRProgram& program);
    /// Moves the instructions appended since the mark to the end of target,
    /// in front of target's terminator
    void moveTo(uint32_t target);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
