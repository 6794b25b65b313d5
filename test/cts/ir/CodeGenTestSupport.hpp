#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::irtest {
//---------------------------------------------------------------------------
/// A CodeGen with names and one function "f" of the given kind being built
struct CodeGenWithFunction {
    /// The code generator
    CodeGen codegen;
    /// The builder of "f"; ends before the code generator
    std::optional<FunctionBuilder> builder;

    /// Constructor
    explicit CodeGenWithFunction(FunctionKind kind = FunctionKind::Trampoline, bool keepNames = true) : codegen(keepNames) {
        builder.emplace(codegen, FunctionName("f", 1), IRType(), nullptr, 0, kind);
    }

    /// The program
    IRProgram& program() { return codegen.getProgram(); }
    /// The index of "f"
    uint32_t function() const { return builder->getFunctionIndex(); }
    /// The ids of a block's instructions
    std::vector<uint32_t> instructions(uint32_t block) {
        std::vector<uint32_t> result;
        for (uint32_t id : program().block(block).instructions) result.push_back(id);
        return result;
    }
    /// The opcodes of a block's instructions
    std::vector<IROpcode> opcodes(uint32_t block) {
        std::vector<IROpcode> result;
        for (uint32_t id : instructions(block)) result.push_back(program().opcodeOf(id));
        return result;
    }
    /// The blocks of a function's order
    std::vector<uint32_t> blockOrder(uint32_t function) {
        std::vector<uint32_t> result;
        for (uint32_t block = program().function(function).firstBlock; block; block = program().block(block).next) result.push_back(block);
        return result;
    }
    /// The blocks of f's order
    std::vector<uint32_t> blockOrder() { return blockOrder(function()); }
    /// The u32 at an offset of a record
    uint32_t word(uint32_t id, uint32_t offset) { return IRInstruction::word(program().record(id), offset); }
    /// The callee of a "call" record
    uint32_t callee(uint32_t call) { return word(call, 6); }
    /// The name of a value
    std::string nameOf(uint32_t id) { return std::string(instructionName(program().record(id))); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
