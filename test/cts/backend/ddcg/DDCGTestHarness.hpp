#pragma once
//---------------------------------------------------------------------------
#include "HexText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/DDCGModule.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRTestSupport.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Sets optlevel for a scope
struct DDCGOptLevelScope {
    Setting& setting = *findSetting("optlevel");
    explicit DDCGOptLevelScope(const char* level) { EXPECT_TRUE(setting.set(level)); }
    ~DDCGOptLevelScope() { setting.reset(); }
};
//---------------------------------------------------------------------------
/// An IR function under construction and, once built, a function compiler
/// for a module, positioned at the function's first block with loops and
/// liveness analysed and a label for every block
struct DDCGHarness {
    irtest::ProgramWithFunction f;
    IRProgram& program = f.program;
    DDCGModule module;
    CodeBuffer& code = module.code;
    TextBufferSink text;
    std::unique_ptr<DDCGFunctionCompiler> compiler;

    explicit DDCGHarness(std::vector<IRType> parameters, IRType returnType = IRType()) : f(std::move(parameters), true, returnType) {}

    /// Analyses the finished function (as optlevel Base does without liveness) and enters its first block
    DDCGFunctionCompiler& start(bool liveness = true) {
        compiler = std::make_unique<DDCGFunctionCompiler>(&program, code, &text);
        compiler->setModule(&module);
        if (liveness) {
            compiler->analyzeLoops(f.function);
            compiler->computeLiveness(f.function);
        } else {
            compiler->computeBlockOrder(f.function);
            compiler->prepareFunction(f.function);
        }
        compiler->beginFunction(program.function(f.function).valueCounter);
        for (uint32_t block : compiler->blockOrder) compiler->blockLabels.insert(block, code.newLabel());
        enter(0);
        return *compiler;
    }
    /// Enters the block at a position of the block order: binds its label
    void enter(uint32_t position) {
        DDCGFunctionCompiler& c = *compiler;
        c.beginBlock(position);
        c.currentBlockIndex = c.blockOrder[position];
        c.nextBlockIndex = position + 1 < c.blockOrder.size() ? c.blockOrder[position + 1] : 0xFFFFFFFF;
        code.bindLabel(c.blockLabels.find(c.currentBlockIndex)->value, &text);
    }
    /// The position of a block in the order
    uint32_t positionOf(uint32_t block) const { return compiler->blockPosition(block); }
    /// The label of a block
    uint32_t labelOf(uint32_t block) const { return compiler->blockLabels.find(block)->value; }
    /// The bytes emitted since an offset
    std::string bytesSince(uint64_t offset) const { return hexText(code.data() + offset, code.data() + code.offset()); }
    /// The location of a value
    ValueLocation& location(uint32_t value) { return compiler->valueLocations[compiler->valueNumber(value)]; }
    /// Defines a value as its instruction would: in a register, newer than its slot
    void defineInRegister(uint32_t value) {
        ValueRef definition = compiler->resultOperand(static_cast<int32_t>(value));
        location(value).set(0, ValueLocation::dirtyFlag);
    }
    /// The name of a value's part register
    std::string registerOf(uint32_t value, unsigned part = 0) { return registerName(location(value).registerCode(part)); }
};
//---------------------------------------------------------------------------
/// Records the text and bytes one step emits
struct EmissionMark {
    DDCGHarness& h;
    uint64_t offset;
    size_t textSize;
    explicit EmissionMark(DDCGHarness& h) : h(h), offset(h.code.offset()), textSize(h.text.text().size()) {}
    /// The bytes since the mark
    std::string bytes() const { return h.bytesSince(offset); }
    /// The text since the mark
    std::string text() const { return std::string(h.text.text().substr(textSize)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
