#include "cts/codegen/udf/SQLUDFLogic.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/expressions/UDFCallLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/semana/AnalyzedExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/semana/UDFTableFunction.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* sqlUDFLogicSource = "cts/codegen/udf/SQLUDFLogic";
/// The most SQL function bodies one compilation inlines, and the most table
/// function bodies one analysis expands; a body that calls another function
/// twice doubles the count at every level
constexpr uint32_t maxInlinedFunctionBodies = 10000;
//---------------------------------------------------------------------------
/// Raises a 42601 error of a table function's body
[[noreturn]] void sqlTableBodyError(const char* message)
// SyntaxError with the source's message
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(sqlUDFLogicSource, message));
}
//---------------------------------------------------------------------------
/// Raises a 0A000 error of a definition
[[noreturn]] void sqlDefinitionRefusal(const char* message)
// FeatureNotSupported with the source's message
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(sqlUDFLogicSource, message));
}
//---------------------------------------------------------------------------
/// The analysis of a body: the definition's recorded settings, the
/// optimizer off, the catalog and the identity of its caller when there is
/// one
struct SQLBodyAnalysis {
    /// The recorded settings
    SessionSettings settings;
    /// The options; optimisation off
    OptimizerOptions options;
    /// The analysis
    SemanticAnalysis analysis;

    /// Constructor for a body analysed inside the caller's analysis (null
    /// at validation)
    SQLBodyAnalysis(const FunctionProperties& definition, SemanticAnalysis* caller);
    /// Constructor for a body compiled at a call site under the caller's
    /// rights; stackBase limits the nesting of bodies
    SQLBodyAnalysis(const FunctionProperties& definition, const ResolvedSessionSettings& callerRights, uintptr_t stackBase);

    /// Resolves the recorded settings and takes the caller's roles unless
    /// the function runs as its definer
    void resolve(const FunctionProperties& definition, const ResolvedSessionSettings* callerRights);
};
//---------------------------------------------------------------------------
SQLBodyAnalysis::SQLBodyAnalysis(const FunctionProperties& definition, SemanticAnalysis* caller)
    : settings(definition.settings), analysis(&settings, &options, nullptr)
// The caller's catalog hold is shared, since a fresh shared lock behind a
// waiting writer would deadlock; its stack base carries the recursion limit
// through nested bodies, so that a function expanding itself ends in 54001.
{
    options.enabled = false;
    // A body names its arguments, never the parameters of a statement
    analysis.parametersRefused = true;
    if (caller) {
        analysis.schema = caller->schema;
        analysis.stackBase = caller->stackBase;
        analysis.expandedBodies = caller->expandedBodies;
    } else {
        analysis.schema = currentTransaction()->getDatabase()->readSchema();
    }
    resolve(definition, caller ? &caller->resolved : nullptr);
}
//---------------------------------------------------------------------------
SQLBodyAnalysis::SQLBodyAnalysis(const FunctionProperties& definition, const ResolvedSessionSettings& callerRights, uintptr_t stackBase)
    : settings(definition.settings), analysis(&settings, &options, nullptr)
