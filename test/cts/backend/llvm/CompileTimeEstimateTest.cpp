#include "cts/backend/llvm/CompileTimeEstimate.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace compiletimeestimatetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A program with functions of exactly the given instruction counts (at least 1 each)
struct SizedFunctions {
    IRProgram program{true};
    std::vector<uint32_t> ids;

    explicit SizedFunctions(std::initializer_list<uint32_t> sizes) {
        const IRType int64(IRTypeKind::Int64);
        const IRFunction::Parameter parameter{int64, "a"};
        for (uint32_t size : sizes) {
            uint32_t id = program.createFunction("f" + std::to_string(ids.size()), int64, &parameter, 1, 1, nullptr, nullptr, 0);
            program.setInsertBlock(program.createBlock(id, "entry"));
            uint32_t value = program.function(id).arguments[0];
            for (uint32_t index = 1; index < size; ++index) value = program.createAdd(value, value);
            program.createReturn(value);
            EXPECT_EQ(program.function(id).instructionCount(program), size);
            ids.push_back(id);
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CompileTimeEstimate, FittedModelPerModeWithItsMinimum) {
    const double cheapTerm1000 = 4.796924557798498e-9 * 1e6 + (0.008047895464794994 * 1000 + 0.06837997228887271);
    const double optimisedTerm1000 = 0.0014715912781294034 * 1e6 + (0.0465250671337083 * 1000 + 3.5602340169757554);
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> sizes;
        bool cheap;
        double expected;
    };
    const Case cases[] = {
        {"no functions, cheap", {}, true, 1.7},
        {"no functions, optimised", {}, false, 4.2},
        // The constants of one small function lie below the minimum
        {"one instruction, cheap", {1}, true, 1.7},
        {"one instruction, optimised", {1}, false, 4.2},
        {"two of 1000, optimised", {1000, 1000}, false, optimisedTerm1000 + optimisedTerm1000},
        {"two of 1000, cheap", {1000, 1000}, true, cheapTerm1000 + cheapTerm1000},
    };
    for (auto& c : cases) {
        SizedFunctions functions(c.sizes);
        EXPECT_DOUBLE_EQ(estimateCompileTime(c.cheap, functions.program, functions.ids.data(), static_cast<uint32_t>(functions.ids.size())), c.expected) << c.name;
    }
    // The optimised model puts about 1.52 s on a function of 1000 instructions
    EXPECT_NEAR(optimisedTerm1000, 1521.677, 0.001);
}
//---------------------------------------------------------------------------
TEST(CompileTimeEstimate, CheapGrowsAlmostLinearlyOptimisedQuadratically) {
    SizedFunctions functions({500, 1000, 2000});
    auto estimate = [&](bool cheap, uint32_t index) { return estimateCompileTime(cheap, functions.program, &functions.ids[index], 1); };
    // Doubling the size doubles the cheap estimate (within the tiny n² term) and nearly quadruples the optimised one
    EXPECT_NEAR(estimate(true, 2) / estimate(true, 1), 2.0, 0.02);
    EXPECT_GT(estimate(false, 2) / estimate(false, 1), 3.8);
    EXPECT_GT(estimate(false, 1) / estimate(false, 0), 3.5);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
