/*
 * Turns expression parse nodes into analyzed expressions by recursive descent. analyzeExpression
 * picks the analysis by node kind, and analyses such as analyzeCollate call it again for their
 * operands. Results go into the caller's out object, while the scope and the input operator are
 * passed along by reference, so a nested analysis can replace the plan its caller continues with.
 * Function calls are first resolved by name and arguments, then split into catalog functions and
 * builtins; analyzeArgument keeps each argument's result in the argument itself.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// The entry of the expression analysis and its dispatch over node kinds.
// Forms whose analysis does not exist yet are refused with 0A000.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisExpressionsSource = "cts/semana/SemanticAnalysisExpressions";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeExpression(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse)
// Checks the depth, then dispatches on the node kind
{
    // Operands come back through this method, so each such nesting level passes the check before
    // going deeper. Without it the nesting of the query text alone would decide how much stack is
    // used.
    checkRecursionDepth();
    // An expression written in GROUP BY reads its key
    if (findGroupedExpression(out, node, scope)) return;
    // Only nodes that are not a grouping key as a whole get here; their operands are tested again
    // on recursion. With GROUP BY a || b, the expression (a || b) COLLATE x goes to
    // analyzeCollate, whose operand then matches the key.
    switch (node.kind()) {
        case ParseNodeKind::ArrayExpression: analyzeArrayConstructor(out, node, scope, input); return;
        // nullAsFalse is handed on only to the binary, IN and quantified analyses; the other kinds
        // do not learn of it.
        case ParseNodeKind::BinaryExpression: analyzeBinary(out, node, scope, input, nullAsFalse); return;
        case ParseNodeKind::Case: analyzeCase(out, node, scope, input); return;
        case ParseNodeKind::Collate: analyzeCollate(out, node, scope, input); return;
        case ParseNodeKind::ColumnRef: analyzeColumnRef(out, node, scope, input); return;
        case ParseNodeKind::FunctionCallFilter:
            // The filter node wraps the call, which is its child 0. Both are passed on, as the
            // clauses around the call hang on the wrapper.
            if (!node.child(0)) invalidAstNode();
            analyzeFunctionCall(out, *node.child(0), node, scope, input);
            return;
        case ParseNodeKind::GroupingFunc: analyzeGroupingFunction(out, node, scope, &input); return;
        case ParseNodeKind::InExpression: analyzeIn(out, node, scope, input, nullAsFalse); return;
        case ParseNodeKind::Indirection: analyzeIndirection(out, node, scope, input); return;
        case ParseNodeKind::Literal: analyzeLiteral(out, node); return;
        case ParseNodeKind::ParamRef: analyzeParamRef(out, node); return;
        case ParseNodeKind::QuantifiedExpression: analyzeQuantified(out, node, scope, input, nullAsFalse); return;
        // Needs no return because notImplemented does not come back; otherwise control would fall
        // into the SQLFunction case.
        case ParseNodeKind::RowExpression: notImplemented("ROW not implemented yet");
        case ParseNodeKind::SQLFunction: analyzeSqlFunction(out, node, scope, input); return;
        case ParseNodeKind::SubqueryExpression: analyzeSubqueryExpression(out, node, scope, input); return;
        case ParseNodeKind::SystemParameter: analyzeSystemParameter(out, node); return;
        case ParseNodeKind::TernaryExpression: analyzeTernary(out, node, scope, input); return;
        case ParseNodeKind::TypeCast: analyzeTypeCast(out, node, scope, input); return;
        case ParseNodeKind::UnaryExpression: analyzeUnary(out, node, scope, input); return;
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeFunctionCall(AnalyzedExpression& out, const ParseNode& call, const ParseNode& filterNode, Scope& scope, OperatorPtr& input)
// Refuses the unsupported forms, resolves the name with the collected
// arguments and hands the call to the catalog or the builtin analysis
{
    if (filterNode.child(1)) notImplemented("WITHIN GROUP not implemented yet");
    if (call.variant() == 4) notImplemented("VARIADIC function calls not implemented yet");
    if (!call.child(0)) invalidAstNode();
    // Functions are found through the catalog; a context without one (the
    // script checker's) has none to call
    if (!schema.getCatalog()) notImplemented("function calls not implemented yet");
    ObjectName name = objectNameFromColumnRef(*call.child(0));
    std::vector<FunctionArgument> arguments;
    collectFunctionArguments(arguments, call.child(1));
    // Resolution and the later call analysis work on the same argument list, so a value that
    // analyzeArgument stores during one is found by the other.
    ResolvedFunction function = resolveFunction(name, 0, arguments, &scope, &input);
    if (function.catalogFunction)
        analyzeUserFunctionCall(out, &filterNode, function.id, arguments, scope, input);
    else {
        // Comes after resolution, which tells builtins from catalog functions, and before
        // analyzeBuiltinCall, which takes the list in its new order.
        orderBuiltinArguments(name.name, arguments);
        analyzeBuiltinCall(out, call, &filterNode, function.id, name.name, arguments, scope, input);
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeCollate(AnalyzedExpression& out, const ParseNode& collateNode, Scope& scope, OperatorPtr& input)
// The operand unchanged, its collation replaced by the named one, explicitly
{
    if (!collateNode.child(0) || !collateNode.child(1)) invalidAstNode();
    // Must come first: it fills out, collation included, and would overwrite a collation set
    // earlier.
    analyzeExpression(out, *collateNode.child(0), scope, input, false);
    ObjectName name = objectNameFromAnyName(*collateNode.child(1));
    // A qualified name is joined by a dot, so schema s and name c give "s.c"; an unqualified one
    // stays "c".
    std::string text = name.schema.empty() ? name.name : name.schema + "." + name.name;
    if (!parseCollationName(text.data(), text.size(), out.collation.spec)) throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(semanticAnalysisExpressionsSource, "collation \"{0}\" does not exist"), text));
    // Replaces the operand's derivation too, so in x COLLATE a COLLATE b the outer b wins.
    out.collation.derivation = CollationDerivation::Explicit;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeArgument(FunctionArgument& argument, Scope& scope, OperatorPtr& input)
// At most once; table arguments into their own scope
{
    if (argument.isTable) {
        if (!argument.table) analyzeTableArgument(argument);
        return;
    }
    // A second analysis could extend the input plan again, for instance for a subquery argument.
    if (argument.value) return;
    // Built in a local and moved in only on success, so an argument whose analysis throws does not
    // count as analyzed.
    AnalyzedExpression value;
    analyzeExpression(value, *argument.node, scope, input, false);
    argument.value.emplace(std::move(value));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
