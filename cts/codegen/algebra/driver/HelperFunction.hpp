#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class FunctionBuilder;
class FunctionDeclaration;
//---------------------------------------------------------------------------
/// A separate IR function that receives the global and the local state
/// like a plan step and returns a bool, for code that several places of a
/// translator call
class HelperFunction {
    public:
    /// The declaration; null until declared
    std::unique_ptr<FunctionDeclaration> declaration;
    /// The function's name, kept as long as the declaration
    std::string name;

    /// Constructor, nothing declared
    HelperFunction();
    /// Destructor
    ~HelperFunction();
    HelperFunction(const HelperFunction&) = delete;
    HelperFunction& operator=(const HelperFunction&) = delete;

    /// Emits a call with the current global and local state; returns the id of the bool result
    uint32_t call(CompilationContext& context) const;
};
//---------------------------------------------------------------------------
/// Declares the helper function in the context's program, replacing a declaration the holder owns
void createHelperFunction(HelperFunction& holder, CompilationContext& context, std::string_view name);
//---------------------------------------------------------------------------
/// Emits code into a helper function while it lives: the context's global
/// and local state are the helper's parameters "state" and "localState"
class StepFunctionScope {
    /// The context
    CompilationContext* context;
    /// The helper's "state" parameter
    IRValue state;
    /// The helper's "localState" parameter
    IRValue localState;
    /// The global state set aside
    IRValue savedGlobalState;
    /// The local state set aside
    IRValue savedLocalState;
    /// The builder of the helper's body
    std::unique_ptr<FunctionBuilder> builder;

    public:
    /// Constructor; the helper's builder becomes current
    StepFunctionScope(CompilationContext& context, const HelperFunction& helper);
    /// Destructor; restores the states and the previous builder
    ~StepFunctionScope();
    StepFunctionScope(const StepFunctionScope&) = delete;
    StepFunctionScope& operator=(const StepFunctionScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
