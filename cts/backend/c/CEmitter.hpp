#pragma once
//---------------------------------------------------------------------------
// Included only by files under cts/backend/c: the emitters of the C text.
//---------------------------------------------------------------------------
#include "cts/ir/IRProgram.hpp"
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tsl/hopscotch_map.h>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
class CFunctionEmitter;
//---------------------------------------------------------------------------
/// The C type name of an IR type code ("uint32_t", "struct data128_t", "void*", ...)
std::string_view cTypeName(uint8_t typeCode);
/// The width in bits of a value of a type code (void and bool count 8)
extern const std::array<uint8_t, 9> typeWidthTable;
/// A C identifier: the prefix, "_", then the name with letters and digits
/// kept, "_" doubled and every other byte as "_" and two hexadecimal digits
std::string escapedName(std::string_view prefix, std::string_view name);
/// Appends an address: "0x" and lowercase hexadecimal digits, "0" for null
void appendPointerText(std::string& out, uint64_t address);
/// The atomic type of a width in bits ("atomic_uint" for 32); empty for other widths
std::string_view atomicTypeName(uint32_t width);
/// The name of the server function that prints traced values of a type code; empty for void
std::string_view traceFunctionName(uint8_t typeCode);
//---------------------------------------------------------------------------
/// The state of one translation unit: the program, the text written so far
/// (declarations, struct types and global data go to source at once; the
/// function definitions collect in translationUnit), the C names of struct
/// types and the expressions of global data
class CModuleContext {
    public:
    /// The C layout of a struct type as written
    struct StructInfo {
        /// "struct " + name
        std::string text;
        /// Its alignment in C
        uint32_t alignment;
    };

    /// The program
    IRProgram& program;
    /// The stop flag of the backend (may be null)
    const volatile uint8_t* stopFlag;
    /// The prologue, declarations, struct types and global data
    std::string sourceStream;
    /// The function definitions
    std::string translationUnitStream;
    /// The C names of the exported functions with a body, by function index
    tsl::hopscotch_map<uint32_t, std::string> exportedNames;
    /// The struct types written so far
    std::map<IRType, StructInfo, IRTypeLess> structNames;
    /// The names of struct types in use
    std::unordered_set<std::string> usedStructNames;
    /// The number of anonymous struct types named so far
    uint32_t structCounter = 0;
    /// The C expression of each global data or header-pointer pair value
    tsl::hopscotch_map<uint32_t, std::string> globalExpressions;
    /// The C name of each global data record defined so far
    tsl::hopscotch_map<uint32_t, std::string> globalNames;

    /// Constructor
    CModuleContext(IRProgram& program, const volatile uint8_t* stopFlag) : program(program), stopFlag(stopFlag) {}

    /// Was the stop flag raised?
    bool isStopRequested() const { return stopFlag && __atomic_load_n(stopFlag, __ATOMIC_RELAXED); }
    /// The C name of a value: the escaped name after the prefix, or the prefix and the id
    std::string valueName(std::string_view prefix, uint32_t valueId) const;
    /// The label of a block
    std::string blockLabel(uint32_t blockId) const;
    /// The C name of a function: "f" or, for server functions, "ef" with the escaped name
    std::string functionName(uint32_t functionIndex) const;
    /// The C text of a type; declares and defines struct types on first use
    std::string cTypeText(const IRType& type);
    /// The alignment of a type in C
    uint32_t cAlignment(const IRType& type);
    /// The definition of a struct or object type under a name
    std::string structDefinition(const IRType& type, const std::string& name);
    /// The prototype of a function with a declarator ("f_x", "(*const ef_x)", "(*)")
    std::string prototypeText(uint32_t functionIndex, std::string_view declarator);
    /// Declares a server function as a constant pointer to its address
    void declareExternalPointer(const RuntimeFunctionDescriptor& descriptor, std::string_view parameterText);
    /// The C expression of global data or a header-pointer pair; defines the data on first use
    std::string globalExpression(uint32_t valueId);
};
//---------------------------------------------------------------------------
/// A temporary of one type code, returned to its emitter's pool at the end
class TempLease {
    /// The emitter; null once returned
    CFunctionEmitter* emitter;
    /// The name
    std::string tempName;
    /// The type code
    uint8_t typeCode;

    public:
    /// Constructor
    TempLease(CFunctionEmitter* emitter, std::string name, uint8_t typeCode) : emitter(emitter), tempName(std::move(name)), typeCode(typeCode) {}
    /// Destructor; returns the name
    ~TempLease();
    TempLease(TempLease&& other) noexcept : emitter(other.emitter), tempName(std::move(other.tempName)), typeCode(other.typeCode) { other.emitter = nullptr; }
    TempLease(const TempLease&) = delete;
    TempLease& operator=(const TempLease&) = delete;
    TempLease& operator=(TempLease&&) = delete;

