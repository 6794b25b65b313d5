#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/SqlKeywords.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisNamesSource = "cts/semana/SemanticAnalysis";
/// The SQLSTATE of a call that several overloads fit equally well
constexpr int32_t ambiguousFunction = packSqlState("42725");
//---------------------------------------------------------------------------
/// Raises 42601 with the text
[[noreturn]] void misplacedNameSyntax(const char* text)
// Syntax the grammar accepts where a name is required
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisNamesSource, text));
}
//---------------------------------------------------------------------------
/// Raises 42601 for a parameter given both by position and by name
[[noreturn]] void argumentSpecifiedTwice()
// The call's arguments cannot be bound without dropping one
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisNamesSource, "argument specified more than once"));
}
//---------------------------------------------------------------------------
/// Stores the next decoded part of a name; a third part is refused by the caller
void addNamePart(ObjectName& result, unsigned& parts, std::string part)
// The first part moves to the schema when a second one comes
{
    if (parts++ == 0) {
        result.name = std::move(part);
    } else {
        result.schema = std::move(result.name);
        result.name = std::move(part);
    }
}
//---------------------------------------------------------------------------
/// Writes a namespace name into statement text: bare when it reads back as
/// itself (a plain lower-case word, not a reserved keyword), quoted otherwise
void appendNamespaceName(std::string& out, const std::string& name)
// Quoted only when the plain name would not read back as itself
{
    if (!identifierNeedsQuotes(name.size(), name.data())) {
        out += name;
        return;
    }
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ObjectName SemanticAnalysis::objectNameFromColumnRef(const ParseNode& node)
// Child 0 and the dotted names of the indirection list; at most two parts
{
    ObjectName result;
    result.textLength = node.length;
    result.text = node.text;
    unsigned parts = 0;
    if (!node.child(0)) invalidAstNode();
    addNamePart(result, parts, identifierText(*node.child(0)));
    for (const ParseNode* cell = parseListBegin(node.child(1)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        switch (element->variant()) {
            case 0: misplacedNameSyntax("array construction is not allowed here");
            case 1: break;
            case 2: misplacedNameSyntax("\".*\" is not allowed here");
            case 3: misplacedNameSyntax("array access is not allowed here");
            default: invalidAstNode();
        }
        if (parts == 2)
            throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(semanticAnalysisNamesSource, "improper qualified name (too many dotted names): {0}"), std::string(node.text, node.length)));
        addNamePart(result, parts, identifierText(*element->child(0)));
    }
    return result;
}
//---------------------------------------------------------------------------
ObjectName SemanticAnalysis::objectNameFromParts(const ParseNode& first, const ParseNode* rest)
// The first token and the tokens of the list; the span covers them all
{
    ObjectName result;
    result.text = first.text;
    const ParseNode* last = &first;
    unsigned parts = 0;
    addNamePart(result, parts, identifierText(first));
    for (const ParseNode* cell = parseListBegin(rest); cell; parseListNext(cell)) {
        if (parts == 2) misplacedNameSyntax("improper qualified name (too many dotted names)");
        last = parseListValue(cell);
        addNamePart(result, parts, identifierText(*last));
    }
    result.textLength = static_cast<uint64_t>(last->text + last->length - first.text);
    return result;
}
//---------------------------------------------------------------------------
ObjectName SemanticAnalysis::objectNameFromAnyName(const ParseNode& node)
// Child 0 and the list in child 1
{
    if (!node.child(0)) invalidAstNode();
    return objectNameFromParts(*node.child(0), node.child(1));
}
//---------------------------------------------------------------------------
uint32_t SemanticAnalysis::lookupNamespace(const ObjectName& name)
// In the session's database; 3F000 when missing
{
    // A context without catalog (a script body checked on its own) knows no schema
    uint32_t id;
    if (!schema.getCatalog() || schema.getCatalog()->lookupNamespace(name.schema, static_cast<uint32_t>(resolved.databaseId), id) != 1)
        throw RuntimeException(sqlstate::InvalidSchemaName, formatText(sourceMessage(semanticAnalysisNamesSource, "schema \"{0}\" does not exist"), name.schema));
    return id;
}
//---------------------------------------------------------------------------
std::pair<uint32_t, TableObjectId> SemanticAnalysis::lookupRelation(const ObjectName& name)
// The named schema, or the first namespace of the search path that has the
// name (recorded as a name reference)
{
    // A context without catalog (a script body checked on its own) knows no relation
    Catalog* catalog = schema.getCatalog();
    TableObjectId id;
    if (catalog && !name.schema.empty()) {
        uint32_t namespaceId = lookupNamespace(name);
        if (catalog->lookupTableObject(name.name, namespaceId, id) == 1) return {namespaceId, id};
    } else if (catalog) {
        for (uint32_t namespaceId : resolved.searchNamespaces)
            if (catalog->lookupTableObject(name.name, namespaceId, id) == 1) {
                nameReferences.push_back(NameReference{name.text, namespaceId});
                return {namespaceId, id};
            }
    }
    throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(semanticAnalysisNamesSource, "relation \"{0}\" does not exist"), name.name));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::requireNotDroppedConcurrently(const CatalogTableObject& object) const
