#pragma once
//---------------------------------------------------------------------------
// Included only by files under cts/backend/llvm: it pulls in LLVM headers.
//---------------------------------------------------------------------------
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/ir/IRProgram.hpp"
#include <cstdint>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace llvm {
class SwitchInst;
}
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translation of one IR function into its LLVM function: the skeleton
/// (blocks, phi nodes, variables; a coroutine's launch, body and dispatch),
/// then every block instruction by instruction. Each IR value id has one
/// LLVM value; a use before the definition gets a placeholder phi in the
/// pending block, replaced when the definition is translated. In a
/// coroutine the values that live across a suspension point are stored in
/// the state record when defined and reloaded after every suspension point
/// and at the start of every block.
class LLVMFunctionTranslator {
    public:
    /// A stack slot of an ordinary function's variable
    struct Variable {
        /// The alloca
        llvm::AllocaInst* slot;
        /// Its allocated type
        llvm::Type* type;
        /// Is the IR type a (non-pointer) array?
        bool isArray;
    };
    /// The fields of CoroutineStateBase
    static constexpr uint32_t headerResumeFunc = 0, headerResumeFuncArg = 1, headerState = 2, headerPreviousState = 3, headerReturnValues = 4;
    /// The targets one terminator resolved so far: block id -> LLVM block
    using TargetMemo = std::unordered_map<uint32_t, llvm::BasicBlock*>;

    /// The module translator
    LLVMModuleTranslator& module;
    /// The program
    IRProgram& program;
    /// The builder of the module translator
    llvm::IRBuilder<>& builder;
    /// The IR function
    const IRFunction& function;
    /// Its index
    uint32_t functionIndex;
    /// Static mode (run-time functions by address)
    bool staticMode;
    /// The LLVM function that receives the blocks (a coroutine's body)
    llvm::Function* llvmFunction = nullptr;
    /// The IR block being translated
    uint32_t currentBlock = 0;
    /// IR block id -> LLVM block
    std::unordered_map<uint32_t, llvm::BasicBlock*> blockMap;
    /// IR value id -> LLVM value
    std::unordered_map<uint32_t, llvm::Value*> valueMap;
    /// "functionvar" id -> stack slot (ordinary functions)
    std::unordered_map<uint32_t, Variable> variableMap;
    /// The block of the placeholders; never branched to, erased at the end
    llvm::BasicBlock* pendingBlock = nullptr;
    /// Free call temporaries by type
    std::unordered_map<llvm::Type*, std::vector<llvm::AllocaInst*>> temporaryPool;
    /// The temporaries taken by the call being translated
    std::vector<llvm::AllocaInst*> takenTemporaries;
    /// The current debug subprogram
    llvm::DISubprogram* subprogram = nullptr;
    /// The state record of a coroutine body; null in ordinary functions
    llvm::Value* coroutineState = nullptr;
    /// The type of the state record
    llvm::StructType* stateType = nullptr;
    /// The body's dispatch switch on the resume point
    llvm::SwitchInst* dispatchSwitch = nullptr;
    /// The number of suspension points translated
    uint32_t resumeCounter = 0;
    /// Value id -> field of the state record
    std::unordered_map<uint32_t, uint32_t> spillSlots;
    /// Ids whose values are forgotten at the end of the block and at every suspension point
    std::vector<uint32_t> dropList;
    /// Phi results still to be stored into their fields
    std::vector<uint32_t> deferredPhiSpills;
    /// Phi results still to get their debug values
    std::vector<std::pair<uint32_t, llvm::Value*>> deferredPhiDebugValues;
    /// The overflow or success flag of an instruction, for the "overflowresult" that names it
    std::unordered_map<uint32_t, llvm::Value*> overflowFlags;
    /// The next pre-created phi node of the current block
    llvm::BasicBlock::iterator nextPhi;

    /// Constructor
    LLVMFunctionTranslator(LLVMModuleTranslator& module, uint32_t functionIndex, bool staticMode);

    /// Builds the skeleton and translates every block
    void translate();
    /// Lowers a coroutine: state record type, launch function, body with its dispatch
    void lowerCoroutine();
    /// Translates one IR block
    void translateBlock(uint32_t block);
    /// Translates one instruction; returns what is recorded for it (null: nothing)
    llvm::Value* translateInstruction(uint32_t id);

    /// The LLVM value of an IR value
    llvm::Value* valueFor(uint32_t id);
    /// Binds a translated result to its id, replacing a placeholder and spilling in coroutines
    void recordValue(uint32_t id, llvm::Value* value);
    /// The value itself when it has the type, else a bitcast
    llvm::Value* castTo(llvm::Type* type, llvm::Value* value);
    /// The LLVM type of an IR type code
    llvm::Type* typeForCode(IRTypeCode code) { return module.llvmTypeForCode(static_cast<uint8_t>(code)); }
    /// The LLVM type of a value's type code
    llvm::Type* typeOf(uint32_t id) { return typeForCode(program.typeCodeOf(id)); }
    /// The address of a field of the state record
    llvm::Value* stateFieldAddress(uint32_t field);
    /// The address of a field of the current coroutine's header
    llvm::Value* headerFieldAddress(uint32_t field);
    /// Stores a value into its field of the state record
    void spillStore(llvm::Value* value, uint32_t slot);
    /// Forgets the values on the drop list
    void forgetDropped();

    /// An add, sub or mul with overflow (step 0 to 5: sadd, uadd, ssub, usub, smul, umul); the flag goes to overflowOut
    llvm::Value* translateOverflowArithmetic(uint32_t step, llvm::Value* left, llvm::Value* right, llvm::Value** overflowOut);
    /// Computations (opcodes 5 to 55)
    llvm::Value* translateComputation(uint32_t id);
    /// Memory, atomics and terminators (opcodes 56 to 77)
    llvm::Value* translateMemoryOrControl(uint32_t id);
    /// "call"
    llvm::Value* translateCall(uint32_t id);
    /// "call builtin"
    llvm::Value* translateCallBuiltin(uint32_t id);
    /// "resume"
    llvm::Value* translateResume(uint32_t id);
    /// A return of a coroutine body: the result into its header, then the waiting caller's state
    llvm::Value* translateCoroutineReturn(llvm::Value* value);

    /// The address of an access and the LLVM type it reaches
    std::pair<llvm::Value*, llvm::Type*> addressFor(uint32_t typeIndex, uint32_t pointer, const uint8_t* indices, uint32_t count, bool inBounds);
    /// The block a terminator of the current block branches to for a target, with its phi entries added
    llvm::BasicBlock* resolveTarget(TargetMemo& memo, uint32_t target, bool unconditional);

    /// A free temporary of a type, taken for the current call
    llvm::AllocaInst* acquireTemporary(llvm::Type* type);
    /// Returns the temporaries of the current call to the pool
    void releaseTemporaries();

    /// Debug information: the location of an instruction
    void setDebugLocation(uint32_t id);
    /// Debug information: a variable and its llvm.dbg.value for a result
    void emitDebugValue(uint32_t id, llvm::Value* value);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
