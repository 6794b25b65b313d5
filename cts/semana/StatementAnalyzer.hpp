#pragma once
//---------------------------------------------------------------------------
#include "cts/sqlparser/ParseNode.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SemanticAnalysis;
class Statement;
//---------------------------------------------------------------------------
/// Analyses one statement of a parse-node kind into the statement object that
/// runs it. The statements that change the catalog, sessions and
/// transactions live above the analysis; their layer implements these and
/// registers them (registerStatementAnalyses in rts/statement) before any
/// statement is analysed.
using StatementAnalyzer = std::unique_ptr<Statement> (*)(SemanticAnalysis& analysis, const ParseNode& node);
/// Installs the analyser of a parse-node kind; returns the one it replaces
StatementAnalyzer registerStatementAnalyzer(ParseNodeKind kind, StatementAnalyzer analyzer);
/// The analyser registered for a kind, or null
StatementAnalyzer registeredStatementAnalyzer(ParseNodeKind kind);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