// The snapshot still holds such a relation, so it resolves
{
    if (schema.getCatalog()->visibility(object) == Visibility::DeletedConcurrently)
        throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(semanticAnalysisNamesSource, "relation \"{0}\" modified by concurrent transaction"), object.name));
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::hasCreationNamespace() const
// The creation namespace 0 is pg_catalog only when the path names it; else
// no element of the path resolved
{
    if (resolved.creationNamespace) return true;
    return !settings || std::find(settings->searchPath.begin(), settings->searchPath.end(), "pg_catalog") != settings->searchPath.end();
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::creationNamespaceName(const ObjectName& name)
// The written schema, or the session's creation namespace (recorded)
{
    if (!name.schema.empty()) return name.schema;
    if (!hasCreationNamespace()) throw RuntimeException(sqlstate::InvalidSchemaName, sourceMessage(semanticAnalysisNamesSource, "no schema has been selected to create in"));
    nameReferences.push_back(NameReference{name.text, resolved.creationNamespace});
    return schema.getCatalog()->namespaces.at(resolved.creationNamespace).name;
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::qualifiedText(const ParseNode& node) const
// Copies the span, writing the namespace before each recorded name inside
// it and the replacement of each recorded literal token in its place
{
    std::string_view whole = node.wholeText();
    const char* end = whole.data() + whole.size();
    std::vector<NameReference> inside;
    for (auto& reference : nameReferences)
        if (reference.position >= node.text && reference.position < end) inside.push_back(reference);
    std::sort(inside.begin(), inside.end(), [](const NameReference& a, const NameReference& b) { return a.position != b.position ? a.position < b.position : a.namespaceIndex < b.namespaceIndex; });
    inside.erase(std::unique(inside.begin(), inside.end(), [](const NameReference& a, const NameReference& b) { return a.position == b.position; }), inside.end());

    std::string result;
    const char* copied = node.text;
    for (auto& reference : inside) {
        if (reference.position < copied) continue;
        result.append(copied, reference.position);
        if (reference.replacedLength) {
            result += reference.replacement;
            copied = reference.position + reference.replacedLength;
            continue;
        }
        appendNamespaceName(result, schema.getCatalog()->namespaces.at(reference.namespaceIndex).name);
        result += '.';
        copied = reference.position;
    }
    result.append(copied, end);
    return result;
}
//---------------------------------------------------------------------------
ResolvedFunction SemanticAnalysis::resolveFunction(const ObjectName& name, int32_t kind, std::vector<FunctionArgument>& arguments, Scope* scope, OperatorPtr* input)
// Pass 1 by name with placeholder types, pass 2 with the analysed argument
// types; the named schema or the search path in order
{
    FunctionSignature request;
    request.name = name.name;
    request.flags = kind == 1 ? 1 : kind == 2 ? 2 : 0;
    bool anyNamed = false;
    for (auto& argument : arguments) {
        request.arguments.push_back(talvo::FunctionArgument{ParameterType::scalar(typeword::make(SqlTypeId::Void)), argument.name});
        anyNamed |= argument.name.has_value();
    }

    Catalog& catalog = *schema.getCatalog();
    ResolvedFunction result;
    // Does any function of the name take as many arguments?
    bool anyOfTheName = false;
    // Did the last try stop at a namespace with several overloads that fit equally well?
    bool ambiguous = false;
    auto tryNamespaces = [&]() {
        ambiguous = false;
        auto lookup = [&](uint32_t namespaceId) {
            uint32_t found = catalog.lookupFunction(request, namespaceId, result);
            anyOfTheName |= found != 0;
            ambiguous = found == 2;
            return found == 1;
        };
        if (!name.schema.empty()) return lookup(lookupNamespace(name));
        for (uint32_t namespaceId : resolved.searchNamespaces) {
            if (lookup(namespaceId)) {
                nameReferences.push_back(NameReference{name.text, namespaceId});
                return true;
            }
            if (ambiguous) return false;
        }
        return false;
    };

    if (!tryNamespaces()) {
        // The arguments of a call that no function can take are analysed
        // for the types of the message only: a column outside the GROUP BY
        // does not hide that the function does not exist (42883). They are
        // analysed as they stand first, so that an aggregate among them is
        // not taken for a nested one. Should a function take them after
        // all, the grouping error stands.
        GroupingContext* grouping = (!anyOfTheName && scope) ? scope->grouping : nullptr;
        std::optional<RuntimeException> groupingError;
        try {
            analyzeArguments(arguments, scope, input);
        } catch (const RuntimeException& error) {
            if (!grouping || error.getCode() != sqlstate::GroupingError) throw;
            groupingError.emplace(error);
            bool wasInAggregate = grouping->inAggregate;
            grouping->inAggregate = true;
            try {
                analyzeArguments(arguments, scope, input);
            } catch (...) {
                grouping->inAggregate = wasInAggregate;
                throw;
            }
            grouping->inAggregate = wasInAggregate;
        }
        for (size_t index = 0; index < arguments.size(); ++index)
            request.arguments[index].type = arguments[index].isTable ? ParameterType::table(TableParameter{}) : ParameterType::scalar(arguments[index].value->expression->getType());
        if (!tryNamespaces()) {
            bool ambiguousCall = ambiguous;
            if (anyNamed) {
                // Without the names the call may fit a function one of whose
                // parameters is given both by position and by name
                std::vector<std::optional<std::string>> names;
                for (auto& argument : request.arguments) names.push_back(std::exchange(argument.name, std::nullopt));
                if (tryNamespaces() && result.catalogFunction) {
                    auto& parameters = catalog.functions.at(result.id).properties.parameters;
                    size_t firstNamed = 0;
                    while (!names[firstNamed]) ++firstNamed;
                    for (auto& argumentName : names)
                        for (size_t position = 0; argumentName && position < firstNamed && position < parameters.size(); ++position)
                            if (parameters[position].name == *argumentName) argumentSpecifiedTwice();
                }
                for (size_t index = 0; index < names.size(); ++index) request.arguments[index].name = std::move(names[index]);
            }
            std::string signature = name.name + "(";
            for (size_t index = 0; index < arguments.size(); ++index) {
                if (index) signature += ", ";
                signature += arguments[index].isTable ? std::string("TABLE") : sqlTypeSpelling(std::get<TypeWord>(request.arguments[index].type.value));
            }
            signature += ")";
            if (ambiguousCall) throw RuntimeException(ambiguousFunction, formatText(sourceMessage(semanticAnalysisNamesSource, "function {0} is not unique"), signature));
            throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisNamesSource, "unknown function or overload {0}"), signature));
        }
        if (groupingError) throw *groupingError;
    }

    if (!result.catalogFunction) return result;
    // Named arguments of a catalog function move to the positions of their
    // parameters; the parameters left out take their default values
    auto& parameters = catalog.functions.at(result.id).properties.parameters;
    std::vector<FunctionArgument> ordered(std::max(arguments.size(), parameters.size()));
    for (size_t index = 0; index < arguments.size(); ++index) {
        auto& argument = arguments[index];
        if (!argument.name) {
            ordered[index] = std::move(argument);
            continue;
        }
        size_t position = 0;
        while (position < parameters.size() && parameters[position].name != *argument.name) ++position;
        // A slot already filled would lose an argument
        if (position >= ordered.size() || ordered[position].node) argumentSpecifiedTwice();
        ordered[position] = std::move(argument);
    }
    for (size_t index = 0; index < ordered.size(); ++index) {
        if (ordered[index].node) continue;
        if (index >= parameters.size() || parameters[index].defaultValue.empty()) argumentSpecifiedTwice();
        AnalyzedExpression value;
        analyzeExpressionText(value, parameters[index].defaultValue);
        ordered[index].value.emplace(std::move(value));
    }
    arguments = std::move(ordered);
    return result;
}
//---------------------------------------------------------------------------
uint32_t SemanticAnalysis::creationNamespace(const std::string& schemaName)
// A visible schema of the session's database on which the role holds CREATE
{
    ObjectName name;
    name.schema = schemaName;
    uint32_t namespaceId = lookupNamespace(name);
    Catalog& catalog = *schema.getCatalog();
    if (!catalog.checkPrivileges(resolved, catalog.namespaces.at(namespaceId), privilege::Create, privilege::NamespaceAll, 0, namespaceId <= 1))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(semanticAnalysisNamesSource, "permission denied for schema {0}"), schemaName));
    return namespaceId;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
