/*
 * Runs script bodies through a ScriptParser and compares the outcome, written as one string, with
 * an expected text. The case tables go through checkCases to checkBody, which builds a new parser
 * for each case and renders either the statement tree or a thrown RuntimeException, so valid and
 * refused bodies can share a table and no variable carries over between rows. The last test drives
 * the parser directly, because it inspects the variables left after the parse.
 */
#include "cts/script/ScriptParser.hpp"
#include "cts/script/ScriptStatement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scriptparsertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The result type of a function without result
constexpr TypeWord voidResult = typeword::make(SqlTypeId::Void);
/// An integer result
constexpr TypeWord intResult = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// One body with what checking it gives: the tree, or "error <SQLSTATE>: <message>"
struct ScriptCase {
    // Decides whether a body may or must yield a value, and the type that value is cast to: the
    // body "1" becomes a return with a cast under intResult and is refused under voidResult.
    TypeWord result;
    // Names only; checkBody sets the remaining field of each ScriptParameter to 0.
    std::vector<std::string> parameters;
    std::string body;
    // Compared exactly, blanks included. In a tree, braces enclose a block, $v0, $v1 and so on
    // number the variables in order of declaration, and "-" marks an absent part, so (if $v0 {} -)
    // has no else. In an error, the mark is inserted with its own blanks next to those of the
    // source, hence the two blanks in "x = *error*  2".
    std::string expected;
};
//---------------------------------------------------------------------------
/// Checks a body and describes the tree or the error
std::string checkBody(const ScriptCase& c) {
    SessionSettings settings;
    std::vector<ScriptParameter> parameters;
    // Each entry points into a string of the case, which outlives the parser. The loop has to take
    // the names by reference: a copy would end with its iteration and leave the pointer dangling.
    for (auto& name : c.parameters) parameters.push_back({0, name.size(), name.data()});
    ScriptParser parser(&settings, c.result, parameters.data(), parameters.size());
    try {
        return describeScriptStatement(*parser.parseBody(c.body.size(), c.body.data()).statement);
    } catch (const RuntimeException& e) {
        // Refusals by the script syntax and by the SQL analysis take the same form here, for
        // example 42601 for a syntax error and 42703 for an unknown column, so the SQLSTATE is
        // part of what a case pins down.
        return "error " + e.sqlState() + ": " + e.what();
    }
}
//---------------------------------------------------------------------------
/// Runs a table of cases
void checkCases(const std::vector<ScriptCase>& cases) {
    // EXPECT_EQ does not end the loop, so one run reports the failing cases together, each
    // labelled with its body.
    for (auto& c : cases)
        EXPECT_EQ(checkBody(c), c.expected) << c.body;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ScriptParser, StatementsAndBlocks)