// As at validation, with the caller's roles and the outermost body's stack base
{
    options.enabled = false;
    analysis.parametersRefused = true;
    analysis.schema = currentTransaction()->getDatabase()->readSchema();
    analysis.stackBase = stackBase;
    resolve(definition, &callerRights);
}
//---------------------------------------------------------------------------
void SQLBodyAnalysis::resolve(const FunctionProperties& definition, const ResolvedSessionSettings* callerRights)
// The recorded search path and database stay pinned; only the roles come
// from the caller
{
    settings.resolve(*analysis.schema.getCatalog(), analysis.resolved);
    if (callerRights && !definition.hasOption(FunctionOption::SecurityDefiner)) {
        analysis.resolved.roleId = callerRights->roleId;
        analysis.resolved.roles = callerRights->roles;
        analysis.resolved.superuser = callerRights->superuser;
        analysis.resolved.readOnly = callerRights->readOnly;
    }
}
//---------------------------------------------------------------------------
/// Is a type one of the character strings?
bool isCharacterType(TypeWord type)
// text, char(n), varchar(n) and char(1)
{
    return isCollatable(type) || isTypeId(type, SqlTypeId::Char1);
}
//---------------------------------------------------------------------------
/// Brings a result to its declared type as a store into a column of that
/// type would; one without such a cast, or a string for a result that is
/// no string, does not fit the declaration (42P13)
void coerceSQLResult(TypeWord declared, ExpressionPtr& expression, SemanticAnalysis& analysis)
// The expression's nullability stays
{
    TypeWord type = expression->getType();
    TypeWord target = typeword::withNullable(declared, typeword::isNullable(type));
    if (!isUntyped(type) && typeword::withNullable(type, false) != typeword::withNullable(target, false)) {
        bool fits = findCast(type, target) && (!isCharacterType(type) || isCharacterType(target));
        if (!fits) throw RuntimeException(sqlstate::InvalidFunctionDefinition, formatText(sourceMessage(sqlUDFLogicSource, "return type mismatch in function declared to return {0}"), sqlTypeSpelling(target)));
    }
    analysis.coerceForStore(expression, target);
}
//---------------------------------------------------------------------------
/// The body of a scalar function analysed as one expression over the scope
/// of the parameters, without plan input
std::unique_ptr<Expression> analyzeSQLScalarBody(const FunctionProperties& definition, std::vector<std::unique_ptr<IU>>& parameterIUs, SQLBodyAnalysis& body)
// A body that needs plan input (a subquery) cannot be inlined as an expression
{
    ParseArena arena;
    ParseNode* node = parseExpression(arena, definition.source);
    Scope scope(nullptr);
    auto built = SQLUDFLogic::buildParameterIUs(definition, &scope);
    AnalyzedExpression analysed;
    OperatorPtr input;
    body.analysis.analyzeExpression(analysed, *node, scope, input, false);
    if (input) sqlDefinitionRefusal("subqueries in SQL function bodies are not supported yet");
    // A function without RETURNS keeps the body's type
    if (definition.returnAttributes.size() == 1) coerceSQLResult(definition.returnAttributes.front().type, analysed.expression, body.analysis);
    parameterIUs = std::move(built);
    return analysed.expression.release();
}
//---------------------------------------------------------------------------
/// The result stored as an owning slot stores it: shared bytes (borrowed or
/// transient, which may be an argument that the call frees) are copied into
/// the pool as a persistent string, a temporary moves in as transient
SQLValue copySQLCallResult(const SQLValue& result)
// Through a frame slot that the owning store fills
{
    CodeGen& codegen = *result.codegen;
    IRVariable slot = IRVariable::temp(codegen, IRType(IRTypeKind::Data128));
    if (result.isNull == SQLValue::noValue)
        emitRuntimeCall(codegen, TextRuntime::Descriptors::storeOwning, {slot.pointer().id, result.value});
    else
        emitRuntimeCall(codegen, TextRuntime::Descriptors::storeOwningHandlingNull, {slot.pointer().id, result.value, result.isNull});
    SQLValue copy = result;
    copy.value = slot.load();
    return copy;
}
//---------------------------------------------------------------------------
/// The code generator of one call site of a SQL scalar function: the body
/// compiled anew for the call site, inlined over the argument values
class SQLUDFCallLogic : public UDFCallLogic {
    /// The analysed body
    std::unique_ptr<Expression> body;
    /// The parameter IUs the body reads, in parameter order
    std::vector<std::unique_ptr<IU>> parameterIUs;
    /// The rights of the body, under which the calls inside it compile
    ResolvedSessionSettings bodyRights;

    public:
    /// Constructor; compiles the body under the context's caller rights and
    /// creates its translators
    SQLUDFCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context, Pipeline* pipeline);
    /// The body over the arguments bound to the parameters
    SQLValue call(Pipeline* pipeline, const SQLValue* arguments, uint32_t count) override;
};
//---------------------------------------------------------------------------
SQLUDFCallLogic::SQLUDFCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context, Pipeline* pipeline)
    : UDFCallLogic(functionIndex, function, context)
