#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/statement/Statement.hpp"
#include <charconv>
#include <string_view>
//---------------------------------------------------------------------------
// The analysis here is a stand-in: it covers the forms listed in the class
// comment and refuses the rest with 0A000 rather than guess.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
/// A builtin type name that takes no modifier and its type id
struct SemanticAnalysisTypeName {
    std::string_view name;
    SqlTypeId id;
};
//---------------------------------------------------------------------------
/// The builtin type names whose type needs no modifier
constexpr SemanticAnalysisTypeName semanticAnalysisTypeNames[] = {
    {"bigint", SqlTypeId::BigInt}, {"int8", SqlTypeId::BigInt}, {"integer", SqlTypeId::Integer}, {"int", SqlTypeId::Integer}, {"int4", SqlTypeId::Integer},
    {"smallint", SqlTypeId::SmallInt}, {"int2", SqlTypeId::SmallInt}, {"bool", SqlTypeId::Bool}, {"boolean", SqlTypeId::Bool}, {"real", SqlTypeId::Double},
    {"float8", SqlTypeId::Double}, {"double precision", SqlTypeId::Double}, {"text", SqlTypeId::Text}, {"varchar", SqlTypeId::Text},
    {"character varying", SqlTypeId::Text}, {"name", SqlTypeId::Text}, {"date", SqlTypeId::Date}, {"time", SqlTypeId::Time},
    {"timestamp", SqlTypeId::Timestamp}, {"timestamptz", SqlTypeId::TimestampTZ}, {"interval", SqlTypeId::Interval}, {"bytea", SqlTypeId::ByteArray},
    {"json", SqlTypeId::JSON}, {"jsonb", SqlTypeId::JSONB}};
/// The builtin type names whose type takes default modifiers
constexpr std::string_view semanticAnalysisModifiedTypeNames[] = {"bignumeric", "bit", "bit varying", "char", "character", "decimal", "numeric", "varbit", "array"};
//---------------------------------------------------------------------------
/// The type of a keyword type variant that takes no modifier, or Unknown
SqlTypeId semanticAnalysisKeywordTypeId(uint32_t variant)
// BIGINT, BOOLEAN, DOUBLE PRECISION, INT, REAL and SMALLINT
{
    switch (variant) {
        case 0: return SqlTypeId::BigInt;
        case 2: return SqlTypeId::Bool;
        case 6: return SqlTypeId::Double;
        case 9: return SqlTypeId::Integer;
        case 12: return SqlTypeId::Double;
        case 13: return SqlTypeId::SmallInt;
        default: return SqlTypeId::Unknown;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SemanticAnalysis::SemanticAnalysis(SessionSettings* settings, OptimizerOptions* options, OuterVariableResolver* outer)
    : options(options), settings(settings), outer(outer)
// Stores the pointers
{
}
//---------------------------------------------------------------------------
SemanticAnalysis::~SemanticAnalysis()
// Nothing held beyond the members
{
}
//---------------------------------------------------------------------------
void SemanticAnalysis::notImplemented(const char* text)
// Raises 0A000
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(semanticAnalysisSource, text));
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::identifierText(const ParseNode& token)
// Decodes by the token's literal kind, then checks UTF-8
{
    std::string text = decodeStringLiteral(&token, static_cast<LiteralKind>(token.variant()));
    checkUtf8(text.data(), text.data() + text.size());
    return text;
}
//---------------------------------------------------------------------------
AnalyzedExpression SemanticAnalysis::analyzeExpressionText(std::string_view text)
// Parses into a temporary arena and analyses the tree
{
    ParseArena arena;
    ParseNode* node = parseExpression(arena, text);
    if (!node) notImplemented("expression analysis not implemented yet");
    return analyzeExpressionNode(*node);
}
//---------------------------------------------------------------------------
AnalyzedExpression SemanticAnalysis::analyzeExpressionNode(const ParseNode& node)
// Literals and one-part names; everything else is refused
{
    AnalyzedExpression result;
    if (node.kind() == ParseNodeKind::Literal) {
        switch (node.variant()) {
            case 4:
            case 11:
                result.expression = ExpressionPtr(nullptr, makeBoolConstant(node.variant() == 11));
                return result;
            case 9:
                result.expression = ExpressionPtr(nullptr, makeNullConstant(typeword::make(SqlTypeId::Unknown, 0, 0, true)));
                return result;
            case 8: {
                const ParseNode* token = node.child(1);
                if (!token) break;
                int32_t value = 0;
                auto [end, error] = std::from_chars(token->text, token->text + token->length, value);
                if (error != std::errc() || end != token->text + token->length) break;
                result.expression = ExpressionPtr(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), value)));
                return result;
            }
            default: break;
        }
    } else if (node.kind() == ParseNodeKind::ColumnRef && node.child(0) && node.child(0)->isToken() && !node.child(1)) {
        // No scope holds columns yet, so only the outer resolver can know the name
        std::string name = identifierText(*node.child(0));
        if (outer) {
            if (auto expression = outer->resolve(name.size(), name.data())) {
                result.expression = ExpressionPtr(nullptr, std::move(expression));
                return result;
            }
        }
        throw RuntimeException(packSqlState("42703"), formatText(sourceMessage(semanticAnalysisSource, "column {0} does not exist"), name));
    }
    notImplemented("expression analysis not implemented yet");
}
//---------------------------------------------------------------------------
TypeWord SemanticAnalysis::typeFromText(std::string_view text)
// Parses into a temporary arena and resolves the type name
{
    ParseArena arena;
    ParseNode* node = parseTypeName(arena, text);
    if (!node) notImplemented("type analysis not implemented yet");
    return resolveTypeName(*node, -1);
}
//---------------------------------------------------------------------------
TypeWord SemanticAnalysis::resolveTypeName(const ParseNode& node, int32_t /*implicitLength*/)
// Keyword types and one-part names without modifiers or array bounds
{
    const ParseNode* type = &node;
    if (node.kind() == ParseNodeKind::TypeName) {
        if (node.variant() != 1 || node.child(1)) notImplemented("array types not implemented yet");
        type = node.child(0);
    }
    if (!type || type->kind() != ParseNodeKind::Type) notImplemented("type analysis not implemented yet");
    SqlTypeId id = semanticAnalysisKeywordTypeId(type->variant());
    if (id != SqlTypeId::Unknown) return typeword::make(id, 0, 0, true);
    if (type->variant() != 8 || type->child(1) || type->child(2) || !type->child(0)) notImplemented("type analysis not implemented yet");
    std::string name = identifierText(*type->child(0));
    for (auto& entry : semanticAnalysisTypeNames)
        if (entry.name == name) return typeword::make(entry.id, 0, 0, true);
    for (auto entry : semanticAnalysisModifiedTypeNames)
        if (entry == name) notImplemented("type analysis not implemented yet");
    throw RuntimeException(packSqlState("42704"), formatText(sourceMessage(semanticAnalysisSource, "type \"{0}\" does not exist"), name));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeStatement(AnalyzedStatement& /*result*/, SemanticAnalysis& /*analysis*/, const ParseNode& /*statement*/)
// No statement can be analysed yet
{
    notImplemented("statement analysis not implemented yet");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
