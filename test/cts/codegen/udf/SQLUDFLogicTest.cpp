/*
 * Exercises SQL-language functions from validation to evaluation. A fixture places functions in
 * schema s1 of a test catalog; table functions are then checked through query analysis, where the
 * call becomes a join of its arguments with the body, and scalar functions through call
 * expressions that are evaluated over given values. Both paths share the catalog, the session
 * settings and the rights of the calling user. Errors are compared as text that starts with
 * "error" and the SQLSTATE, so refusals and results fit in the same tables of cases.
 */
#include "cts/codegen/udf/SQLUDFLogic.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/UDFExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/expressions/UDFCallLogic.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/UDFTableFunction.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqludflogictest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An integer parameter
FunctionParameter integerParameter(const char* name, ParameterMode mode = ParameterMode::In) {
    // The last argument of make marks the type nullable, which lets the call tests pass NULL for
    // such a parameter.
    return FunctionParameter{name, ParameterType::scalar(typeword::make(SqlTypeId::Integer, 0, 0, true)), mode, ""};
}
//---------------------------------------------------------------------------
/// A definition recorded by postgres with the search path s1, s2
FunctionProperties sqlDefinition(const char* source, std::vector<FunctionParameter> parameters, bool table, std::vector<ReturnAttribute> results = {}) {
    FunctionProperties definition;
    // Bodies name their tables without a schema, so this recorded path decides where names such as
    // r and secret are found, whatever path the caller has set.
    definition.settings.searchPath = {"s1", "s2"};
    definition.parameters = std::move(parameters);
    definition.returnAttributes = std::move(results);
    definition.language = "sql";
    definition.source = source;
    // The enum value is a bit position, not a mask, so it has to be shifted before it is combined
    // with other options.
    if (table) definition.options |= 1u << static_cast<uint32_t>(FunctionOption::Table);
    return definition;
}
//---------------------------------------------------------------------------
/// The query fixture with SQL table functions in s1, owned by postgres:
/// tf(a, b) returning (x, y); rows(n) reading r; peek() reading secret,
/// and peekdef(), the same as SECURITY DEFINER; rec() expanding itself
class SQLFunctions : public semanatest::SemanaQueryTest {
    protected:
    /// Adds a function with the sql language's handler
    uint32_t addSQLFunction(Catalog& catalog, const char* name, FunctionProperties definition, std::vector<Permission> permissions = {}) {
        // The id comes first because the entry is placed under it and the name then maps to it.
        // Analysis and callOf both start from the name, so a function without the last insertion
        // could not be found by them.
        uint32_t id = catalog.functions.allocate();
        auto& placed = catalog.functions.placeAt(id, CatalogFunction(s1, 1, name, definition));
        // An empty list leaves the function open to other users: alice can call peekdef, which has
        // none. A list that names just one role shuts her out, as with hidden.
        placed.permissions = std::move(permissions);
        placed.markCreated(catalog, false);
        placed.languageHandler = UDFLanguages::createHandler("sql");
        catalog.namespaces.at(s1).functionNames.insert(name, id);
        return id;
    }
    /// Adds the functions
    void SetUp() override {
        SemanaQueryTest::SetUp();
        // The schema held by the analysis is let go before the exclusive guard is taken, and is
        // read again after the guard's scope has closed. Without the second read the tests would
        // analyse without the functions added here.
        analysis->schema = {};
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            TypeWord integer = typeword::make(SqlTypeId::Integer);
            addSQLFunction(catalog, "tf", sqlDefinition("SELECT a + 1 AS x, args.b AS y", {integerParameter("a"), integerParameter("b")}, true, {{"x", integer}, {"y", integer}}));
            addSQLFunction(catalog, "rows", sqlDefinition("SELECT id, name FROM r WHERE id = n", {integerParameter("n")}, true));
            addSQLFunction(catalog, "peek", sqlDefinition("SELECT a FROM secret", {}, true));
            // Same body and same owner as peek, so a difference between the two in a test can come
            // from the SECURITY DEFINER bit alone.
            auto definer = sqlDefinition("SELECT a FROM secret", {}, true);
            definer.options |= 1u << static_cast<uint32_t>(FunctionOption::SecurityDefiner);
            addSQLFunction(catalog, "peekdef", definer);
            addSQLFunction(catalog, "rec", sqlDefinition("SELECT * FROM rec()", {}, true));
            // Scalar functions: hidden may be executed by postgres only;
            // usehidden calls it as invoker, usehiddendef as definer
            TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
            TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
            // Builds a scalar definition: the table option stays off, the body is a bare
            // expression instead of a query, and the result type travels as a single return
            // attribute named r.
            auto scalar = [&](const char* source, std::vector<FunctionParameter> parameters, TypeWord result) { return sqlDefinition(source, std::move(parameters), false, {{"r", result}}); };
            // The one grant goes to role 1, which is also the owner given to the functions here.
            // Callers other than that role therefore fail on the call inside usehidden, not on
            // usehidden itself.
            addSQLFunction(catalog, "hidden", scalar("a + 1", {integerParameter("a")}, nullableInteger), {Permission{1, privilege::Execute}});
            addSQLFunction(catalog, "usehidden", scalar("hidden(a) * 10", {integerParameter("a")}, nullableInteger));
            auto definerCall = scalar("hidden(a) * 10", {integerParameter("a")}, nullableInteger);
            definerCall.options |= 1u << static_cast<uint32_t>(FunctionOption::SecurityDefiner);
            addSQLFunction(catalog, "usehiddendef", definerCall);
            // The body calls the function itself with an unchanged argument and has no condition
            // that ends it, so expansion can stop at nothing but the recursion limit.
            addSQLFunction(catalog, "selfcall", scalar("selfcall(a)", {integerParameter("a")}, nullableInteger));
            auto textParameter = [](const char* name) { return FunctionParameter{name, ParameterType::scalar(typeword::make(SqlTypeId::Text, 0, 0, true)), ParameterMode::In, ""}; };
            addSQLFunction(catalog, "echo", scalar("t", {textParameter("t")}, nullableText));
            addSQLFunction(catalog, "shout", scalar("upper(t)", {textParameter("t")}, nullableText));
            // For a text that fits into 100 characters the cast has nothing to cut, so the result
            // may show the very bytes of the argument. That is the case the test of string
            // lifetimes needs.
            addSQLFunction(catalog, "keep", scalar("cast(t AS varchar(100))", {textParameter("t")}, nullableText));
            addSQLFunction(catalog, "orelse", scalar("coalesce(t, args.u)", {textParameter("t"), textParameter("u")}, nullableText));
            // Same body as orelse with the Strict bit added. The pair shows that the NULL result
            // comes from the option, since coalesce alone would return the argument that is not
            // null.
            auto strictOrElse = scalar("coalesce(t, args.u)", {textParameter("t"), textParameter("u")}, nullableText);
            strictOrElse.options |= 1u << static_cast<uint32_t>(FunctionOption::Strict);
            addSQLFunction(catalog, "strictorelse", strictOrElse);
            // The commit has to come before the end of this block, where the guard is destroyed,
            // and after the last function has been added.
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
    }
    /// Validates a definition; "ok" or the error
    static std::string validate(const FunctionProperties& definition) {
        // outcome turns a thrown error into text, so a refusal can be compared like an ordinary
        // result.
        return outcome([&] {
            SQLUDFLogic().validate(definition);
            return std::string("ok");
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, TableCallsExpandIntoTheBodyJoinedToTheArguments)
// A map over one row computes the arguments, the body's map computes the
// result columns into IUs of their own; each call gets its own IUs
{
    // The left input of the join computes 1 and 2 over a one-row table. The right input is the
    // body, which has no FROM and so starts from an inline table as well.
    EXPECT_EQ(shape("SELECT * FROM tf(1, 2)"), "join(map(inlinetable),map(map(select(inlinetable))))");
    // The declared result columns are not nullable, so neither are the call's
    EXPECT_EQ(columns("SELECT * FROM tf(1, 2)"), "x:integer,y:integer");
    // rows declares no result columns, so names and types come from its query: id and name of r.
    EXPECT_EQ(columns("SELECT * FROM rows(3)"), "id:integer,name:text");
    EXPECT_EQ(shape("SELECT * FROM rows(3)"), "join(map(inlinetable),map(select(tablescan)))");

    // Two calls of the same function in one query show whether the expansion is made anew for each
    // call or shared between them.
    auto query = analyzeQuery("SELECT x FROM tf(1, 2) UNION ALL SELECT x FROM tf(3, 4)");
    ASSERT_EQ(query->output.size(), 1u);
    std::vector<Operator*> joins;
    // Walks the plan with an explicit stack and collects the joins. Since UNION ALL adds no join,
    // each one found stands for a call of tf.
    std::vector<Operator*> pending{query->planRoot.get()};
    while (!pending.empty()) {
        Operator* op = pending.back();
        pending.pop_back();
        if (op->getKind() == OperatorKind::Join) joins.push_back(op);
        // getInput returns null past the last input, which ends the loop without asking for the
        // number of inputs.
        for (unsigned i = 0; Operator* input = op->getInput(i); ++i) pending.push_back(input);
    }
    ASSERT_EQ(joins.size(), 2u);
    // Input 0 is the side that computes the arguments. Were it shared, the second call would read
    // 1 and 2 in place of 3 and 4.
    EXPECT_NE(joins[0]->getInput(0), joins[1]->getInput(0));
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, BodiesRunWithTheCallersRightsUnderTheRecordedSearchPath)
// The body's relations are checked for the caller unless the function is
// SECURITY DEFINER; the search path recorded at creation stays in force
{
    struct Case {
        const char* name;
        const char* user;
        std::vector<std::string> searchPath;
        const char* query;
        const char* expected;
    };
    // peek and peekdef have the same body, so the two rows for alice differ by the definer option
    // alone. In the last row the session path is just s2 and the call has to spell out s1.rows,
    // yet the r inside the body is still found through the recorded s1, s2.
    Case cases[] = {
        {"owner reads", "postgres", {"s1", "s2"}, "SELECT * FROM peek()", "ok"},
        {"invoker denied", "alice", {"s1", "s2"}, "SELECT * FROM peek()", "error 42501 permission denied for table \"secret\""},
        {"definer reads", "alice", {"s1", "s2"}, "SELECT * FROM peekdef()", "ok"},
        {"pinned search path", "postgres", {"s2"}, "SELECT * FROM s1.rows(1)", "ok"},
    };
    for (auto& c : cases) {
        settings.user = c.user;
        settings.searchPath = c.searchPath;
        // User and path are written straight into the settings, so the generation is raised by
        // hand. Something resolved from the settings for the previous case can then be recognised
        // as out of date.
        ++settings.generation;
        EXPECT_EQ(error(c.query), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, SelfExpansionEndsAtTheRecursionLimit)
// Every nested body carries the caller's stack base
{
    // The compared prefix is 11 characters long, "error " plus the five of the SQLSTATE. The
    // message behind it is left open.
    EXPECT_EQ(error("SELECT * FROM rec()").substr(0, 11), "error 54001");
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, ValidationInItsOrder)
// The language's refusals in order, then the errors of the body
{
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    // Breaks two rules, the WINDOW option and an OUT parameter, to show that options are looked at
    // before parameters.
    auto window = sqlDefinition("a", {integerParameter("a", ParameterMode::Out)}, false);
    window.options |= 1u << static_cast<uint32_t>(FunctionOption::Window);
    auto tableParameter = sqlDefinition("1", {integerParameter("a"), FunctionParameter{"t", ParameterType::table(TableParameter{}), ParameterMode::In, ""}}, false);
    // The same finish component is set on a table function and on a scalar one. The first is
    // refused and the second passes, so the component check belongs to table functions.
    auto components = sqlDefinition("SELECT 1", {}, true);
    components.ptfComponents.finish = "f";
    auto scalarComponents = sqlDefinition("1", {}, false);
    scalarComponents.ptfComponents.finish = "f";
    struct Case {
        const char* name;
        FunctionProperties definition;
        const char* expected;
    };
    // Scalar bodies are parsed as an expression, which is why SELECT is a syntax error there.
    // Table bodies need exactly one statement once empty ones are skipped: "SELECT 1;" passes,
    // ";;" has none, and "SELECT 1;; SELECT 2" has two. Result columns are compared by position,
    // so x matches and the second pair reports "z" and "y". With no declared columns there is
    // nothing to compare, and three of them pass.
    Case cases[] = {
        {"window before parameters", window, "error 0A000 SQL does not support WINDOW functions"},
        {"out parameter", sqlDefinition("a", {integerParameter("a"), integerParameter("b", ParameterMode::Out)}, false), "error 0A000 SQL only supports IN parameters"},
        {"table parameter", tableParameter, "error 0A000 SQL does not support table parameters"},
        {"table components", components, "error 0A000 SQL does not support DESCRIBE/START/FULFILL/FINISH WITH FUNCTION"},
        {"scalar components", scalarComponents, "ok"},
        {"scalar over parameters", sqlDefinition("a + args.b", {integerParameter("a"), integerParameter("b")}, false), "ok"},
        {"scalar query", sqlDefinition("SELECT 1", {}, false), "error 42601 syntax error near '*error* SELECT 1', got \"select\", expected identifier or floatliteral or stringliteral or bitstringliteral or hexstringliteral or <operator> or intliteral or '$?'."},
        {"unnamed parameter", sqlDefinition("a", {integerParameter("")}, false), "error 42703 column a does not exist"},
        {"empty body", sqlDefinition("", {}, true), "error 42601 expected SQL statement"},
        {"two queries", sqlDefinition("SELECT 1; SELECT 2", {}, true), "error 42601 only one statement is allowed in SQL table functions"},
        {"insert", sqlDefinition("INSERT INTO r VALUES (1, 'a', 1)", {}, true), "error 42601 only select statements are allowed in SQL table functions"},
        {"values", sqlDefinition("VALUES (1, 'x')", {}, true), "ok"},
        {"trailing semicolon", sqlDefinition("SELECT 1;", {}, true), "ok"},
        {"empty statements only", sqlDefinition(";;", {}, true), "error 42601 expected SQL statement"},
        {"second statement after an empty one", sqlDefinition("SELECT 1;; SELECT 2", {}, true), "error 42601 only one statement is allowed in SQL table functions"},
        {"set operation", sqlDefinition("SELECT 1 AS x UNION SELECT 2", {}, true, {{"x", integer}}), "ok"},
        {"mismatching name", sqlDefinition("SELECT 1 AS x, 2 AS z", {}, true, {{"x", integer}, {"y", integer}}), "error 42601 mismatching attributes \"z\" and \"y\" in SQL table function"},
        {"mismatching count", sqlDefinition("SELECT 1 AS x, 2 AS y, 3 AS z", {}, true, {{"x", integer}, {"y", integer}}), "error 42601 mismatching number of attributes in return type and query of SQL table function"},
        {"undeclared columns", sqlDefinition("SELECT 1 AS p, 2 AS q, 3 AS z", {}, true), "ok"},
        {"unknown table", sqlDefinition("SELECT * FROM nowhere", {}, true), "error 42P01 relation \"nowhere\" does not exist"},
    };
    // The case name is added to the failure message because the loop goes on after a mismatch.
    for (auto& c : cases) EXPECT_EQ(validate(c.definition), c.expected) << c.name;
}
//---------------------------------------------------------------------------
TEST_F(SQLFunctions, ScalarBodiesReadTheParameterIUs)
// By name and as args.name alike; each compilation makes new IUs
{
    // Reads the one parameter in both spellings, so the two references must lead to the same IU.
    auto definition = sqlDefinition("a + args.a", {integerParameter("a")}, false);
    // These vectors own the parameter IUs, while the compiled body refers to them by plain
    // pointer. They are declared before the body and so are destroyed after it.
    std::vector<std::unique_ptr<IU>> first, second;
    auto body = SQLUDFLogic::compileScalarBody(definition, first, nullptr);
    SQLUDFLogic::compileScalarBody(definition, second, nullptr);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].get(), second[0].get());
    // The IU stays unnamed although the parameter is called a; the name is needed just to resolve
    // the body.
    EXPECT_EQ(first[0]->name, "");
    std::vector<IU*> read;
    // Returning true lets the walk go on after a reference. The test needs that to see both
    // operands of the addition.
    body->forEachIURef([&](IURefExpression& ref) {
        read.push_back(ref.getIU());
        return true;
    });
    // Pointers are compared, not names: a and args.a must both give the IU handed out in first.
    EXPECT_EQ(read, (std::vector<IU*>{first[0].get(), first[0].get()}));
    // The question mark shows a nullable result, which follows from the nullable parameter.
    EXPECT_EQ(typeText(body->getType()), "integer?");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Helpers of the call tests
class SQLCalls : public SQLFunctions {
    protected:
    /// A call of a function of s1 by name
    std::unique_ptr<Expression> callOf(const char* name, std::vector<std::unique_ptr<Expression>> arguments) {
        // The name must be one that SetUp has added, because the entry found is read at once.
        // Going through the id gives the expression the same catalog function that a query would
        // get.
        uint32_t id = database.getCatalog()->namespaces.at(s1).functionNames.find(name)->value;
        std::vector<ExpressionPtr> owned;
        // The arguments move into the call expression, which owns them from then on.
        for (auto& argument : arguments) owned.emplace_back(nullptr, std::move(argument));
        return std::make_unique<UDFExpression>(id, &database.getCatalog()->functions.at(id), std::move(owned));
    }
    /// The rights of a user
    ResolvedSessionSettings rightsOf(const char* user) {
        // Works on a copy, so asking for the rights of alice does not change the user of the
        // fixture's own settings.
        SessionSettings caller = settings;
        caller.user = user;
        ResolvedSessionSettings rights;
        caller.resolve(*database.getCatalog(), rights);
        return rights;
    }
    /// The text of the call's value over the arguments, or its error
    std::string run(expressiontest::ExpressionRun& call, std::vector<Value> arguments) {
        return outcome([&] {
            // The type of the expression serves as the result type, and emitExpressionRun receives
            // the run object as its context. Errors raised while the body is compiled and errors
            // raised while it runs thus end up in the same returned text.
            Value result = evaluateValueOperation(call.expression->getType(), static_cast<uint32_t>(arguments.size()), arguments.data(), &expressiontest::emitExpressionRun, &call, 0);
            return result.toText();
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SQLCalls, ScalarCallsRunTheBodyUnderTheCallersRights)
// EXECUTE of the functions the body calls is checked for the caller unless
// the function runs as its definer
{
    TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
    struct Case {
        const char* name;
        const char* function;
        const char* user;
        const char* expected;
    };
    const Case cases[] = {
        {"owner calls", "usehidden", "postgres", "50"},
        {"invoker denied", "usehidden", "alice", "error 42501 permission denied for call to \"hidden\""},
        {"definer runs", "usehiddendef", "alice", "50"},
        {"direct call", "hidden", "postgres", "5"},
    };
    for (auto& c : cases) {
        // The IU is declared before the call and the run that point to it, so it outlives both.
        // The same holds for the rights below, of which the run keeps just the address.
        IU x(nullableInteger, "x");
        std::vector<std::unique_ptr<Expression>> arguments;
        arguments.push_back(std::make_unique<IURefExpression>(&x));
        auto call = callOf(c.function, std::move(arguments));
        ResolvedSessionSettings rights = rightsOf(c.user);
        expressiontest::ExpressionRun run(call.get(), {&x});
        run.callerRights = &rights;
        // With x = 4, hidden gives 4 + 1 = 5 and usehidden gives 5 * 10 = 50. The qualified
        // this->run is needed because the local variable run hides the method.
        EXPECT_EQ(this->run(run, {Value::makeInt32(nullableInteger, 4)}), c.expected) << c.name;
        // For the cases that succeed, the same run object is evaluated again with NULL. These
        // functions are not strict, so the NULL comes from a + 1 and is passed on by the
        // multiplication.
        if (std::string(c.expected).substr(0, 5) != "error") {
            EXPECT_EQ(this->run(run, {Value::makeNull(nullableInteger)}), "NULL") << c.name;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLCalls, CallsNeedACallerAndEndAtTheRecursionLimit)
// Without a caller the body is never analysed under the definer's rights
{
    TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
    IU x(nullableInteger, "x");
    std::vector<std::unique_ptr<Expression>> arguments;
    arguments.push_back(std::make_unique<IURefExpression>(&x));
    auto call = callOf("usehidden", std::move(arguments));
    // callerRights is left unset on purpose. The call has to stop with an error of its own instead
    // of falling back on the rights of the function's owner.
    expressiontest::ExpressionRun anonymous(call.get(), {&x});
    EXPECT_EQ(run(anonymous, {Value::makeInt32(nullableInteger, 1)}), "error XX000 SQL function call without a caller");

    // The vector was moved from, so it is cleared to give it a known state before it is used
    // again.
    arguments.clear();
    arguments.push_back(std::make_unique<IURefExpression>(&x));
    auto self = callOf("selfcall", std::move(arguments));
    ResolvedSessionSettings rights = rightsOf("postgres");
    expressiontest::ExpressionRun recursive(self.get(), {&x});
    recursive.callerRights = &rights;
    // As with the table function, the SQLSTATE alone is compared. The limit has to be hit while
    // bodies are nested inside each other, before a value can be computed.
    EXPECT_EQ(run(recursive, {Value::makeInt32(nullableInteger, 1)}).substr(0, 11), "error 54001");
}
//---------------------------------------------------------------------------
TEST_F(SQLCalls, ComputedStringArgumentsOutliveTheResultsThatShowThem)
// A computed argument is freed after the body, unless the body's result is
// that argument, which the caller then owns
{
    TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
    // At 35 bytes the text does not fit into the value itself. Its bytes live elsewhere, so it
    // matters who frees them and when.
    const std::string text = "a text longer than an inline string";
    std::string upper = text;
    // The cast to unsigned char is required because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* name;
        const char* outer;
        bool secondArgument;
        std::string expected;
    };
    // The outer functions differ in how the result relates to the argument: echo hands it back,
    // shout makes a new string from it, orelse picks it over a second one, and keep casts it. The
    // expected text is the same, since upper-casing twice changes nothing.
    const Case cases[] = {
        {"the argument itself", "echo", false, upper},
        {"computed from it", "shout", false, upper},
        {"chosen from two", "orelse", true, upper},
        {"cast keeping its input", "keep", false, upper},
    };
    ResolvedSessionSettings rights = rightsOf("postgres");
    for (auto& c : cases) {
        IU x(nullableText, "x");
        std::vector<std::unique_ptr<Expression>> inner;
        inner.push_back(std::make_unique<IURefExpression>(&x));
        std::vector<std::unique_ptr<Expression>> arguments;
        // The inner shout makes the argument a computed string, one that has to be freed. A plain
        // reference to x would not create that duty.
        arguments.push_back(callOf("shout", std::move(inner)));
        if (c.secondArgument) arguments.push_back(std::make_unique<IURefExpression>(&x));
        auto call = callOf(c.outer, std::move(arguments));
        expressiontest::ExpressionRun run(call.get(), {&x});
        run.callerRights = &rights;
        EXPECT_EQ(this->run(run, {Value::makeText(nullableText, text)}), c.expected) << c.name;
        // The second evaluation uses the same run object and a fresh input value, so a string
        // wrongly released or kept by the first has a chance to show.
        EXPECT_EQ(this->run(run, {Value::makeText(nullableText, text)}), c.expected) << c.name << " again";
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLCalls, StrictCallsAreNullForANullArgument)
// The body is not run; a computed string argument is freed all the same
{
    TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
    const std::string first = "the first text, longer than inline", second = "the second text, longer than inline";
    std::string upper = first;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Value null = Value::makeNull(nullableText);
    struct Case {
        const char* function;
        bool firstNull, secondNull;
        std::string expected;
    };
    // Take first = NULL and second set: shout(NULL) is NULL, so orelse falls through to the second
    // text unchanged, while strictorelse returns NULL. The last row has no NULL, which proves that
    // the strict function does run its body when it may.
    const Case cases[] = {
        {"orelse", false, true, upper},
        {"strictorelse", false, true, "NULL"},
        {"orelse", true, false, second},
        {"strictorelse", true, false, "NULL"},
        {"strictorelse", false, false, upper},
    };
    ResolvedSessionSettings rights = rightsOf("postgres");
    for (auto& c : cases) {
        IU x(nullableText, "x"), y(nullableText, "y");
        std::vector<std::unique_ptr<Expression>> inner;
        inner.push_back(std::make_unique<IURefExpression>(&x));
        std::vector<std::unique_ptr<Expression>> arguments;
        arguments.push_back(callOf("shout", std::move(inner)));
        arguments.push_back(std::make_unique<IURefExpression>(&y));
        auto call = callOf(c.function, std::move(arguments));
        expressiontest::ExpressionRun run(call.get(), {&x, &y});
        run.callerRights = &rights;
        // The values stand in the order of the IUs given to the run, x and then y. The inner shout
        // reads x, so firstNull makes the computed argument NULL.
        std::vector<Value> values{c.firstNull ? null : Value::makeText(nullableText, first), c.secondNull ? null : Value::makeText(nullableText, second)};
        // The two flags are printed as 0 or 1 and tell apart the rows that name the same function.
        EXPECT_EQ(this->run(run, values), c.expected) << c.function << " " << c.firstNull << c.secondNull;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
