/*
 * Runs CREATE FUNCTION statements through the semantic analysis and compares what comes out, as
 * one line of text, with an expected string. The fixture's analyze turns a successful statement
 * into schema, owner, name and definition, the last written by describeFunction, and a refusal
 * into "error", SQLSTATE and message, so one table of cases can hold both. The tests share that
 * path and differ in their statements; the last one first switches the session to a role with
 * fewer rights. A change to the text format therefore touches the expected strings of every test
 * here that expects a definition.
 */
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/CreateFunctionStatement.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscreatefunctiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::semanatest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The names of the function options by bit
const char* const functionOptionNames[] = {"table", "window", "immutable", "stable", "volatile", "leakproof", "notleakproof", "calledonnull", "strict", "securityinvoker", "securitydefiner", "parallelunsafe", "parallelrestricted", "parallelsafe"};
/// The names of the parameter modes
const char* const parameterModeNames[] = {"", " in", " out", " inout", " variadic"};
//---------------------------------------------------------------------------
/// A function definition as text: parameters, result columns, language,
/// options, cost and rows when set, body and the components given
string describeFunction(const FunctionProperties& properties) {
    // The opening parenthesis also serves the separator below: a result longer than one character
    // means a parameter has been written already, so a comma is due.
    string result = "(";
    for (auto& parameter : properties.parameters) {
        if (result.size() > 1) result += ", ";
        // An unnamed parameter leaves no stray space: "f(int)" reads "(integer?)", while "a int"
        // reads "(a integer?)".
        result += parameter.name.empty() ? "" : parameter.name + " ";
        // A table parameter has no scalar type to ask for, so isScalar must be tested before
        // scalarType is called. "t TABLE WITH ROW SEMANTICS" reads "t table".
        result += parameter.type.isScalar() ? typeText(parameter.type.scalarType()) : "table";
        // The numeric value of the mode is the index, so the name table must keep the order of the
        // enum. The first entry is empty and stands for a parameter written without a mode, which
        // keeps "a int" apart from "IN b text", shown as "b text? in".
        result += parameterModeNames[static_cast<uint32_t>(parameter.mode)];
        // The default is text, and empty text means none was given. It is printed as the analysis
        // stored it, which lets the Defaults test see the schemas added to function names.
        if (!parameter.defaultValue.empty()) result += " = " + parameter.defaultValue;
    }
    // No space follows the arrow because each later piece brings its own leading space. Without
    // result columns the language comes next, as in "() -> sql".
    result += ") ->";
    // A scalar result is a single attribute with an empty name, so RETURNS int reads ":integer?"
    // and RETURNS int NOT NULL reads ":integer". No RETURNS clause and a bare RETURNS TABLE both
    // print nothing here; the "table" option tells them apart.
    for (auto& attribute : properties.returnAttributes) result += " " + attribute.name + ":" + typeText(attribute.type);
    // The language keeps the case it has in the definition: LANGUAGE 'SQL' prints SQL, not sql.
    result += " " + properties.language + " [";
    // The bound must equal the number of entries in functionOptionNames, and entry n names bit n.
    // Options come out in bit order and once each, whatever the statement says: "IMMUTABLE
    // IMMUTABLE STRICT ... WINDOW" starts with "window immutable". A result still ending in "["
    // marks the first option, which takes no space before it.
    for (uint32_t bit = 0; bit < 14; ++bit)
        if (properties.options & (1u << bit)) result += string(result.back() == '[' ? "" : " ") + functionOptionNames[bit];
    result += "]";
    // Zero counts as not set and is left out. The cast drops any fraction, so COST 2.9 is expected
    // as "cost=2".
    if (properties.executionCost != 0) result += " cost=" + to_string(static_cast<int64_t>(properties.executionCost));
    if (properties.resultRows != 0) result += " rows=" + to_string(static_cast<int64_t>(properties.resultRows));
    // The body is printed even when empty, so a function given only by FULFILL WITH FUNCTION g
    // reads "as '' fulfill=g".
    result += " as '" + properties.source + "'";
    // The symbol is the second string of AS: AS 'obj.so', 'sym' gives "as 'obj.so', 'sym'".
    if (!properties.symbol.empty()) result += ", '" + properties.symbol + "'";
    // Appends to result in place through the captured reference. A component that is not set adds
    // nothing, so plain functions end after the body.
    auto component = [&result](const char* name, const optional<string>& value) {
        if (value) result += string(" ") + name + "=" + *value;
    };
    // The order of these four calls fixes the order in the text, independent of the order of the
    // clauses in the statement.
    component("describe", properties.ptfComponents.describe);
    component("start", properties.ptfComponents.start);
    component("fulfill", properties.ptfComponents.fulfill);
    component("finish", properties.ptfComponents.finish);
    return result;
}
//---------------------------------------------------------------------------
/// CREATE FUNCTION analysed through the dispatch, with the search path s1, s2
class SemanticAnalysisCreateFunction : public SemanaStatementTest {
    protected:

