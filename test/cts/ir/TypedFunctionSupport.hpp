#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include <optional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::irtest {
//---------------------------------------------------------------------------
/// A CodeGen with names building the void function "f"(a, b) of one parameter
/// type; text() ends the function and returns the program's text dump
struct TwoArgumentFunction {
    /// The code generator
    CodeGen codegen{true};
    /// The arguments
    IRValue a, b;
    /// The builder; ends in text()
    std::optional<FunctionBuilder> builder;

    /// Constructor
    explicit TwoArgumentFunction(IRTypeKind parameterKind = IRTypeKind::Int64, uint32_t pointerDepth = 0) {
        FunctionBuilder::Parameter parameters[] = {{"a", IRType(parameterKind, pointerDepth), &a}, {"b", IRType(parameterKind, pointerDepth), &b}};
        builder.emplace(codegen, FunctionName("f", 1, 1), IRType(), parameters, 2, FunctionKind::Plain);
    }

    /// The program
    IRProgram& program() { return codegen.getProgram(); }
    /// The entry block
    uint32_t entry() { return program().function(builder->getFunctionIndex()).firstBlock; }
    /// The number of instructions in the insertion block
    uint32_t insertionLength() { return static_cast<uint32_t>(program().block(codegen.currentBlock()).instructions.size()); }
    /// Ends the function and returns the text dump
    std::string text() {
        builder.reset();
        StringOutputStream out;
        program().print(out, false);
        return out.take();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
