/*
 * Turns the parse trees of SET and RESET into statements that run later. Both entry points collect
 * the parts of the setting name and the value texts and hand them to a SetStatement, which looks
 * the name up and changes the setting only when it executes. Transaction modes branch off early to
 * analyzeSetTransaction. No setting is changed during the analysis.
 */
#include "rts/statement/StatementAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/SetStatement.hpp"
#include "rts/statement/SetTransactionStatement.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeSet(SemanticAnalysis& analysis, const ParseNode& node)
// SET name TO values or DEFAULT and the transaction modes; every other SET
// form is refused
{
    if (node.variant() == 0) analysis.notImplemented("SET LOCAL not implemented.");
    const ParseNode* action = node.child(0);
    if (!action) analysis.invalidAstNode();
    uint32_t code = action->variant();
    // Must precede the check below, which would refuse both codes; code 5 passes true as the last
    // argument, code 11 false.
    if (code == 5 || code == 11) return analyzeSetTransaction(analysis, *action, code == 5);
    if (code != 6 && code != 8) analysis.notImplemented("Only setting variables to values is implemented.");
    std::vector<std::string> names = analysis.settingNameParts(action->child(0));
    std::vector<std::string> values;
    // Code 8 skips the loop and leaves values empty, with toDefault set instead.
    if (code == 6) {
        for (const ParseNode* cell = parseListBegin(action->child(1)); cell; parseListNext(cell)) {
            const ParseNode& value = *parseListValue(cell);
            // Each list element adds one text in the order written, so two elements give two
            // values; SetStatement::execute refuses such a list for debug settings.
            if (value.isToken()) {
                values.push_back(analysis.identifierText(value));
            } else if (value.kind() == ParseNodeKind::Literal && value.variant() == 4) {
                values.emplace_back("false");
            } else if (value.kind() == ParseNodeKind::Literal && value.variant() == 11) {
                values.emplace_back("true");
            } else if (value.kind() == ParseNodeKind::UnaryExpression && value.variant() == 11 && value.child(0) && value.child(0)->isToken()) {
                // A negative number
                values.push_back("-" + analysis.identifierText(*value.child(0)));
            } else {
                analysis.invalidAstNode();
            }
        }
    }
    return std::make_unique<SetStatement>(std::move(names), std::move(values), code == 8, *analysis.settings);
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeReset(SemanticAnalysis& analysis, const ParseNode& node)
// SET name TO DEFAULT written as RESET; no names for RESET ALL
{
    // Left empty by variant 0, which SetStatement::execute takes as a reset of all the session's
    // parameters.
    std::vector<std::string> names;
    switch (node.variant()) {
        case 0: break;
        // Has no break, so it relies on notImplemented not returning; otherwise control would run
        // on into the TimeZone case.
        case 1: analysis.notImplemented("RESET SESSION AUTHORIZATION not implemented yet");
        case 2: names = {"TimeZone"}; break;
        case 3: names = {"transaction_isolation"}; break;
        case 4: names = analysis.settingNameParts(node.child(0)); break;
        default: analysis.invalidAstNode();
    }
    auto statement = std::make_unique<SetStatement>(std::move(names), std::vector<std::string>(), true, *analysis.settings);
    // Changes only the command tag to RESET; getKind still answers Set.
    statement->resetForm = true;
    return statement;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
