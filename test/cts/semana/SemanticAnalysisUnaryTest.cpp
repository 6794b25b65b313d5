/*
 * Checks how operators, tests and casts on one operand become expression trees, by comparing the
 * text of each tree or error with an expected one. A node is written as its name, its operands and
 * its result type, with a question mark when the result can be null. Many forms leave no node of
 * their own and end as the bare operand, a constant or a cast, often depending on whether the
 * operand can be null. The text does not show an expression's collation, so that is read through a
 * separate argument of analyze.
 */
#include "cts/semana/OperatorTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisunarytest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::OperatorAnalysisTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unary operator and cast analyses over table t
class SemanticAnalysisUnary : public OperatorAnalysisTest {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUnary, Operators) {
    // The roots work on double precision, so 4.0, read as numeric(2,1), is cast first. A bare NULL
    // comes back unchanged with unknown type, without a node for the operator. Position counts as
    // well: !! is factorial in front of its operand but is refused behind it, where ! is the
    // accepted form.
    check({
        {"- a", "neg(a:integer):integer"},
        {"- n", "neg(n:integer?):integer?"},
        {"NOT b", "not(b:boolean):boolean"},
        {"NOT nb", "not(nb:boolean?):boolean?"},
        {"- NULL", "NULL:unknown?"},
        {"NOT NULL", "NULL:unknown?"},
        {"- s", "error 42804 '-' requires a numerical argument"},
        {"NOT a", "error 42804 NOT requires a boolean argument"},
        {"@ n", "abs(n:integer?):integer?"},
        {"!! 5", "factorial(5:integer):bigint"},
        {"5 !", "factorial(5:integer):bigint"},
        {"|/ 4.0", "sqrt(cast(4.0:numeric(2,1)):double precision):double precision"},
        {"||/ a", "cbrt(cast(a:integer):double precision):double precision"},
        {"OPERATOR(-) a", "neg(a:integer):integer"},
        {"!! s", "error 42804 '!!' requires an integer argument"},
        {"s !", "error 42804 '!' requires an integer argument"},
        {"@ s", "error 42804 '@' requires a numerical argument"},
        {"|/ s", "error 42804 '|/' requires a numerical argument"},
        {"||/ s", "error 42804 '||/' requires a numerical argument"},
        {"5 !!", "error 42704 unsupported unary postfix operator \"!!\""},
        {"# 5", "error 42704 unsupported unary operator \"#\""},
        {"@@@ 5", "error 42704 undefined operator \"@@@\""},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUnary, UnaryPlus) {
    // Plus adds no node and returns its operand, but the operand's type is still checked, so an
    // argument that is not numeric fails just as it does for minus.
    check({
        {"+ 5", "5:integer"},
        {"+ n", "n:integer?"},
        {"OPERATOR(+) a", "a:integer"},
        {"+ NULL", "NULL:unknown?"},
        {"+ s", "error 42804 '+' requires a numerical argument"},
        {"+ b", "error 42804 '+' requires a numerical argument"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUnary, TruthTests) {
    // For an operand that cannot be null, IS TRUE is the operand itself and IS FALSE its negation.
    // A nullable operand needs the is comparison: NOT would pass a null on, whereas a truth test
    // has to answer true or false, which is why its type has no question mark. The text constant
    // 't' is cast to boolean and, not being null, needs no comparison either.
    check({
        {"b IS TRUE", "b:boolean"},
        {"b IS NOT FALSE", "b:boolean"},
        {"b IS FALSE", "not(b:boolean):boolean"},
        {"b IS NOT TRUE", "not(b:boolean):boolean"},
        {"nb IS TRUE", "is(nb:boolean?, t:boolean):boolean"},
        {"nb IS FALSE", "is(nb:boolean?, f:boolean):boolean"},
        {"nb IS NOT TRUE", "is not(nb:boolean?, t:boolean):boolean"},
        {"nb IS NOT FALSE", "is not(nb:boolean?, f:boolean):boolean"},
        {"NULL IS TRUE", "is(NULL:boolean?, t:boolean):boolean"},
        {"'t' IS TRUE", "cast(t:text):boolean"},
        {"a IS TRUE", "error 42804 IS comparisons require boolean arguments"},
        {"d IS NOT FALSE", "error 42804 IS comparisons require boolean arguments"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUnary, NullTests) {
    // An operand that cannot be null settles the test during analysis, so a IS NULL becomes the
    // constant f. NULL IS NULL is not folded and keeps its isnull node. IS UNKNOWN yields the same
    // results as IS NULL but accepts only boolean operands.
    check({
        {"a IS NULL", "f:boolean"},
        {"a IS NOT NULL", "t:boolean"},
        {"a ISNULL", "f:boolean"},
        {"n IS NULL", "isnull(n:integer?):boolean"},
        {"n NOTNULL", "isnotnull(n:integer?):boolean"},
        {"1 IS NULL", "f:boolean"},
        {"NULL IS NULL", "isnull(NULL:unknown?):boolean"},
        {"nb IS UNKNOWN", "isnull(nb:boolean?):boolean"},
        {"nb IS NOT UNKNOWN", "isnotnull(nb:boolean?):boolean"},
        {"b IS UNKNOWN", "f:boolean"},
        {"b IS NOT UNKNOWN", "t:boolean"},
        {"a IS UNKNOWN", "error 42804 comparisons with UNKNOWN require boolean arguments"},
        {"s IS DOCUMENT", "error 0A000 XML support not implemented yet"},
        {"s IS NOT DOCUMENT", "error 0A000 XML support not implemented yet"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUnary, CollationFor) {
    // The operand does not appear in the result, only the name of its collation as a text value.
    // An integer array is refused just like an integer, with the array type in the message.
    check({
        {"COLLATION FOR ('a' COLLATE \"en_US\")", "en_US:text"},
        {"COLLATION FOR (s)", "de_DE:text"},
        {"COLLATION FOR ('a')", ":text"},
        {"COLLATION FOR (1)", "error 42804 collations are not supported by type integer"},
        {"COLLATION FOR (arr)", "error 42804 collations are not supported by type integer[]"},
    });
    // Two different explicit collations meet in the concatenation, so there is no single name to
    // return. The first 12 characters are "error ", the five of the SQLSTATE and a blank, which
    // leaves the message open.
    EXPECT_EQ(analyze("COLLATION FOR (s COLLATE \"en_US\" || u COLLATE \"fr_FR\")").substr(0, 12), "error 42P21 ");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisUnary, Casts) {
    // A cast to the operand's own type vanishes, even with OR NULL, so 5 stays a plain integer.
    // Otherwise OR NULL makes the result nullable although the operand is not, since a failed cast
    // yields null. NULL and the parameter $1 take on the target type without a cast. TREAT is
    // refused before its operand is looked at, so the unknown column raises no error of its own.
    check({
        {"a::bigint", "cast(a:integer):bigint"},
        {"n::bigint", "cast(n:integer?):bigint?"},
        {"CAST(a AS integer)", "a:integer"},
        {"NULL::integer", "NULL:integer?"},
        {"$1::date", "$1:date?"},
        {"'12'::integer", "cast(12:text):integer"},
        {"CAST('x' AS integer OR NULL)", "castornull(x:text):integer?"},
        {"CAST(5 AS integer OR NULL)", "5:integer"},
        {"CAST(a AS bigint OR NULL)", "castornull(a:integer):bigint?"},
        {"d::integer", "error 42804 unable to cast from date to integer"},
        {"a::nosuchtype", "error 42704 type \"nosuchtype\" does not exist"},
        {"TREAT(a AS integer)", "error 0A000 treat not implemented yet"},
        {"TREAT(nosuchcolumn AS integer)", "error 0A000 treat not implemented yet"},
    });
    CollationInfo collation;
    // The returned text is ignored here, as only the collation filled in through the pointer
    // matters.
    analyze("s::varchar(5)", &collation);
    // The cast has to carry the column's collation on as implicit. As an explicit one it would
    // conflict with a different COLLATE in the same expression instead of giving way to it.
    EXPECT_EQ(collation.derivation, CollationDerivation::Implicit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