// The outermost body sets the stack base of the nesting limit; the calls in
// the body compile under the body's rights (the definer's for SECURITY DEFINER)
{
    if (!context.callerRights) throw RuntimeException(sqlstate::InternalError, sourceMessage(sqlUDFLogicSource, "SQL function call without a caller"));
    if (++context.inlinedFunctionBodies > maxInlinedFunctionBodies) throw RuntimeException(sqlstate::StatementTooComplex, sourceMessage(sqlUDFLogicSource, "query too complex, too many SQL function calls to inline"));
    char here = 0;
    bool outermost = context.functionStackBase == 0;
    if (outermost) context.functionStackBase = reinterpret_cast<uintptr_t>(&here);
    const ResolvedSessionSettings* callerRights = context.callerRights;
    try {
        SQLBodyAnalysis analysis(function.properties, *callerRights, context.functionStackBase);
        body = analyzeSQLScalarBody(function.properties, parameterIUs, analysis);
        bodyRights = analysis.analysis.resolved;
        context.callerRights = &bodyRights;
        context.createExpressionTranslator(body.get(), pipeline);
    } catch (...) {
        context.callerRights = callerRights;
        if (outermost) context.functionStackBase = 0;
        throw;
    }
    context.callerRights = callerRights;
    if (outermost) context.functionStackBase = 0;
}
//---------------------------------------------------------------------------
SQLValue SQLUDFCallLogic::call(Pipeline* pipeline, const SQLValue* arguments, uint32_t count)
// Computed string arguments become owned transients, freed after the body's
// code. A result that is such an argument is handed on as the caller's
// temporary; any other string result is made independent of them first.
{
    if (count != parameterIUs.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(sqlUDFLogicSource, "should be unreachable"));
    std::vector<TransientValue> owned;
    owned.reserve(count);
    for (uint32_t index = 0; index < count; ++index) owned.push_back(TransientValue::fromValue(arguments[index]));
    SQLValue result;
    {
        IUScope scope(*context, pipeline, 0);
        ConsumerContext consumer(scope, nullptr);
        for (uint32_t index = 0; index < count; ++index) consumer.bindIU(parameterIUs[index].get(), owned[index].value);
        result = consumer.evaluate(body.get());
    }
    if (!isStringRepresentation(result.type)) return result;
    bool ownsArgument = false;
    for (TransientValue& argument : owned) {
        if (argument.state != TransientValue::ownsString) continue;
        if (result.lifetime != 0 && argument.value.value == result.value) {
            SQLValue handed = argument.release();
            handed.type = result.type;
            handed.isNull = result.isNull;
            return handed;
        }
        ownsArgument = true;
    }
    if (!ownsArgument) return result;
    // A result may show an argument's bytes also when the body computed it
    // (a cast that keeps its input); the copy leaves a fresh temporary as it
    // is and copies shared bytes
    SQLValue copy = copySQLCallResult(result);
    if (result.lifetime == 0) copy.value = emitRuntimeCall(*result.codegen, TextRuntime::Descriptors::makeTransientTemporary, {copy.value}).id;
    return copy;
}
//---------------------------------------------------------------------------
/// Adds the table "args" of the named parameters to a scope
void addSQLParameterTable(const FunctionProperties& definition, const std::vector<IU*>& parameterIUs, Scope& scope)
// Unnamed parameters have an IU but no column
{
    uint32_t table = scope.addTable("args");
    for (size_t index = 0; index < definition.parameters.size(); ++index)
        if (!definition.parameters[index].name.empty()) scope.addColumn(table, definition.parameters[index].name, parameterIUs[index], CollationInfo{}, false);
}
//---------------------------------------------------------------------------
/// The expansion of one call of a SQL table function in FROM
class SQLUDFTableFunction : public UDFTableFunction {
    /// The catalog function, not owned
    const CatalogFunction* function;
    /// The calling query's analysis, not owned
    SemanticAnalysis* caller;

