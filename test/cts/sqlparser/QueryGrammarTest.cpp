/*
 * Checks the SQL grammar by comparing dumped parse trees with expected ones kept in tables. The
 * expected trees use one-character shorthands that are expanded to full dumps first; the SQL texts
 * are passed on as written. Most tables go to the shared expect functions, while FROM items, OVER
 * clauses and type names have loops of their own, since they need surrounding text or another
 * parse function. A number after a colon is a node's variant and a dash an empty child, so
 * renumbered variants or reordered children show up as mismatches. Two tests list texts that must
 * raise an error.
 */
#include "ParseTreeTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include <gtest/gtest.h>
#include <cctype>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace querygrammartest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::parsetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Expands the shorthands of the expected trees: @x is the column x, #n the
/// integer n, %t the plain relation t in FROM and &n the query "select n"
std::string expand(std::string_view pattern)
// Each shorthand runs to the first character that cannot be part of a name
{
    std::string result;
    // The body moves the index: by one for a plain character, past the whole name for a shorthand.
    // Expanded text goes straight to the result and is not scanned again.
    for (size_t index = 0; index < pattern.size();) {
        char c = pattern[index];
        if (c != '@' && c != '#' && c != '%' && c != '&') {
            result += c;
            ++index;
            continue;
        }
        // In [@a,#1] the @ is at 1, end stops at the comma at 3 and the name is a; the scan
        // resumes at 3. Digits count as name characters, so #10 yields 10. The cast is needed
        // because isalnum is undefined for negative values, which a signed char can have.
        size_t end = index + 1;
        while (end < pattern.size() && (std::isalnum(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_')) ++end;
        std::string name(pattern.substr(index + 1, end - index - 1));
        // These strings spell out each child, so they have to change together with the dumps of
        // the nodes. %t fits a relation without alias, ONLY, star or TABLESAMPLE; the others are
        // written in full in the tables. &1 becomes a Select with eight children of which just the
        // second, the target list, is filled.
        if (c == '@') result += "ColumnRef(" + name + ",-)";
        else if (c == '#') result += "Literal:8(-," + name + ",-,-)";
        else if (c == '%') result += "TableRef:5(RelationExpr:1(QualifiedName(" + name + ",-)),-,-)";
        else result += "Select(-,[Target(-,-,Literal:8(-," + name + ",-,-))],-,-,-,-,-,-)";
        index = end;
    }
    return result;
}
//---------------------------------------------------------------------------
struct Case {
    /// The SQL text
    const char* text;
    /// The expected tree, with the shorthands of expand
    const char* tree;
};
//---------------------------------------------------------------------------
std::vector<TreeCase> expanded(const Case* begin, const Case* end)
// The cases with their shorthands expanded
{
    std::vector<TreeCase> cases;
    // The tree alone is expanded. In a text such as a % b the percent sign is SQL, and expand
    // would turn it into a TableRef with an empty name.
    for (auto* c = begin; c != end; ++c) cases.push_back({c->text, expand(c->tree)});
    return cases;
}
//---------------------------------------------------------------------------
void expectExpressions(const Case* begin, const Case* end)
// Each text parsed as an expression
{
    expectExpressionTrees(expanded(begin, end));
}
//---------------------------------------------------------------------------
void expectStatements(const Case* begin, const Case* end)
// Each text parsed as one statement
{
    expectStatementTrees(expanded(begin, end));
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, SelectClauses)
// Every clause lands in its child of Select
{
    // The children of Select are, in order, DISTINCT, targets, INTO, FROM, WHERE, GROUP BY, HAVING
    // and WINDOW. Plain DISTINCT is a token, DISTINCT ON a list of expressions, and ALL leaves the
    // slot empty as if it had not been written. A star is a Target with three empty children. Into
    // variant 1 is a temporary table, with or without LOCAL or GLOBAL, and 2 an unlogged one; the
    // word TABLE leaves no trace. VALUES yields a list of row lists instead of a node, and
    // parentheses around a whole select vanish.
    const Case cases[] = {
        {"select distinct a from t", "Select(distinct,[Target(-,-,@a)],-,[%t],-,-,-,-)"},
        {"select distinct on (a, b) c", "Select([@a,@b],[Target(-,-,@c)],-,-,-,-,-,-)"},
        {"select all a", "Select(-,[Target(-,-,@a)],-,-,-,-,-,-)"},
        {"select from t", "Select(-,-,-,[%t],-,-,-,-)"},
        {"select all from t", "Select(-,-,-,[%t],-,-,-,-)"},
        {"select a as b, c d, e, *, f as from", "Select(-,[Target(b,-,@a),Target(d,-,@c),Target(-,-,@e),Target(-,-,-),Target(from,-,@f)],-,-,-,-,-,-)"},
        {"select a from t where b group by a having c window w as (partition by a), v as (w)",
         "Select(-,[Target(-,-,@a)],-,[%t],@b,[@a],@c,[WindowDef(w,WindowDef:2(-,-,[@a],-,-),-,-,-),WindowDef(v,WindowDef:2(w,-,-,-,-),-,-,-)])"},
        {"select a into t from u", "Select(-,[Target(-,-,@a)],Into(QualifiedName(t,-)),[%u],-,-,-,-)"},
        {"select into table s.t", "Select(-,-,Into(QualifiedName(s,[IndirectionElement:1(t,-)])),-,-,-,-,-)"},
        {"select 1 into temp t", "Select(-,[Target(-,-,#1)],Into:1(QualifiedName(t,-)),-,-,-,-,-)"},
        {"select 1 into local temporary table t", "Select(-,[Target(-,-,#1)],Into:1(QualifiedName(t,-)),-,-,-,-,-)"},
        {"select 1 into global temp t", "Select(-,[Target(-,-,#1)],Into:1(QualifiedName(t,-)),-,-,-,-,-)"},
        {"select 1 into unlogged table t", "Select(-,[Target(-,-,#1)],Into:2(QualifiedName(t,-)),-,-,-,-,-)"},
        {"table s.t", "SelectTable(RelationExpr:1(QualifiedName(s,[IndirectionElement:1(t,-)])))"},
        {"values (1, 2), (3, 4)", "[[#1,#2],[#3,#4]]"},
        {"((select 1))", "&1"},
    };
    expectStatements(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, FromItems)
// Relations, joins, subqueries and table functions as TableRef variants
{
    const std::string intType = "TypeName:1(Type:9(-,-,-),-)";
    // The TableRef variant tells the kind of item: 0 function, 1 join, 2 LATERAL function, 3
    // LATERAL subquery, 5 relation, 6 subquery, 7 XMLTABLE. Join is 0 for CROSS, 1 for NATURAL and
    // 2 with ON or USING; USING gives a list of names where ON gives an expression. JoinType
    // counts FULL, INNER, LEFT, RIGHT from 0 and stays empty if no type is written, so "a join b"
    // and "a inner join b" differ. Joins group to the left: in "a left join b on true join c using
    // (x)" the first join is the left operand of the second.
    const Case cases[] = {
        {"a as x (c1, c2), b y, c as z", "[TableRef:5(RelationExpr:1(QualifiedName(a,-)),Alias(x,[c1,c2]),-),TableRef:5(RelationExpr:1(QualifiedName(b,-)),Alias(y,-),-),TableRef:5(RelationExpr:1(QualifiedName(c,-)),Alias(z,-),-)]"},
        {"only a, only (b), c *", "[TableRef:5(RelationExpr:2(QualifiedName(a,-)),-,-),TableRef:5(RelationExpr:2(QualifiedName(b,-)),-,-),TableRef:5(RelationExpr(QualifiedName(c,-)),-,-)]"},
        {"a join b on true", "[TableRef:1(Join:2(%a,%b,-,Literal:11(-,-,-,-)),-,-)]"},
        {"a inner join b using (x, y)", "[TableRef:1(Join:2(%a,%b,JoinType:1,[x,y]),-,-)]"},
        {"a left outer join b on x", "[TableRef:1(Join:2(%a,%b,JoinType:2,@x),-,-)]"},
        {"a left join b on x", "[TableRef:1(Join:2(%a,%b,JoinType:2,@x),-,-)]"},
        {"a right join b using (x)", "[TableRef:1(Join:2(%a,%b,JoinType:3,[x]),-,-)]"},
        {"a full outer join b on x", "[TableRef:1(Join:2(%a,%b,JoinType,@x),-,-)]"},
        {"a cross join b", "[TableRef:1(Join(%a,%b,-,-),-,-)]"},
        {"a natural join b", "[TableRef:1(Join:1(%a,%b,-,-),-,-)]"},
        {"a natural full join b", "[TableRef:1(Join:1(%a,%b,JoinType,-),-,-)]"},
        {"a, b join c on true", "[%a,TableRef:1(Join:2(%b,%c,-,Literal:11(-,-,-,-)),-,-)]"},
        {"a left join b on true join c using (x)", "[TableRef:1(Join:2(TableRef:1(Join:2(%a,%b,JoinType:2,Literal:11(-,-,-,-)),-,-),%c,-,[x]),-,-)]"},
        {"a join (b cross join c) on true", "[TableRef:1(Join:2(%a,TableRef:1(Join(%b,%c,-,-),-,-),-,Literal:11(-,-,-,-)),-,-)]"},
        {"((a cross join b))", "[TableRef:1(Join(%a,%b,-,-),-,-)]"},
        {"(a cross join b) as j (x, y)", "[TableRef:1(Join(%a,%b,-,-),Alias(j,[x,y]),-)]"},
        {"(select 1) as s", "[TableRef:6(&1,Alias(s,-),-)]"},
        {"lateral (select 1) s (c)", "[TableRef:3(&1,Alias(s,[c]),-)]"},
        {"t tablesample bernoulli (10) repeatable (1)", "[TableRef:5(RelationExpr:1(QualifiedName(t,-)),-,TableSample(QualifiedName(bernoulli,-),[#10],#1))]"},
        {"t as x tablesample system (1, 2)", "[TableRef:5(RelationExpr:1(QualifiedName(t,-)),Alias(x,-),TableSample(QualifiedName(system,-),[#1,#2],-))]"},
        {"f(1)", "[TableRef(FuncTable(FunctionCall:2(QualifiedName(f,-),[#1],-,-),-),-,-)]"},
        {"f(1) with ordinality as x (a, b)", "[TableRef(FuncTable(FunctionCall:2(QualifiedName(f,-),[#1],-,-),ordinality),FuncAlias(Alias(x,[a,b]),-),-)]"},
        {"lateral f() as (a int, b text not null)",
         "[TableRef:2(FuncTable(FunctionCall:2(QualifiedName(f,-),-,-,-),-),FuncAlias(-,[ColumnDef(a,-,TypeName:1(Type:9(-,-,-),-),-,-),"
         "ColumnDef(b,-,TypeName:1(Type:8(text,-,-),-),not,-)]),-)]"},
        {"f() x (a int)", "[TableRef(FuncTable(FunctionCall:2(QualifiedName(f,-),-,-,-),-),FuncAlias(x,[ColumnDef(a,-,TypeName:1(Type:9(-,-,-),-),-,-)]),-)]"},
        {"f() as x (a int)", "[TableRef(FuncTable(FunctionCall:2(QualifiedName(f,-),-,-,-),-),FuncAlias(x,[ColumnDef(a,-,TypeName:1(Type:9(-,-,-),-),-,-)]),-)]"},
        {"current_date", "[TableRef(FuncTable(SystemParameter:1(-),-),-,-)]"},
        {"rows from (f(1), g() as (a int)) with ordinality",
         "[TableRef(FuncTable:1([RowsFromItem(FunctionCall:2(QualifiedName(f,-),[#1],-,-),-),"
         "RowsFromItem(FunctionCall:2(QualifiedName(g,-),-,-,-),[ColumnDef(a,-,TypeName:1(Type:9(-,-,-),-),-,-)])],ordinality),-,-)]"},
        {"xmltable('/r' passing d columns a int, n for ordinality) x",
         "[TableRef:7(XmlTable(Literal:10(-,'/r',-,-),@d,[ColumnDef(a,-,TypeName:1(Type:9(-,-,-),-),-,-),ColumnDef(n,-,-,-,-)],-),Alias(x,-),-)]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The added text puts the case into the fourth child of Select, the FROM list, after a
        // lone empty Target for the star. That is why each tree above is a list even for a single
        // item. The whole string can be expanded at once because the added parts contain no
        // shorthand character.
        EXPECT_EQ(dumpStatement(std::string("select * from ") + c.text), expand(std::string("Select(-,[Target(-,-,-)],-,") + c.tree + ",-,-,-,-)"));
    }
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, GroupingSets)
// Grouping items mix expressions and GroupingSet nodes
{
    // GroupingSet is 0 for CUBE, 1 for the empty set, 2 for ROLLUP and 3 for GROUPING SETS. The
    // empty set has one empty child, while the others hold a list. Sets nest: the list of
    // "grouping sets (a, (), rollup (b))" has a column, a variant 1 node and a variant 2 node.
    const Case cases[] = {
        {"select 1 group by a, (), cube (a, b), rollup (a), grouping sets (a, (), rollup (b))",
         "Select(-,[Target(-,-,#1)],-,-,-,[@a,GroupingSet:1(-),GroupingSet([@a,@b]),GroupingSet:2([@a]),GroupingSet:3([@a,GroupingSet:1(-),GroupingSet:2([@b])])],-,-)"},
        // A parenthesised pair is an implicit row; cube without ( is a column
        {"select 1 group by (a, b), cube", "Select(-,[Target(-,-,#1)],-,-,-,[RowExpression:1([@a],@b),@cube],-,-)"},
    };
    expectStatements(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, WithAndSetOperations)
// WITH, UNION/EXCEPT below INTERSECT, options of a set operation
{
    // SetOperation is 0 for EXCEPT, 1 for INTERSECT and 2 for UNION; its first child is the token
    // all, or empty for DISTINCT and for no word at all. UNION and EXCEPT group to the left, so
    // "select 1 except all select 2 union distinct select 3" has the EXCEPT as left operand of the
    // UNION. SelectOptions holds WITH, query, sort list, locking and limit, in this order; a
    // select without any of these options is not wrapped. A trailing ORDER BY belongs to the whole
    // union, one inside parentheses to its operand.
    const Case cases[] = {
        {"with x as (select 1) select * from x", "SelectOptions(With([CommonTableExpression(x,-,&1)]),Select(-,[Target(-,-,-)],-,[%x],-,-,-,-),-,-,-)"},
        {"with recursive x (a, b) as (values (1, 2)), y as (table x) select 1",
         "SelectOptions(With:1([CommonTableExpression(x,[a,b],[[#1,#2]]),CommonTableExpression(y,-,SelectTable(RelationExpr:1(QualifiedName(x,-))))]),&1,-,-,-)"},
        // WITH before TIME is the lookahead form and still starts a WITH clause
        {"with time as (select 1) select 2", "SelectOptions(With([CommonTableExpression(time,-,&1)]),&2,-,-,-)"},
        {"with x as (select 1) select 2 order by 1 limit 3",
         "SelectOptions(With([CommonTableExpression(x,-,&1)]),&2,[SortBy(#1,-,-,-)],-,Limit(#3,-))"},
        {"select 1 union select 2 intersect select 3", "SetOperation:2(-,&1,SetOperation:1(-,&2,&3))"},
        {"select 1 intersect select 2 union select 3", "SetOperation:2(-,SetOperation:1(-,&1,&2),&3)"},
        {"select 1 except all select 2 union distinct select 3", "SetOperation:2(-,SetOperation(all,&1,&2),&3)"},
        {"select 1 union select 2 union all select 3", "SetOperation:2(all,SetOperation:2(-,&1,&2),&3)"},
        {"select 1 union (select 2 union select 3)", "SetOperation:2(-,&1,SetOperation:2(-,&2,&3))"},
        {"(select 1) union select 2 order by 1", "SelectOptions(-,SetOperation:2(-,&1,&2),[SortBy(#1,-,-,-)],-,-)"},
        {"(select 1 order by 1) union select 2", "SetOperation:2(-,SelectOptions(-,&1,[SortBy(#1,-,-,-)],-,-),&2)"},
        {"values (1) except table t", "SetOperation(-,[[#1]],SelectTable(RelationExpr:1(QualifiedName(t,-))))"},
    };
    expectStatements(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, OrderingLimitsAndLocking)
// The options of SelectOptions in either order
{
    // SortBy holds the expression, the USING operator, desc and the null order; ASC prints as if
    // left out. NullOrder is 0 for FIRST and 1 for LAST. LockingStrength counts KEY SHARE, NO KEY
    // UPDATE, SHARE, UPDATE from 0; LockWait is 0 by default, 1 for NOWAIT and 2 for SKIP LOCKED.
    // Limit holds the count before the offset, whichever is written first. LIMIT ALL leaves the
    // count empty, whereas FETCH without a count gives an integer literal without text. FOR READ
    // ONLY adds no locking, yet the select is still wrapped in a SelectOptions with all options
    // empty.
    const Case cases[] = {
        {"select 1 order by a desc nulls first, b asc, c using <, d using operator(s.~) nulls last",
         "SelectOptions(-,&1,[SortBy(@a,-,desc,NullOrder),SortBy(@b,-,-,-),SortBy(@c,MathOp:4,-,-),"
         "SortBy(@d,AnyOperator(AnyOperator(~,-),s),-,NullOrder:1)],-,-)"},
        {"select 1 limit 2", "SelectOptions(-,&1,-,-,Limit(#2,-))"},
        {"select 1 limit all offset 3", "SelectOptions(-,&1,-,-,Limit(-,#3))"},
        {"select 1 offset 3 limit 2", "SelectOptions(-,&1,-,-,Limit(#2,#3))"},
        {"select 1 offset 5 rows", "SelectOptions(-,&1,-,-,Limit(-,#5))"},
        // The count, offset form nests its own Limit as the count
        {"select 1 limit 2, 3", "SelectOptions(-,&1,-,-,Limit(Limit(#2,#3),-))"},
        {"select 1 limit 2, 3 offset 4", "SelectOptions(-,&1,-,-,Limit(Limit(#2,#3),#4))"},
        {"select 1 fetch first rows only", "SelectOptions(-,&1,-,-,Limit(Literal:8(-,-,-,-),-))"},
        // A FETCH count is the bare integer token, a signed one a minus around it
        {"select 1 fetch next 5 row only", "SelectOptions(-,&1,-,-,Limit(5,-))"},
        {"select 1 fetch first (2 + 3) rows only", "SelectOptions(-,&1,-,-,Limit(BinaryExpression:25(#2,#3,-),-))"},
        {"select 1 offset 2 row fetch first -1 rows only", "SelectOptions(-,&1,-,-,Limit(UnaryExpression:11(1,-),#2))"},
        {"select 1 for update", "SelectOptions(-,&1,-,[Locking(LockingStrength:3,-,LockWait)],-)"},
        {"select 1 for no key update of t, s.u nowait for share skip locked for key share",
         "SelectOptions(-,&1,-,[Locking(LockingStrength:1,[QualifiedName(t,-),QualifiedName(s,[IndirectionElement:1(u,-)])],LockWait:1),"
         "Locking(LockingStrength:2,-,LockWait:2),Locking(LockingStrength,-,LockWait)],-)"},
        {"select 1 for read only", "SelectOptions(-,&1,-,-,-)"},
        {"select 1 limit 1 for update", "SelectOptions(-,&1,-,[Locking(LockingStrength:3,-,LockWait)],Limit(#1,-))"},
        {"select 1 order by 1 for share limit 1", "SelectOptions(-,&1,[SortBy(#1,-,-,-)],[Locking(LockingStrength:2,-,LockWait)],Limit(#1,-))"},
    };
    expectStatements(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, WindowDefinitions)
// OVER name, specifications, frames with every bound and exclusion
{
    // WindowDef 1 is a bare name and 2 a parenthesised specification, whose children are a base
    // window name, an empty slot here, PARTITION BY, ORDER BY and the frame. WindowFrame is 0 for
    // GROUPS, 1 for RANGE, 2 for ROWS; its extent is 0 for BETWEEN and 1 for a single bound.
    // Bounds count CURRENT ROW, n FOLLOWING, n PRECEDING, UNBOUNDED FOLLOWING, UNBOUNDED PRECEDING
    // from 0, so "between 1 preceding and 2 following" gives variants 2 and 1. Exclusions are 0
    // for the current row, 1 for the group, 2 for ties; NO OTHERS prints like no exclusion.
    const Case cases[] = {
        {"over w", "WindowDef:1(w,-,-,-,-)"},
        {"over ()", "WindowDef:2(-,-,-,-,-)"},
        {"over (w order by a)", "WindowDef:2(w,-,-,[SortBy(@a,-,-,-)],-)"},
        {"over (partition by a, b)", "WindowDef:2(-,-,[@a,@b],-,-)"},
        {"over (rows unbounded preceding)", "WindowDef:2(-,-,-,-,WindowFrame:2(WindowFrameExtent:1(WindowFrameBound:4(-),-),-))"},
        {"over (range between 1 preceding and 2 following exclude current row)",
         "WindowDef:2(-,-,-,-,WindowFrame:1(WindowFrameExtent(WindowFrameBound:2(#1),WindowFrameBound:1(#2)),WindowFrameExclude))"},
        {"over (order by a groups between current row and unbounded following exclude group)",
         "WindowDef:2(-,-,-,[SortBy(@a,-,-,-)],WindowFrame(WindowFrameExtent(WindowFrameBound(-),WindowFrameBound:3(-)),WindowFrameExclude:1))"},
        {"over (rows current row exclude ties)", "WindowDef:2(-,-,-,-,WindowFrame:2(WindowFrameExtent:1(WindowFrameBound(-),-),WindowFrameExclude:2))"},
        {"over (rows current row exclude no others)", "WindowDef:2(-,-,-,-,WindowFrame:2(WindowFrameExtent:1(WindowFrameBound(-),-),-))"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // OVER needs a function call before it, so each case follows f() and is parsed as an
        // expression. The expected window lands in the last child of FunctionCallFilter, behind
        // the empty slots for WITHIN GROUP and FILTER.
        EXPECT_EQ(dumpExpression(std::string("f() ") + c.text), expand(std::string("FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),-,-,-),-,-,") + c.tree + ")"));
    }
}
//---------------------------------------------------------------------------
TEST(QueryGrammarTest, SyntaxErrors)
// Forms the query grammar rejects
{
    // Many of these are near misses of forms accepted above. A plain or LEFT join needs ON or
    // USING, while NATURAL and CROSS take neither; LATERAL does not go before a relation; an alias
    // comes before TABLESAMPLE, not after it. ORDER BY on the left side of a UNION needs
    // parentheses, LIMIT and OFFSET may each occur once, and FETCH has to end in ONLY. A BETWEEN
    // frame needs both bounds.
    expectSyntaxErrors({
        "select a b c",
        "select * from a join b",
        "select * from a natural join b on true",
        "select * from a cross join b using (x)",
        "select * from lateral t",
        "select * from t tablesample bernoulli",
        "select * from t tablesample bernoulli (1) as x",
        "select * from f() with ordinality with ordinality",
        "select 1 union select 2 order by 1 union select 3",
        "select 1 limit 1 limit 2",
        "select 1 fetch first 1 rows",
        "select 1 offset 1 offset 2",
        "select 1 for update of",
        "select a from t order by a using",
        "select 1 group by grouping sets a",
        "with x as select 1 select 2",
        "select f() over (rows between 1 preceding)",
        "select f() over (rows 1 preceding exclude)",
        "select 1 into",
        "select distinct on a",
    });
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, BinaryVariants)
// One case per BinaryExpression variant
{
    // The third child is the ESCAPE operand or, in variant 22, the operator itself. Comparison and
    // arithmetic operators have variants of their own, and <> and != share 17. Written as
    // operator(+), the plus goes to variant 22 with a MathOp inside an AnyOperator instead of to
    // variant 25. A qualified operator nests inside out: s.t.~ has ~ innermost, then t, then s. In
    // OVERLAPS a bare pair splits off its last element, ([@a],@b), while row(a, b) keeps a full
    // list, ([@a,@b],-).
    const Case cases[] = {
        {"a and b", "BinaryExpression(@a,@b,-)"},
        {"a at time zone b", "BinaryExpression:1(@a,@b,-)"},
        {"a / b", "BinaryExpression:2(@a,@b,-)"},
        {"a = b", "BinaryExpression:3(@a,@b,-)"},
        {"a > b", "BinaryExpression:4(@a,@b,-)"},
        {"a >= b", "BinaryExpression:5(@a,@b,-)"},
        {"a ilike b", "BinaryExpression:6(@a,@b,-)"},
        {"a ilike b escape c", "BinaryExpression:6(@a,@b,@c)"},
        {"a is distinct from b", "BinaryExpression:7(@a,@b,-)"},
        {"a is not distinct from b", "BinaryExpression:8(@a,@b,-)"},
        {"a is not of (int)", "BinaryExpression:9(@a,[TypeName:1(Type:9(-,-,-),-)],-)"},
        {"a is of (int, s.t)", "BinaryExpression:10(@a,[TypeName:1(Type:9(-,-,-),-),TypeName:1(Type:8(s,[t],-),-)],-)"},
        {"a < b", "BinaryExpression:11(@a,@b,-)"},
        {"a <= b", "BinaryExpression:12(@a,@b,-)"},
        {"a like b", "BinaryExpression:13(@a,@b,-)"},
        {"a like b escape c", "BinaryExpression:13(@a,@b,@c)"},
        {"a - b", "BinaryExpression:14(@a,@b,-)"},
        {"a % b", "BinaryExpression:15(@a,@b,-)"},
        {"a * b", "BinaryExpression:16(@a,@b,-)"},
        {"a <> b", "BinaryExpression:17(@a,@b,-)"},
        {"a != b", "BinaryExpression:17(@a,@b,-)"},
        {"a not ilike b", "BinaryExpression:18(@a,@b,-)"},
        {"a not like b escape c", "BinaryExpression:19(@a,@b,@c)"},
        {"a not similar to b", "BinaryExpression:20(@a,@b,-)"},
        {"a not similar to b escape c", "BinaryExpression:20(@a,@b,@c)"},
        {"nullif(a, b)", "BinaryExpression:21(@a,@b,-)"},
        {"a || b", "BinaryExpression:22(@a,@b,||)"},
        {"a operator(+) b", "BinaryExpression:22(@a,@b,AnyOperator(MathOp:10,-))"},
        {"a operator(s.t.~) b", "BinaryExpression:22(@a,@b,AnyOperator(AnyOperator(AnyOperator(~,-),t),s))"},
        {"a or b", "BinaryExpression:23(@a,@b,-)"},
        {"(a, b) overlaps (c, d)", "BinaryExpression:24(RowExpression([@a],@b),RowExpression([@c],@d),-)"},
        {"row(a, b) overlaps row()", "BinaryExpression:24(RowExpression([@a,@b],-),RowExpression(-,-),-)"},
        {"a + b", "BinaryExpression:25(@a,@b,-)"},
        {"a ^ b", "BinaryExpression:26(@a,@b,-)"},
        {"a similar to b", "BinaryExpression:27(@a,@b,-)"},
        {"a similar to b escape c", "BinaryExpression:27(@a,@b,@c)"},
    };
    expectExpressions(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, UnaryTernaryAndMembership)
// UnaryExpression variants, BETWEEN forms, IN and quantified comparisons
{
    // The second child of UnaryExpression holds the operator of variants 13, prefix, and 14,
    // postfix. A cast binds tighter than a minus: -2::int negates the cast, while (-2)::int casts
    // an Indirection, the node that parentheses leave behind. IN nests two nodes of the same kind:
    // the outer has the operand and the token not, the inner either a query or a value list.
    // QuantifiedExpression is 0 for a subquery and 1 for an expression; ALL leaves a token, ANY
    // and SOME an empty slot. Its LIKE operators are SubqueryOp nodes, counting ILIKE, LIKE, NOT
    // ILIKE, NOT LIKE from 0.
    const Case cases[] = {
        {"collation for (a)", "UnaryExpression(@a,-)"},
        {"a is document", "UnaryExpression:1(@a,-)"},
        {"a is false", "UnaryExpression:2(@a,-)"},
        {"a is not document", "UnaryExpression:3(@a,-)"},
        {"a is not false", "UnaryExpression:4(@a,-)"},
        {"a is not null", "UnaryExpression:5(@a,-)"},
        {"a notnull", "UnaryExpression:5(@a,-)"},
        {"a is not true", "UnaryExpression:6(@a,-)"},
        {"a is not unknown", "UnaryExpression:7(@a,-)"},
        {"a is null", "UnaryExpression:8(@a,-)"},
        {"a isnull", "UnaryExpression:8(@a,-)"},
        {"a is true", "UnaryExpression:9(@a,-)"},
        {"a is unknown", "UnaryExpression:10(@a,-)"},
        {"- a", "UnaryExpression:11(@a,-)"},
        {"not a", "UnaryExpression:12(@a,-)"},
        {"~ a", "UnaryExpression:13(@a,~)"},
        {"operator(s.~) a", "UnaryExpression:13(@a,AnyOperator(AnyOperator(~,-),s))"},
        {"a !", "UnaryExpression:14(@a,!)"},
        {"+ a", "UnaryExpression:15(@a,-)"},
        {"-2::int", "UnaryExpression:11(TypeCast(#2,TypeName:1(Type:9(-,-,-),-)),-)"},
        {"(-2)::int", "TypeCast(Indirection(UnaryExpression:11(#2,-),-),TypeName:1(Type:9(-,-,-),-))"},
        {"a between b and c", "TernaryExpression(@a,@b,@c)"},
        {"a between asymmetric b and c", "TernaryExpression(@a,@b,@c)"},
        {"a between symmetric b and c", "TernaryExpression:1(@a,@b,@c)"},
        {"a not between b and c", "TernaryExpression:2(@a,@b,@c)"},
        {"a not between symmetric b + 1 and c", "TernaryExpression:3(@a,BinaryExpression:25(@b,#1,-),@c)"},
        // The lower bound is a restricted expression, so the first AND is the BETWEEN's
        {"a between b and c and d", "BinaryExpression(TernaryExpression(@a,@b,@c),@d,-)"},
        {"a in (1, 2)", "InExpression(@a,InExpression(-,[#1,#2],-),-)"},
        {"a in (1)", "InExpression(@a,InExpression(-,[#1],-),-)"},
        {"a not in (select 1)", "InExpression(@a,InExpression(&1,-,-),not)"},
        {"a = any (select 1)", "QuantifiedExpression(@a,MathOp:1,-,&1)"},
        {"a < all (b)", "QuantifiedExpression:1(@a,MathOp:4,all,@b)"},
        {"a <> some (array[1])", "QuantifiedExpression:1(@a,MathOp:9,-,ArrayExpression([#1]))"},
        {"a ~ all (b)", "QuantifiedExpression:1(@a,~,all,@b)"},
        {"a operator(s.=) any (b)", "QuantifiedExpression:1(@a,AnyOperator(AnyOperator(MathOp:1,-),s),-,@b)"},
        {"a like any (b)", "QuantifiedExpression:1(@a,SubqueryOp:1,-,@b)"},
        {"a ilike all (b)", "QuantifiedExpression:1(@a,SubqueryOp,all,@b)"},
        {"a not ilike any (b)", "QuantifiedExpression:1(@a,SubqueryOp:2,-,@b)"},
        {"a not like any (b)", "QuantifiedExpression:1(@a,SubqueryOp:3,-,@b)"},
    };
    expectExpressions(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, SpecialSyntaxFunctions)
// CASE, the SQLFunction forms, casts and system values
{
    // Case holds the operand, the WHEN list and the ELSE value, the first and last being optional.
    // EXTRACT has variants for fields such as year and day; epoch and quoted fields share variant
    // 1 and keep their token, with its quotes. SUBSTRING prints start before length in whichever
    // order FROM and FOR come, but its comma form puts one list into the first child. TRIM is 7 by
    // default and for BOTH, 8 for LEADING, 9 for TRAILING, and its characters come before the list
    // of operands. TypeCast is 0 for a cast, 1 with OR NULL and 2 for TREAT.
    const Case cases[] = {
        {"case when a then 1 else 2 end", "Case(-,[CaseCase(@a,#1)],#2)"},
        {"case a when 1 then b when 2 then c end", "Case(@a,[CaseCase(#1,@b),CaseCase(#2,@c)],-)"},
        {"coalesce(a, b)", "SQLFunction([@a,@b])"},
        {"greatest(a)", "SQLFunction:2([@a])"},
        {"least(a, b)", "SQLFunction:3([@a,@b])"},
        {"extract(year from a)", "SQLFunction:1(ExtractList(ExtractArg:6(-),@a))"},
        {"extract(day from a)", "SQLFunction:1(ExtractList(ExtractArg(-),@a))"},
        {"extract(second from a)", "SQLFunction:1(ExtractList(ExtractArg:5(-),@a))"},
        {"extract(epoch from a)", "SQLFunction:1(ExtractList(ExtractArg:1(epoch),@a))"},
        {"extract('doy' from a)", "SQLFunction:1(ExtractList(ExtractArg:1('doy'),@a))"},
        {"extract()", "SQLFunction:1(-)"},
        {"overlay(a placing b from 1 for 2)", "SQLFunction:4(OverlayList(@a,@b,#1,#2))"},
        {"overlay(a placing b from 1)", "SQLFunction:4(OverlayList(@a,@b,#1,-))"},
        {"position(a in b)", "SQLFunction:5(PositionList(@a,@b))"},
        {"position()", "SQLFunction:5(-)"},
        {"substring(a from 1 for 2)", "SQLFunction:6(SubstringList(@a,#1,#2))"},
        {"substring(a for 2 from 1)", "SQLFunction:6(SubstringList(@a,#1,#2))"},
        {"substring(a from 1)", "SQLFunction:6(SubstringList(@a,#1,-))"},
        {"substring(a for 2)", "SQLFunction:6(SubstringList(@a,-,#2))"},
        {"substring(a, 1, 2)", "SQLFunction:6(SubstringList([@a,#1,#2],-,-))"},
        {"substring()", "SQLFunction:6(-)"},
        {"trim(a)", "SQLFunction:7(TrimExpr(-,[@a]))"},
        {"trim(both 'x' from a)", "SQLFunction:7(TrimExpr(Literal:10(-,'x',-,-),[@a]))"},
        {"trim(leading from a, b)", "SQLFunction:8(TrimExpr(-,[@a,@b]))"},
        {"trim(trailing a)", "SQLFunction:9(TrimExpr(-,[@a]))"},
        {"xmlconcat(a, b)", "SQLFunction:10(-)"},
        {"cast(a as int)", "TypeCast(@a,TypeName:1(Type:9(-,-,-),-))"},
        {"cast(a as int or null)", "TypeCast:1(@a,TypeName:1(Type:9(-,-,-),-))"},
        {"a::text::int[]", "TypeCast(TypeCast(@a,TypeName:1(Type:8(text,-,-),-)),TypeName:1(Type:9(-,-,-),[[]))"},
        {"treat(a as int)", "TypeCast:2(@a,TypeName:1(Type:9(-,-,-),-))"},
        {"a collate \"C\"", "Collate(@a,AnyName(\"C\",-))"},
        {"a collate s.c", "Collate(@a,AnyName(s,[c]))"},
        {"current_catalog", "SystemParameter(-)"},
        {"current_date", "SystemParameter:1(-)"},
        {"current_role", "SystemParameter:2(-)"},
        {"current_schema", "SystemParameter:3(-)"},
        {"current_time(3)", "SystemParameter:4(3)"},
        {"current_timestamp", "SystemParameter:5(-)"},
        {"current_user", "SystemParameter:6(-)"},
        {"localtime", "SystemParameter:7(-)"},
        {"localtimestamp(2)", "SystemParameter:8(2)"},
        {"session_user", "SystemParameter:9(-)"},
        {"user", "SystemParameter:10(-)"},
        {"grouping(a, b)", "GroupingFunc([@a,@b])"},
    };
    expectExpressions(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, LiteralsParametersAndIndirection)
// Typed literals, parameters, arrays, rows, subscripts and subqueries
{
    // Literal holds a type or interval field, the token, and then the precision or arguments and
    // their sort list. The token keeps its prefix and quotes; true, false, null and default have
    // none, as the variant says it all. A type keyword as in int '1' gives variant 2 with a Type,
    // a name as in date 'x' variant 6 with a QualifiedName. An indirection step is 0 for a
    // subscript, 1 for a field, 2 for a star and 3 for a slice, whose missing bounds are empty.
    // Parentheses give an Indirection around one expression, a RowExpression around several and a
    // SubqueryExpression around a query.
    const Case cases[] = {
        {"B'101'", "Literal(-,B'101',-,-)"},
        {"1.5", "Literal:5(-,1.5,-,-)"},
        {"X'1f'", "Literal:7(-,X'1f',-,-)"},
        {"'s'", "Literal:10(-,'s',-,-)"},
        {"true", "Literal:11(-,-,-,-)"},
        {"false", "Literal:4(-,-,-,-)"},
        {"null", "Literal:9(-,-,-,-)"},
        {"default", "Literal:3(-,-,-,-)"},
        {"interval '1'", "Literal:1(-,'1',-,-)"},
        {"interval '1' day", "Literal:1(IntervalSpec(-),'1',-,-)"},
        {"interval '1' year to month", "Literal:1(IntervalSpec:12(-),'1',-,-)"},
        {"interval '1' day to second(3)", "Literal:1(IntervalSpec:3(IntervalSpec:10(3)),'1',-,-)"},
        {"interval '1' hour to minute", "Literal:1(IntervalSpec:5(-),'1',-,-)"},
        {"interval '1' minute to second", "Literal:1(IntervalSpec:8(IntervalSpec:10(-)),'1',-,-)"},
        {"interval(2) '1'", "Literal:1(-,'1',2,-)"},
        {"int '1'", "Literal:2(Type:9(-,-,-),'1',-,-)"},
        {"char 'x'", "Literal:2(Type:4(Type:3(-,-,-),-,-),'x',-,-)"},
        {"varchar(3) 'x'", "Literal:2(Type:4(Type:3(varchar,-,-),-,3),'x',-,-)"},
        {"bit varying '1'", "Literal:2(Type:4(Type:1(varying,-,-),-,-),'1',-,-)"},
        {"timestamp with time zone 'x'", "Literal:2(Type:15(-,time,-),'x',-,-)"},
        {"date 'x'", "Literal:6(QualifiedName(date,-),'x',-,-)"},
        {"s.t 'x'", "Literal:6(QualifiedName(s,[IndirectionElement:1(t,-)]),'x',-,-)"},
        {"f(1 order by a) 'x'", "Literal:6(QualifiedName(f,-),'x',[#1],[SortBy(@a,-,-,-)])"},
        {"$1", "ParamRef($1,-)"},
        {"$1[2].f", "ParamRef($1,[IndirectionElement(#2,-),IndirectionElement:1(f,-)])"},
        {"array[1, 2]", "ArrayExpression([#1,#2])"},
        {"array[[1, 2], [3]]", "ArrayExpression([[#1,#2],[#3]])"},
        {"array[]", "ArrayExpression(-)"},
        {"array(select 1)", "SubqueryExpression(&1,-)"},
        {"exists (select 1)", "SubqueryExpression:1(&1,-)"},
        {"(select 1)", "SubqueryExpression:2(&1,-)"},
        {"(select 1)[1]", "SubqueryExpression:2(&1,[IndirectionElement(#1,-)])"},
        {"unique (select 1)", "SubqueryExpression:3(&1,-)"},
        {"row(a, b)", "RowExpression([@a,@b],-)"},
        {"row()", "RowExpression(-,-)"},
        {"(a, b)", "RowExpression:1([@a],@b)"},
        {"(a, b, c)", "RowExpression:1([@a,@b],@c)"},
        {"(a)", "Indirection(@a,-)"},
        {"(a).f[1]", "Indirection(@a,[IndirectionElement:1(f,-),IndirectionElement(#1,-)])"},
        {"a[1]", "ColumnRef(a,[IndirectionElement(#1,-)])"},
        {"a[1:2]", "ColumnRef(a,[IndirectionElement:3(#1,#2)])"},
        {"a[:]", "ColumnRef(a,[IndirectionElement:3(-,-)])"},
        {"a[:2][1:]", "ColumnRef(a,[IndirectionElement:3(-,#2),IndirectionElement:3(#1,-)])"},
        {"a.b.*", "ColumnRef(a,[IndirectionElement:1(b,-),IndirectionElement:2(-,-)])"},
        {"a.select", "ColumnRef(a,[IndirectionElement:1(select,-)])"},
    };
    expectExpressions(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, FunctionCalls)
// FunctionCall variants inside FunctionCallFilter
{
    // FunctionCall is 0 with ALL, 1 with DISTINCT, 2 without either, 3 for a star and 4 with
    // VARIADIC. Its children are name, arguments, variadic argument and sort list, but a lone
    // variadic argument takes the place of the argument list and is not wrapped in one: f(variadic
    // b) gives (name,@b,-,-), f(a, variadic b) gives (name,[@a],@b,-). The outer
    // FunctionCallFilter is there even without a clause and holds the call, WITHIN GROUP, FILTER
    // and OVER. Named arguments print alike for := and =>.
    const Case cases[] = {
        {"f()", "FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),-,-,-),-,-,-)"},
        {"count(*)", "FunctionCallFilter(FunctionCall:3(QualifiedName(count,-),-,-,-),-,-,-)"},
        {"count(all a)", "FunctionCallFilter(FunctionCall(QualifiedName(count,-),[@a],-,-),-,-,-)"},
        {"count(distinct a order by b)", "FunctionCallFilter(FunctionCall:1(QualifiedName(count,-),[@a],-,[SortBy(@b,-,-,-)]),-,-,-)"},
        {"f(a, b order by c desc)", "FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),[@a,@b],-,[SortBy(@c,-,desc,-)]),-,-,-)"},
        {"f(a, variadic b)", "FunctionCallFilter(FunctionCall:4(QualifiedName(f,-),[@a],@b,-),-,-,-)"},
        {"f(variadic b)", "FunctionCallFilter(FunctionCall:4(QualifiedName(f,-),@b,-,-),-,-,-)"},
        {"f(x := 1, y => 2, 3)", "FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),[NamedArg(x,#1),NamedArg(y,#2),#3],-,-),-,-,-)"},
        {"f(table(t))", "FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),[TableArg:1(RelationExpr:1(QualifiedName(t,-)))],-,-),-,-,-)"},
        {"f(table (select 1))", "FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),[TableArg(&1)],-,-),-,-,-)"},
        {"s.f(1)", "FunctionCallFilter(FunctionCall:2(QualifiedName(s,[IndirectionElement:1(f,-)]),[#1],-,-),-,-,-)"},
        {"left(a)", "FunctionCallFilter(FunctionCall:2(QualifiedName(left,-),[@a],-,-),-,-,-)"},
        {"sum(a) filter (where b) over w", "FunctionCallFilter(FunctionCall:2(QualifiedName(sum,-),[@a],-,-),-,@b,WindowDef:1(w,-,-,-,-))"},
        {"percentile_cont(0.5) within group (order by a nulls last)",
         "FunctionCallFilter(FunctionCall:2(QualifiedName(percentile_cont,-),[Literal:5(-,0.5,-,-)],-,-),[SortBy(@a,-,-,NullOrder:1)],-,-)"},
    };
    expectExpressions(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, TypeNames)
// Every Type variant, through the type entry point
{
    // This entry point yields a bare Type, without the TypeName around it that casts show.
    // Synonyms may differ in the token they keep: varchar stays varchar, character varying becomes
    // varying, and NATIONAL leaves no trace. A character length wraps the type: char(5) is a
    // Type:4 around Type:3 with the token 5. Decimal, numeric and bit modifiers are lists of
    // expressions, so numeric(10, 2) ends in [#10,#2], while time and interval precisions are bare
    // tokens. WITH TIME ZONE leaves the token time; WITHOUT prints like neither.
    const Case cases[] = {
        {"bigint", "Type(-,-,-)"},
        {"bit", "Type:1(-,-,-)"},
        {"bit varying(3)", "Type:1(varying,-,[#3])"},
        {"boolean", "Type:2(-,-,-)"},
        {"char", "Type:3(-,-,-)"},
        {"character varying", "Type:3(varying,-,-)"},
        {"varchar", "Type:3(varchar,-,-)"},
        {"national character varying", "Type:3(varying,-,-)"},
        {"nchar", "Type:3(-,-,-)"},
        {"char(5)", "Type:4(Type:3(-,-,-),-,5)"},
        {"varchar(20)", "Type:4(Type:3(varchar,-,-),-,20)"},
        {"decimal(10, 2)", "Type:5(-,-,[#10,#2])"},
        {"dec", "Type:5(-,-,-)"},
        {"double precision", "Type:6(-,-,-)"},
        {"float", "Type:7(-,-,-)"},
        {"float(3)", "Type:7(3,-,-)"},
        {"text", "Type:8(text,-,-)"},
        {"s.t(1, 'x')", "Type:8(s,[t],[#1,Literal:10(-,'x',-,-)])"},
        {"int", "Type:9(-,-,-)"},
        {"integer", "Type:9(-,-,-)"},
        {"interval", "Type:10(interval,-,-)"},
        {"interval(3)", "Type:10(interval,-,3)"},
        {"interval day to second(2)", "Type:10(interval,-,IntervalSpec:3(IntervalSpec:10(2)))"},
        {"interval month", "Type:10(interval,-,IntervalSpec:9(-))"},
        {"numeric", "Type:11(-,-,-)"},
        {"numeric(10, 2)", "Type:11(-,-,[#10,#2])"},
        {"real", "Type:12(-,-,-)"},
        {"smallint", "Type:13(-,-,-)"},
        {"time(3) with time zone", "Type:14(-,time,3)"},
        {"time without time zone", "Type:14(-,-,-)"},
        {"timestamp(6)", "Type:15(-,-,6)"},
        {"timestamp with time zone", "Type:15(-,time,-)"},
    };
    // One arena serves all cases and outlives each dump, so the nodes of earlier types stay
    // allocated until the test ends. The loop calls the parser directly, and an exception for a
    // rejected type would leave the loop.
    ParseArena arena;
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dumpTree(parseTypeName(arena, c.text)), expand(c.tree));
    }
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, ArrayBounds)
// TypeName keeps its bounds: ARRAY syntax in variant 0, brackets in a List
{
    // An empty pair of brackets is stored as its opening bracket token. So [3,[] is a list of two
    // bounds, 3 and an open one, and [[] a list with one open bound; the brackets do not look
    // balanced, but the dumps are complete. With the ARRAY word the bound is a bare token, or
    // empty if none is given, and then the variant alone separates int array from plain int.
    const Case cases[] = {
        {"x::int", "TypeCast(@x,TypeName:1(Type:9(-,-,-),-))"},
        {"x::int[3][]", "TypeCast(@x,TypeName:1(Type:9(-,-,-),[3,[]))"},
        {"x::int array[4]", "TypeCast(@x,TypeName(Type:9(-,-,-),4))"},
        {"x::int array", "TypeCast(@x,TypeName(Type:9(-,-,-),-))"},
        {"x::varchar(2)[]", "TypeCast(@x,TypeName:1(Type:4(Type:3(varchar,-,-),-,2),[[]))"},
    };
    expectExpressions(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(ExpressionGrammarTest, SyntaxErrors)
// Forms the expression grammar rejects
{
    // The texts are whole statements, since expectSyntaxErrors parses statements; the select just
    // carries the expression. Several cases mark a limit of a form accepted above: IS NOT DISTINCT
    // FROM cannot be followed by IS NULL without parentheses, a variadic argument has to be the
    // last, DISTINCT does not go with a star, OVER needs a function call rather than a column, ANY
    // needs parentheses, and an array cannot mix plain elements with nested brackets. Others stop
    // short, such as BETWEEN without AND or a named argument without a value.
    expectSyntaxErrors({
        "select a is not distinct from b is null",
        "select cast(a as int or)",
        "select interval '1' day to year",
        "select x::int[",
        "select a[1:2:3]",
        "select f(variadic a, b)",
        "select count(distinct *)",
        "select trim(both from)",
        "select extract(year a)",
        "select a not between symmetric b",
        "select sum(a) filter (a)",
        "select a over w",
        "select case end",
        "select array[1, [2]]",
        "select row(a,)",
        "select a = any b",
        "select a like b escape c escape d",
        "select (a, b) overlaps c",
        "select f(x := )",
        "select timestamp(3) with zone 'x'",
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
