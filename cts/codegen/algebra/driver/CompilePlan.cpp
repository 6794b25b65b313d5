#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/backend/Backend.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/DumpModuleSetting.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/algebra/driver/TupleCountingAcceptor.hpp"
#include "cts/codegen/types/TypeLogicServices.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <chrono>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The objects of one compilation of a statement's plan up to its IR
/// program. Destroyed in the order output translator, root pipeline,
/// context (with its translators), code generator, caller rights.
struct PlanCompilation {
    /// The session's rights, under which SQL function bodies compile
    ResolvedSessionSettings callerRights;
    /// The code generator
    std::unique_ptr<CodeGen> codegen;
    /// The context
    std::unique_ptr<CompilationContext> context;
    /// The root pipeline
    std::unique_ptr<Pipeline> rootPipeline;
    /// The statement's output translator
    std::unique_ptr<OutputTranslator> output;
    /// Does no pipeline run in parallel?
    bool serialOnly = true;
    /// The steps of the generated plan
    CompilationContext::PlanSteps steps{};

    /// Creates the translators of the plan and generates its program
    PlanCompilation(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, bool keepNames, CodeGen::InlineMode inlineMode);
};
//---------------------------------------------------------------------------
PlanCompilation::PlanCompilation(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, bool keepNames, CodeGen::InlineMode inlineMode)
    : codegen(std::make_unique<CodeGen>(keepNames))