    public:
    /// Constructor
    SQLUDFTableFunction(const CatalogFunction& function, SemanticAnalysis& caller) : function(&function), caller(&caller) {}
    /// The body joined to a row computing the arguments
    OperatorPtr expand(std::vector<TableCallArgument> arguments, std::vector<TableCallColumn>& columns) override;
};
//---------------------------------------------------------------------------
OperatorPtr SQLUDFTableFunction::expand(std::vector<TableCallArgument> arguments, std::vector<TableCallColumn>& columns)
// A map over one empty row computes a parameter IU per argument; the body
// reads them from the left side of an inner join, a dependency that the
// optimizer unnests on the calling query
{
    auto& definition = function->properties;
    if (arguments.size() != definition.parameters.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(sqlUDFLogicSource, "should be unreachable"));
    if (++*caller->expandedBodies > maxInlinedFunctionBodies) throw RuntimeException(sqlstate::StatementTooComplex, sourceMessage(sqlUDFLogicSource, "query too complex, too many SQL table function calls to expand"));
    std::vector<ComputedIU> computed;
    std::vector<IU*> parameterIUs;
    // A STRICT function yields no rows for a NULL argument: the argument row is dropped
    bool strict = definition.hasOption(FunctionOption::Strict);
    std::vector<ExpressionPtr> notNullTests;
    for (size_t index = 0; index < arguments.size(); ++index) {
        auto& argument = arguments[index];
        if (argument.isTable() || !argument.value) throw RuntimeException(sqlstate::InternalError, sourceMessage(sqlUDFLogicSource, "should be unreachable"));
        auto iu = std::make_unique<IU>(definition.parameters[index].type.scalarType(), std::string());
        if (strict && typeword::isNullable(argument.value->getType())) notNullTests.emplace_back(nullptr, std::make_unique<UnaryExpression>(operation::IsNotNull, std::make_unique<IURefExpression>(iu.get())));
        parameterIUs.push_back(iu.get());
        computed.emplace_back(nullptr, std::move(iu), argument.value.release());
    }
    OperatorPtr row(new InlineTable({}, 1, {}));
    OperatorPtr left(new Map(std::move(row), std::move(computed)));
    if (notNullTests.size() == 1) left = OperatorPtr(new Select(std::move(left), std::unique_ptr<Expression>(notNullTests.front().release())));
    if (notNullTests.size() > 1) left = OperatorPtr(new Select(std::move(left), std::make_unique<NaryExpression>(operation::And, std::move(notNullTests))));
    OperatorPtr body = SQLUDFLogic::compileTableBody(definition, parameterIUs, columns, caller);
    return OperatorPtr(new Join(std::move(left), std::move(body), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SQLUDFLogic::validate(const FunctionProperties& definition) const
// The checks in order, then a compilation whose result is dropped
{
    if (definition.hasOption(FunctionOption::Window)) sqlDefinitionRefusal("SQL does not support WINDOW functions");
    for (auto& parameter : definition.parameters) {
        if (!parameter.isInput()) sqlDefinitionRefusal("SQL only supports IN parameters");
        if (!parameter.type.isScalar()) sqlDefinitionRefusal("SQL does not support table parameters");
    }
    bool table = definition.hasOption(FunctionOption::Table);
    auto& components = definition.ptfComponents;
    if (table && (components.describe || components.start || components.fulfill || components.finish)) sqlDefinitionRefusal("SQL does not support DESCRIBE/START/FULFILL/FINISH WITH FUNCTION");

    if (table) {
        auto owned = buildParameterIUs(definition, nullptr);
        std::vector<IU*> parameterIUs;
        for (auto& iu : owned) parameterIUs.push_back(iu.get());
        std::vector<TableCallColumn> columns;
        compileTableBody(definition, parameterIUs, columns, nullptr);
    } else {
        std::vector<std::unique_ptr<IU>> parameterIUs;
        compileScalarBody(definition, parameterIUs, nullptr);
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFCallLogic> SQLUDFLogic::createCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context, Pipeline* pipeline) const
// The body is compiled anew for every call site
{
    return std::make_unique<SQLUDFCallLogic>(functionIndex, function, context, pipeline);
}
//---------------------------------------------------------------------------
std::unique_ptr<UDFTableFunction> SQLUDFLogic::createTableFunction(uint32_t /*functionIndex*/, const CatalogFunction& function, SemanticAnalysis& caller) const
// The expansion holds the function and the caller
{
    return std::make_unique<SQLUDFTableFunction>(function, caller);
}
//---------------------------------------------------------------------------
std::vector<std::unique_ptr<IU>> SQLUDFLogic::buildParameterIUs(const FunctionProperties& definition, Scope* scope)
// Table parameters have no IU; validate refuses them first
{
    std::vector<std::unique_ptr<IU>> parameterIUs;
    std::vector<IU*> pointers;
    for (auto& parameter : definition.parameters) {
        if (!parameter.type.isScalar()) sqlDefinitionRefusal("SQL does not support table parameters");
        parameterIUs.push_back(std::make_unique<IU>(parameter.type.scalarType(), std::string()));
        pointers.push_back(parameterIUs.back().get());
    }
    if (scope) addSQLParameterTable(definition, pointers, *scope);
    return parameterIUs;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> SQLUDFLogic::compileScalarBody(const FunctionProperties& definition, std::vector<std::unique_ptr<IU>>& parameterIUs, SemanticAnalysis* caller)
// In the caller's analysis, or as at validation
{
    SQLBodyAnalysis body(definition, caller);
    return analyzeSQLScalarBody(definition, parameterIUs, body);
}
//---------------------------------------------------------------------------
OperatorPtr SQLUDFLogic::compileTableBody(const FunctionProperties& definition, const std::vector<IU*>& parameterIUs, std::vector<TableCallColumn>& columns, SemanticAnalysis* caller)
// One query statement, empty statements aside; its output columns are computed into new IUs by a
// map on top, so that every call has IUs of its own
{
    ParseArena arena;
    // Empty statements (a trailing semicolon) are null elements and do not count
    const ParseNode* found = nullptr;
    for (const ParseNode* cell = parseStatements(arena, definition.source); cell; cell = cell->listNext()) {
        if (!cell->listElement()) continue;
        if (found) sqlTableBodyError("only one statement is allowed in SQL table functions");
        found = cell->listElement();
    }
    if (!found) sqlTableBodyError("expected SQL statement");
    const ParseNode& statement = *found;
    if (!SemanticAnalysis::isQueryExpression(statement)) sqlTableBodyError("only select statements are allowed in SQL table functions");

    SQLBodyAnalysis body(definition, caller);
    Scope scope(nullptr);
    addSQLParameterTable(definition, parameterIUs, scope);
    auto query = body.analysis.analyzeQueryStatement(statement, &scope, true);

    auto& declared = definition.returnAttributes;
    auto& output = query->output;
    if (!declared.empty()) {
        if (declared.size() != output.size()) sqlTableBodyError("mismatching number of attributes in return type and query of SQL table function");
        for (size_t index = 0; index < output.size(); ++index)
            if (output[index].name != declared[index].name)
                throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(sqlUDFLogicSource, "mismatching attributes \"{0}\" and \"{1}\" in SQL table function"), output[index].name, declared[index].name));
    }

    std::vector<ComputedIU> computed;
    std::vector<TableCallColumn> results;
    for (size_t index = 0; index < output.size(); ++index) {
        auto& column = output[index];
        ExpressionPtr value(nullptr, std::unique_ptr<Expression>(std::move(column.expression)));
        if (!declared.empty()) {
            coerceSQLResult(declared[index].type, value, body.analysis);
            // A column declared NOT NULL refuses a NULL, as the result of a scalar function does
            if (!typeword::isNullable(declared[index].type)) body.analysis.coerceForStore(value, declared[index].type);
        }
        auto iu = std::make_unique<IU>(value->getType(), std::string());
        results.push_back(TableCallColumn{column.name, iu.get(), column.collation});
        computed.emplace_back(nullptr, std::move(iu), value.release());
    }
    OperatorPtr plan(new Map(query->releasePlan(), std::move(computed)));
    columns = std::move(results);
    return plan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
