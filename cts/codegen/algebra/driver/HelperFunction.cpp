#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
HelperFunction::HelperFunction()
// Nothing declared
{
}
//---------------------------------------------------------------------------
HelperFunction::~HelperFunction()
// The IR function stays in the program
{
}
//---------------------------------------------------------------------------
uint32_t HelperFunction::call(CompilationContext& context) const
// The current step's state values as the arguments
{
    uint32_t arguments[] = {context.globalState().id, context.localState().id};
    return context.codegen->getProgram().createCall(declaration->getFunctionIndex(), arguments, 2);
}
//---------------------------------------------------------------------------
void createHelperFunction(HelperFunction& holder, CompilationContext& context, std::string_view name)
// (state, localState) -> bool, no extra leading parameters
{
    holder.declaration.reset();
    holder.name = std::string(name);
    IRType bytePointer(IRTypeKind::Int8, 1);
    std::vector<FunctionDeclaration::Parameter> parameters{{"state", bytePointer}, {"localState", bytePointer}};
    holder.declaration = std::make_unique<FunctionDeclaration>(*context.codegen, FunctionName(holder.name, 0), IRType(IRTypeKind::Bool), std::move(parameters), FunctionKind::Plain);
}
//---------------------------------------------------------------------------
StepFunctionScope::StepFunctionScope(CompilationContext& context, const HelperFunction& helper)
    : context(&context)
// The builder binds the parameters, then the context's states point to them
{
    IRValue* bindings[] = {&state, &localState};
    builder = std::make_unique<FunctionBuilder>(*context.codegen, *helper.declaration, bindings, 2);
    savedGlobalState = context.swapGlobalState(state);
    savedLocalState = context.swapLocalState(localState);
}
//---------------------------------------------------------------------------
StepFunctionScope::~StepFunctionScope()
// States first, then the builder, which restores the previous one
{
    context->swapGlobalState(savedGlobalState);
    context->swapLocalState(savedLocalState);
    builder.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
