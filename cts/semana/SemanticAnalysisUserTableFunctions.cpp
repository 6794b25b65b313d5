/*
 * Turns a call of a user-defined table function into an operator tree and binds the tree's columns
 * in the caller's scope. The catalog entry is found by number and checked, its language handler
 * supplies a builder, and each argument is converted to the form the builder takes: an expression
 * coerced to the parameter's type, or a plan with its visible columns. The builder then consumes
 * the arguments and reports the result columns. The scope gains its table only after the last
 * check, so a failed call adds nothing to it.
 */
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/UDFTableFunction.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/UDFLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* userTableFunctionsSource = "cts/semana/SemanticAnalysisUserTableFunctions";
//---------------------------------------------------------------------------
/// The collation a result column contributes to expressions: implicit when it has one
CollationInfo tableCallCollation(const Collation& collation)
// All zero is no collation
{
    CollationInfo info;
    // In SQL an implicit collation gives way to an explicit COLLATE clause, so a query can still
    // override the collation of a result column.
    if (collation != Collation{}) {
        info.spec = collation;
        info.derivation = CollationDerivation::Implicit;
    }
    return info;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeUserTableFunction(uint32_t functionIndex, std::vector<FunctionArgument>& arguments, Scope& scope, bool lateral)
// LATERAL, parameter modes and the privilege come before the builder is
// made and any argument is converted; the language's builder then makes the
// tree, whose columns are bound under the function's name
{
    if (lateral) notImplemented("LATERAL call to UDFs not implemented yet");

    Catalog& catalog = *schema.getCatalog();
    const CatalogFunction* found = catalog.functions.find(functionIndex);
    // The number comes from an earlier lookup, so a miss is an internal error and not a user's
    // mistake. An entry can be present and yet marked deleted, hence the second test.
    if (!found || found->state == ObjectState::Deleted) throw RuntimeException(sqlstate::InternalError, sourceMessage(userTableFunctionsSource, "function definition missing"));
    const CatalogFunction& function = *found;
    auto& parameters = function.properties.parameters;
    for (auto& parameter : parameters)
        if (!parameter.isInput()) notImplemented("calling table functions with non-input arguments not implemented yet");
    if (!catalog.checkPrivileges(resolved, function, privilege::Execute, privilege::Execute, privilege::Execute, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(userTableFunctionsSource, "permission denied for call to \"{0}\""), function.name));

    std::unique_ptr<UDFTableFunction> builder;
    // Both a missing handler and a handler that returns no builder leave the pointer null and end
    // in the same message.
    if (function.languageHandler) builder = function.languageHandler->createTableFunction(functionIndex, function, *this);
    if (!builder) notImplemented(formatText(sourceMessage(userTableFunctionsSource, "table functions in language {0} not implemented yet"), function.properties.language));

    // Entry i belongs to parameter i. The arguments must arrive already analysed, since the loop
    // only coerces and moves them.
    std::vector<TableCallArgument> callArguments(arguments.size());
    for (size_t index = 0; index < arguments.size(); ++index) {
        FunctionArgument& argument = arguments[index];
        TableCallArgument& callArgument = callArguments[index];
        // Resolution only finds functions whose parameters take every argument
        if (index >= parameters.size() || argument.isTable == parameters[index].type.isScalar()) invalidAstNode();
        // The kinds agree here: the test above refuses a table for a scalar parameter (true ==
        // true) and a scalar for a table parameter (false == false).
        if (argument.isTable) {
            if (!argument.table || !argument.tableScope || argument.tableScope->tables.empty()) invalidAstNode();
            for (auto& column : argument.tableScope->tables.front().columns)
                if (!column.hidden) callArgument.columns.push_back(TableCallColumn{column.name, column.iu, column.collation.resolve()});
            callArgument.table = std::move(argument.table);
        } else {
            if (!argument.value) invalidAstNode();
            // Coercion may replace the expression, so it has to precede the move into the call
            // argument.
            coerce(argument.value->expression, parameters[index].type.scalarType(), nullptr);
            callArgument.value = std::move(argument.value->expression);
        }
    }

    std::vector<TableCallColumn> columns;
    OperatorPtr tree = builder->expand(std::move(callArguments), columns);
    builder.reset();
    auto& declared = function.properties.returnAttributes;
    // Only the number of columns is compared: two declared and three built columns fail, while a
    // function that declares none accepts what the builder made.
    if (!declared.empty() && declared.size() != columns.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(userTableFunctionsSource, "mismatching number of columns from function call"));

    // No test for a name the scope binds already; the FROM clause refuses duplicates when it merges
    uint32_t table = scope.addTable(function.name);
    // Names, IUs and collations are those the builder reported, not those of the declared
    // attributes.
    for (auto& column : columns) scope.addColumn(table, column.name, column.iu, tableCallCollation(column.collation), false);
    return tree;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
