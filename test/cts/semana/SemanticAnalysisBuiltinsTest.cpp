#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Version.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisbuiltinstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A tree as text: operations as op<code>(...), the rest as the shared
/// describer writes them
std::string describe(Expression& e) {
    std::string type = ":" + semanatest::typeText(e.getType());
    auto operation = [&](uint32_t code, std::initializer_list<Expression*> operands) {
        std::string text = "op" + std::to_string(code) + "(";
        for (Expression* operand : operands) text += (text.back() == '(' ? "" : ", ") + describe(*operand);
        return text + ")" + type;
    };
    switch (e.getKind()) {
        case ExpressionKind::Unary: return operation(static_cast<UnaryExpression&>(e).getOperation(), {e.getChildSlot(0)->get()});
        case ExpressionKind::Binary: return operation(static_cast<BinaryExpression&>(e).getOperation(), {e.getChildSlot(0)->get(), e.getChildSlot(1)->get()});
        case ExpressionKind::Nary: {
            auto& nary = static_cast<NaryExpression&>(e);
            std::string text = "op" + std::to_string(nary.getOperation()) + "(";
            for (auto& argument : nary.getArguments()) text += (text.back() == '(' ? "" : ", ") + describe(*argument);
            return text + ")" + type;
        }
        case ExpressionKind::Cast: return "cast(" + describe(**e.getChildSlot(0)) + ")" + type;
        default: return semanatest::describeExpression(e);
    }
}
//---------------------------------------------------------------------------
/// The context with builtin calls parsed from text
class BuiltinCalls : public semanatest::SemanaContextTest {
    protected:
    /// The scope of the analysed arguments
    Scope scope{nullptr};
    /// The input operator slot
    OperatorPtr input;

    /// Analyses a call text as a builtin call; "ok" or the error
    std::string analyze(const std::string& text) {
        return outcome([&] {
            AnalyzedExpression out;
            semanatest::analyzeFirstBuiltinCall(analysis, expression(text), out, scope, input);
            return std::string("ok");
        });
    }
};
//---------------------------------------------------------------------------
/// Calls analysed through the expression entry with the catalog's function
/// lookup, over a scope without columns
class ScalarBuiltins : public semanatest::SemanaCatalogTest {
    protected:
    /// The scope
    Scope scope{nullptr};
    /// The input slot
    OperatorPtr input;
    /// The parse trees
    ParseArena arena;
    /// The parsed texts
    std::vector<std::unique_ptr<std::string>> texts;

