/*
 * Answers SHOW during analysis by reading the values at once and freezing them into the plan as
 * text constants. analyzeShow first gathers column names and a flat list of cell texts, then
 * builds a constant table from both and wraps it in a QueryStatement. The session settings supply
 * the values, except for names under debug, which are looked up as Setting objects. A name that
 * matches nothing ends in an error before a plan is built.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* settingsAnalysisSource = "cts/semana/SemanticAnalysisSettings";
//---------------------------------------------------------------------------
/// Raises 42704 for a parameter name that names nothing, its parts joined by "."
[[noreturn]] void unrecognizedParameter(const std::vector<std::string>& parts)
// The dotted name as the message's argument
{
    std::string joined;
    // The dot goes in once something precedes it: debug and foo give debug.foo, a single part
    // stays bare.
    for (auto& part : parts) {
        if (!joined.empty()) joined += '.';
        joined += part;
    }
    throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(settingsAnalysisSource, "unrecognized configuration parameter \"{0}\""), joined));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<std::string> SemanticAnalysis::settingNameParts(const ParseNode* name)
// One identifier text per token
{
    std::vector<std::string> parts;
    for (const ParseNode* cell = parseListBegin(name); cell; parseListNext(cell)) parts.push_back(SemanticAnalysis::identifierText(*parseListValue(cell)));
    return parts;
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> SemanticAnalysis::analyzeShow(const ParseNode& node)
// The rows are read now: SHOW ALL's table, or one named value
{
    std::vector<std::string> columnNames;
    std::vector<std::string> rowValues;
    // A branch that reaches the code below must fill rowValues row by row, with as many texts per
    // row as columnNames has entries, since the row count is derived from the two sizes.
    switch (node.variant()) {
        case 0:
            columnNames = {"name", "setting", "description"};
            for (auto& row : SessionSettings::allSettingRows(*settings)) {
                rowValues.push_back(std::move(row.name));
                rowValues.push_back(std::move(row.setting));
                rowValues.push_back(std::move(row.description));
            }
            break;
        case 1:
            columnNames = {"session_authorization"};
            rowValues = {settings->user};
            break;
        case 2:
            columnNames = {"TimeZone"};
            rowValues = {settings->show("TimeZone")};
            break;
        case 3:
            columnNames = {"transaction_isolation"};
            rowValues = {settings->show("transaction_isolation")};
            break;
        case 4: {
            std::vector<std::string> parts = settingNameParts(node.child(0));
            // Two parts are accepted only with the prefix debug, one part only when
            // lookupPgSetting knows it. Everything else, such as three parts or an unknown name
            // after debug, drops out of the if chain to the error.
            if (parts.size() == 2 && parts[0] == "debug") {
                if (Setting* setting = findSettingFolded(parts[1])) {
                    columnNames = {std::string(setting->getName())};
                    rowValues = {setting->valueText()};
                    break;
                }
            } else if (parts.size() == 1 && lookupPgSetting(parts[0])) {
                // The value is read before the name is moved out; the other way round show would
                // get a moved-from string.
                rowValues = {settings->show(parts[0])};
                columnNames = {std::move(parts[0])};
                break;
            }
            // Does not return, so control cannot run on into the default branch.
            unrecognizedParameter(parts);
        }
        default: invalidAstNode();
    }

    // Text columns of a constant table, named after the columns only under EXPLAIN
    std::vector<NamedIU> columns;
    std::vector<QueryOutputColumn> output;
    for (auto& name : columnNames) {
        auto iu = std::make_unique<IU>(typeword::make(SqlTypeId::Text), explaining ? name : std::string());
        // The reference takes the raw IU pointer before ownership moves into columns. The move
        // leaves the IU at its address, so the pointer stays valid.
        output.emplace_back(name, std::make_unique<IURefExpression>(iu.get()), Collation{});
        columns.push_back(NamedIU{name, std::move(iu)});
    }
    std::vector<ExpressionPtr> values;
    values.reserve(rowValues.size());
    for (auto& value : rowValues) values.emplace_back(nullptr, makeTextConstant(value.data(), value.size()));
    // With three columns, six texts make two rows; the named forms have one text and one column,
    // so one row. The zero test keeps the division defined.
    uint64_t rows = columnNames.empty() ? 0 : rowValues.size() / columnNames.size();
    OperatorPtr plan(std::make_unique<InlineTable>(std::move(columns), rows, std::move(values)).release());
    return std::make_unique<QueryStatement>(std::move(plan), std::move(output), statementkind::Show, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
