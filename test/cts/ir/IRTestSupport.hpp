#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRProgram.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::irtest {
//---------------------------------------------------------------------------
/// A program with one function "f" of the given parameter types, its entry
/// block as the insertion block
struct ProgramWithFunction {
    /// The program
    IRProgram program;
    /// The function index
    uint32_t function;
    /// The entry block
    uint32_t entry;

    /// Constructor; parameters are named a, b, c, ...
    explicit ProgramWithFunction(std::vector<IRType> parameterTypes = {}, bool keepNames = true, IRType returnType = IRType()) : program(keepNames) {
        std::vector<IRFunction::Parameter> parameters;
        for (auto& type : parameterTypes) parameters.push_back({type, std::string(1, static_cast<char>('a' + parameters.size()))});
        function = program.createFunction("f", returnType, parameters.data(), static_cast<uint32_t>(parameters.size()), 1, nullptr, nullptr, 0);
        entry = program.createBlock(function, "entry");
        program.setInsertBlock(entry);
    }

    /// The id of argument i
    uint32_t argument(uint32_t index) const { return program.function(function).arguments[index]; }
    /// The ids of a block's instructions
    std::vector<uint32_t> instructions(uint32_t block) const {
        std::vector<uint32_t> result;
        for (uint32_t id : program.block(block).instructions) result.push_back(id);
        return result;
    }
    /// The ids of the entry block's instructions
    std::vector<uint32_t> instructions() const { return instructions(entry); }
    /// The blocks of the function's order
    std::vector<uint32_t> blockOrder() const {
        std::vector<uint32_t> result;
        for (uint32_t block = program.function(function).firstBlock; block; block = program.block(block).next) result.push_back(block);
        return result;
    }
    /// The opcode of a value
    IROpcode opcode(uint32_t id) const { return program.opcodeOf(id); }
    /// The u32 at an offset of a record
    uint32_t word(uint32_t id, uint32_t offset) const { return IRInstruction::word(program.record(id), offset); }
};
//---------------------------------------------------------------------------
/// The scalar type of a kind
inline IRType scalar(IRTypeKind kind, uint32_t depth = 0) { return IRType(kind, depth); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
