#include "cts/backend/llvm/CompileTimeEstimate.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The fitted model of one mode: a·n² + (b·n + c) per function of n instructions
struct CompileTimeModel {
    double a, b, c;
    /// No compile takes less than this
    double minimum;
};
//---------------------------------------------------------------------------
constexpr CompileTimeModel cheapModel{4.796924557798498e-9, 0.008047895464794994, 0.06837997228887271, 1.7};
constexpr CompileTimeModel optimisedModel{0.0014715912781294034, 0.0465250671337083, 3.5602340169757554, 4.2};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double estimateCompileTime(bool cheap, const IRProgram& program, const uint32_t* functionIds, uint32_t count)
// The terms are summed in list order, each evaluated as the model was fitted
{
    const CompileTimeModel& model = cheap ? cheapModel : optimisedModel;
    double sum = 0;
    for (uint32_t index = 0; index < count; ++index) {
        double n = static_cast<double>(program.function(functionIds[index]).instructionCount(program));
        sum += model.a * n * n + (model.b * n + model.c);
    }
    return std::max(model.minimum, sum);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
