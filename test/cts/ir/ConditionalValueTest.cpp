#include "TypedFunctionSupport.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/IROperands.hpp"
#include <algorithm>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace conditionalvaluetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
TEST(ConditionalValue, ChosenArmOrPhiOfTheArmEnds) {
    struct Case {
        const char* name;
        /// The condition: 't' or 'f' constant, '-' absent, 'r' a comparison of the arguments
        char condition;
        /// Does the then or the else arm end in a return?
        bool thenReturns, elseReturns;
        /// The value: the then arm's 't', the else arm's 'e', or 'p' a phi of both
        char result;
    };
    const Case cases[] = {
        {"constant true", 't', false, false, 't'}, {"constant false", 'f', false, false, 'e'}, {"absent", '-', false, false, 'e'},
        {"run-time", 'r', false, false, 'p'},      {"then returns", 'r', true, false, 'e'},    {"else returns", 'r', false, true, 't'},
        {"both return", 'r', true, true, 'e'},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f;
        CodeGen& codegen = f.codegen;
        IRInt64 a(&codegen, f.a.id), b(&codegen, f.b.id);
        IRBool condition = c.condition == 't' ? IRBool(codegen, true) : c.condition == 'f' ? IRBool(codegen, false) : c.condition == '-' ? IRBool() : a < b;
        uint32_t thenCalls = 0, elseCalls = 0, thenValue = 0, elseValue = 0, thenEnd = 0;
        IRInt64 result = conditionalValue(
            codegen, condition,
            [&] {
                ++thenCalls;
                // The arm moves on to a block of its own: the phi names where it ends
                uint32_t inner = codegen.createBlock("inner");
                codegen.branch(inner);
                codegen.setInsertBlock(inner);
                IRInt64 value = a - b;
                thenValue = value.id;
                thenEnd = inner;
                if (c.thenReturns) codegen.returnVoid();
                return value;
            },
            [&] {
                ++elseCalls;
                IRInt64 value = b - a;
                elseValue = value.id;
                if (c.elseReturns) codegen.returnVoid();
                return value;
            });
        bool branches = c.condition == 'r';
        EXPECT_EQ(thenCalls, branches || c.condition == 't' ? 1u : 0u);
        EXPECT_EQ(elseCalls, branches || c.condition != 't' ? 1u : 0u);
        switch (c.result) {
            case 't': EXPECT_EQ(result.id, thenValue); break;
            case 'e': EXPECT_EQ(result.id, elseValue); break;
            default: {
                ASSERT_EQ(f.program().opcodeOf(result.id), IROpcode::Phi);
                auto phi = f.program().operandsOf<IRPhiOperands>(result.id);
                ASSERT_EQ(phi.count(), 2u);
                EXPECT_EQ(phi.value(0), thenValue);
                EXPECT_EQ(phi.block(0), thenEnd);
                EXPECT_EQ(phi.value(1), elseValue);
                const auto& elseInstructions = f.program().block(phi.block(1)).instructions;
                EXPECT_NE(std::find(elseInstructions.begin(), elseInstructions.end(), elseValue), elseInstructions.end());
                break;
            }
        }
        if (branches) {
            // "then", "else" and "cont" follow the entry block, which ends in the branch
            uint32_t entry = f.entry();
            ASSERT_FALSE(f.program().block(entry).instructions.empty());
            EXPECT_EQ(f.program().opcodeOf(f.program().block(entry).instructions.back()), IROpcode::CondBr);
            EXPECT_NE(codegen.currentBlock(), entry);
            EXPECT_EQ(f.program().block(codegen.currentBlock()).instructions.size(), c.result == 'p' ? 1u : 0u);
        } else {
            // In place: no block but the then arm's own
            uint32_t last = c.condition == 't' ? thenEnd : f.entry();
            EXPECT_EQ(codegen.currentBlock(), last);
            EXPECT_EQ(f.program().function(0).lastBlock, last);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
