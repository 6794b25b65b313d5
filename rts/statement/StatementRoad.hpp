#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/AnalyzedStatement.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <memory>
#include <span>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ResultAcceptor;
class Session;
class Statement;
class StatementExecution;
struct OptimizerOptions;
//---------------------------------------------------------------------------
// The road of an SQL text through the engine, one call per step, in the
// order the steps run (StatementRoad.cpp reads as the road):
//  1. parse:    the text into a parse tree (cts/sqlparser)
//  2. analyse:  the parse tree into a statement; a query or a data
//               modification into an algebra plan (cts/semana), the other
//               statements through the analyses of this layer
//  3. optimise: the statement's plan (cts/optimizer)
//  4. compile:  the plan into an IR program and that by a backend into an
//               ExecutionPlan (cts/codegen, cts/backend)
//  5. run:      a run of the statement in its transaction's bracket
//               (rts/execution)
// analyzeStatementText takes steps 1 to 3; QueryRunner then compiles and
// runs, the server's QueryJob describes the result first and runs the
// statement as its job.
//---------------------------------------------------------------------------
/// Steps 1 to 3 in the current transaction with the session's settings: the
/// text must hold exactly one statement ("single query required", 0A000)
AnalyzedStatement analyzeStatementText(Session& session, OptimizerOptions& options, std::string_view text);
/// analyzeStatementText with the parameters $1 .. $n starting with the given
/// types (unknown ones are inferred); a parameter whose type stays unknown
/// raises 42P18
AnalyzedStatement analyzeStatementText(Session& session, OptimizerOptions& options, std::string_view text, std::span<const TypeWord> parameterTypes);
/// Step 4: takes the schema lock the statement needs and compiles its plan
/// for the acceptor (unless it is compiled for it already)
void compileStatement(Statement& statement, ResultAcceptor& acceptor);
/// Step 5 as a job: the execution of the statement (compiled first when it
/// was not), which the caller starts
std::unique_ptr<StatementExecution> createStatementRun(Statement& statement, ResultAcceptor& acceptor);
/// Steps 4 and 5 to the end on the scheduler: the statement compiles when it
/// was not compiled for the acceptor, and the bracket commits an implicit
/// transaction. Returns the result count.
uint64_t runStatement(Statement& statement, ResultAcceptor& acceptor);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