    /// Makes the search path s1, s2 the session's
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        // Set after the catalog's own set-up, so nothing done there can replace it. The order
        // matters: an unqualified new function goes to s1, while an existing one is found along
        // the whole path, as with g, which the Defaults test expects as s2.g.
        settings.searchPath = {"s1", "s2"};
    }
    /// Analyses a statement; the result is the statement's schema, owner, name and definition
    string analyze(const string& text) {
        // The whole analysis runs inside outcome, which makes a refusal a string as well. The
        // lambda returns a value, so the checks in it have to be EXPECT and not ASSERT, which
        // needs a void function.
        return outcome([&] {
            auto statement = analyzeText(text);
            // The cast is on a reference, so a statement of another class throws instead of giving
            // null. create points into statement, which must live until the description is built.
            auto& create = dynamic_cast<CreateFunctionStatement&>(*statement);
            EXPECT_EQ(create.getKind(), statementkind::CreateFunction);
            EXPECT_FALSE(create.orReplace);
            // Schemas other than s1 and s2 appear by id, as "#" and the number. The privileges
            // test builds its expected text for the schema mine the same way.
            string schemaName = create.namespaceId == s1 ? "s1" : create.namespaceId == s2 ? "s2" : "#" + to_string(create.namespaceId);
            return schemaName + "." + create.name + " by " + to_string(create.ownerId) + " " + describeFunction(create.properties);
        });
    }
    /// The role alice, no superuser, and the schema mine it owns
    uint32_t alice = 0, mine = 0;

    /// Adds alice and mine and makes alice the session's role
    void becomeAlice() {
        // addRole writes the id of the new schema through the pointer. Until this has run alice
        // and mine are both 0, so a test must call becomeAlice before it uses them.
        alice = addRole("alice", "mine", &mine);
        // Later analyses run as alice. Without this call the session's role is the one the other
        // tests expect as owner 1.
        settings.user = "alice";
    }
};
//---------------------------------------------------------------------------
/// A case: a statement and its outcome
struct Case {
    /// The statement
    const char* text;
    /// The outcome
    const char* expected;
};
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisCreateFunction, Definitions)
// Parameters, results and options into the definition
{
    // A question mark after a type means it can be null. NOT NULL after RETURNS TABLE (a int, b
    // text) reaches both columns, giving "a:integer b:text". OUT and INOUT parameters stay in the
    // parameter list and add no result column after the arrow.
    Case cases[] = {
        {"CREATE FUNCTION f() RETURNS int AS 'select 1' LANGUAGE sql", "s1.f by 1 () -> :integer? sql [] as 'select 1'"},
        {"CREATE FUNCTION s2.\"Fn\"(a int, IN b text, c OUT bigint, INOUT d int ARRAY) LANGUAGE 'SQL' AS $$x$$", "s2.Fn by 1 (a integer?, b text? in, c bigint? out, d integer[]? inout) -> SQL [] as 'x'"},
        {"CREATE FUNCTION f(int, t TABLE WITH ROW SEMANTICS) RETURNS TABLE (a int, \"B\" text) LANGUAGE sql AS 'q'", "s1.f by 1 (integer?, t table) -> a:integer? B:text? sql [table] as 'q'"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE x FULFILL WITH FUNCTION g", "s1.f by 1 () -> x [table] as '' fulfill=g"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE x DESCRIBE WITH FUNCTION d START WITH FUNCTION s FINISH WITH FUNCTION e AS 'b'", "s1.f by 1 () -> x [table] as 'b' describe=d start=s finish=e"},
        {"CREATE FUNCTION f() RETURNS int NOT NULL LANGUAGE sql AS 'select 1'", "s1.f by 1 () -> :integer sql [] as 'select 1'"},
        {"CREATE FUNCTION f() RETURNS TABLE (a int, b text) NOT NULL LANGUAGE sql AS 'q'", "s1.f by 1 () -> a:integer b:text sql [table] as 'q'"},
        {"CREATE FUNCTION f() LANGUAGE c AS 'obj.so', 'sym'", "s1.f by 1 () -> c [] as 'obj.so', 'sym'"},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'q' COST 2.9 ROWS 10", "s1.f by 1 () -> :integer? sql [] cost=2 rows=10 as 'q'"},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'q' IMMUTABLE IMMUTABLE STRICT LEAKPROOF SECURITY DEFINER PARALLEL SAFE PARALLEL SAFE WINDOW",
         "s1.f by 1 () -> :integer? sql [window immutable leakproof strict securitydefiner parallelsafe] as 'q'"},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'q' STABLE CALLED ON NULL INPUT NOT LEAKPROOF EXTERNAL SECURITY INVOKER PARALLEL \"restricted\"",
         "s1.f by 1 () -> :integer? sql [stable notleakproof calledonnull securityinvoker parallelrestricted] as 'q'"},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'q' VOLATILE RETURNS NULL ON NULL INPUT PARALLEL UNSAFE", "s1.f by 1 () -> :integer? sql [volatile strict parallelunsafe] as 'q'"},
        // WITH (...) is accepted and ignored
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'q' WITH (isStrict)", "s1.f by 1 () -> :integer? sql [] as 'q'"},
    };
    // The statement is streamed so that a failure names its case, and the loop goes on to the
    // others. The cases share one fixture and define s1.f repeatedly, so each expects an outcome
    // untouched by those before it.
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisCreateFunction, Defaults)
// Defaults are checked against the parameter type and kept with explicit schemas
{
    // A string literal is converted to the parameter type as a check, yet kept as written: '7' for
    // an int stays "'7'", and 'x' fails with 22P02. A value of another type, such as true, gives
    // 42804. After the first default, later parameters need one too, even an OUT parameter, which
    // can't have any. Function names gain their schema, so g(abs(-1)::text) becomes
    // s2.g(pg_catalog.abs(-1)::text) and no longer depends on the search path.
    Case cases[] = {
        {"CREATE FUNCTION f(a int DEFAULT 1, b text = 'x' || 'y') LANGUAGE sql AS 'q'", "s1.f by 1 (a integer? = 1, b text? = 'x' || 'y') -> sql [] as 'q'"},
        {"CREATE FUNCTION h(a bigint DEFAULT f(1, 2), b text DEFAULT s2.g('x'), c int DEFAULT g(abs(-1)::text)) LANGUAGE sql AS 'q'",
         "s1.h by 1 (a bigint? = s1.f(1, 2), b text? = s2.g('x'), c integer? = s2.g(pg_catalog.abs(-1)::text)) -> sql [] as 'q'"},
        {"CREATE FUNCTION f(a int DEFAULT 1, INOUT b int DEFAULT 2) LANGUAGE sql AS 'q'", "s1.f by 1 (a integer? = 1, b integer? inout = 2) -> sql [] as 'q'"},
        {"CREATE FUNCTION f(a int DEFAULT '7') LANGUAGE sql AS 'q'", "s1.f by 1 (a integer? = '7') -> sql [] as 'q'"},
        {"CREATE FUNCTION f(a int DEFAULT 'x') LANGUAGE sql AS 'q'", "error 22P02 invalid number format: invalid characters"},
        {"CREATE FUNCTION f(a int DEFAULT true) LANGUAGE sql AS 'q'", "error 42804 default argument has incorrect type"},
        {"CREATE FUNCTION f(a int DEFAULT nosuch) LANGUAGE sql AS 'q'", "error 42703 column nosuch does not exist"},
        {"CREATE FUNCTION f(a int DEFAULT 1, b int) LANGUAGE sql AS 'q'", "error 42601 default argument is required"},
        {"CREATE FUNCTION f(a int DEFAULT 1, OUT b int) LANGUAGE sql AS 'q'", "error 42601 default argument is required"},
        {"CREATE FUNCTION f(OUT a int DEFAULT 1) LANGUAGE sql AS 'q'", "error 42601 only input parameters can have default arguments"},
        {"CREATE FUNCTION f(VARIADIC a int ARRAY DEFAULT 1) LANGUAGE sql AS 'q'", "error 42601 only input parameters can have default arguments"},
        {"CREATE FUNCTION f(t TABLE DEFAULT 1) LANGUAGE sql AS 'q'", "error 42601 table parameters can't have default arguments"},
        // A variadic parameter may follow a default; it is refused after the whole list
        {"CREATE FUNCTION f(a int DEFAULT 1, VARIADIC b int ARRAY) LANGUAGE sql AS 'q'", "error 0A000 VARIADIC parameters not implemented yet"},
        {"CREATE FUNCTION f(VARIADIC a int ARRAY, b int DEFAULT true) LANGUAGE sql AS 'q'", "error 42804 default argument has incorrect type"},
        {"CREATE FUNCTION f(VARIADIC a int ARRAY, VARIADIC b int ARRAY) LANGUAGE sql AS 'q'", "error 42601 only one VARIADIC parameter is allowed"},
    };
    // Refusals are compared as text like definitions, so a statement accepted by mistake fails
    // with the definition it produced.
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisCreateFunction, Refusals)
// Each refusal with its message; the order of the checks decides which one a statement reports
{
    // Several statements hold two errors to pin the order: OR REPLACE is reported before the wrong
    // default, and a missing LANGUAGE before a missing body. FULFILL WITH FUNCTION and AS fill the
    // same place, hence "duplicate AS" when both appear. Quoting keeps the case of a PARALLEL
    // option, so "SAFE" in quotes is unknown although "restricted" in quotes is accepted in
    // Definitions.
    Case cases[] = {
        {"CREATE OR REPLACE FUNCTION f(a int DEFAULT true) LANGUAGE sql AS 'q'", "error 0A000 CREATE OR REPLACE FUNCTION not implemented yet"},
        {"CREATE FUNCTION a.b.c() LANGUAGE sql AS 'q'", "error 42601 improper qualified name (too many dotted names): a.b.c"},
        {"CREATE FUNCTION f(a t.a%TYPE) LANGUAGE sql AS 'q'", "error 0A000 %TYPE is not implemented yet"},
        {"CREATE FUNCTION f() RETURNS t.a%TYPE LANGUAGE sql AS 'q'", "error 0A000 %TYPE is not implemented yet"},
        {"CREATE FUNCTION f() RETURNS TABLE (a t.a%TYPE) LANGUAGE sql AS 'q'", "error 0A000 %TYPE is not implemented yet"},
        {"CREATE FUNCTION f() RETURNS TABLE (a TABLE) LANGUAGE sql AS 'q'", "error XX000 invalid AST node encountered"},
        {"CREATE FUNCTION f() RETURNS nosuchtype LANGUAGE sql AS 'q'", "error 42704 type \"nosuchtype\" does not exist"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' AS 'r'", "error 42601 duplicate AS"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE sql FULFILL WITH FUNCTION g AS 'r'", "error 42601 duplicate AS"},
        {"CREATE FUNCTION f() LANGUAGE sql LANGUAGE sql AS 'q'", "error 42601 duplicate LANGUAGE"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' COST 1 COST 1", "error 42601 duplicate COST"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' ROWS 1 ROWS 2", "error 42601 duplicate ROWS"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' COST -1", "error 42601 negative value for COST is invalid"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' ROWS -0.5", "error 42601 negative value for ROWS is invalid"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' IMMUTABLE STABLE", "error 42601 conflicting options IMMUTABLE, STABLE, and VOLATILE"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' VOLATILE IMMUTABLE", "error 42601 conflicting options IMMUTABLE, STABLE, and VOLATILE"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' STRICT CALLED ON NULL INPUT", "error 42601 conflicting options CALLED ON NULL INPUT and STRICT"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' LEAKPROOF NOT LEAKPROOF", "error 42601 conflicting options LEAKPROOF and NOT LEAKPROOF"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' SECURITY INVOKER SECURITY DEFINER", "error 42601 conflicting options SECURITY INVOKER and SECURITY DEFINER"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' PARALLEL SAFE PARALLEL UNSAFE", "error 42601 conflicting options PARALLEL UNSAFE, PARALLEL RESTRICTED, and PARALLEL SAFE"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' PARALLEL fast", "error 42601 unknown PARALLEL option"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' PARALLEL \"SAFE\"", "error 42601 unknown PARALLEL option"},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'q' DESCRIBE WITH FUNCTION d", "error 42601 DESCRIBE/START/FULFILL/FINISH WITH FUNCTION can only be used with table functions"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE sql AS 'q' START WITH FUNCTION a START WITH FUNCTION b", "error 42601 duplicate START WITH FUNCTION"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE sql AS 'q' FINISH WITH FUNCTION a FINISH WITH FUNCTION b", "error 42601 duplicate FINISH WITH FUNCTION"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE sql AS 'q' DESCRIBE WITH FUNCTION a DESCRIBE WITH FUNCTION b", "error 42601 duplicate DESCRIBE WITH FUNCTION"},
        {"CREATE FUNCTION f() RETURNS TABLE LANGUAGE sql FULFILL WITH FUNCTION a FULFILL WITH FUNCTION b", "error 42601 duplicate FULFILL WITH FUNCTION"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' SET search_path = s1", "error 0A000 SET/RESET clause not implemented yet"},
        {"CREATE FUNCTION f() LANGUAGE sql AS 'q' TRANSFORM FOR TYPE int", "error 0A000 TRANSFORM not implemented yet"},
        {"CREATE FUNCTION f() RETURNS int IMMUTABLE", "error 42601 missing LANGUAGE"},
        {"CREATE FUNCTION f() AS 'q'", "error 42601 missing LANGUAGE"},
        {"CREATE FUNCTION f() LANGUAGE sql", "error 42601 missing AS or FULFILL WITH FUNCTION"},
        // The schema is looked up only after everything else was checked
        {"CREATE FUNCTION nosuch.f() LANGUAGE sql AS 'q' COST -1", "error 42601 negative value for COST is invalid"},
        {"CREATE FUNCTION nosuch.f() LANGUAGE sql AS 'q'", "error 3F000 schema \"nosuch\" does not exist"},
        {"CREATE FUNCTION pg_catalog.f() LANGUAGE sql AS 'q'", "error 42501 permission denied for schema pg_catalog"},
    };
    // These run as role 1, which may set LEAKPROOF as Definitions shows, and still pg_catalog is
    // refused to it.
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisCreateFunction, PrivilegesOfARoleThatIsNoSuperuser)
// LEAKPROOF needs a superuser; CREATE on the schema needs ownership or a grant
{
    // Must come first: as role 1 the LEAKPROOF option and the schema s1 would both be accepted.
    becomeAlice();
    // alice may not create in s1 either, so this message shows that the option is checked before
    // the schema.
    EXPECT_EQ(analyze("CREATE FUNCTION f() LANGUAGE sql AS 'q' LEAKPROOF"), "error 42501 LEAKPROOF may only be set by a superuser");
    // The conflict is found before the superuser check, so the code is 42601 and not 42501.
    EXPECT_EQ(analyze("CREATE FUNCTION f() LANGUAGE sql AS 'q' NOT LEAKPROOF LEAKPROOF"), "error 42601 conflicting options LEAKPROOF and NOT LEAKPROOF");
    // The same statement without the option gets as far as the schema. The unqualified name is
    // tied to s1, the first in the path, and the refusal doesn't move on to s2.
    EXPECT_EQ(analyze("CREATE FUNCTION f() LANGUAGE sql AS 'q'"), "error 42501 permission denied for schema s1");
    // A qualified name is checked against its own schema, and the message gives that name without
    // quotes, with its capitals and space.
    EXPECT_EQ(analyze("CREATE FUNCTION \"My Schema\".f() LANGUAGE sql AS 'q'"), "error 42501 permission denied for schema My Schema");

    // Owning the schema is enough
    EXPECT_EQ(analyze("CREATE FUNCTION mine.f() LANGUAGE sql AS 'q'"), "#" + to_string(mine) + ".f by " + to_string(alice) + " () -> sql [] as 'q'");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
