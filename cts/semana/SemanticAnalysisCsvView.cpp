#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/scans/CSVOptions.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/TableDefinition.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/CSVSchemaInference.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// csvview(file [, options [, schema]]): a CSV or text file as a table. The
// options are parsed as one COPY option list, the schema as one CREATE
// TABLE element list; neither text becomes part of another SQL text.
// Without a schema the columns come from the file's first line.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisCsvViewSource = "cts/semana/SemanticAnalysisCsvView";
/// The slot of a column that is not copied
constexpr uint32_t csvViewNoSlot = ~uint32_t(0);
//---------------------------------------------------------------------------
/// Raises a csvview error with 42601
[[noreturn]] void csvViewError(const char* message)
// The common state of the call's errors
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisCsvViewSource, message));
}
//---------------------------------------------------------------------------
/// The text of an argument: a constant, NULL giving the empty text
std::string csvViewArgumentText(SemanticAnalysis& analysis, SemanticAnalysis::FunctionArgument& argument)
// Converted to text first; anything but a constant is refused
{
    std::unique_ptr<Expression> value = analysis.takeTableFunctionValue(argument, typeword::make(SqlTypeId::Text), "csvview requires text arguments");
    auto* constant = dynamic_cast<ConstExpression*>(value.get());
    if (!constant) csvViewError("expected constant text arguments in call to csvview");
    if (constant->getValue().isNull) return {};
    return constant->getValue().text;
}
/// Does the text close more parentheses than it opens or separate
/// statements, i.e. try to end the element list it stands for?
bool csvViewLeavesList(const std::string& text)
// By the lexer's tokens, so parentheses and semicolons in literals do not count
{
    SqlLexer lexer(text.size(), text.data());
    SqlToken token;
    int64_t depth = 0;
    for (uint32_t code = lexer.lex(token); code != sqltoken::EndOfInput; code = lexer.lex(token)) {
        if (code == sqltoken::Semicolon) return true;
        if (code == sqltoken::LeftParen) ++depth;
        if (code == sqltoken::RightParen && --depth < 0) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<TableColumn> SemanticAnalysis::csvViewSchema(const std::string& text)
// The element analysis and creation checks of CREATE TABLE in a nested
// analysis, which keeps the list's parameters and qualified names apart
{
    if (csvViewLeavesList(text)) csvViewError("malformed schema in call to csvview");
    ParseArena arena;
    const ParseNode* elements = parseTableElements(arena, text);
    SemanticAnalysis nested(settings, options, nullptr);
    nested.schema = schema;
    nested.resolved = resolved;
    nested.explaining = explaining;
    TableDefinition definition;
    nested.analyzeTableElements(definition, elements);
    ObjectName name;
    name.name = "csvview";
    nested.tableCreationNamespace(definition, nested.creationNamespaceName(name));
    return std::move(definition.columns);
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeCsvView(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope)
// Argument texts, the file rule, the columns, then the options over them
{
    checkPlainTableFunctionCall(funcTable, "unexpected argument in call to csvview");
    Scope output(nullptr);
    std::vector<std::string> texts;
    for (auto& argument : arguments) texts.push_back(csvViewArgumentText(*this, argument));
    if (texts.empty() || texts.size() > 3) tableFunctionArgumentCountError("expected 1-3 arguments in call to csvview, got {0}", texts.size());
    const std::string& fileName = texts[0];
    if (!fileName.empty() && !resolved.superuser) throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(semanticAnalysisCsvViewSource, "file system access is limited to super users"));

    ParseArena arena;
    const ParseNode* optionList = nullptr;
    if (texts.size() >= 2 && !texts[1].empty()) optionList = parseCopyOptions(arena, texts[1]);

    std::vector<TableColumn> columns;
    if (texts.size() == 3 && !texts[2].empty()) {
        columns = csvViewSchema(texts[2]);
    } else {
        // Every named column stands for the one placeholder column
        tsl::hopscotch_map<std::string, uint32_t> placeholder{{std::string(), 0}};
        std::vector<uint32_t> placeholderSlots{csvViewNoSlot};
        std::vector<TypeWord> noTypes;
        CSVOptions inferenceOptions = analyzeCopyOptions(optionList, nullptr, fileName, placeholder, placeholderSlots, noTypes, true);
        if (fileName.empty()) csvViewError("unable to infer the schema from stdin");
        CSVLineSyntax syntax{inferenceOptions.delimiter, inferenceOptions.quote, inferenceOptions.escape, inferenceOptions.format == CSVFormat::CSV};
        std::vector<std::string> names;
        if (!inferCSVColumnNames(fileName, syntax, inferenceOptions.header, names))
            throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(semanticAnalysisCsvViewSource, "unable to infer the schema from file \"{0}\""), fileName));
        // Text columns, nullable when a text stands for NULL
        TypeWord type = typeword::make(SqlTypeId::Text, 0, 0, !inferenceOptions.null.empty());
        for (auto& name : names) columns.push_back(TableColumn{std::move(name), type, {}, ""});
    }

    tsl::hopscotch_map<std::string, uint32_t> columnMap;
    std::vector<uint32_t> columnSlots;
    std::vector<TypeWord> slotTypes;
    for (uint32_t column = 0; column < columns.size(); ++column) {
        columnMap[columns[column].name] = column;
        columnSlots.push_back(column);
        slotTypes.push_back(columns[column].type);
    }
    CSVOptions csvOptions = analyzeCopyOptions(optionList, nullptr, fileName, columnMap, columnSlots, slotTypes, false);

    std::vector<ColumnBinding> bindings;
    std::vector<NamedIU> attributes;
    for (uint32_t column = 0; column < columns.size(); ++column) {
        auto iu = std::make_unique<IU>(slotTypes[column], explaining ? columns[column].name : std::string());
        CollationInfo collation;
        if (columns[column].collate != Collation{}) {
            collation.spec = columns[column].collate;
            collation.derivation = CollationDerivation::Implicit;
        }
        bindings.push_back(ColumnBinding{columns[column].name, iu.get(), collation, false});
        attributes.push_back(NamedIU{columns[column].name, std::move(iu)});
    }
    output.reset("csvview", std::move(bindings));
    OperatorPtr scan(new CSVScan(fileName, std::move(attributes), std::move(csvOptions)));
    scope.addTables(std::move(output.tables));
    return scan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