// The output translator sits on the root pipeline and is listed last
{
    registerRuntimeFunctions();
    installTypeLogics();
    codegen->setInlineMode(inlineMode);
    context = std::make_unique<CompilationContext>(*codegen, &acceptor, exclusiveFlag);
    giveSessionRights(*context, callerRights);
    rootPipeline = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    context->pipelines.push_back(rootPipeline.get());
    output = acceptor.createOutputTranslator(*context, rootPipeline.get(), statement);
    output->inputOperator = statement.planRoot.get();
    rootPipeline->translators.front() = output.get();
    {
        StateObjectGuard guard(*context, rootPipeline.get(), output->registersRootPipeline());
        IUSet requiredIUs;
        for (auto& column : statement.output) column.expression->collectIUs(requiredIUs);
        context->createTranslator(statement.planRoot.get(), rootPipeline.get(), std::move(requiredIUs));
    }
    context->translators.push_back(output.get());
    serialOnly = std::all_of(context->pipelines.begin(), context->pipelines.end(), [](Pipeline* pipeline) { return pipeline->executionMode == 0; });
    steps = context->generatePlan(statement, *output);
}
//---------------------------------------------------------------------------
void PlanProgramDeleter::operator()(PlanCompilation* compilation) const
// The struct is complete here
{
    delete compilation;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The setting `statementcompilations`
CounterSetting statementCompilations("statementcompilations", "Counts the plans of statements compiled (debugging)", true);
//---------------------------------------------------------------------------
/// The inline mode of a compilation in a mode: none for the interpreter, else the setting
CodeGen::InlineMode inlineModeFor(CompilationMode mode)
// Fixed before Heuristic is resolved
{
    return (mode == CompilationMode::Interpreted) ? CodeGen::InlineMode::None : getInlineCode();
}
//---------------------------------------------------------------------------
/// Does the setting ask for the names that dumps show?
bool keepsProgramNames()
// dumpmodule on or static compilation
{
    return getDumpModule().enabled || isCompileStatic();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<CodeGen> createPlanCodeGen(CompilationMode mode)
// Names kept as the settings ask
{
    registerRuntimeFunctions();
    installTypeLogics();
    auto codegen = std::make_unique<CodeGen>(keepsProgramNames());
    codegen->setInlineMode(inlineModeFor(mode));
    return codegen;
}
//---------------------------------------------------------------------------
void giveSessionRights(CompilationContext& context, ResolvedSessionSettings& rights)
// The statement compiles under the catalog latch
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->getSession() || !transaction->getDatabase()) return;
    transaction->getSession()->settings.resolve(*transaction->getDatabase()->getCatalog(), rights);
    context.callerRights = &rights;
}
//---------------------------------------------------------------------------
void fillPlanStateSizes(ExecutionPlan& plan, const CompilationContext& context)
// The largest local state of any pipeline, plus one byte, per slot
{
    plan.stateSize = context.globalStateSize;
    uint32_t largestLocalState = 0;
    for (Pipeline* pipeline : context.pipelines) largestLocalState = std::max(largestLocalState, pipeline->localStateSize);
    plan.localStateSlotSize = largestLocalState + 1;
}
//---------------------------------------------------------------------------
PlanProgram generatePlanProgram(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, CompilationMode mode)
// Names kept as the settings ask, inlining as the resolved mode allows
{
    return PlanProgram(new PlanCompilation(acceptor, statement, exclusiveFlag, keepsProgramNames(), inlineModeFor(resolveCompilationMode(mode))));
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecutionPlan> compilePlanProgram(PlanCompilation& compilation, ResultAcceptor& acceptor, bool exclusiveFlag, const volatile uint8_t* canceled, CompilationMode mode, double irSeconds)
// compileModule, then the sizes, steps, seed and flags
{
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, *compilation.codegen, *compilation.context, canceled, resolveCompilationMode(mode), irSeconds);
    fillPlanStateSizes(*plan, *compilation.context);
    plan->initStateStep = compilation.steps.initStep;
    plan->destroyStateStep = compilation.steps.cleanupStep;
    plan->firstStep = compilation.steps.firstStep;
    plan->seed = acceptor.planSeed().value_or(compilation.codegen->randomSeed());
    plan->singleThreaded = compilation.serialOnly;
    plan->compiledWithExclusiveLock = exclusiveFlag;
    plan->acceptorIdentity = acceptor.identity;
    return plan;
}
//---------------------------------------------------------------------------
void compilePlan(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, const volatile uint8_t* canceled, CompilationMode mode)
// Generate, drop the old plan, compile and store the new one
{
    auto start = std::chrono::steady_clock::now();
    mode = resolveCompilationMode(mode);
    PlanProgram program = generatePlanProgram(acceptor, statement, exclusiveFlag, mode);
    double irSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    statement.dropCompiledPlan();
    statement.plan = compilePlanProgram(*program, acceptor, exclusiveFlag, canceled, mode, irSeconds);
}
//---------------------------------------------------------------------------
void compileQueryStatement(QueryStatement& statement, ResultAcceptor& acceptor, bool exclusive, const volatile uint8_t* canceled)
// A plan compiled under the other lock mode, for another acceptor (a
// prepared statement run by an EXECUTE with its own) or against an older
// catalog (it may miss an index to maintain) is replaced; the version is
// read first, so a change during the compilation recompiles the next time
{
    Transaction* transaction = currentTransaction();
    uint64_t catalogVersion = transaction && transaction->getDatabase() ? transaction->getDatabase()->getCatalogVersion() : 0;
    auto& plan = statement.plan;
    if (plan && static_cast<bool>(plan->compiledWithExclusiveLock) == exclusive && plan->acceptorIdentity == acceptor.identity && (!catalogVersion || catalogVersion == statement.compiledCatalogVersion)) return;
    // An acceptor without parameter types (an EXECUTE's) is shown the
    // types of the last compilation that had some, for this compilation only
    auto& parameterTypes = statement.parameterTypes;
    bool publish = !acceptor.parameterCount && !parameterTypes.empty();
    if (!publish) parameterTypes.assign(acceptor.parameterTypes, acceptor.parameterTypes + acceptor.parameterCount);
    struct Published {
        ResultAcceptor& acceptor;
        bool active;
        ~Published() {
            if (!active) return;
            acceptor.parameterTypes = nullptr;
            acceptor.parameterCount = 0;
        }
    } published{acceptor, publish};
    if (publish) {
        acceptor.parameterTypes = parameterTypes.data();
        acceptor.parameterCount = static_cast<uint32_t>(parameterTypes.size());
    }
    // The translators look up tables, their storage and indexes in the
    // catalog, which concurrent DDL changes under the exclusive latch
    SchemaAccess::Shared catalogAccess;
    if (transaction && transaction->getDatabase()) catalogAccess = transaction->getDatabase()->readSchema();
    compilePlan(acceptor, statement, exclusive, canceled, static_cast<CompilationMode>(acceptor.compilationModeOverride()));
    statement.compiledCatalogVersion = catalogVersion;
    statementCompilations.add(1);
}
//---------------------------------------------------------------------------
void installQueryCompilation()
// Released by the registrations, so a worker sees the compiler ready
{
    registerQueryCompiler(&compileQueryStatement);
    registerSubplanExecutor(&compiledSubplanExecutor());
}
//---------------------------------------------------------------------------
void dumpPlan(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, OutputStream& stream, bool json)
// With names, compiling nothing
{
    PlanCompilation compilation(acceptor, statement, exclusiveFlag, true, inlineModeFor(resolveCompilationMode(CompilationMode::Auto)));
    compilation.codegen->dumpProgramTo(&stream, json);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