// The tree of valid bodies and the statement syntax errors
{
    // Empty statements leave no trace in the tree, as ";;;" shows. A closing brace can stand in
    // for the semicolon after an initialized let or an assignment, but not after a return.
    // Keywords are matched in lower case, so "IF" does not start an if and the parser stumbles
    // over the brace instead. ":=" is not the script's assignment, so that text is treated as SQL;
    // its message therefore reads "syntax error", where the script parser's own messages read
    // "script error".
    checkCases({
        {voidResult, {}, "", "{}"},
        {voidResult, {}, "  -- only a comment\n /* and another */ ", "{}"},
        {voidResult, {}, "let x = 1; x;", "{(let $v0 1) (expr $v0)}"},
        {voidResult, {}, "let x = true;;; { x; };", "{(let $v0 true) {(expr $v0)}}"},
        {voidResult, {}, "let mut x = 1; { x = 2 }", "{(let $v0 1) {(set $v0 2)}}"},
        {voidResult, {}, "{ let x = 1 }", "{{(let $v0 1)}}"},
        {voidResult, {}, "let x = null;", "{(let $v0 null)}"},
        {voidResult, {}, "let b = true; if b { b; } else { b; } if b { }", "{(let $v0 true) (if $v0 {(expr $v0)} {(expr $v0)}) (if $v0 {} -)}"},
        {voidResult, {}, "let mut x = 1; x := 2;", "error 42601: syntax error near ' x  *error* := 2', got ':=', expected stringliteral or '('."},
        {voidResult, {}, "{ let x = 1;", "error 42601: script error near '{ let x = 1; *error*': unexpected end of file."},
        {voidResult, {}, "}", "error 42601: script error near '} *error*': unexpected '}'."},
        {voidResult, {}, "IF true { }", "error 42601: script error near 'IF true { *error*  }': unexpected '{'."},
        {voidResult, {}, "if 1 { }", "error 42601: script error near 'if 1 *error*  { }': 'if' requires boolean condition."},
        {voidResult, {}, "if true;", "error 42601: script error near 'if true; *error*': '{' expected."},
        {voidResult, {}, "if true { } else if true { }", "error 42601: script error near 'if true { } else if *error*  true { }': '{' expected."},
        {voidResult, {}, "break;", "error 42601: script error near 'break *error* ;': cannot end loop."},
        {voidResult, {}, "continue;", "error 42601: script error near 'continue *error* ;': cannot end loop."},
        {voidResult, {}, "return;", "{(return)}"},
        {voidResult, {}, "return 1;", "error 42601: script error near 'return 1 *error* ;': ';' expected."},
        {intResult, {}, "{ return 1 }", "error 42601: script error near '{ return 1 } *error*': ';' expected."},
        {voidResult, {}, "let;", "error 42601: script error near 'let; *error*': identifier expected."},
        {voidResult, {}, "let mut;", "error 42601: script error near 'let mut; *error*': identifier expected."},
        {voidResult, {}, "let 5;", "error 42601: script error near 'let 5 *error* ;': identifier expected."},
        {voidResult, {}, "let if = 1;", "error 42601: script error near 'let if *error*  = 1;': identifier expected."},
        {voidResult, {}, "let x: int }", "error 42601: script error near 'let x: int } *error*': unterminated type specification."},
        {voidResult, {}, "let x: int", "error 42601: script error near 'let x: int *error*': unterminated type specification."},
        {voidResult, {}, "let x }", "error 42601: script error near 'let x } *error*': ';' expected."},
        {voidResult, {}, "select 1 }", "error 42601: script error near 'select 1 } *error*': ';' expected."},
        {voidResult, {}, "let y = 1; let x: nosuchtype;", "error 42704: type \"nosuchtype\" does not exist"},
    });
}
//---------------------------------------------------------------------------
TEST(ScriptParser, Variables)
// Declarations, scopes, mutability, initialization and reads
{
    // A variable without mut gets one value, either in its let or in a later assignment; a second
    // one is refused. A name becomes visible after its initializer, so "let x = x" finds no x. A
    // name is free again once its block ends, but the new variable takes the next number, $v1 and
    // not $v0. Redeclaring a name that is still visible is refused, as is taking a parameter's
    // name. Unquoted names fold to lower case: X is found as x, while "X" in quotes is not.
    checkCases({
        {voidResult, {}, "let x: int; x = 1; x;", "{(let $v0 -) (set $v0 cast(1 as integer)) (expr $v0)}"},
        {voidResult, {}, "let x: int; x = 1; x = 2;", "error 42601: script error near 'let x: int; x = 1; x = *error*  2;': variable x was not declared mutable."},
        {voidResult, {}, "let mut x: int; x = 1; x = 2;", "{(let $v0 -) (set $v0 cast(1 as integer)) (set $v0 cast(2 as integer))}"},
        {voidResult, {}, "let x = 1; x = 2;", "error 42601: script error near 'let x = 1; x = *error*  2;': variable x was not declared mutable."},
        {voidResult, {}, "let x: int; x;", "error 42601: variable 'x' might be used uninitialized"},
        {voidResult, {}, "let x: int; x = x;", "{(let $v0 -) (set $v0 $v0)}"},
        {voidResult, {}, "let x = x;", "error 42703: column x does not exist"},
        {voidResult, {}, "y = 1;", "error 42601: script error near 'y = *error*  1;': unknown variable y."},
        {voidResult, {}, "{ let x = 1; } let x = true; x;", "{{(let $v0 1)} (let $v1 true) (expr $v1)}"},
        {voidResult, {}, "{ let x = 1; } x;", "error 42703: column x does not exist"},
        {voidResult, {}, "let x = 1; { { let x = 2; } }", "error 42601: script error near 'let x = 1; { { let x *error*  = 2; } }': variable x shadows another variable."},
        {voidResult, {"p"}, "{ let p = 1; }", "error 42601: script error near '{ let p *error*  = 1; }': variable p shadows a function argument."},
        {voidResult, {"p", "q"}, "q;", "error 42703: column q does not exist"},
        {voidResult, {}, "let X = 1; x;", "{(let $v0 1) (expr $v0)}"},
        {voidResult, {}, "let \"X\" = 1; x;", "error 42703: column x does not exist"},
        {voidResult, {}, "let \"X\" = 1; \"X\";", "{(let $v0 1) (expr $v0)}"},
        {voidResult, {}, "let x; x = 1;", "error 42804: unable to cast from integer to unknown"},
        {voidResult, {}, "let x: int = true;", "error 42804: unable to cast from boolean to integer"},
        {voidResult, {}, "let x: boolean = true; x;", "{(let $v0 cast(true as boolean)) (expr $v0)}"},
        // A column of the statement's FROM clause hides the variable, which is then never read
        {voidResult, {}, "let a: int; select a from (values (1)) v(a);", "{(let $v0 -) (sql - -)}"},
        {voidResult, {}, "let a: int; select a;", "error 42601: variable 'a' might be used uninitialized"},
        // A first value given in a loop body counts after the statement
        {voidResult, {}, "let x: int; select 1 { x = 1; } x;", "{(let $v0 -) (sql {(set $v0 cast(1 as integer))} -) (expr $v0)}"},
    });
}
//---------------------------------------------------------------------------
TEST(ScriptParser, InitializationOnAllPaths)
// Both branches of an if must initialize the same outer variables
{
    // The check happens at the end of the if, whether or not the variable is read later. A missing
    // else counts as a branch that initializes nothing. The order of assignments inside a branch
    // does not matter, and a variable declared in the branch is left out because it ends there.
    // After x is set in both branches it has its one value, so "x = 3" needs mut.
    checkCases({
        {voidResult, {}, "let x: int; if true { x = 1; }", "error 42601: script error near '...nt; if true { x = 1; } *error*': variable 'x' is not initialized on all code path."},
        {voidResult, {}, "let x: int; let y: int; if true { x = 1; y = 2; } else { y = 3; x = 4; } x; y;",
         "{(let $v0 -) (let $v1 -) (if true {(set $v0 cast(1 as integer)) (set $v1 cast(2 as integer))} {(set $v1 cast(3 as integer)) (set $v0 cast(4 as integer))}) (expr $v0) (expr $v1)}"},
        {voidResult, {}, "let x: int; let y: int; if true { x = 1; } else { y = 3; x = 4; }",
         "error 42601: script error near '...else { y = 3; x = 4; } *error*': variable 'y' is not initialized on all code path."},
        {voidResult, {}, "let x: int; let y: int; if true { x = 1; y = 1; } else { x = 4; }",
         "error 42601: script error near '...= 1; } else { x = 4; } *error*': variable 'y' is not initialized on all code path."},
        {voidResult, {}, "let x: int; if true { let y: int; y = 1; } x = 2; x;", "{(let $v0 -) (if true {(let $v1 -) (set $v1 cast(1 as integer))} -) (set $v0 cast(2 as integer)) (expr $v0)}"},
        {voidResult, {}, "let x: int; if true { x = 1; } else { x = 2; } x = 3;",
         "error 42601: script error near '... } else { x = 2; } x = *error*  3;': variable x was not declared mutable."},
    });
}
//---------------------------------------------------------------------------
TEST(ScriptParser, Results)
// The final value of a body and the result type
{
    // A last expression without semicolon becomes the return value, also from inside a nested
    // plain block. With a semicolon it is just evaluated, and an integer body then lacks its
    // result. Values at the end of if branches do not count as results; explicit returns do,
    // provided both branches have one.
    checkCases({
        {intResult, {}, "1", "{(return cast(1 as integer))}"},
        {intResult, {}, "let x = 1; { x }", "{(let $v0 1) {(return cast($v0 as integer))}}"},
        {intResult, {}, "1;", "error 42601: missing return value in non-void function"},
        {intResult, {}, "", "error 42601: missing return value in non-void function"},
        {intResult, {}, "return 1;", "{(return cast(1 as integer))}"},
        {intResult, {}, "if true { return 1; } else { return 2; }", "{(if true {(return cast(1 as integer))} {(return cast(2 as integer))})}"},
        {intResult, {}, "if true { 1 } else { 2 }", "error 42601: missing return value in non-void function"},
        {intResult, {}, "if true { return 1; }", "error 42601: missing return value in non-void function"},
        {intResult, {}, "let x = 1;", "error 42601: missing return value in non-void function"},
        {intResult, {}, "return true;", "error 42804: unable to cast from boolean to integer"},
        {voidResult, {}, "1", "error 42601: script error near '1 *error*': cannot return value from void function."},
        {voidResult, {}, "1;", "{(expr 1)}"},
    });
}
//---------------------------------------------------------------------------
TEST(ScriptParser, ErrorContextIsCut)
// More than 25 bytes on a side are cut to 22 and "..."; exactly 25 stay whole
{
    // The first body has exactly 25 bytes on each side of the mark; the second has 26, so the last
    // 22 on the left and the first 22 on the right remain. In the third, 22 bytes would split a
    // two-byte character on both sides. On the left, "x'; y =" takes 7 bytes and leaves 15, enough
    // for seven characters and a half; the half is dropped and 21 bytes stay.
    checkCases({
        {voidResult, {}, "let abcdefghijkl = 1; y = 1; let c = 123456789012;",
         "error 42601: script error near 'let abcdefghijkl = 1; y = *error*  1; let c = 123456789012;': unknown variable y."},
        {voidResult, {}, "let abcdefghijklm = 1; y = 1; let c = 1234567890123;",
         "error 42601: script error near '...abcdefghijklm = 1; y = *error*  1; let c = 1234567890...': unknown variable y."},
        // A cut inside a UTF-8 sequence moves to the character's boundary
        {voidResult, {}, "let s = 'a\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x'; y = 1; let t = 'ab\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9';",
         "error 42601: script error near '...\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x'; y = *error*  1; let t = 'ab\u00e9\u00e9\u00e9...': unknown variable y."},
    });
}
//---------------------------------------------------------------------------
TEST(ScriptParser, SqlStatementsReachTheStatementAnalysis)
// Statements are cut at their end and handed to the statement analysis,
// whose refusals reach the caller
{
    // In (sql A B), A is the block run as loop body and B the else block. An else followed by a
    // brace ends the SQL text, as in the update case, whose text gets as far as the table lookup.
    // The else of a case expression stays in the SQL, and so does "else 2", which the SQL parser
    // then refuses. Text that runs to its end without a semicolon or block is refused before
    // analysis. After a loop body, else demands a brace.
    checkCases({
        {voidResult, {}, "select 1; ", "{(sql - -)}"},
        {voidResult, {}, "select;", "{(sql - -)}"},
        {voidResult, {}, "select { }", "{(sql {} -)}"},
        {voidResult, {}, "update t set a = 1 else { }", "error 42P01: relation \"t\" does not exist"},
        {voidResult, {}, "select case when true then 1 else 2 end { }", "{(sql {} -)}"},
        {voidResult, {}, "select 1 +", "error 42601: script error near 'select 1 + *error*': ';' expected."},
        {voidResult, {}, "select from from { }", "error 42601: syntax error near 'select from  *error* from', got \"from\", expected identifier."},
        // Loop bodies admit break and continue, also inside an if; they end with the body
        {voidResult, {}, "select 1 { if true { break; } continue; } else { }", "{(sql {(if true {(break)} -) (continue)} {})}"},
        {voidResult, {}, "select 1 { } break;", "error 42601: script error near 'select 1 { } break *error* ;': cannot end loop."},
        {voidResult, {}, "select 1 else x", "error 42601: script error near 'select 1 else x *error*': ';' expected."},
        {voidResult, {}, "select 1 else 2;", "error 42601: syntax error near 'select 1  *error* else 2', got \"else\", expected end-of-file."},
        {voidResult, {}, "select $1::int;", "error 42601: script error near 'select $1::int; *error*': query parameters not allowed here."},
        {voidResult, {}, "select 1 { } else ;", "error 42601: script error near 'select 1 { } else ; *error*': '{' expected."},
    });
}
//---------------------------------------------------------------------------
TEST(ScriptParser, ParseReturnsTrue)
// The checking entry drops the tree
{
    SessionSettings settings;
    // A null pointer goes with the count 0: the function has no parameters.
    ScriptParser parser(&settings, intResult, nullptr, 0);
    // The let already gives a value, so the assignment needs mut. The final "a" has no semicolon
    // and supplies the integer result; without it the body would be refused for a missing return
    // value.
    std::string body = "let mut a = 1; a = 2; a";
    EXPECT_TRUE(parser.parse(body.size(), body.data()));
    // Stops the test on a wrong count, because the next lines read entry 0.
    ASSERT_EQ(parser.getVariables().size(), 1u);
    EXPECT_EQ(parser.getVariables()[0].name, "a");
    EXPECT_TRUE(parser.getVariables()[0].initialized);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
