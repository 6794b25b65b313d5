/*
 * Connects parse-node kinds to the functions that turn such nodes into executable statements, by
 * handing function pointers to the semantic analysis. Analyses that return a specific statement
 * type go through a small template adapter, because a pointer to such a function does not convert
 * to one returning the base type. Those that already return the base are registered directly.
 */
#include "rts/statement/StatementAnalysis.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/StatementAnalyzer.hpp"
#include "rts/statement/AlterRoleStatement.hpp"
#include "rts/statement/CreateFunctionStatement.hpp"
#include "rts/statement/CreateRoleStatement.hpp"
#include "rts/statement/CreateSchemaStatement.hpp"
#include "rts/statement/DeallocateStatement.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/TransactionStatement.hpp"
#include "rts/statement/VacuumStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An analysis of this layer in the shape of a StatementAnalyzer
template <auto analyze>
std::unique_ptr<Statement> analyzeAsStatement(SemanticAnalysis& analysis, const ParseNode& node)
// The specific statement as its base
{
    // The return converts the specific unique_ptr to the base one, moving ownership without
    // copying the statement. This needs the complete derived type, so its header must be included
    // here; a forward declaration does not compile.
    return analyze(analysis, node);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerStatementAnalyses()
// One analyser per parse-node kind
{
    // The analysis is a template argument, so each instantiation is an ordinary function without
    // state whose address can be registered. BEGIN, COMMIT, ROLLBACK and the savepoint commands
    // share this one entry.
    registerStatementAnalyzer(ParseNodeKind::Transaction, &analyzeAsStatement<&analyzeTransaction>);
    registerStatementAnalyzer(ParseNodeKind::Vacuum, &analyzeAsStatement<&analyzeVacuum>);
    registerStatementAnalyzer(ParseNodeKind::CreateSchema, &analyzeAsStatement<&analyzeCreateSchema>);
    registerStatementAnalyzer(ParseNodeKind::Drop, &analyzeDrop);
    registerStatementAnalyzer(ParseNodeKind::Prepare, &analyzeAsStatement<&analyzePrepare>);
    registerStatementAnalyzer(ParseNodeKind::Execute, &analyzeAsStatement<&analyzeExecute>);
    registerStatementAnalyzer(ParseNodeKind::Deallocate, &analyzeAsStatement<&analyzeDeallocate>);
    registerStatementAnalyzer(ParseNodeKind::AlterRole, &analyzeAsStatement<&analyzeAlterRole>);
    registerStatementAnalyzer(ParseNodeKind::CreateRole, &analyzeAsStatement<&analyzeCreateRole>);
    // The result stays a QueryStatement behind the base pointer, so its overrides still apply:
    // getCategory answers 1, not the base's 0.
    registerStatementAnalyzer(ParseNodeKind::Copy, &analyzeAsStatement<&analyzeCopy>);
    registerStatementAnalyzer(ParseNodeKind::CreateFunction, &analyzeAsStatement<&analyzeCreateFunction>);
    registerStatementAnalyzer(ParseNodeKind::CreateTable, &analyzeCreateTable);
    registerStatementAnalyzer(ParseNodeKind::CreateIndex, &analyzeCreateIndex);
    registerStatementAnalyzer(ParseNodeKind::CreateView, &analyzeCreateView);
    registerStatementAnalyzer(ParseNodeKind::CreateForeignTable, &analyzeCreateForeignTable);
    // SET TRANSACTION also arrives here, so analyzeSetTransaction has no entry of its own.
    registerStatementAnalyzer(ParseNodeKind::SetVariable, &analyzeSet);
    registerStatementAnalyzer(ParseNodeKind::ResetVariable, &analyzeReset);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
