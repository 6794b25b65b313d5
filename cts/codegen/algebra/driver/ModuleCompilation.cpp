#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/backend/Backend.hpp"
#include "cts/backend/adaptive/BackendFactory.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/DumpModuleSetting.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/PerfCounters.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/transaction/ExecutionTrace.hpp"
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of measured compilations
TypedSetting<uint32_t> compilerRepetitionsSetting("compilerepetitions", "Compiler repetitions", 0);
/// The inlining of run-time functions
TypedSetting<CodeGen::InlineMode> inlineCodeSetting("inlinecode", "Inline code", CodeGen::InlineMode::Cheap,
                                                    makeEnumSettingType<CodeGen::InlineMode>({{'n', "None", CodeGen::InlineMode::None}, {'c', "Cheap", CodeGen::InlineMode::Cheap}, {'a', "All", CodeGen::InlineMode::All}}));
/// Up to this many estimated tuples a plan is interpreted
constexpr double interpretedTupleLimit = 10000;
/// Up to this many estimated tuples a plan is compiled cheaply
constexpr double cheapTupleLimit = 1000000;
/// The tuples per unit of program complexity above which optimising pays
constexpr double tuplesPerComplexity = 10000;
//---------------------------------------------------------------------------
/// Writes a text to a stream that compilations of other sessions share, in
/// one piece, and flushes it
void writeWhole(OutputStream& out, std::string_view text)
// One lock for the streams of this file
{
    static std::mutex streamLock;
    std::lock_guard guard(streamLock);
    out.write(text);
    out.flush();
}
//---------------------------------------------------------------------------
/// Compiles n times under the performance counters and reports the time per compilation on standard output
void compileRepeatedly(Backend& backend, const std::shared_ptr<IRProgram>& program, const std::vector<uint32_t>& functionIds, uint32_t repetitions, double irSeconds)
// One line: times, counters, number of functions
{
    PerfCounters counters;
    counters.start();
    auto start = std::chrono::steady_clock::now();
    for (uint32_t index = 0; index < repetitions; ++index) backend.compile(std::shared_ptr<IRProgram>(program), functionIds.data(), static_cast<uint32_t>(functionIds.size()));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    counters.stop();
    StringOutputStream line;
    line.write(formatText("Backend time: ({0:n} IR generation, {1:n} s executable generation", irSeconds, seconds / repetitions));
    counters.printPerfCounters(line, repetitions * program->instructionCount());
    line.write(") nr. of functions: " + std::to_string(functionIds.size()));
    line.writeChar('\n');
    writeWhole(OStreamOutputStream::standardOutput(), line.str());
}
//---------------------------------------------------------------------------
/// Writes the dump of one program in one piece: compilations of other
/// sessions share the stream
void writeDump(const IRProgram& program, const DumpModuleTarget& dump)
// Rendered first
{
    StringOutputStream text;
    program.dumpTo(&text, dump.json);
    writeWhole(dumpModuleStream(dump), text.str());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CodeGen::InlineMode getInlineCode()
// The setting
{
    return inlineCodeSetting.get();
}
//---------------------------------------------------------------------------
uint32_t getCompilerRepetitions()
// The setting
{
    return compilerRepetitionsSetting.get();
}
//---------------------------------------------------------------------------
CompilationMode resolveModuleCompilationMode(CompilationContext& context, CompilationMode mode)
// Auto first, then the heuristic, whether given or from the setting
{
    mode = resolveCompilationMode(mode);
    if (mode == CompilationMode::Heuristic) mode = chooseModeHeuristically(context);
    return mode;
}
//---------------------------------------------------------------------------
CompilationMode chooseModeHeuristically(CompilationContext& context)
// Small plans are interpreted, medium ones and those whose code is large for
// their data compiled cheaply, large ones optimised. A NaN sum fails every
// comparison and ends optimised.
{
    if (context.translators.empty()) return CompilationMode::Interpreted;
    double sum = 0;
    for (OperatorTranslator* translator : context.translators) sum += translator->op->outputCardinality();
    if (sum >= 0 && sum <= interpretedTupleLimit) return CompilationMode::Interpreted;
    if (sum <= cheapTupleLimit) return CompilationMode::Cheap;
    double complexity = context.codegen->complexityEstimate();
    if (complexity * tuplesPerComplexity > sum) return CompilationMode::Cheap;
    return CompilationMode::Optimized;
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecutionPlan>& compileModule(std::unique_ptr<ExecutionPlan>& planSlot, CodeGen& codegen, CompilationContext& context, const volatile uint8_t* canceled, CompilationMode mode, double irSeconds)
// Modes without a backend of their own run on the VM (createBackend)
{
    mode = resolveModuleCompilationMode(context, mode);
    std::shared_ptr<IRProgram> program = codegen.finish();
    if (DumpModuleTarget dump = getDumpModule(); dump.enabled) writeDump(*program, dump);
    std::vector<uint32_t> functionIds;
    for (uint32_t index = 0; index < program->functionCount(); ++index)
        if (program->function(index).isDefined()) functionIds.push_back(index);

    planSlot = std::make_unique<ExecutionPlan>();
    ExecutionPlan& plan = *planSlot;
    plan.backend = createBackend(mode);
    plan.runGates = context.runGates;
    Backend& backend = *plan.backend;
    if (ExecutionTrace::recording())
        for (uint32_t id : context.stepFunctionIds) plan.stepNames.push_back(program->function(id).name);

    /// Clears the backend's stop flag also when the compilation fails
    struct StopFlagScope {
        /// The backend
        Backend& backend;
        /// Destructor
        ~StopFlagScope() { backend.stopFlag = nullptr; }
    } stopFlagScope{backend};
    backend.stopFlag = canceled;
    if (uint32_t repetitions = getCompilerRepetitions())
        compileRepeatedly(backend, program, functionIds, repetitions, irSeconds);
    else
        backend.compile(std::move(program), functionIds.data(), static_cast<uint32_t>(functionIds.size()));
    backend.stopFlag = nullptr;

    for (uint32_t id : context.stepFunctionIds) {
        FunctionHandle handle;
        plan.steps.push_back(backend.lookup(CallSignature::PlanStep, id, handle));
    }
    return planSlot;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
