#include "cts/backend/BackendCorpusBuilders.hpp"
#include <cmath>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
// Double arithmetic, conversions and ordered and unordered comparisons. The
// operands come as bits through the scratch buffer (the IR has no conversion
// from bits to a double); results leave as their bits.
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A two-operand double operation
struct DoubleOperation {
    const char* name;
    uint32_t (IRProgram::*create)(uint32_t, uint32_t, std::string_view);
    double (*oracle)(double, double);
};
//---------------------------------------------------------------------------
const DoubleOperation doubleOperations[] = {
    {"fadd", &IRProgram::createAdd, [](double a, double b) { return a + b; }},
    {"fsub", &IRProgram::createSub, [](double a, double b) { return a - b; }},
    {"fmul", &IRProgram::createMul, [](double a, double b) { return a * b; }},
    {"fdiv", &IRProgram::createSDiv, [](double a, double b) { return a / b; }},
    {"frem", &IRProgram::createSRem, [](double a, double b) { return std::fmod(a, b); }},
    {"fpow", &IRProgram::createPow, [](double a, double b) { return std::pow(a, b); }},
};
//---------------------------------------------------------------------------
/// Operand pairs without a NaN result in any operation
const std::pair<double, double> doubleOperands[] = {{1.5, 2.25}, {-3.0, 2.0}, {1e308, 10.0}, {7.0, -2.0}, {0.1, 0.2}, {2.0, 10.0}, {-0.0, 1.0}, {1e-310, 3.0}, {9.0, 0.5}, {-1.0, 3.0}};
//---------------------------------------------------------------------------
/// Loads double word index of the scratch buffer given as argument 0
uint32_t loadDouble(EntryFunction& f, int32_t index)
// An indexed load of a double
{
    return f.pointer(0).loadAt(index, doubleType);
}
//---------------------------------------------------------------------------
/// The two-operand operations: (scratch {a, b}) -> bits of the result
void addBinaryCases(std::vector<CorpusCase>& cases)
// One case per operation, and one with a constant right operand
{
    for (auto& operation : doubleOperations) {
        auto create = operation.create;
        CorpusCase corpusCase{operation.name, nullptr, CallSignature::Unary64, {}};
        corpusCase.build = [create](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::Unary64, {pointerType()});
            f.returnResult((f.program().*create)(loadDouble(f, 0), loadDouble(f, 1), {}));
            return f.id();
        };
        for (auto [a, b] : doubleOperands) corpusCase.runs.push_back({{scratchArgument}, doubleBits(operation.oracle(a, b)), nullptr, {doubleBits(a), doubleBits(b)}});
        cases.push_back(std::move(corpusCase));
    }
    // (a * 3.0 - 0.25) / 2.0 with constant operands
    CorpusCase constants{"fconstants", nullptr, CallSignature::Unary64, {}};
    constants.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64, {pointerType()});
        IRProgram& program = f.program();
        uint32_t scaled = program.createMul(loadDouble(f, 0), program.constDouble(3.0));
        f.returnResult(program.createSDiv(program.createSub(scaled, program.constDouble(0.25)), program.constDouble(2.0)));
        return f.id();
    };
    for (double a : {1.0, -2.5, 1e300, 0.1}) constants.runs.push_back({{scratchArgument}, doubleBits((a * 3.0 - 0.25) / 2.0), nullptr, {doubleBits(a)}});
    cases.push_back(std::move(constants));
    // "neg" flips the sign, also of zero
    CorpusCase negation{"fneg", nullptr, CallSignature::Unary64, {}};
    negation.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64, {pointerType()});
        f.returnResult(f.program().createNeg(loadDouble(f, 0)));
        return f.id();
    };
    for (double a : {1.5, 0.0, -0.0, -std::numeric_limits<double>::infinity()}) negation.runs.push_back({{scratchArgument}, doubleBits(-a), nullptr, {doubleBits(a)}});
    cases.push_back(std::move(negation));
}
//---------------------------------------------------------------------------
/// fptosi to every width (sign-extended) and sitofp from every width
void addConversionCases(std::vector<CorpusCase>& cases)
// Values inside the target's range, truncated toward zero
{
    for (auto& width : integerWidths) {
        IRTypeCode code = width.code;
        // (scratch {x}) -> the integer, sign-extended to 64 bits
        CorpusCase toInteger{std::string("fptosi_") + width.name, nullptr, CallSignature::Unary64, {}};
        toInteger.build = [code](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::Unary64, {pointerType()});
            IRProgram& program = f.program();
            f.returnResult(program.createSExt(program.createFPToSI(loadDouble(f, 0), code), IRTypeCode::Int64));
            return f.id();
        };
        double limit = std::ldexp(1.0, static_cast<int>(width.bits) - 2);
        for (double x : {0.0, 3.9, -3.9, -0.99, 100.5, -limit, limit, -2 * limit}) toInteger.runs.push_back({{scratchArgument}, static_cast<uint64_t>(static_cast<int64_t>(x)), nullptr, {doubleBits(x)}});
        cases.push_back(std::move(toInteger));
        // (a) -> bits of the double of a cut to the width
        CorpusCase fromInteger{std::string("sitofp_") + width.name, nullptr, CallSignature::Unary64, {}};
        fromInteger.build = [code](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::Unary64);
            f.returnResult(f.program().createSIToFP(f.argumentAs(0, code), IRTypeCode::Double));
            return f.id();
        };
        const uint64_t min = uint64_t(1) << (width.bits - 1);
        for (uint64_t a : {uint64_t(0), uint64_t(1), ~uint64_t(0), min, min - 1, uint64_t(12345), uint64_t(-77)}) {
            uint64_t cut = a & widthMask(width.bits);
            fromInteger.runs.push_back({{a}, doubleBits(static_cast<double>(signExtend(cut, width.bits)))});
        }
        cases.push_back(std::move(fromInteger));
    }
}
//---------------------------------------------------------------------------
/// Comparisons with and without NaN: (scratch {a, b}, -) -> mask of ==, !=,
/// <, <=, >, >=, <u, <=u; once combined without branches, once branching on each
void addComparisonCases(std::vector<CorpusCase>& cases)
// The IR has ordered comparisons and the unordered less-than forms
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    for (bool branched : {false, true}) {
        CorpusCase corpusCase{branched ? "fcompare_branch" : "fcompare", nullptr, CallSignature::PlanStep, {}};
        corpusCase.build = [branched](CorpusBuild& build) {
            EntryFunction f(build, CallSignature::PlanStep, {pointerType()});
            IRDouble a(&f.codegen(), loadDouble(f, 0)), b(&f.codegen(), loadDouble(f, 1));
            auto flag = [&](uint32_t k) {
                switch (k) {
                    case 0: return (a == b).id;
                    case 1: return (a != b).id;
                    case 2: return (a < b).id;
                    case 3: return (a <= b).id;
                    case 4: return (a > b).id;
                    case 5: return (a >= b).id;
                    case 6: return a.lessOrUnordered(b).id;
                    default: return a.lessOrEqualOrUnordered(b).id;
                }
            };
            f.returnResult(branched ? emitBranchedFlagMask(f, 8, flag) : emitFlagMask(f, 8, flag));
            return f.id();
        };
        for (auto [a, b] : {std::pair{1.0, 2.0}, {2.0, 1.0}, {1.0, 1.0}, {nan, 1.0}, {1.0, nan}, {nan, nan}, {-0.0, 0.0}, {-infinity, infinity}})
            corpusCase.runs.push_back({{scratchArgument, 0}, flagMask({a == b, a != b, a < b, a <= b, a > b, a >= b, !(a >= b), !(a > b)}), nullptr, {doubleBits(a), doubleBits(b)}});
        cases.push_back(std::move(corpusCase));
    }
}
//---------------------------------------------------------------------------
/// A double carried around a loop: (n) -> bits of the sum of 0.5 * i for i from 1 to n
void addLoopCase(std::vector<CorpusCase>& cases)
// Double phis and a conversion per iteration
{
    CorpusCase corpusCase{"fsum_loop", nullptr, CallSignature::Unary64, {}};
    corpusCase.build = [](CorpusBuild& build) {
        EntryFunction f(build, CallSignature::Unary64);
        IRProgram& program = f.program();
        auto sum = emitCountingLoop(f, f.argument(0).id, {program.constDouble(0.0)}, [&](uint32_t i, const std::vector<uint32_t>& v) {
            uint32_t term = program.createMul(program.createSIToFP(program.createAdd(i, program.constInt64(1)), IRTypeCode::Double), program.constDouble(0.5));
            return std::vector<uint32_t>{program.createAdd(v[0], term)};
        });
        f.returnResult(sum[0]);
        return f.id();
    };
    for (int64_t n : {0, 1, 4, 1000}) {
        double sum = 0.0;
        for (int64_t i = 1; i <= n; ++i) sum += static_cast<double>(i) * 0.5;
        corpusCase.runs.push_back({{static_cast<uint64_t>(n)}, doubleBits(sum)});
    }
    cases.push_back(std::move(corpusCase));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void addDoubleCases(std::vector<CorpusCase>& cases)
// Arithmetic, conversions, comparisons and a loop
{
    addBinaryCases(cases);
    addConversionCases(cases);
    addComparisonCases(cases);
    addLoopCase(cases);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
