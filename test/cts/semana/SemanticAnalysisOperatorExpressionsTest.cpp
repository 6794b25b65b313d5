/*
 * Feeds SQL expression texts over the columns of table t to the analysis and compares the
 * resulting tree, written as text, or the error with its SQLSTATE, with an expected string. Most
 * tests hand pairs of input and expectation to check; those that need a collation, the tree itself
 * or an extra column call analyze or the analysis object directly. In the expected strings a
 * node's type follows a colon and a trailing question mark means nullable, so inserted casts and
 * nullability are tested along with the choice of operation.
 */
#include "cts/semana/OperatorTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisoperatorexpressionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::OperatorAnalysisTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The binary operator analyses over table t
class SemanticAnalysisOperatorExpressions : public OperatorAnalysisTest {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, Comparisons) {
    // An ordinary comparison is nullable as soon as one operand is: n < 1 gives boolean?, a = 1
    // plain boolean. The DISTINCT forms treat NULL as a value and stay boolean even for the
    // nullable n. Against a NULL literal an untyped $1 needs no type, since the comparison becomes
    // a null test, while $1 = $2 has no side that could lend the other a type. The constant '12'
    // is read as an integer during analysis, so no cast remains in the tree.
    check({
        {"a = 1", "=(a:integer, 1:integer):boolean"},
        {"n < 1", "<(n:integer?, 1:integer):boolean?"},
        {"a <> n", "<>(a:integer, n:integer?):boolean?"},
        {"a OPERATOR(>=) 1", ">=(a:integer, 1:integer):boolean"},
        {"a != 1", "<>(a:integer, 1:integer):boolean"},
        // The untyped NULL takes the other operand's type
        {"a IS NOT DISTINCT FROM NULL", "is(a:integer, NULL:integer?):boolean"},
        {"n IS DISTINCT FROM 2", "is not(n:integer?, 2:integer):boolean"},
        // Two untyped operands with a NULL literal fold
        {"NULL IS NOT DISTINCT FROM NULL", "t:boolean"},
        {"NULL IS DISTINCT FROM NULL", "f:boolean"},
        {"NULL = NULL", "NULL:boolean?"},
        {"NULL IS NOT DISTINCT FROM $1", "isnull($1:unknown?):boolean"},
        {"$1 IS DISTINCT FROM NULL", "isnotnull($1:unknown?):boolean"},
        {"$1 = $2", "error 42P18 unable to infer data type, use ::type to specify a type"},
        {"a = s", "error 42883 cannot compare integer and text"},
        {"a = '12'", "=(a:integer, 12:integer):boolean"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, ComparisonsResolveCollations) {
    // COLLATE leaves no node of its own in the printed tree, so the constant still reads x:text.
    EXPECT_EQ(analyze("s = 'x' COLLATE \"en_US\"", nullptr), "=(s:text, x:text):boolean");
    CollationInfo collation;
    // The out parameter receives the collation of the whole expression. A comparison yields a
    // boolean, so None is expected although both operands are text.
    analyze("s < 'x'", &collation);
    EXPECT_EQ(collation.derivation, CollationDerivation::None);
    EXPECT_EQ(analyze("s = u COLLATE \"en_US\""), "=(s:text, u:text?):boolean?");
    // Two different explicit collations cannot be reconciled, and a comparison needs one at once.
    // The 12 characters kept are "error 42P21 ", which leaves the wording of the message open.
    EXPECT_EQ(analyze("s COLLATE \"en_US\" = u COLLATE \"fr_FR\"").substr(0, 12), "error 42P21 ");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, Connectives) {
    // Neighbouring uses of one connective merge into a single node, whether written AND or &&,
    // while mixed ones nest by precedence: b OR nb AND b keeps the and inside the or. Since ||
    // binds tighter than OR, b OR b || 'x' OR nb has three arguments, the middle one a text
    // concatenation cast to boolean. Text operands get such a cast; integers and dates are
    // refused.
    check({
        {"b AND nb AND b AND nb", "and(b:boolean, nb:boolean?, b:boolean, nb:boolean?):boolean?"},
        {"b && nb AND b", "and(b:boolean, nb:boolean?, b:boolean):boolean?"},
        {"b AND nb OR b", "or(and(b:boolean, nb:boolean?):boolean?, b:boolean):boolean?"},
        {"b OR nb AND b", "or(b:boolean, and(nb:boolean?, b:boolean):boolean?):boolean?"},
        {"b OR b || 'x' OR nb", "or(b:boolean, cast(concat(cast(b:boolean):text, x:text):text):boolean, nb:boolean?):boolean?"},
        {"b OR nb OR b", "or(b:boolean, nb:boolean?, b:boolean):boolean?"},
        {"b AND NULL", "and(b:boolean, NULL:boolean?):boolean?"},
        {"b AND 'true'", "and(b:boolean, cast(true:text):boolean):boolean"},
        {"b AND a", "error 42804 AND requires boolean arguments"},
        {"b OR d", "error 42804 OR requires boolean arguments"},
        {"d && b", "error 42804 AND requires boolean arguments"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, LongChainsAreFlat) {
    // One operand plus 3000 appended ones make the 3001 arguments expected below. Were each AND to
    // keep its own node, the tree would be 3000 levels deep, and any recursive walk over it would
    // go as deep.
    std::string text = "b";
    for (int index = 0; index < 3000; ++index) text += " AND b";
    AnalyzedExpression result;
    analysis.analyzeExpression(result, expression(text), scope, input, false);
    // This has to stop the test on any other kind, because the static_cast after it is valid for
    // an Nary node only.
    ASSERT_EQ(result.expression->getKind(), ExpressionKind::Nary);
    EXPECT_EQ(static_cast<NaryExpression&>(*result.expression).getArguments().size(), 3001u);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, IsOf) {
    // The static type alone decides, so a valid test folds to a constant t or f and the operand
    // vanishes from the tree. One match in the list is enough, and NOT inverts the outcome.
    // Nullability does not count, as the nullable n still matches integer, but the length does: c
    // is a char(3) and does not match char(4). No widening is applied either, so an integer is not
    // a bigint.
    check({
        {"a IS OF (integer, text)", "t:boolean"},
        {"a IS NOT OF (text)", "t:boolean"},
        {"a IS OF (text, bigint)", "f:boolean"},
        {"n IS OF (integer)", "t:boolean"},
        {"c IS OF (char(4))", "f:boolean"},
        {"c IS OF (char(3))", "t:boolean"},
        {"arr IS OF (integer[])", "t:boolean"},
        {"a IS OF (nosuchtype)", "error 42704 type \"nosuchtype\" does not exist"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, BinaryOperations) {
    // The result is nullable when an operand is. In NULL + 1 the untyped NULL becomes an integer,
    // whereas NULL + NULL finds no type to take and folds to a NULL of unknown type. Errors quote
    // the operator as written, and their wording depends on the spelling: a + s asks for numeric
    // arguments, a OPERATOR(+) s for numerical ones. Bit and shift operators ask for integer
    // arguments instead.
    check({
        {"a + 1", "add(a:integer, 1:integer):integer"},
        {"n * 2", "mul(n:integer?, 2:integer):integer?"},
        {"a - n", "sub(a:integer, n:integer?):integer?"},
        {"a / 2", "div(a:integer, 2:integer):integer"},
        {"a % 2", "rem(a:integer, 2:integer):integer"},
        {"a & 3", "bitand(a:integer, 3:integer):integer"},
        {"a | 3", "bitor(a:integer, 3:integer):integer"},
        {"a # 3", "bitxor(a:integer, 3:integer):integer"},
        {"a << 1", "shiftleft(a:integer, 1:integer):integer"},
        {"a >> 1", "shiftright(a:integer, 1:integer):integer"},
        {"NULL + NULL", "NULL:unknown?"},
        {"NULL + 1", "add(NULL:integer?, 1:integer):integer?"},
        {"a + s", "error 22023 '+' requires numeric arguments"},
        {"a OPERATOR(+) s", "error 22023 '+' requires numerical arguments"},
        {"s - 1", "error 22023 '-' requires numeric arguments"},
        {"s * 1", "error 22023 '*' requires numeric arguments"},
        {"s / 1", "error 22023 '/' requires numeric arguments"},
        {"s % 1", "error 22023 '%' requires numeric arguments"},
        {"s ^ 1", "error 22023 '^' requires numeric arguments"},
        {"s OPERATOR(*) 1", "error 22023 '*' requires numerical arguments"},
        {"s & 1", "error 22023 '&' requires integer arguments"},
        {"s | 1", "error 22023 '|' requires integer arguments"},
        {"s # 1", "error 22023 '#' requires integer arguments"},
        {"s << 1", "error 22023 '<<' requires integer arguments"},
        {"s >> 1", "error 22023 '>>' requires integer arguments"},
        {"a AT TIME ZONE 'UTC'", "error 22023 invalid arguments for 'at time zone'"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, RefusedOperators) {
    // Two refusals share the code 42704 and differ only in their text: @@@ is undefined, the
    // others are unsupported as binary operators. A schema in front of the operator is refused
    // even for +, which works without one.
    check({
        {"a ! 1", "error 42704 unsupported binary operator \"!\""},
        {"a !! 1", "error 42704 unsupported binary operator \"!!\""},
        {"a @ 1", "error 42704 unsupported binary operator \"@\""},
        {"a |/ 1", "error 42704 unsupported binary operator \"|/\""},
        {"a ||/ 1", "error 42704 unsupported binary operator \"||/\""},
        {"a @@@ 1", "error 42704 undefined operator \"@@@\""},
        {"a OPERATOR(pg_catalog.+) 1", "error 0A000 scoped operators not implemented yet"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, NamedCalls) {
    // An ARRAY[1] operand is itself a tree, an append of 1 to the empty array {}, so it appears
    // nested in the call. The result is nullable because arr is. Both array operators add a hint
    // about array arguments to their error; the arrow operators do not.
    check({
        {"arr @> ARRAY[1]", "contains(arr:integer[]?, arrayappend({}:integer[], 1:integer):integer[]):boolean?"},
        {"arr @> arr", "contains(arr:integer[]?, arr:integer[]?):boolean?"},
        {"a @> arr", "error 42883 unsupported argument types in call to '@>' requires array arguments"},
        {"a <@ s", "error 42883 unsupported argument types in call to '<@' requires array arguments"},
        {"a -> 'k'", "error 42883 unsupported argument types in call to '->'"},
        {"a ->> 'k'", "error 42883 unsupported argument types in call to '->>'"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, ContainedBySwapsItsOperands) {
    // The right operand is analysed first and becomes the first argument
    EXPECT_EQ(analyze("'{1}'::integer[] <@ arr"), "contains(arr:integer[]?, cast({1}:text):integer[]):boolean?");
    // The message names <@ as it was written, not the contains operation that the swapped operands
    // are meant for.
    EXPECT_EQ(analyze("arr <@ a"), "error 42883 unsupported argument types in call to '<@' requires array arguments");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, Concatenation) {
    // With a text operand the other side is cast to text, as in s || a, and text chains flatten
    // into one node; a char(3) needs no cast. With an array on one side the other is treated as an
    // element, in front or behind. Note the nullability: arr || 2 is not nullable although arr is,
    // while n || arr, with both sides nullable, is. Two integers offer neither reading and fail.
    check({
        {"s || 'x'", "concat(s:text, x:text):text"},
        {"s || u || 'x'", "concat(s:text, u:text?, x:text):text?"},
        {"c || 'x'", "concat(c:char(3), x:text):text"},
        {"s || a", "concat(s:text, cast(a:integer):text):text"},
        {"arr || 2", "concat(arr:integer[]?, 2:integer):integer[]"},
        {"n || arr", "concat(n:integer?, arr:integer[]?):integer[]?"},
        // The text operand becomes the array's element type
        {"arr || s", "concat(arr:integer[]?, cast(s:text):integer):integer[]"},
        {"1 || 2", "error 22023 '||' requires text or array arguments"},
        {"arr || d", "error 42804 '||' requires text or array arguments"},
    });
    // An array whose element type is unknown, as an empty ARRAY[] has
    IU untypedArray{typeword::arrayOf(typeword::make(SqlTypeId::Unknown)), "untyped"};
    // The binding holds the address of the local IU, so the IU must stay alive as long as
    // expressions over v are analysed.
    scope.addTableWithColumns("v", {ColumnBinding{"untyped", &untypedArray, {}, false}});
    // For arr || s the text is cast to the array's element type; an unknown element type gives
    // nothing to cast to.
    EXPECT_EQ(analyze("untyped || 'a'"), "error 22023 cannot infer array type for '||'");
    CollationInfo collation;
    analyze("s || u COLLATE \"en_US\"", &collation);
    // Concatenation yields text, so unlike a comparison it passes the explicit collation of one
    // operand on to its result.
    EXPECT_EQ(collation.derivation, CollationDerivation::Explicit);
    // A conflict stays unresolved until a collation is needed
    analyze("s COLLATE \"en_US\" || u COLLATE \"fr_FR\"", &collation);
    // Under = the same two operands fail with 42P21; here the analysis succeeds and only the
    // derivation records the clash.
    EXPECT_EQ(collation.derivation, CollationDerivation::ExplicitConflict);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, Overlaps) {
    // The two pairs become four arguments in written order. The second value of a pair may be an
    // interval and is kept as one, not turned into an end date. Each side needs exactly two
    // values, so ROW(d) and (d, e, d) both fail. The pairs (1, 2) and (3, 4) agree in type but are
    // not dates, whereas d against 1 already fails to find a common type, hence the different
    // codes.
    check({
        {"(d, e) OVERLAPS (d, e)", "overlaps(d:date, e:date, d:date, e:date):boolean"},
        {"(d, e) OVERLAPS (d, interval '1 day')", "overlaps(d:date, e:date, d:date, 1 00:00:00:interval):boolean"},
        {"(1, 2) OVERLAPS (3, 4)", "error 42704 OVERLAPS requires date types"},
        {"ROW(d) OVERLAPS (d, e)", "error 42601 OVERLAPS requires two values on each side"},
        {"(d, e) OVERLAPS (d, e, d)", "error 42601 OVERLAPS requires two values on each side"},
        {"(d, e) OVERLAPS (d, 1)", "error 42804 data type mismatch, unable to generalize types date and integer"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisOperatorExpressions, FormsOfOtherAnalyses) {
    // A negated form wraps the positive operation in a not node, so s !~~ 'x' and a NOT keyword
    // form have the same shape. An ESCAPE text becomes a third argument of the pattern operation,
    // inside that not.
    check({
        // Pattern matching: keyword forms with their escape, operator tokens without
        {"s LIKE 'x'", "like(s:text, x:text):boolean"},
        {"s NOT ILIKE 'x' ESCAPE '#'", "not(like(s:text, x:text, #:text):boolean):boolean"},
        {"s ~ 'x'", "regex(s:text, x:text):boolean"},
        {"s !~* 'x'", "not(regex-i(s:text, x:text):boolean):boolean"},
        {"s !~~ 'x'", "not(like(s:text, x:text):boolean):boolean"},
        {"s NOT SIMILAR TO 'x'", "not(similar(s:text, x:text):boolean):boolean"},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
