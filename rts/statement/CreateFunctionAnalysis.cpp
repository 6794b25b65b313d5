/*
 * Turns the parse tree of CREATE FUNCTION into a CreateFunctionStatement without changing the
 * catalog. One FunctionProperties object is passed through the analysis of the parameters, the
 * result and the options, each step adding to it. The order matters: NOT NULL rewrites the result
 * columns and the table function components test the table option, so the result has to be
 * analysed before the options. Conflicting options are found through bit groups, duplicates
 * through flags and optionals. The first error ends the analysis with an exception, so a
 * half-filled definition never reaches a statement.
 */
#include "rts/statement/StatementAnalysis.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CreateFunctionStatement.hpp"
#include <cmath>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* createFunctionAnalysisSource = "rts/statement/CreateFunctionAnalysis";
//---------------------------------------------------------------------------
/// The option codes of the grammar's FunctionOption nodes
enum class CreateFunctionOptionCode : uint32_t {
    // The grammar's variant number is cast straight to this enum, so each value has to stay equal
    // to the grammar's. Renumbering one side alone would read one option as another without an
    // error.
    As = 0,
    CalledOnNull = 1,
    Cost = 2,
    Immutable = 3,
    Language = 4,
    Leakproof = 5,
    NotLeakproof = 6,
    NotNull = 7,
    Component = 8,
    Parallel = 9,
    Rows = 10,
    SecurityDefiner = 11,
    SecurityInvoker = 12,
    SetReset = 13,
    Stable = 14,
    Strict = 15,
    Transform = 16,
    Volatile = 17,
    Window = 18
};
//---------------------------------------------------------------------------
/// Raises a 42601 error of CREATE FUNCTION
[[noreturn]] void createFunctionError(const char* message)
// A syntax-like refusal
{
    // The message is used as it is, with no arguments to format. Callers rely on this not
    // returning: they go on as if the refused case were gone.
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(createFunctionAnalysisSource, message));
}
//---------------------------------------------------------------------------
/// The bit of a function option
constexpr uint32_t functionOptionBit(FunctionOption option) { return uint32_t(1) << static_cast<uint32_t>(option); }
//---------------------------------------------------------------------------
/// Options of which at most one may be set, and the message when a rival is set
struct FunctionOptionRivals {
    /// The bits of the group
    uint32_t bits;
    /// The message
    const char* message;
};
//---------------------------------------------------------------------------
constexpr FunctionOptionRivals functionOptionRivals[] = {
    {functionOptionBit(FunctionOption::Immutable) | functionOptionBit(FunctionOption::Stable) | functionOptionBit(FunctionOption::Volatile), "conflicting options IMMUTABLE, STABLE, and VOLATILE"},
    {functionOptionBit(FunctionOption::CalledOnNull) | functionOptionBit(FunctionOption::Strict), "conflicting options CALLED ON NULL INPUT and STRICT"},
    {functionOptionBit(FunctionOption::Leakproof) | functionOptionBit(FunctionOption::NotLeakproof), "conflicting options LEAKPROOF and NOT LEAKPROOF"},
    {functionOptionBit(FunctionOption::SecurityInvoker) | functionOptionBit(FunctionOption::SecurityDefiner), "conflicting options SECURITY INVOKER and SECURITY DEFINER"},
    {functionOptionBit(FunctionOption::ParallelUnsafe) | functionOptionBit(FunctionOption::ParallelRestricted) | functionOptionBit(FunctionOption::ParallelSafe), "conflicting options PARALLEL UNSAFE, PARALLEL RESTRICTED, and PARALLEL SAFE"},
};
//---------------------------------------------------------------------------
/// Sets an option bit unless a rival of its group is set already
void setExclusiveFunctionOption(FunctionProperties& properties, FunctionOption option)
// The same option again is accepted
{
    // With IMMUTABLE set, STABLE finds the IMMUTABLE bit in options & group.bits & ~bit and is
    // refused. A second IMMUTABLE masks out its own bit, finds nothing else and passes.
    uint32_t bit = functionOptionBit(option);
    for (auto& group : functionOptionRivals)
        if ((group.bits & bit) && (properties.options & group.bits & ~bit)) createFunctionError(group.message);
    // Set only after every group has been checked. An option that is in no group would simply be
    // added.
    properties.options |= bit;
}
//---------------------------------------------------------------------------
/// The stored mode of a FunctionParameterMode node (null: no mode)
ParameterMode functionParameterMode(const ParseNode* mode)
// IN 0, INOUT 1, OUT 2, VARIADIC 3
{
    // Kept apart from a written IN, so the stored definition still shows whether a mode was given.
    if (!mode) return ParameterMode::Unspecified;
    // The variant numbers come from the grammar and the order is not the obvious one: INOUT is 1
    // and OUT is 2.
    switch (mode->variant()) {
        case 0: return ParameterMode::In;
        case 1: return ParameterMode::InOut;
        case 2: return ParameterMode::Out;
        case 3: return ParameterMode::Variadic;
        default: SemanticAnalysis::invalidAstNode();
    }
}
//---------------------------------------------------------------------------
/// COST or ROWS: once, not negative, truncated
void setFunctionCountOption(std::optional<double>& slot, const ParseNode* value, const char* duplicateMessage, const char* negativeMessage)
// The numeric constant of the option
{
    // The optional tells "not given" from a given zero, so COST 0 COST 5 is a duplicate as well.
    if (slot) createFunctionError(duplicateMessage);
    if (!value) SemanticAnalysis::invalidAstNode();
    double number = SemanticAnalysis::numericConstantValue(*value);
    // Tested before truncating: -0.5 is refused here, while after std::trunc it would be -0 and
    // pass the comparison.
    if (number < 0) createFunctionError(negativeMessage);
    // The fraction is dropped, not rounded: 2.7 becomes 2 and 0.4 becomes 0.
    slot = std::trunc(number);
}
//---------------------------------------------------------------------------
/// The parameters of a CREATE FUNCTION (a List or null); defaults are
/// checked against the parameter type and kept as qualified text
void analyzeFunctionParameters(SemanticAnalysis& analysis, std::vector<FunctionParameter>& out, const ParseNode* list)
// In order; defaults analysed, checked and kept as qualified text
{
    // Both flags describe the parameters already seen, so the rules below depend on the list
    // order.
    bool variadic = false, defaults = false;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        const ParseNode* defaultValue = nullptr;
        // A default wraps its parameter: child 0 is the parameter and child 1 the default
        // expression. After unwrapping, the rest of the loop handles both forms alike.
        if (element->kind() == ParseNodeKind::FuncArgDefault) {
            defaultValue = element->child(1);
            element = element->child(0);
            if (!element || !defaultValue) analysis.invalidAstNode();
        }
        // The type in child 1 is required, while the name in child 0 and the mode in child 2 may
        // be null.
        if (element->kind() != ParseNodeKind::FunctionParameter || !element->child(1)) analysis.invalidAstNode();

        FunctionParameter parameter;
        if (element->child(0)) parameter.name = analysis.identifierText(*element->child(0));
        parameter.type = analysis.resolveParameterType(*element->child(1));
        parameter.mode = functionParameterMode(element->child(2));
        // A second VARIADIC is reported at once as a syntax error; a single one is refused only
        // after the loop.
        if (parameter.mode == ParameterMode::Variadic) {
            if (variadic) createFunctionError("only one VARIADIC parameter is allowed");
            variadic = true;
        }
        if (defaultValue) {
            // This test has to come before scalarType() is asked for below, as a table type has no
            // scalar type to coerce to.
            if (!parameter.type.isScalar()) createFunctionError("table parameters can't have default arguments");
            if (!parameter.isInput()) createFunctionError("only input parameters can have default arguments");
            // Only the check remains of the analysed value; the text is what the catalog keeps
            Scope scope(nullptr);
            // The default stands alone, so the analysis gets an empty operator tree and a scope to
            // which nothing has been added.
            OperatorPtr input;
            AnalyzedExpression value;
            // Works by its lifetime alone: it has to exist before analyzeExpression runs and lasts
            // to the end of this block.
            ParameterRefusal refusal(analysis);
            analysis.analyzeExpression(value, *defaultValue, scope, input, false);
            // The coerced expression is dropped with the block. The call is made for its error
            // when the default does not fit the parameter type.
            analysis.coerce(value.expression, parameter.type.scalarType(), "default argument has incorrect type");
            // Taken from the parse node and not from the coerced expression, so the stored text
            // does not contain the coercion to the parameter type.
            parameter.defaultValue = analysis.qualifiedText(*defaultValue);
            // From here on a plain parameter needs a default too: (a int, b int DEFAULT 1) passes,
            // while (a int DEFAULT 1, b int) is refused at b.
            defaults = true;
        } else if (defaults && parameter.mode != ParameterMode::Variadic) {
            createFunctionError("default argument is required");
        }
        out.push_back(std::move(parameter));
    }
    // Raised after the loop, so an error in any parameter is reported first. No list with a
    // VARIADIC parameter gets past this line.
    if (variadic) analysis.notImplemented("VARIADIC parameters not implemented yet");
}
//---------------------------------------------------------------------------
/// The RETURNS clause (or null): result columns and the table option
void analyzeFunctionResult(SemanticAnalysis& analysis, FunctionProperties& properties, const ParseNode* result)
// A scalar type gives one unnamed column; RETURNS TABLE marks a table function
{
    // Without RETURNS the attributes stay empty and the table option stays unset.
    if (!result) return;
    switch (result->kind()) {
        // RETURNS integer gives a single attribute with an empty name, which is how a scalar
        // result differs from the named columns of RETURNS TABLE.
        case ParseNodeKind::TypeName: properties.returnAttributes.push_back(ReturnAttribute{std::string(), analysis.resolveTypeName(*result, -1)}); return;
        // This must not return, or control would fall into the TableReturn case below.
        case ParseNodeKind::FuncType: analysis.notImplemented("%TYPE is not implemented yet");
        case ParseNodeKind::TableReturn: break;
        default: analysis.invalidAstNode();
    }
    // Set while the result is analysed because the component options test it later. It has no
    // rival group, so the bit is set directly.
    properties.options |= functionOptionBit(FunctionOption::Table);
    for (const ParseNode* cell = parseListBegin(result->child(0)); cell; parseListNext(cell)) {
        const ParseNode* column = parseListValue(cell);
        // The columns reuse the parameter node, but here the name is required as well as the type.
        // RETURNS TABLE (a int, b text) gives the attributes a and b in this order.
        if (column->kind() != ParseNodeKind::FunctionParameter || !column->child(0) || !column->child(1)) analysis.invalidAstNode();
        const ParseNode& type = *column->child(1);
        if (type.kind() == ParseNodeKind::FuncType) analysis.notImplemented("%TYPE is not implemented yet");
        if (type.kind() != ParseNodeKind::TypeName) analysis.invalidAstNode();
        properties.returnAttributes.push_back(ReturnAttribute{analysis.identifierText(*column->child(0)), analysis.resolveTypeName(type, -1)});
    }
}
//---------------------------------------------------------------------------
/// The option list of CREATE FUNCTION; LANGUAGE and a body are required (42601)
void analyzeFunctionOptions(SemanticAnalysis& analysis, FunctionProperties& properties, const ParseNode* list)
// In list order; then LANGUAGE and a body are required
{
    // Flags and not tests for empty strings, so that an empty body or name still counts as given.
    bool body = false, language = false;
    // Collected apart from the properties, which hold plain numbers and could not tell a missing
    // option from a zero.
    std::optional<double> cost, rows;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) {
        const ParseNode& option = *parseListValue(cell);
        if (option.kind() != ParseNodeKind::FunctionOption) analysis.invalidAstNode();
        const ParseNode* value = option.child(0);
        // Each case either records its option or throws. The requirements on the whole list are
        // checked after the loop, as the options may come in any order.
        switch (static_cast<CreateFunctionOptionCode>(option.variant())) {
            case CreateFunctionOptionCode::As: {
                if (body) createFunctionError("duplicate AS");
                // The last text is in child 1 and is always needed; child 0 is filled only when
                // two texts are written.
                if (!value || !value->child(1)) analysis.invalidAstNode();
                // AS 'x', 'y' gives source x and symbol y, while AS 'x' alone gives source x and
                // leaves the symbol as it was.
                if (value->child(0)) {
                    properties.source = analysis.identifierText(*value->child(0));
                    properties.symbol = analysis.identifierText(*value->child(1));
                } else {
                    properties.source = analysis.identifierText(*value->child(1));
                }
                body = true;
                break;
            }
            case CreateFunctionOptionCode::Language:
                if (language) createFunctionError("duplicate LANGUAGE");
                if (!value) analysis.invalidAstNode();
                properties.language = analysis.identifierText(*value);
                language = true;
                break;
            // Both counts share one helper and differ only in their slot and messages. The values
            // reach the properties after the loop.
            case CreateFunctionOptionCode::Cost: setFunctionCountOption(cost, value, "duplicate COST", "negative value for COST is invalid"); break;
            case CreateFunctionOptionCode::Rows: setFunctionCountOption(rows, value, "duplicate ROWS", "negative value for ROWS is invalid"); break;
            case CreateFunctionOptionCode::CalledOnNull: setExclusiveFunctionOption(properties, FunctionOption::CalledOnNull); break;
            case CreateFunctionOptionCode::Strict: setExclusiveFunctionOption(properties, FunctionOption::Strict); break;
            case CreateFunctionOptionCode::Immutable: setExclusiveFunctionOption(properties, FunctionOption::Immutable); break;
            case CreateFunctionOptionCode::Stable: setExclusiveFunctionOption(properties, FunctionOption::Stable); break;
            case CreateFunctionOptionCode::Volatile: setExclusiveFunctionOption(properties, FunctionOption::Volatile); break;
            case CreateFunctionOptionCode::NotLeakproof: setExclusiveFunctionOption(properties, FunctionOption::NotLeakproof); break;
            case CreateFunctionOptionCode::SecurityDefiner: setExclusiveFunctionOption(properties, FunctionOption::SecurityDefiner); break;
            case CreateFunctionOptionCode::SecurityInvoker: setExclusiveFunctionOption(properties, FunctionOption::SecurityInvoker); break;
            // The privilege is checked against the catalog entry of the creating role. The bit is
            // already set by then, but the exception discards the whole definition. NOT LEAKPROOF
            // needs no privilege.
            case CreateFunctionOptionCode::Leakproof:
                setExclusiveFunctionOption(properties, FunctionOption::Leakproof);
                if (!analysis.schema.getCatalog()->roles.at(analysis.resolved.roleId).superUser)
                    throw RuntimeException(sqlstate::InsufficientPrivilege, sourceMessage(createFunctionAnalysisSource, "LEAKPROOF may only be set by a superuser"));
                break;
            case CreateFunctionOptionCode::Parallel: {
                if (!value) analysis.invalidAstNode();
                // The grammar passes the word through unchecked, so it is compared here,
                // case-sensitively, and any other word is an error.
                std::string word = analysis.identifierText(*value);
                if (word == "unsafe") setExclusiveFunctionOption(properties, FunctionOption::ParallelUnsafe);
                else if (word == "restricted") setExclusiveFunctionOption(properties, FunctionOption::ParallelRestricted);
                else if (word == "safe") setExclusiveFunctionOption(properties, FunctionOption::ParallelSafe);
                else createFunctionError("unknown PARALLEL option");
                break;
            }
            case CreateFunctionOptionCode::NotNull:
                // Changes the types already collected from RETURNS: each result column becomes not
                // nullable. With no RETURNS clause there is nothing to change.
                for (auto& attribute : properties.returnAttributes) attribute.type = typeword::withNullable(attribute.type, false);
                break;
            case CreateFunctionOptionCode::Component: {
                if (!value || value->kind() != ParseNodeKind::PTFComponent || !value->child(0)) analysis.invalidAstNode();
                // Relies on analyzeFunctionResult having run, since only RETURNS TABLE sets this
                // option.
                if (!properties.hasOption(FunctionOption::Table)) createFunctionError("DESCRIBE/START/FULFILL/FINISH WITH FUNCTION can only be used with table functions");
                // By the component's code: DESCRIBE, FINISH, FULFILL, START
                static constexpr std::optional<std::string> PtfComponents::*slots[] = {&PtfComponents::describe, &PtfComponents::finish, &PtfComponents::fulfill, &PtfComponents::start};
                // Parallel to slots: both arrays are indexed by the same code and have to keep the
                // same order. Code 3, for example, picks the start member and the START message.
                static constexpr const char* duplicates[] = {"duplicate DESCRIBE WITH FUNCTION", "duplicate FINISH WITH FUNCTION", "duplicate FULFILL WITH FUNCTION", "duplicate START WITH FUNCTION"};
                uint32_t code = value->variant();
                // Guards both array accesses below, which have four entries each.
                if (code > 3) analysis.invalidAstNode();
                auto& slot = properties.ptfComponents.*slots[code];
                // The slot is an optional, so a component counts as given even if its name is
                // empty.
                if (slot) createFunctionError(duplicates[code]);
                slot = analysis.identifierText(*value->child(0));
                // FULFILL stands for the body
                if (code == 2) body = true;
                break;
            }
            // No rival group holds WINDOW, and repeating it changes nothing.
            case CreateFunctionOptionCode::Window: properties.options |= functionOptionBit(FunctionOption::Window); break;
            case CreateFunctionOptionCode::SetReset: analysis.notImplemented("SET/RESET clause not implemented yet");
            case CreateFunctionOptionCode::Transform: analysis.notImplemented("TRANSFORM not implemented yet");
            // A code without an enumerator above is passed over without an error.
            default: break;
        }
    }
    // A missing COST and COST 0 end up the same here, and so do a missing ROWS and ROWS 0.
    properties.executionCost = cost.value_or(0);
    properties.resultRows = rows.value_or(0);
    // Checked before the body, so a definition that lacks both reports the language.
    if (!language) createFunctionError("missing LANGUAGE");
    if (!body) createFunctionError("missing AS or FULFILL WITH FUNCTION");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<CreateFunctionStatement> analyzeCreateFunction(SemanticAnalysis& analysis, const ParseNode& node)
// Name, parameters, result and options in this order, the schema last
{
    // Child 0 is set for OR REPLACE. As that form stops here, the statement below is always built
    // with orReplace false.
    if (node.child(0)) analysis.notImplemented("CREATE OR REPLACE FUNCTION not implemented yet");
    if (!node.child(1)) analysis.invalidAstNode();
    ObjectName name = analysis.objectNameFromColumnRef(*node.child(1));

    FunctionProperties properties;
    // These three calls fill the same properties and their order is fixed: the options read what
    // the result has stored.
    analyzeFunctionParameters(analysis, properties.parameters, node.child(2));
    analyzeFunctionResult(analysis, properties, node.child(3));
    analyzeFunctionOptions(analysis, properties, node.child(4));
    // Resolved after the definition, so an error in the definition is reported before one about
    // the schema. It also has to precede the next line, which moves the name away.
    uint32_t namespaceId = analysis.creationNamespace(analysis.creationNamespaceName(name));
    return std::make_unique<CreateFunctionStatement>(analysis.resolved.roleId, namespaceId, std::move(name.name), std::move(properties), false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
