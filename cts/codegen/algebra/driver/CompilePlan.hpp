#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/CompilationMode.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class CompilationContext;
class ExecutionPlan;
class OutputStream;
class QueryStatement;
class ResultAcceptor;
struct PlanCompilation;
struct ResolvedSessionSettings;
//---------------------------------------------------------------------------
/// Destroys a generated plan program
struct PlanProgramDeleter {
    /// Deletes the compilation
    void operator()(PlanCompilation* compilation) const;
};
/// A statement's plan generated up to its IR program: the code generator,
/// context, pipelines and translators, ready for a backend
using PlanProgram = std::unique_ptr<PlanCompilation, PlanProgramDeleter>;
//---------------------------------------------------------------------------
/// Compiles the statement's plan into a new ExecutionPlan in its plan slot.
/// exclusiveFlag is recorded in the plan; canceled is watched while the
/// backend compiles; mode Auto lets the setting decide. A failure leaves no
/// compilation object behind; the previous plan is then gone only when the
/// failure came from the backend.
void compilePlan(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, const volatile uint8_t* canceled, CompilationMode mode);
/// The compiler of query statements (QueryCompiler): compilePlan in the
/// acceptor's compilation mode, under the catalog's shared latch, unless the
/// statement's plan was compiled under the same lock mode, for the same
/// acceptor and against the current catalog. An acceptor without parameter
/// types sees those of the statement's last compilation that had some.
void compileQueryStatement(QueryStatement& statement, ResultAcceptor& acceptor, bool exclusive, const volatile uint8_t* canceled);
/// Registers code generation with the layers below it that compile plans:
/// compileQueryStatement as the compiler of query statements and the
/// compiling subplan executor as the optimizer's default. Called once at
/// start-up, before the first statement compiles; repeating it is harmless.
void installQueryCompilation();
/// The first half of compilePlan: the statement's plan generated up to its
/// IR program; the statement keeps its compiled plan
PlanProgram generatePlanProgram(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, CompilationMode mode);
/// The second half of compilePlan: the backend of the mode compiles the
/// program into a runnable plan with its sizes, steps, seed and flags;
/// irSeconds is the generation's time for the compile report
std::unique_ptr<ExecutionPlan> compilePlanProgram(PlanCompilation& compilation, ResultAcceptor& acceptor, bool exclusiveFlag, const volatile uint8_t* canceled, CompilationMode mode, double irSeconds);
/// Generates the statement's program as compilePlan does and prints it, as
/// JSON or as text, without compiling it
void dumpPlan(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, OutputStream& stream, bool json);
/// The code generator of a plan compiled in the resolved mode: names kept
/// when dumps or static compilation need them, inlining as the mode allows
std::unique_ptr<CodeGen> createPlanCodeGen(CompilationMode mode);
/// Resolves the settings of the current transaction's session into rights
/// and makes them the context's caller rights; nothing without a session
void giveSessionRights(CompilationContext& context, ResolvedSessionSettings& rights);
/// Fills the plan's global state size and local-state slot size
void fillPlanStateSizes(ExecutionPlan& plan, const CompilationContext& context);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
