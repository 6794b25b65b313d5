#pragma once
//---------------------------------------------------------------------------
// Included only by files under cts/backend/llvm: it pulls in LLVM headers.
//---------------------------------------------------------------------------
#include <llvm/IR/DIBuilder.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
class IRType;
//---------------------------------------------------------------------------
/// The line of every IR value in the IR listing written for static mode
class IRLineMap {
    /// Value id -> line, counting from 1
    std::unordered_map<uint32_t, uint32_t> lines;

    public:
    /// Sets or overwrites the line of a value
    void record(uint32_t id, uint32_t line) { lines[id] = line; }
    /// The line of a value; 0 when it was never recorded
    uint32_t lineOf(uint32_t id) const {
        auto iter = lines.find(id);
        return iter == lines.end() ? 0 : iter->second;
    }
    /// Is it empty?
    bool empty() const { return lines.empty(); }
};
//---------------------------------------------------------------------------
/// The state of one translation of an IR program into one LLVM module. The
/// compile driver creates it per compilation, calls translateFunctions once,
/// verifies the module and then either takes context, module and run-time
/// symbols over for the JIT (takeContext, takeModule, runtimeSymbols) or, in
/// static mode, fills the debug members before the translation and keeps
/// everything until the shared object is built.
class LLVMModuleTranslator {
    public:
    /// The maximum load factor of the translation's hash maps
    static constexpr float maxLoadFactor = 0.9f;
    /// An entry of the function table: the function type and the callee (an
    /// LLVM function, or in static mode the address constant of a run-time function)
    using FunctionEntry = std::pair<llvm::FunctionType*, llvm::Value*>;

    /// The program being translated; not owned
    IRProgram* program;
    /// The context; empty once taken over
    std::unique_ptr<llvm::LLVMContext> context;
    /// The module "prog"; empty once taken over
    std::unique_ptr<llvm::Module> module;
    /// The builder shared by all function translations
    std::unique_ptr<llvm::IRBuilder<>> builder;
    /// IR function index -> declared function
    std::unordered_map<uint32_t, FunctionEntry> functionTable;
    /// Symbol name -> address of every run-time function declared by name;
    /// the JIT's symbol resolution asks it first
    std::unordered_map<std::string, uint64_t> runtimeSymbols;
    /// IR type-table index -> LLVM type
    std::unordered_map<uint32_t, llvm::Type*> typeCache;
    /// The {i64, i64} type of d128 values, made on first use
    llvm::StructType* data128 = nullptr;
    /// The 48-byte coroutine header "CoroutineStateBase", made on first use
    llvm::StructType* coroutineStateBase = nullptr;
    /// Constants, globals and header-pointer pairs shared by all functions: value id -> LLVM value
    std::unordered_map<uint32_t, llvm::Value*> constantCache;
    /// The debug-information builder (unresolved nodes allowed)
    std::unique_ptr<llvm::DIBuilder> diBuilder;
    /// A copy of the module's data layout
    std::unique_ptr<llvm::DataLayout> dataLayout;
    /// Debug types of LLVM types in signatures
    std::unordered_map<llvm::Type*, llvm::DIType*> debugTypeCache;
    /// Debug types of IR type codes; null until made
    std::array<llvm::DIType*, 9> debugCodeTypes{};
    /// Debug subroutine types of function types
    std::unordered_map<llvm::FunctionType*, llvm::DISubroutineType*> subroutineTypeCache;
    /// Static mode: the file of the IR listing; set by the driver
    llvm::DIFile* diFile = nullptr;
    /// Static mode: the compile unit; set by the driver
    llvm::DICompileUnit* compileUnit = nullptr;
    /// Static mode: the lexical block file; set by the driver
    llvm::DILexicalBlockFile* lexicalBlockFile = nullptr;
    /// Static mode: the base name of the output files; set by the driver
    std::string baseName;
    /// Static mode: the line of every value in the IR listing; filled by the driver
    IRLineMap lineMap;
    /// Emit debug information? Set from static mode
    uint8_t debug;

    /// Constructor; debug is the static-mode flag
    LLVMModuleTranslator(IRProgram& program, bool debug);
    /// Destructor; destroys the module and the context unless taken over
    ~LLVMModuleTranslator();
    LLVMModuleTranslator(const LLVMModuleTranslator&) = delete;
    LLVMModuleTranslator& operator=(const LLVMModuleTranslator&) = delete;

    /// Translates the listed functions into the module: declares all, defines
    /// the generated ones (run-time functions are only declared), finalises
    /// the debug information and drops unreferenced internal globals
    void translateFunctions(const uint32_t* ids, uint32_t count, bool staticMode);
    /// Declares the listed functions and fills the function table and the run-time symbols
    void declareFunctions(const uint32_t* ids, uint32_t count, bool staticMode);

    /// The LLVM type of an IR type code (0 to 8)
    llvm::Type* llvmTypeForCode(uint8_t code);
    /// The LLVM type of an IR type
    llvm::Type* llvmTypeFor(const IRType& type);
    /// The LLVM type of an entry of the program's type table, cached
    llvm::Type* llvmTypeForIndex(uint32_t index);
    /// The {i64, i64} type of d128 values
    llvm::StructType* data128Type();
    /// Does the layout of a struct put every member at its IR offset?
    bool hasMemberOffsets(llvm::StructType* type, const IRType& irType) const;
    /// The named header struct of coroutine state records
    llvm::StructType* coroutineStateBaseType();

    /// The LLVM symbol of a run-time function of an IR name. The prefix keeps
    /// every run-time function apart from the C library functions that LLVM
    /// knows by name ("sqrt", "log", "abs", "memcpy", ...): a declaration
    /// under such a name would be folded or lowered as the library function,
    /// with its error behaviour instead of the run-time function's
    static std::string runtimeSymbolName(std::string_view irName) { return std::string(runtimeSymbolPrefix) + std::string(irName); }
    /// The prefix of runtimeSymbolName
    static constexpr std::string_view runtimeSymbolPrefix = "talvo.rt.";

    /// The calling-convention letter of a signature position (0 the result,
    /// i + 1 parameter i) of a run-time function's letters; 0 when there is none
    static char conventionLetter(const char* code, uint32_t position) {
        if (!code) return 0;
        for (uint32_t index = 0; index < position; ++index)
            if (!code[index]) return 0;
        return code[position];
    }
    /// The function table entry of an IR function index; {null, null} when not declared
    FunctionEntry functionEntry(uint32_t index) const {
        auto iter = functionTable.find(index);
        return iter == functionTable.end() ? FunctionEntry{nullptr, nullptr} : iter->second;
    }
    /// The context, for the JIT; the builders are dropped first, since they refer to it
    std::unique_ptr<llvm::LLVMContext> takeContext();
    /// The module, for the JIT
    std::unique_ptr<llvm::Module> takeModule() { return std::move(module); }

    /// Debug information: the debug type of an IR type code (null for void)
    llvm::DIType* debugTypeForCode(uint8_t code);
    /// Debug information: the debug type of an LLVM type in a signature
    llvm::DIType* debugTypeFor(llvm::Type* type);
    /// Debug information: the subprogram of a defined function, attached to it
    llvm::DISubprogram* createSubprogram(llvm::Function* function, uint32_t functionIndex);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
