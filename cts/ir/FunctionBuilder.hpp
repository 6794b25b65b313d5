#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include <cstdint>
#include <map>
#include <tsl/hopscotch_set.h>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
/// The name of a generated function. Unless exact, the function is named
/// "_<CodeGen id>_<text>"; the program's function-name table adds a numeric
/// suffix when that name is taken.
struct FunctionName {
    /// The length of the text
    uint64_t length;
    /// The text; need not be zero-terminated
    const char* text;
    /// The entry flag handed to the function's creation (1: entered from outside the generated code)
    uint8_t entry;
    /// Is the text the name itself?
    uint8_t exact;

    /// Constructor
    FunctionName(uint64_t length, const char* text, uint8_t entry, uint8_t exact = 0) : length(length), text(text), entry(entry), exact(exact) {}
    /// Constructor from a text that lives as long as the name is used
    FunctionName(std::string_view text, uint8_t entry, uint8_t exact = 0) : FunctionName(text.size(), text.data(), entry, exact) {}
};
//---------------------------------------------------------------------------
/// The extra leading parameters of a generated function, all pointers to int8
enum class FunctionKind : uint32_t {
    /// None
    Plain = 0,
    /// "trampoline"
    Trampoline = 1,
    /// "coroutinestate" and "trampoline"; the function is a coroutine
    Coroutine = 2
};
//---------------------------------------------------------------------------
/// A function declared before its body is generated, so that it can be
/// called first. The IR function stays in the program when the declaration ends.
class FunctionDeclaration {
    public:
    /// A parameter
    struct Parameter {
        /// The name; must not be null
        const char* name;
        /// The type
        IRType type;
    };

    private:
    /// The name
    FunctionName name;
    /// The return type
    IRType returnType;
    /// The parameters, the extra parameters of the kind included
    std::vector<Parameter> parameters;
    /// The index of the function in the program
    uint32_t functionIndex;
    /// The kind
    FunctionKind kind;

    public:
    /// Constructor; declares the function in the CodeGen's program
    FunctionDeclaration(CodeGen& codegen, FunctionName name, IRType returnType, std::vector<Parameter>&& parameters, FunctionKind kind);
    /// Destructor
    ~FunctionDeclaration();
    FunctionDeclaration(const FunctionDeclaration&) = delete;
    FunctionDeclaration& operator=(const FunctionDeclaration&) = delete;

    /// The name
    const FunctionName& getName() const { return name; }
    /// The index of the function
    uint32_t getFunctionIndex() const { return functionIndex; }
    /// The kind
    FunctionKind getKind() const { return kind; }
    /// The return type
    const IRType& getReturnType() const { return returnType; }
    /// The parameters, the extra parameters of the kind included
    const std::vector<Parameter>& getParameters() const { return parameters; }
};
//---------------------------------------------------------------------------
/// Builds the body of one generated function. A scope object: it makes the
/// function the current one of its CodeGen, binds the arguments to value
/// handles and opens the entry block; when it ends, the builder and the
/// insertion block that were current before are restored, so builders nest
/// strictly. It owns the function's trap blocks "overflow", "div0" and
/// "cancellation", created on first use and moved to the end of the
/// function's block order when the builder ends.
class FunctionBuilder {
    public:
    /// A parameter of a new function
    struct Parameter {
        /// The name; must not be null, may be empty
        const char* name;
        /// The type
        IRType type;
        /// Receives the argument's value
        IRValue* value;
    };
    /// The content of a lazily created block
    using BlockContent = InlineCallback<8, void(CodeGen&)>;
    /// The free "functionvar" slots of the function by type, for reuse by temporaries
    using TemporaryPool = std::multimap<IRType, uint32_t, IRTypeLess>;

    private:
    /// The code generator
    CodeGen* codegen;
    /// The name
    FunctionName name;
    /// The builder that was current when this one became current
    FunctionBuilder* previous = nullptr;
    /// The insertion block at that time (0: none)
    uint32_t savedBlock = 0;
    /// The free temporary slots
    TemporaryPool temporaryPool;
    /// The "functionvar" slots created under this builder; only these may enter its pool
    tsl::hopscotch_set<uint32_t> ownSlots;
    /// The pointer to the running transaction's canceled flag, computed once per function by the driver
    IRValue cancellationCheck;
    /// The function index
    uint32_t functionIndex = 0;
    /// The trap block "overflow" (0: not created)
    uint32_t overflowTrap = 0;
    /// The trap block "div0" (0: not created)
    uint32_t div0Trap = 0;
    /// The trap block "cancellation" (0: not created)
    uint32_t cancellationTrap = 0;

    /// Binds value handles to the arguments from position first on
    void bindArguments(IRValue* const* bindings, uint64_t count, uint32_t first);
    /// Becomes current and opens the entry block
    void enter();

    public:
    /// Constructor; creates the function, binds its arguments and becomes current
    FunctionBuilder(CodeGen& codegen, FunctionName name, const IRType& returnType, const Parameter* parameters, uint64_t count, FunctionKind kind);
    /// Constructor; builds the body of a declared function: binding i receives
    /// the argument behind the extra parameters of the declaration's kind
    FunctionBuilder(CodeGen& codegen, const FunctionDeclaration& declaration, IRValue* const* bindings, uint64_t count);
    /// Destructor; places the trap blocks last and restores the previous builder and insertion block
    ~FunctionBuilder();
    FunctionBuilder(const FunctionBuilder&) = delete;
    FunctionBuilder& operator=(const FunctionBuilder&) = delete;

    /// Becomes current again and opens a new entry block
    void restart();

    /// The function index
    uint32_t getFunctionIndex() const { return functionIndex; }
    /// The name
    const FunctionName& getName() const { return name; }
    /// The free temporary slots
    TemporaryPool& temporaries() { return temporaryPool; }
    /// Records a "functionvar" slot created in the function under this builder
    void adoptSlot(uint32_t slot) { ownSlots.insert(slot); }
    /// Puts a released slot into the pool. A slot of another function is
    /// dropped: handed to a temporary here, it would address the other frame
    void releaseSlot(const IRType& type, uint32_t slot) {
        if (ownSlots.count(slot)) temporaryPool.emplace(type, slot);
    }
    /// The pointer to the canceled flag (no value until computed)
    IRValue& cancellationCheckValue() { return cancellationCheck; }

    /// The trap block raising the numeric overflow, created on first use
    uint32_t& overflowBlock();
    /// The trap block raising the division by zero, created on first use
    uint32_t& div0Block();
    /// The trap block raising the cancellation, created on first use
    uint32_t& cancellationBlock();

    /// Returns the slot, first creating a block with the callback's content
    /// when it is 0; the insertion block stays where it was
    static uint32_t& lazyBlock(CodeGen& codegen, uint32_t& slot, const char* name, BlockContent content);
    /// Moves the block behind its function's last block unless it is 0 or last already
    void placeBlockLast(uint32_t block);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