    /// The outcome of analysing an expression text
    std::string analyze(const std::string& text) {
        return outcome([&] {
            const ParseNode* node = parseExpression(arena, *texts.emplace_back(std::make_unique<std::string>(text)));
            EXPECT_TRUE(node) << text;
            AnalyzedExpression result;
            analysis->analyzeExpression(result, *node, scope, input, false);
            return describe(*result.expression);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BuiltinCalls, ClausesOnlyAggregatesMayCarry) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (auto& c : std::initializer_list<Case>{
             {"upper(x) FILTER (WHERE x > 1)", "error 42809 FILTER specified, but upper is not an aggregate function"},
             {"abs(DISTINCT x)", "error 42809 DISTINCT specified, but abs is not an aggregate function"},
             {"abs(ALL x)", "error 42809 ALL specified, but abs is not an aggregate function"},
             {"abs(*)", "error 42809 (*) specified, but abs is not an aggregate function"},
             {"abs(x ORDER BY x)", "error 42809 ORDER BY specified, but abs is not an aggregate function"},
             {"abs(x) OVER ()", "error 42809 OVER specified, but abs is not an aggregate function"},
             // With several, ORDER BY is reported first
             {"abs(DISTINCT x ORDER BY x)", "error 42809 ORDER BY specified, but abs is not an aggregate function"},
             {"abs(*) OVER ()", "error 42809 OVER specified, but abs is not an aggregate function"},
             {"generate_series(1, 3) FILTER (WHERE true)", "error 42809 FILTER specified, but generate_series is not an aggregate function"},
             {"generate_series(1, 3) OVER ()", "error 42809 OVER specified, but generate_series is not an aggregate function"},
             // A table function checks the rest itself; without an input it has nothing to join
             {"generate_series(DISTINCT 1, 3)", "error 42601 subqueries are not supported in the current context"},
             // Aggregates and window functions go to their own analyses, whatever they carry
             {"sum(x) FILTER (WHERE x > 1)", "error 42803 aggregate functions are not allowed here"},
             {"count(*)", "error 42803 aggregate functions are not allowed here"},
             {"rank(DISTINCT x) OVER ()", "error 42P20 window functions are not allowed here"},
             {"abs(TABLE (t))", "error 0A000 calling scalar function abs with table arguments not implemented yet"},
             {"abs(x => 1)", "ok"},
         })
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(BuiltinCalls, ArgumentsLoseNamesKeepCollations) {
    const ParseNode* call = findNode(&expression("abs(1, x => 2)"), ParseNodeKind::FunctionCall);
    std::vector<SemanticAnalysis::FunctionArgument> arguments;
    SemanticAnalysis::collectFunctionArguments(arguments, call->child(1));
    ASSERT_EQ(arguments.size(), 2u);
    arguments[1].value.emplace(std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), 5)), CollationInfo{{}, CollationDerivation::Explicit});
    auto values = analysis.builtinArguments(arguments, "abs", scope, input);
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(values[0].expression->getKind(), ExpressionKind::Const);
    EXPECT_EQ(static_cast<ConstExpression&>(*values[0].expression).getValue().getInt32(), 1);
    // An argument analysed before is not analysed again
    EXPECT_EQ(static_cast<ConstExpression&>(*values[1].expression).getValue().getInt32(), 5);
    // The collations go on to the call, whose result derives its own
    EXPECT_EQ(values[0].collation.derivation, CollationDerivation::None);
    EXPECT_EQ(values[1].collation.derivation, CollationDerivation::Explicit);
    for (auto& value : values) EXPECT_TRUE(value.expression->getParent().isNull());
}
//---------------------------------------------------------------------------
TEST_F(ScalarBuiltins, OperationsAndArgumentAdaptations)
// Each function maps to its operation; defaults, reordering, casts and the
// choice by count happen before the lookup
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"abs(1)", "op0(1:integer):integer"},
        {"ceil(1.5)", "op10(1.5:numeric(2,1)):numeric(3,1)"},
        {"ceiling(1.5)", "op10(1.5:numeric(2,1)):numeric(3,1)"},
        {"mod(7, 2)", "op76(7:integer, 2:integer):integer"},
        {"substr('hello', 2)", "op161(hello:text, 2:integer):text"},
        {"substr('hello', 2, 3)", "op161(hello:text, 2:integer, 3:integer):text"},
        {"length('abc')", "op11(abc:text):integer"},
        {"char_length('abc')", "op11(abc:text):integer"},
        {"length(bytea 'abc')", "op51(\\x616263:bytea):integer"},
        {"length('abc', 'UTF8')", "op124(cast(abc:text):bytea, UTF8:text):integer"},
        {"length()", "error 42883 too few arguments in call to length"},
        {"length('a', 'b', 'c')", "error 42883 too many arguments in call to length"},
        {"btrim('  x  ')", "op165(  x  :text,  :text):text"},
        {"btrim('x', 'ab')", "op165(x:text, ab:text):text"},
        {"btrim(bytea 'x', 'ab')", "op165(\\x78:bytea, cast(ab:text):bytea):bytea"},
        {"btrim('a', 'b', 'c')", "error 42883 more arguments than expected in call to btrim"},
        {"btrim()", "error 42883 too few arguments in call to btrim"},
        {"ltrim('x')", "op166(x:text,  :text):text"},
        {"rtrim('x')", "op167(x:text,  :text):text"},
        {"ltrim('x', 'ab')", "op166(x:text, ab:text):text"},
        {"ltrim()", "error 42883 unsupported argument types in call to ltrim"},
        {"strpos('hello', 'l')", "op142(l:text, hello:text):integer"},
        {"strpos('hello')", "error 42883 wrong number of arguments in call to strpos"},
        {"log(100)", "op46(cast(100:integer):double precision):double precision"},
        // log(base, value): logbase takes the value first
        {"log(2, 8)", "op73(cast(8:integer):double precision, cast(2:integer):double precision):double precision"},
        {"log()", "error 42883 wrong number of arguments in call to log"},
        {"ln(2)", "op45(cast(2:integer):double precision):double precision"},
        {"round(2.5)", "op54(2.5:numeric(2,1)):numeric(3,1)"},
        {"round(2.567, 2)", "op77(2.567:numeric(4,3), 2:integer):numeric(5,3)"},
        {"round(1, 2, 3)", "error 42883 wrong number of arguments in call to round"},
        {"trunc(2.5)", "op60(2.5:numeric(2,1)):numeric(2,1)"},
        {"trunc(2.567, 2)", "op82(2.567:numeric(4,3), 2:integer):numeric(4,3)"},
        {"lpad('x', 3)", "op136(x:text, 3:integer,  :text):text"},
        {"rpad('x', 3, 'y')", "op137(x:text, 3:integer, y:text):text"},
        {"parse_ident('a.b')", "op138(a.b:text, t:boolean):text[]"},
        {"to_ascii('x')", "op162(x:text, UTF8:text):text"},
        {"concat('a', 'b')", "op159(a:text, b:text):text?"},
        {"array_cat($1, $2)", "op110($1:text?, $2:text?):text?"},
        {"encode('abc', 'hex')", "op118(cast(abc:text):bytea, hex:text):text"},
        {"encode('abc')", "error 42883 wrong number of arguments in call to encode"},
        {"decode('616263', 'hex')", "op117(616263:text, hex:text):bytea"},
        {"convert('abc', 'UTF8', 'LATIN1')", "op112(cast(abc:text):bytea, UTF8:text, LATIN1:text):bytea"},
        {"convert_from(bytea 'abc', 'UTF8')", "op113(\\x616263:bytea, UTF8:text):text"},
        {"convert_from(1, 'UTF8')", "error 42804 unable to cast from integer to bytea"},
        {"upper(1, 2)", "error 42883 wrong number of arguments in call to upper"},
        {"upper(true)", "error 42883 unsupported argument types in call to upper"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(ScalarBuiltins, SpecialForms)
// Constants, the fixed time-stamp expression, scaling by a constant and the
// date-time normalisation
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"pi()", "3.141592653589793:double precision"},
        {"pi(1)", "error 42883 wrong number of arguments in call to pi"},
        {"now()", "op116():timestamptz"},
        {"now(1)", "error 42883 wrong number of arguments in call to now"},
        {"version(1)", "error 42883 wrong number of arguments in call to version"},
        {"degrees(pi())", "op74(3.141592653589793:double precision, 57.29577951308232:double precision):double precision"},
        {"radians(180)", "op74(cast(180:integer):double precision, 0.017453292519943295:double precision):double precision"},
        {"degrees(NULL)", "op74(NULL:double precision?, 57.29577951308232:double precision):double precision?"},
        {"degrees()", "error 42883 wrong number of arguments in call to degrees"},
        {"radians(1, 2)", "error 42883 wrong number of arguments in call to radians"},
        {"degrees(date '2020-01-02')", "error 22023 degrees require a numeric argument"},
        {"radians(true)", "error 22023 radians require a numeric argument"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(ScalarBuiltins, VersionIsACharConstantWithTheBuildIdentifier) {
    const ParseNode* node = parseExpression(arena, *texts.emplace_back(std::make_unique<std::string>("version()")));
    ASSERT_TRUE(node);
    AnalyzedExpression result;
    analysis->analyzeExpression(result, *node, scope, input, false);
    ASSERT_EQ(result.expression->getKind(), ExpressionKind::Const);
    std::string expected = std::string("PostgreSQL 12.2 compatible talvo ") + buildIdentifier;
    EXPECT_EQ(expected.size(), 42u);
    EXPECT_EQ(result.expression->getType(), typeword::make(SqlTypeId::Char, 42));
    EXPECT_EQ(static_cast<ConstExpression&>(*result.expression).getValue().text, expected);
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
TEST_F(ScalarBuiltins, DateTimeNormalisation)
// Date-time values become time stamps: by a cast, or by adding the day
// 1970-01-01 to a time or interval
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"talvo.normalize_datetime(date '2020-01-02')", "cast(2020-01-02:date):timestamp"},
        {"talvo.normalize_datetime(timestamp '2020-01-02 03:04:05')", "2020-01-02 03:04:05:timestamp?"},
        {"talvo.normalize_datetime(time '01:00')", "op62(01:00:00:time?, 1970-01-01:date):timestamp?"},
        {"talvo.normalize_datetime(interval '1 day')", "op62(1 00:00:00:interval, 1970-01-01:date):timestamp"},
        {"talvo.normalize_datetime(1)", "error 42883 normalize_datetime requires a date/time argument"},
        {"talvo.normalize_datetime(true)", "error 42883 normalize_datetime requires a date/time argument"},
        {"talvo.normalize_datetime()", "error 42883 wrong number of arguments in call to normalize_datetime"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
