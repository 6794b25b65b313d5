#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/util/FormatText.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The type of the extra parameters
IRType bytePointer()
// Pointer to int8
{
    return IRType(IRTypeKind::Int8, 1);
}
//---------------------------------------------------------------------------
/// The function flags of a kind
uint32_t functionFlags(FunctionKind kind)
// Only coroutines are flagged
{
    return kind == FunctionKind::Coroutine ? IRFunction::coroutineFlag : 0;
}
//---------------------------------------------------------------------------
/// The names of the extra parameters: a kind k has the last k, in this order
constexpr const char* extraParameterNames[] = {"coroutinestate", "trampoline"};
//---------------------------------------------------------------------------
/// The number of extra parameters of a kind
uint32_t extraParameterCount(FunctionKind kind)
// One per kind level
{
    return static_cast<uint32_t>(kind);
}
//---------------------------------------------------------------------------
/// The name of extra parameter i of a kind
const char* extraParameterName(FunctionKind kind, uint32_t index)
// Counts from the end of the name list
{
    return extraParameterNames[2 - extraParameterCount(kind) + index];
}
//---------------------------------------------------------------------------
/// The name of a function built by a CodeGen
std::string functionName(const CodeGen& codegen, const FunctionName& name)
// The text itself when exact, else "_<id>_<text>"
{
    std::string_view text(name.text, name.length);
    if (name.exact) return std::string(text);
    return formatText("_{0}_{1}", codegen.getId(), text);
}
//---------------------------------------------------------------------------
/// Creates the function in the CodeGen's program; returns its index
uint32_t createFunction(CodeGen& codegen, const FunctionName& name, const IRType& returnType, const std::vector<IRFunction::Parameter>& parameters, FunctionKind kind)
// No run-time address, no descriptor
{
    return codegen.getProgram().createFunction(functionName(codegen, name), returnType, parameters.data(), static_cast<uint32_t>(parameters.size()), name.entry, nullptr, nullptr, functionFlags(kind));
}
//---------------------------------------------------------------------------
/// The content of a trap block: the call of the raising function, then "unreachable"
FunctionBuilder::BlockContent raising(const RuntimeFunctionDescriptor& descriptor)
// Captures the descriptor
{
    const RuntimeFunctionDescriptor* raiser = &descriptor;
    return [raiser](CodeGen& codegen) {
        codegen.callRuntime(*raiser, nullptr, 0);
        codegen.unreachable();
    };
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FunctionDeclaration::FunctionDeclaration(CodeGen& codegen, FunctionName name, IRType returnType, std::vector<Parameter>&& parameters, FunctionKind kind)
    : name(name), returnType(std::move(returnType)), parameters(std::move(parameters)), functionIndex(0), kind(kind)
// Declares the function now
{
    uint32_t extraCount = extraParameterCount(kind);
    this->parameters.insert(this->parameters.begin(), extraCount, Parameter{"", bytePointer()});
    for (uint32_t index = 0; index < extraCount; ++index) this->parameters[index].name = extraParameterName(kind, index);

    std::vector<IRFunction::Parameter> converted;
    converted.reserve(this->parameters.size());
    for (auto& parameter : this->parameters) converted.push_back({parameter.type, std::string(parameter.name)});
    functionIndex = createFunction(codegen, name, this->returnType, converted, kind);
}
//---------------------------------------------------------------------------
FunctionDeclaration::~FunctionDeclaration()
// The function stays in the program
{
}
//---------------------------------------------------------------------------
FunctionBuilder::FunctionBuilder(CodeGen& codegen, FunctionName name, const IRType& returnType, const Parameter* parameters, uint64_t count, FunctionKind kind)
    : codegen(&codegen), name(name)
// Creates the function, binds its arguments and becomes current
{
    uint32_t extraCount = extraParameterCount(kind);
    std::vector<IRFunction::Parameter> list;
    list.reserve(extraCount + count);
    for (uint32_t index = 0; index < extraCount; ++index) list.push_back({bytePointer(), extraParameterName(kind, index)});
    std::vector<IRValue*> bindings;
    bindings.reserve(count);
    for (uint64_t index = 0; index < count; ++index) {
        list.push_back({parameters[index].type, std::string(parameters[index].name)});
        bindings.push_back(parameters[index].value);
    }
    functionIndex = createFunction(codegen, name, returnType, list, kind);
    bindArguments(bindings.data(), count, extraCount);
    enter();
}
//---------------------------------------------------------------------------
FunctionBuilder::FunctionBuilder(CodeGen& codegen, const FunctionDeclaration& declaration, IRValue* const* bindings, uint64_t count)
    : codegen(&codegen), name(declaration.getName()), functionIndex(declaration.getFunctionIndex())
// Builds the body of a declared function
{
    bindArguments(bindings, count, extraParameterCount(declaration.getKind()));
    enter();
}
//---------------------------------------------------------------------------
FunctionBuilder::~FunctionBuilder()
// Places the trap blocks last, then restores what was current before
{
    placeBlockLast(overflowTrap);
    placeBlockLast(div0Trap);
    placeBlockLast(cancellationTrap);
    codegen->getProgram().setInsertBlock(savedBlock);
    codegen->functionBuilder = previous;
}
//---------------------------------------------------------------------------
void FunctionBuilder::bindArguments(IRValue* const* bindings, uint64_t count, uint32_t first)
// Binding i receives the argument at position first + i
{
    const IRFunction& function = codegen->getProgram().function(functionIndex);
    for (uint64_t index = 0; index < count; ++index) *bindings[index] = IRValue(codegen, function.arguments[first + index]);
}
//---------------------------------------------------------------------------
void FunctionBuilder::enter()
// Saves the current builder and insertion block, then opens "body"
{
    // A builder that is current already keeps what it restores
    if (codegen->functionBuilder != this) {
        previous = codegen->functionBuilder;
        codegen->functionBuilder = this;
        savedBlock = codegen->getProgram().insertBlock();
    }
    codegen->getProgram().setInsertBlock(codegen->createBlock("body"));
}
//---------------------------------------------------------------------------
void FunctionBuilder::restart()
// Becomes current again in a new entry block
{
    enter();
}
//---------------------------------------------------------------------------
uint32_t& FunctionBuilder::overflowBlock()
// Raises "numeric overflow"
{
    return lazyBlock(*codegen, overflowTrap, "overflow", raising(getIRRuntimeFunctions().throwOverflow));
}
//---------------------------------------------------------------------------
uint32_t& FunctionBuilder::div0Block()
// Raises "division by zero"
{
    return lazyBlock(*codegen, div0Trap, "div0", raising(getIRRuntimeFunctions().throwDiv0));
}
//---------------------------------------------------------------------------
uint32_t& FunctionBuilder::cancellationBlock()
// Raises "canceled"
{
    return lazyBlock(*codegen, cancellationTrap, "cancellation", raising(getIRRuntimeFunctions().checkForCancellation));
}
//---------------------------------------------------------------------------
uint32_t& FunctionBuilder::lazyBlock(CodeGen& codegen, uint32_t& slot, const char* name, BlockContent content)
// Creates the block behind the insertion block, fills it and goes back
{
    if (slot) return slot;
    IRProgram& program = codegen.getProgram();
    uint32_t remembered = program.insertBlock();
    slot = codegen.createBlock(name);
    codegen.setInsertBlock(slot);
    content(codegen);
    program.setInsertBlock(remembered);
    return slot;
}
//---------------------------------------------------------------------------
void FunctionBuilder::placeBlockLast(uint32_t block)
// Links the block behind the last block of its function
{
    if (!block) return;
    IRProgram& program = codegen->getProgram();
    uint32_t last = program.function(program.block(block).function).lastBlock;
    if (last != block) program.placeBlockAfter(block, last);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