    /// The name
    const std::string& name() const { return tempName; }
};
//---------------------------------------------------------------------------
/// Writes one IR function as C: the head, the variables, every block as a
/// label followed by one statement per instruction, and the declarations of
/// the locals and temporaries used by the blocks
class CFunctionEmitter {
    public:
    /// The number of type codes
    static constexpr unsigned typeCodeCount = 9;

    /// The translation unit
    CModuleContext& context;
    /// The program
    IRProgram& program;
    /// The C text of each value used as an operand that is not a constant or global
    tsl::hopscotch_map<uint32_t, std::string> valueNames;
    /// The names of locals and temporaries to declare, by type code
    std::array<std::vector<std::string>, typeCodeCount> localDeclarations;
    /// The released temporaries, by type code
    std::array<std::vector<std::string>, typeCodeCount> freeTemps;
    /// The number of temporaries named so far
    uint32_t tempCounter = 0;
    /// The number of resume points of a coroutine
    uint32_t suspensionCounter = 0;
    /// The head, the variables and the declarations of the locals
    std::string headerStream;
    /// The blocks
    std::string bodyStream;
    /// Are the coroutine forms of call and return in force?
    bool coroutineMode = false;
    /// Is the setting traceir on?
    bool tracing;
    /// The block being written
    uint32_t currentBlock = 0;

    /// Constructor
    explicit CFunctionEmitter(CModuleContext& context);

    //--- Names and operands --------------------------------------------------
    /// The C name of an instruction's result; declared on first request
    std::string localName(uint32_t valueId);
    /// A temporary of a type code
    TempLease takeTemp(uint8_t typeCode);
    /// Writes the declarations of the locals and temporaries to the header
    void emitLocalDeclarations();
    /// The C expression of an operand; the signed view casts integers to their signed type
    std::string operandText(uint32_t valueId, bool signedView = false);
    /// Writes a trace call for a value of a type code
    void emitTraceValue(std::string_view expression, uint8_t typeCode);
    /// Writes a trace call for a text
    void emitTraceText(std::string_view text);

    //--- Instruction templates -----------------------------------------------
    /// "r = (A) o (B);"
    void emitBinary(std::string_view op, uint32_t id, bool signedView);
    /// "r = oA;"
    void emitUnary(std::string_view op, uint32_t id, bool signedView);
    /// "r = A;", the assignment converts
    void emitConversion(uint32_t id);
    /// An operation and its overflow flag, the following "overflowresult"
    void emitOverflowPair(std::string_view stem, std::string_view op, uint32_t id, uint32_t flagId);
    /// An operation that jumps to the failure block on overflow, else to the success block
    void emitChecked(std::string_view stem, std::string_view op, uint32_t blockId, uint32_t id);
    /// The address expression of an access (its lvalue, or its address with takeAddress)
    std::string memoryRef(uint32_t pointerId, uint32_t typeIndex, uint32_t indexCount, const uint8_t* indices, bool takeAddress);
    /// A load
    void emitLoad(uint32_t id, bool atomic);
    /// A store
    void emitStore(uint32_t id, bool atomic);
    /// An atomic read-modify-write
    void emitAtomicUpdate(uint32_t id);
    /// The assignments of the phis of an edge, as a parallel copy
    void emitPhiAssignments(uint32_t fromBlock, uint32_t toBlock);
    /// A call
    void emitCall(uint32_t id);
    /// A return
    void emitReturn(uint32_t id, bool hasValue);

    //--- Functions -----------------------------------------------------------
    /// Writes an ordinary function; false when the stop flag was raised
    bool emitFunction(uint32_t functionIndex);
    /// Writes one block
    void emitBlock(uint32_t blockId);
    /// Writes a coroutine as its state struct, resume function and starter; false when the stop flag was raised
    bool emitCoroutine(uint32_t functionIndex);

    private:
    /// The statement of one instruction; next is the instruction after it in the block
    void emitStatement(uint32_t id, uint32_t next);
    /// A suspension at "resume"
    void emitSuspension(uint32_t id);
    /// The coroutine form of a call of a coroutine
    void emitCoroutineCall(uint32_t id);
    /// Writes the function variables of an ordinary function
    void emitVariables(const IRFunction& function);
    /// Emits the blocks of a function; false when the stop flag was raised
    bool emitBlocks(const IRFunction& function);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
