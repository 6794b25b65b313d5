/*
 * Pins the tree that the grammar builds for each kind of DML, utility and table statement, and
 * lists near misses that have to be refused. Each test hands pairs of SQL text and expected dump
 * to expectStatementTrees and then bad texts to expectSyntaxErrors; constraints and LIKE clauses
 * go through expectTableElements, which puts them into a CREATE TABLE first. Expected dumps are
 * put together from the shared fragments below, so a change to a common node shape is made in one
 * place. Since children are compared by position, adding or moving a child in the grammar changes
 * the dumps of that node everywhere.
 */
#include "ParseTreeTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementgrammartest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::parsetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
std::string dumpTableElements(std::string_view text)
// The element list of a CREATE TABLE statement
{
    // The arena lives only as long as this call. That is enough, because the dump is returned as a
    // string of its own and no node leaves the function.
    ParseArena arena;
    // Looks at the first statement only; any further ones in the text would be ignored.
    auto* statement = parseStatements(arena, text)->listElement();
    // An empty statement is a null element, so null is tested before the kind. The marker text
    // equals no tree dump, so the caller's comparison fails with a readable reason instead of
    // reading a child of some other node.
    if (!statement || statement->kind() != ParseNodeKind::CreateTable) return "<not CREATE TABLE>";
    // Child 4 of CreateTable is the element list, as the full dumps in CreateTableForms show.
    return dumpTree(statement->child(4));
}
//---------------------------------------------------------------------------
void expectTableElements(std::string (*wrap)(const std::string& tree), std::initializer_list<TreeCase> cases)
// Every text is the element list of a CREATE TABLE whose tree is the wrapped one
{
    // wrap is a plain function pointer, so callers can pass only functions or lambdas without
    // captures. It adds what the cases of one test have in common, and each case spells out just
    // the part that differs.
    for (auto& c : cases) {
        // For example, "like src" becomes "create table t (like src)". A case text must not bring
        // its own outer parentheses.
        std::string text = "create table t (" + c.text + ")";
        SCOPED_TRACE(text);
        EXPECT_EQ(dumpTableElements(text), wrap(c.tree));
    }
}
//---------------------------------------------------------------------------
const std::string select1 = "Select(-,[Target(-,-,Literal:8(-,1,-,-))],-,-,-,-,-,-)";
// The dump of the number 1. The variant tells the kinds of literal apart: 8 is an integer, 10 a
// string, 9 NULL, 11 true or on, 4 false and 3 DEFAULT.
const std::string one = "Literal:8(-,1,-,-)";
// INT has a Type variant of its own and no name child, whereas a type that is known by name, such
// as text, is dumped as Type:8 with that name.
const std::string intType = "TypeName:1(Type:9(-,-,-),-)";
// Six null children, for constraints that are fully described by their variant. A Constraint node
// has six children whatever its kind, so "not null" is "Constraint:10(" followed by this and ")".
const std::string noConstraint = "-,-,-,-,-,-";
//---------------------------------------------------------------------------
std::string table(const char* name)
// The dump of an unqualified relation
{
    // Variant 1 is a bare name. "t*" gives variant 0 and "only t" variant 2, so those cases write
    // their relation out.
    return std::string("RelationExpr:1(QualifiedName(") + name + ",-))";
}
//---------------------------------------------------------------------------
std::string fromItem(const char* name)
// The dump of a FROM item naming an unqualified table
{
    // The two nulls are the places for what may follow the table in a FROM item; the cases here
    // use plain names.
    return "TableRef:5(" + table(name) + ",-,-)";
}
//---------------------------------------------------------------------------
TEST(DmlGrammarTest, Insert)
// Targets, column lists with indirection, sources, ON CONFLICT and RETURNING
{
    // The second child is the alias, which is null here; "s.t as x" puts x there.
    const std::string target = "InsertTarget(QualifiedName(t,-),-)";
    // The children of Insert are target, ON CONFLICT, RETURNING, WITH and InsertRest, which is not
    // the order of the source. InsertRest holds the column list and the query or rows; DEFAULT
    // VALUES leaves both null. In an indirection variant 1 is a field and variant 0 a subscript,
    // so "b.c[1]" is b with the elements c and 1. OnConflict is variant 0 for DO NOTHING and 1 for
    // DO UPDATE. "returning *" is a Target with three null children.
    expectStatementTrees({
        {"insert into t values (1, 2), (3, 4)",
         "Insert(" + target + ",-,-,-,InsertRest(-,[[" + one + ",Literal:8(-,2,-,-)],[Literal:8(-,3,-,-),Literal:8(-,4,-,-)]]))"},
        {"insert into s.t as x (a, b.c[1]) select 1",
         "Insert(InsertTarget(QualifiedName(s,[IndirectionElement:1(t,-)]),x),-,-,-,InsertRest([Target(a,-,-),"
         "Target(b,[IndirectionElement:1(c,-),IndirectionElement(" + one + ",-)],-)]," + select1 + "))"},
        {"insert into t default values returning *, a as b",
         "Insert(" + target + ",-,[Target(-,-,-),Target(b,-,ColumnRef(a,-))],-,InsertRest(-,-))"},
        {"insert into t values (1) on conflict do nothing",
         "Insert(" + target + ",OnConflict(-,-,-),-,-,InsertRest(-,[[" + one + "]]))"},
        {"insert into t values (1) on conflict on constraint k do nothing",
         "Insert(" + target + ",OnConflict(InferClause(-,-,k),-,-),-,-,InsertRest(-,[[" + one + "]]))"},
        {"insert into t values (1) on conflict (a, lower(b)) where c do update set a = excluded.a where t.a < 1 returning a",
         "Insert(" + target + ",OnConflict:1(InferClause([IndexElem(a,-,-,-,-),IndexElem:1(FunctionCall:2(QualifiedName(lower,-),"
         "[ColumnRef(b,-)],-,-),-,-,-,-)],ColumnRef(c,-),-),[SetClause:1(SetTarget(a,-),ColumnRef(excluded,[IndirectionElement:1(a,-)]))],"
         "BinaryExpression:11(ColumnRef(t,[IndirectionElement:1(a,-)])," + one + ",-)),[Target(-,-,ColumnRef(a,-))],-,InsertRest(-,[[" + one + "]]))"},
        {"with w as (select 1) insert into t select * from w",
         "Insert(" + target + ",-,-,With([CommonTableExpression(w,-," + select1 + ")]),InsertRest(-,Select(-,[Target(-,-,-)],-,[" +
             fromItem("w") + "],-,-,-,-)))"},
    });
    // An insert needs a source, DEFAULT VALUES does not go with a column list, and DO UPDATE needs
    // its SET list.
    expectSyntaxErrors({"insert into t", "insert into t (a) default values", "insert into t values (1) on conflict do update"});
}
//---------------------------------------------------------------------------
TEST(DmlGrammarTest, Update)
// SET lists, row assignment, FROM, WHERE CURRENT OF, RETURNING and the target alias
{
    // The table of an UPDATE or DELETE is wrapped in an Alias node even without an alias; the name
    // is then null.
    const std::string plain = "Alias(-," + table("t") + ")";
    // After the aliased table come the SET list, FROM, WHERE and RETURNING. A single assignment is
    // SetClause:1, a row assignment variant 0 with a list of targets. The row (1, 2) is stored as
    // a list of all values but the last plus the last one by itself, hence RowExpression:1([1],2).
    // WHERE CURRENT OF takes the place of the condition.
    expectStatementTrees({
        {"update t set a = 1, b[2] = default",
         "Update(" + plain + ",[SetClause:1(SetTarget(a,-)," + one + "),SetClause:1(SetTarget(b,[IndirectionElement(Literal:8(-,2,-,-),-)]),"
         "Literal:3(-,-,-,-))],-,-,-,-)"},
        {"update only t as x set (a, b) = (1, 2) from u where x.a = u.a returning a",
         "Update(Alias(x,RelationExpr:2(QualifiedName(t,-))),[SetClause([SetTarget(a,-),SetTarget(b,-)],RowExpression:1([" + one +
             "],Literal:8(-,2,-,-)))],[" + fromItem("u") +
             "],BinaryExpression:3(ColumnRef(x,[IndirectionElement:1(a,-)]),ColumnRef(u,[IndirectionElement:1(a,-)]),-),[Target(-,-,ColumnRef(a,-))],-)"},
        {"update t set a = 1 where current of c", "Update(" + plain + ",[SetClause:1(SetTarget(a,-)," + one + ")],-,CurrentOf(c),-,-)"},
        {"update t s set a = 1", "Update(Alias(s," + table("t") + "),[SetClause:1(SetTarget(a,-)," + one + ")],-,-,-,-)"},
        // A SET after the table starts the SET list, even when a column is called set
        {"update t set set = 1", "Update(" + plain + ",[SetClause:1(SetTarget(set,-)," + one + ")],-,-,-,-)"},
        {"update t as set set a = 1", "Update(Alias(set," + table("t") + "),[SetClause:1(SetTarget(a,-)," + one + ")],-,-,-,-)"},
    });
    // In "update t set set set a = 1" the first SET opens the list and the second is read as a
    // column name, so the third stands where "=" or an indirection would have to follow. An alias
    // called set needs AS. The last text assigns two separate values without the parentheses of a
    // row.
    expectSyntaxErrors({"update t set", "update t set set set a = 1", "update t set a = 1 where current of", "update t set (a, b) = 1, 2"});
}
//---------------------------------------------------------------------------
TEST(DmlGrammarTest, Delete)
// USING, WHERE CURRENT OF and RETURNING
{
    // The children are the aliased table, USING, WHERE and RETURNING, with one more that stays
    // null in these cases. The star in "t*" shows only in the relation's variant, 0 instead of 1.
    expectStatementTrees({
        {"delete from t", "Delete(Alias(-," + table("t") + "),-,-,-,-)"},
        {"delete from t* as x using u, v where x.a = u.a returning *",
         "Delete(Alias(x,RelationExpr(QualifiedName(t,-))),[" + fromItem("u") + "," + fromItem("v") +
             "],BinaryExpression:3(ColumnRef(x,[IndirectionElement:1(a,-)]),ColumnRef(u,[IndirectionElement:1(a,-)]),-),[Target(-,-,-)],-)"},
        {"delete from t where current of c", "Delete(Alias(-," + table("t") + "),-,CurrentOf(c),-,-)"},
    });
    // FROM is not optional, and USING has to name at least one item.
    expectSyntaxErrors({"delete t", "delete from t using"});
}
//---------------------------------------------------------------------------
TEST(DmlGrammarTest, Copy)
// Direction, files, the old and the parenthesised option forms, and the query form
{
    // Copy has ten children: binary, table, columns, oids, from, program, file, delimiter, options
    // and query. The direction is given by the "from" token alone: it is null for TO. STDIN and
    // STDOUT both leave the file null. The old options each have a variant of their own, while
    // parenthesised ones share variant 9 with a name and a value. So "header" is CopyOption:10 in
    // the old form and CopyOption:9(header,...) in the new one. Strings keep their quotes in the
    // dump.
    expectStatementTrees({
        {"copy t to stdout", "Copy(-,QualifiedName(t,-),-,-,-,-,-,-,-,-)"},
        {"copy t from stdin", "Copy(-,QualifiedName(t,-),-,-,from,-,-,-,-,-)"},
        {"copy binary t (a, b) with oids from program 'cmd' using delimiters '|' with csv header delimiter as ';' null 'x' "
         "force quote * force not null a force null b escape '\\' quote '\"' encoding 'utf8' freeze oids binary",
         "Copy(binary,QualifiedName(t,-),[a,b],with,from,program,'cmd','|',[CopyOption:1(-,-),CopyOption:10(-,-),CopyOption:2(-,';'),"
         "CopyOption:11(-,'x'),CopyOption:7(-,-),CopyOption:5(-,[a]),CopyOption:6(-,[b]),CopyOption:4(-,'\\'),CopyOption:13(-,'\"'),"
         "CopyOption:3(-,'utf8'),CopyOption:8(-,-),CopyOption:12(-,-),CopyOption(-,-)],-)"},
        {"copy t to '/tmp/f' (format csv, header on, freeze false, oids, force_quote (a, b), delimiter ',', x 1, y *)",
         "Copy(-,QualifiedName(t,-),-,-,-,-,'/tmp/f',-,[CopyOption:9(format,csv),CopyOption:9(header,Literal:11(-,-,-,-)),"
         "CopyOption:9(freeze,Literal:4(-,-,-,-)),CopyOption:9(oids,-),CopyOption:9(force_quote,[a,b]),CopyOption:9(delimiter,','),"
         "CopyOption:9(x,1),CopyOption:9(y,*)],-)"},
        {"copy (select 1) to program 'gzip' with (format binary)",
         "Copy(-,-,-,-,-,program,'gzip',-,[CopyOption:9(format,binary)]," + select1 + ")"},
        {"copy (delete from t returning a) to stdout",
         "Copy(-,-,-,-,-,-,-,-,-,Delete(Alias(-," + table("t") + "),-,-,[Target(-,-,ColumnRef(a,-))],-))"},
    });
    // A query can only be copied out, so the form with a query refuses FROM. The others lack a
    // direction, a closing parenthesis or a file.
    expectSyntaxErrors({"copy t", "copy (select 1) from stdin", "copy t to stdout (format csv", "copy t (a) to"});
}
//---------------------------------------------------------------------------
TEST(UtilityGrammarTest, Transactions)
// BEGIN and START TRANSACTION with modes, and the ending and savepoint statements
{
    // Synonyms give the same tree: END is COMMIT, ABORT is ROLLBACK, and the words WORK and
    // TRANSACTION leave no trace. Modes go into one flat list whether or not commas separate them:
    // "serializable, read only not deferrable" gives three elements. The isolation level is a node
    // inside its mode, with READ COMMITTED as variant 0. "release savepoint" without a further
    // name takes savepoint as the name. For SET CONSTRAINTS, ALL is a null list and IMMEDIATE a
    // null second child.
    expectStatementTrees({
        {"begin", "Transaction(-)"},
        {"begin work isolation level serializable, read only not deferrable",
         "Transaction([TransactionMode:1(IsoLevel:3),TransactionMode:3(-),TransactionMode:2(-)])"},
        {"start transaction isolation level read uncommitted read write, deferrable",
         "Transaction([TransactionMode:1(IsoLevel:1),TransactionMode:4(-),TransactionMode(-)])"},
        {"begin transaction isolation level repeatable read", "Transaction([TransactionMode:1(IsoLevel:2)])"},
        {"commit work", "Transaction:1(-)"},
        {"end", "Transaction:1(-)"},
        {"abort", "Transaction:5(-)"},
        {"rollback transaction", "Transaction:5(-)"},
        {"savepoint s", "Transaction:8(s)"},
        {"release savepoint s", "Transaction:4(s)"},
        {"release s", "Transaction:4(s)"},
        {"release savepoint", "Transaction:4(savepoint)"},
        {"rollback to savepoint s", "Transaction:7(s)"},
        {"rollback work to s", "Transaction:7(s)"},
        {"prepare transaction 'x'", "Transaction:3(-)"},
        {"commit prepared 'x'", "Transaction:2(-)"},
        {"rollback prepared 'x'", "Transaction:6(-)"},
        {"set transaction isolation level read committed", "SetVariable:1(SetVariableAction:11(-,[TransactionMode:1(IsoLevel)]))"},
        {"set session characteristics as transaction read only", "SetVariable:1(SetVariableAction:5(-,[TransactionMode:3(-)]))"},
        {"set constraints all deferred", "SetConstraints(-,deferred)"},
        {"set constraints a, s.b immediate", "SetConstraints([QualifiedName(a,-),QualifiedName(s,[IndirectionElement:1(b,-)])],-)"},
    });
    // A lone "savepoint" is an error although "release savepoint" parses: there the word can serve
    // as the name, here it is the statement's own keyword.
    expectSyntaxErrors({"begin isolation level", "start transaction read", "release", "rollback to", "savepoint"});
}
//---------------------------------------------------------------------------
TEST(UtilityGrammarTest, SetResetShow)
// Generic settings, the special SET forms with their values, and RESET and SHOW
{
    // SetVariable is variant 0 for LOCAL and 1 both for SESSION and for no scope word. The variant
    // of SetVariableAction tells the form apart, its children hold the name and the value.
    // Defaults are often null: TIME ZONE LOCAL and DEFAULT share a tree, as do NAMES with DEFAULT
    // and without a value, and XML OPTION CONTENT. default_x merely begins like the keyword and is
    // an ordinary value. A negative number is a UnaryExpression:11 around its digits, so -3 is
    // UnaryExpression:11(3,-). An interval zone carries either a field specification or a
    // precision as its third child.
    expectStatementTrees({
        {"set a.b to 1, 'x', on, false, -2.5, default_x",
         "SetVariable:1(SetVariableAction:6([a,b],[1,'x',Literal:11(-,-,-,-),Literal:4(-,-,-,-),UnaryExpression:11(2.5,-),default_x]))"},
        {"set local search_path = default", "SetVariable(SetVariableAction:8([search_path],-))"},
        {"set session x from current", "SetVariable:1(SetVariableAction:7([x],-))"},
        {"set time zone 'UTC'", "SetVariable:1(SetVariableAction:10(-,ZoneValue:2('UTC',-,-)))"},
        {"set local time zone utc", "SetVariable(SetVariableAction:10(-,ZoneValue:2(utc,-,-)))"},
        {"set time zone -3", "SetVariable:1(SetVariableAction:10(-,ZoneValue:1(UnaryExpression:11(3,-),-,-)))"},
        {"set time zone 4.5", "SetVariable:1(SetVariableAction:10(-,ZoneValue:1(4.5,-,-)))"},
        {"set time zone interval '1' hour", "SetVariable:1(SetVariableAction:10(-,ZoneValue(interval,'1',IntervalSpec:4(-))))"},
        {"set time zone interval '1' hour to minute", "SetVariable:1(SetVariableAction:10(-,ZoneValue(interval,'1',IntervalSpec:5(-))))"},
        {"set time zone interval(2) '1:00'", "SetVariable:1(SetVariableAction:10(-,ZoneValue(interval,'1:00',2)))"},
        {"set time zone local", "SetVariable:1(SetVariableAction:10(-,-))"},
        {"set session time zone default", "SetVariable:1(SetVariableAction:10(-,-))"},
        {"set catalog 'c'", "SetVariable:1(SetVariableAction:1(-,'c'))"},
        {"set schema 's'", "SetVariable:1(SetVariableAction:4(-,'s'))"},
        {"set names 'utf8'", "SetVariable:1(SetVariableAction:2(-,'utf8'))"},
        {"set names default", "SetVariable:1(SetVariableAction:2(-,-))"},
        {"set names", "SetVariable:1(SetVariableAction:2(-,-))"},
        {"set role r", "SetVariable:1(SetVariableAction:3(-,r))"},
        {"set session authorization 'u'", "SetVariable:1(SetVariableAction(-,'u'))"},
        {"set session authorization default", "SetVariable:1(SetVariableAction(-,-))"},
        {"set xml option document", "SetVariable:1(SetVariableAction:12(-,document))"},
        {"set xml option content", "SetVariable:1(SetVariableAction:12(-,-))"},
        {"set transaction snapshot 's1'", "SetVariable:1(SetVariableAction:9(-,'s1'))"},
        // RESET has no statement node of its own
        {"reset all", "ResetVariable(-)"},
        {"reset time zone", "ResetVariable:2(-)"},
        {"reset transaction isolation level", "ResetVariable:3(-)"},
        {"reset session authorization", "ResetVariable:1(-)"},
        {"reset a.b", "ResetVariable:4([a,b])"},
        {"show all", "ShowVariable(-)"},
        {"show a.b", "ShowVariable:4([a,b])"},
        {"show time zone", "ShowVariable:2(-)"},
        {"show transaction isolation level", "ShowVariable:3(-)"},
        {"show session authorization", "ShowVariable:1(-)"},
    });
    // Generic settings need both "to" or "=" and a value, unlike SET NAMES, which may stand alone.
    // The field range of a zone interval accepts HOUR TO MINUTE but not HOUR TO YEAR.
    expectSyntaxErrors({"set a", "set a to", "set time zone", "set local", "reset", "show", "set time zone interval '1' hour to year"});
}
//---------------------------------------------------------------------------
TEST(UtilityGrammarTest, PreparedStatementsAndExplain)
// PREPARE, EXECUTE, DEALLOCATE and the three forms of EXPLAIN
{
    // The array type text[] has a list with one empty list, which is one dimension without a
    // bound. DEALLOCATE ALL is a null name, with or without PREPARE. Explain holds the statement,
    // ANALYZE, VERBOSE and the option list: the unparenthesised words fill the second and third
    // child and keep their spelling, so analyse stays analyse, while the parenthesised form leaves
    // both null and fills the fourth. There "format json" has a bare name as value and "costs
    // false" a Literal:4.
    expectStatementTrees({
        {"prepare p (int, text[]) as select $1",
         "Prepare(p,[" + intType + ",TypeName:1(Type:8(text,-,-),[[])],Select(-,[Target(-,-,ParamRef($1,-))],-,-,-,-,-,-))"},
        {"prepare p as delete from t", "Prepare(p,-,Delete(Alias(-," + table("t") + "),-,-,-,-))"},
        {"execute p (1, 'a')", "Execute(p,[" + one + ",Literal:10(-,'a',-,-)])"},
        {"execute p", "Execute(p,-)"},
        {"deallocate p", "Deallocate(p)"},
        {"deallocate prepare p", "Deallocate(p)"},
        {"deallocate all", "Deallocate(-)"},
        {"deallocate prepare all", "Deallocate(-)"},
        {"explain select 1", "Explain(" + select1 + ",-,-,-)"},
        {"explain analyze verbose select 1", "Explain(" + select1 + ",analyze,verbose,-)"},
        {"explain analyse select 1", "Explain(" + select1 + ",analyse,-,-)"},
        {"explain verbose select 1", "Explain(" + select1 + ",-,verbose,-)"},
        {"explain (analyze, format json, costs false, buffers 1) insert into t default values",
         "Explain(Insert(InsertTarget(QualifiedName(t,-),-),-,-,-,InsertRest(-,-)),-,-,[ExplainOption(analyze,-),ExplainOption(format,json),"
         "ExplainOption(costs,Literal:4(-,-,-,-)),ExplainOption(buffers,1)])"},
        {"explain create table t as select 1",
         "Explain(CreateTableAs(-,-,CreateTableAsTarget(QualifiedName(t,-),-,-,-,-)," + select1 + ",-,-),-,-,-)"},
        {"explain execute p (1)", "Explain(Execute(p,[" + one + "]),-,-,-)"},
    });
    // PREPARE and EXPLAIN each accept a limited set of statements, which leaves out plain CREATE
    // TABLE for the one and COPY for the other. Without parentheses the order is fixed: ANALYZE
    // comes before VERBOSE.
    expectSyntaxErrors({"prepare p as create table t (a int)", "prepare p (int) select 1", "explain", "explain (analyze) copy t to stdout",
                        "explain verbose analyze select 1", "deallocate"});
}
//---------------------------------------------------------------------------
TEST(UtilityGrammarTest, Cursors)
// DECLARE with its option chain, FETCH and MOVE directions, CLOSE
{
    // Cursor options form a chain with the last one outermost: "no scroll binary" is binary,
    // variant 0, around no scroll, variant 2. WITHOUT HOLD is null, like no hold clause. FetchArg
    // holds the cursor and the count. Variant 5 covers a bare cursor, NEXT, a plain count and
    // FORWARD, so "fetch 2 c" and "fetch forward 2 c" mean the same tree; variant 2 covers PRIOR
    // and BACKWARD. "fetch next" alone reads next as the cursor's name. A plus sign is dropped, a
    // minus is kept as a UnaryExpression. MOVE differs from FETCH only in the outer variant.
    expectStatementTrees({
        {"declare c no scroll binary cursor with hold for select 1", "DeclareCursor(c,CursorOption(CursorOption:2(-)),hold," + select1 + ")"},
        {"declare c scroll insensitive cursor without hold for select 1", "DeclareCursor(c,CursorOption:1(CursorOption:3(-)),-," + select1 + ")"},
        {"declare c cursor for select 1", "DeclareCursor(c,-,-," + select1 + ")"},
        {"fetch c", "Fetch(FetchArg:5(c,-))"},
        {"fetch from c", "Fetch(FetchArg:5(c,-))"},
        {"fetch next", "Fetch(FetchArg:5(next,-))"},
        {"fetch next in c", "Fetch(FetchArg:5(c,-))"},
        {"move prior in c", "Fetch:1(FetchArg:2(c,-))"},
        {"fetch first c", "Fetch(FetchArg:4(c,-))"},
        {"fetch last c", "Fetch(FetchArg:7(c,-))"},
        {"fetch absolute -2 c", "Fetch(FetchArg(c,UnaryExpression:11(2,-)))"},
        {"fetch relative +3 from c", "Fetch(FetchArg:8(c,3))"},
        {"fetch 5 c", "Fetch(FetchArg:5(c,5))"},
        {"fetch all c", "Fetch(FetchArg:1(c,-))"},
        {"fetch forward c", "Fetch(FetchArg:5(c,-))"},
        {"fetch forward 2 c", "Fetch(FetchArg:5(c,2))"},
        {"move forward all from c", "Fetch:1(FetchArg:6(c,-))"},
        {"fetch backward c", "Fetch(FetchArg:2(c,-))"},
        {"fetch backward 2 c", "Fetch(FetchArg:2(c,2))"},
        {"fetch backward all c", "Fetch(FetchArg:3(c,-))"},
        {"close c", "ClosePortal(c)"},
        {"close all", "ClosePortal(-)"},
    });
    // ABSOLUTE needs its count, a cursor is declared for a query and not for an INSERT, and the
    // hold clause does not replace FOR.
    expectSyntaxErrors({"declare c cursor for insert into t default values", "fetch absolute c", "fetch", "close",
                        "declare c cursor with hold select 1"});
}
//---------------------------------------------------------------------------
TEST(UtilityGrammarTest, MaintenanceAndNotification)
// LOCK, TRUNCATE, VACUUM, ANALYZE, CLUSTER, REINDEX, LISTEN, NOTIFY, CHECKPOINT, DISCARD, DO, LOAD
{
    // Words that only state the default leave null: no lock mode, CONTINUE IDENTITY, RESTRICT.
    // VACUUM with ANALYZE nests an Analyze node that takes over the table and columns, so the
    // outer places for them stay null; the parenthesised form keeps them outside and lists its
    // options last. Both spellings of CLUSTER end up as table, index and verbose, although "i on
    // t" names the index first. TEMP and TEMPORARY share Discard:3. DO keeps its items in source
    // order. Nodes without children, such as Checkpoint, are dumped without parentheses.
    expectStatementTrees({
        {"lock t", "Lock([" + table("t") + "],-,-)"},
        {"lock table only a, b in share row exclusive mode nowait", "Lock([RelationExpr:2(QualifiedName(a,-))," + table("b") + "],LockType:6,nowait)"},
        {"lock a in access exclusive mode", "Lock([" + table("a") + "],LockType,-)"},
        {"lock a in share update exclusive mode", "Lock([" + table("a") + "],LockType:7,-)"},
        {"lock a in row share mode", "Lock([" + table("a") + "],LockType:4,-)"},
        {"truncate t", "Truncate([" + table("t") + "],-,-)"},
        {"truncate table a, b* restart identity cascade", "Truncate([" + table("a") + ",RelationExpr(QualifiedName(b,-))],restart,cascade)"},
        {"truncate a continue identity restrict", "Truncate([" + table("a") + "],-,-)"},
        {"vacuum", "Vacuum(-,-,-,-,-,-,-)"},
        {"vacuum full freeze verbose t", "Vacuum(full,freeze,verbose,QualifiedName(t,-),-,-,-)"},
        {"vacuum verbose analyze t (a)", "Vacuum(-,-,verbose,-,-,Analyze(-,QualifiedName(t,-),[a]),-)"},
        {"vacuum (full, analyze, freeze, verbose, disable_page_skipping) t (a, b)",
         "Vacuum(-,-,-,QualifiedName(t,-),[a,b],-,[full,analyze,freeze,verbose,disable_page_skipping])"},
        {"vacuum (full)", "Vacuum(-,-,-,-,-,-,[full])"},
        {"analyze", "Analyze(-,-,-)"},
        {"analyse verbose t", "Analyze(verbose,QualifiedName(t,-),-)"},
        {"cluster", "Cluster(-,-,-)"},
        {"cluster verbose t using i", "Cluster(QualifiedName(t,-),i,verbose)"},
        {"cluster i on t", "Cluster(QualifiedName(t,-),i,-)"},
        {"reindex table t", "Reindex(ReindexTarget:4,-,QualifiedName(t,-),-)"},
        {"reindex (verbose) schema s", "Reindex(ReindexTarget:2,s,-,[verbose])"},
        {"listen ch", "Listen(ch)"},
        {"unlisten ch", "Unlisten(ch)"},
        {"unlisten *", "Unlisten(-)"},
        {"notify ch", "Notify(ch,-)"},
        {"notify ch, 'payload'", "Notify(ch,'payload')"},
        {"checkpoint", "Checkpoint"},
        {"discard all", "Discard"},
        {"discard plans", "Discard:1"},
        {"discard sequences", "Discard:2"},
        {"discard temp", "Discard:3"},
        {"discard temporary", "Discard:3"},
        {"do 'begin end'", "Do([DoItem('begin end')])"},
        {"do language plx 'code'", "Do([DoItem:1(plx),DoItem('code')])"},
        {"load 'lib'", "Load('lib')"},
    });
    // A lock mode has to end in MODE, the payload of NOTIFY needs its comma, and UNLISTEN wants a
    // channel or a star. REINDEX SCHEMA takes a simple name, not a dotted one.
    expectSyntaxErrors({"lock t in share", "truncate", "vacuum (full) t (a) analyze", "notify ch 'x'", "discard",
                        "do", "unlisten", "reindex schema s.t"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, CreateTableForms)
// Plain, typed and partition forms with their optional clauses
{
    // One plain column, shared by the cases that are about the clauses around the element list.
    const std::string columnA = "ColumnDef(a,-," + intType + ",-,-)";
    // CreateTable has eleven children: persistence, name, row type, parents, elements, partition
    // bounds, partition key, storage options or oids, ON COMMIT, tablespace and IF NOT EXISTS. The
    // fourth is a list for INHERITS but a single name for PARTITION OF. "()" leaves the elements
    // null, and WITHOUT OIDS equals no clause. COLLATE and DEFAULT stand among the column's
    // constraints. In a partition key a column fills the first child, a function call or
    // parenthesised expression the second. UNBOUNDED is a null inside a bound's list, so
    // "(unbounded, 1)" is [-,1].
    expectStatementTrees({
        {"create table t (a int primary key, b text not null default 'x' collate c)",
         "CreateTable(-,QualifiedName(t,-),-,-,[ColumnDef(a,-," + intType + ",-,[Constraint:13(" + noConstraint +
             ")]),ColumnDef(b,-,TypeName:1(Type:8(text,-,-),-),-,[Constraint:10(" + noConstraint +
             "),Constraint:2(-,Literal:10(-,'x',-,-),-,-,-,-),Constraint:1(-,AnyName(c,-),-,-,-,-)])],-,-,-,-,-,-)"},
        {"create temp table if not exists t (a int)", "CreateTable(Persistence,QualifiedName(t,-),-,-,[" + columnA + "],-,-,-,-,-,if)"},
        {"create unlogged table t () inherits (p, s.q) with (fillfactor=70, toast.autovacuum_enabled) on commit preserve rows tablespace ts",
         "CreateTable(Persistence:1,QualifiedName(t,-),-,[QualifiedName(p,-),QualifiedName(s,[IndirectionElement:1(q,-)])],-,-,-,"
         "[RelOption(-,fillfactor,70),RelOption(toast,autovacuum_enabled,-)],OnCommitOption:2,ts,-)"},
        {"create global temporary table t (a int) on commit delete rows",
         "CreateTable(Persistence,QualifiedName(t,-),-,-,[" + columnA + "],-,-,-,OnCommitOption,-,-)"},
        {"create local temp table t (a int) with oids on commit drop",
         "CreateTable(Persistence,QualifiedName(t,-),-,-,[" + columnA + "],-,-,oids,OnCommitOption:1,-,-)"},
        {"create table t (a int) without oids", "CreateTable(-,QualifiedName(t,-),-,-,[" + columnA + "],-,-,-,-,-,-)"},
        {"create table t (a int options (x 'y'))",
         "CreateTable(-,QualifiedName(t,-),-,-,[ColumnDef(a,-," + intType + ",[GenericOptionElem(x,'y')],-)],-,-,-,-,-,-)"},
        {"create table m (a int) partition by range (a, lower(b), (a + 1) collate c opclass)",
         "CreateTable(-,QualifiedName(m,-),-,-,[" + columnA + "],-,PartitionSpec(range,[PartitionElem(a,-,-,-),"
         "PartitionElem(-,FunctionCall:2(QualifiedName(lower,-),[ColumnRef(b,-)],-,-),-,-),PartitionElem(-,BinaryExpression:25(ColumnRef(a,-)," +
             one + ",-),AnyName(c,-),AnyName(opclass,-))]),-,-,-,-)"},
        {"create table p1 partition of m (a not null, check (a > 0)) for values in (1, 'x', null, -2)",
         "CreateTable(-,QualifiedName(p1,-),-,QualifiedName(m,-),[PartitionElement(a,[Constraint:10(" + noConstraint +
             ")]),PartitionElement:1(Constraint(BinaryExpression:4(ColumnRef(a,-),Literal:8(-,0,-,-),-),-,-,-,-,-),-)],"
             "PartitionBounds([1,'x',Literal:9(-,-,-,-),UnaryExpression:11(2,-)],-),-,-,-,-,-)"},
        {"create table if not exists p2 partition of m for values from (unbounded, 1) to (10, unbounded) partition by list (a)",
         "CreateTable(-,QualifiedName(p2,-),-,QualifiedName(m,-),-,PartitionBounds:1([-,1],[10,-]),PartitionSpec(list,[PartitionElem(a,-,-,-)]),"
         "-,-,-,if)"},
        {"create table t of ty (a with options not null, primary key (a))",
         "CreateTable(-,QualifiedName(t,-),AnyName(ty,-),-,[ColumnOptions(a,[Constraint:10(" + noConstraint + ")]),Constraint:13([a],-,-,-,-,-)],"
         "-,-,-,-,-,-)"},
        {"create table t of s.ty", "CreateTable(-,QualifiedName(t,-),AnyName(s,[ty]),-,-,-,-,-,-,-,-)"},
    });
    // Columns of a partition or a typed table take their type from elsewhere, so "a int" is
    // refused there. TEMP and UNLOGGED exclude each other, and a comma has to be followed by
    // another element.
    expectSyntaxErrors({"create table t", "create table t (a int) on commit", "create table t (a int,)",
                        "create temp unlogged table t (a int)", "create table t partition of m (a int) for values in (1)",
                        "create table t of ty (a int)"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, ColumnConstraints)
// Every column constraint kind, in source order, named ones wrapped
{
    // The constraint List of the one column a int
    auto column = [](const std::string& constraints) { return "[ColumnDef(a,-," + intType + ",-,[" + constraints + "])]"; };
    // A name wraps its constraint in Constraint:7, so "constraint nn not null null" is one named
    // and one unnamed element. KeyActions holds the update action first and the delete action
    // second, whatever the source order: "on delete cascade on update set null" is
    // (KeyAction:3,KeyAction). NO ACTION is null. Without MATCH the tree is the one of MATCH
    // SIMPLE, KeyMatch:2. The last case shows that the grammar collects deferrability attributes
    // one by one and accepts contradicting ones side by side.
    expectTableElements(column, {
        {"a int constraint nn not null null", "Constraint:7(nn,Constraint:10(" + noConstraint + "),-,-,-,-),Constraint:12(" + noConstraint + ")"},
        {"a int unique with (fillfactor = 70) using index tablespace ts primary key",
         "Constraint:16([DefElem(DefKey(fillfactor,-),70)],ts,-,-,-,-),Constraint:13(" + noConstraint + ")"},
        {"a int check (a > 0) no inherit check (a < 9)",
         "Constraint(BinaryExpression:4(ColumnRef(a,-),Literal:8(-,0,-,-),-),no,-,-,-,-),Constraint(BinaryExpression:11(ColumnRef(a,-),"
         "Literal:8(-,9,-,-),-),-,-,-,-,-)"},
        {"a int references r (x) match full on delete cascade on update set null",
         "Constraint:15(QualifiedName(r,-),[x],KeyMatch,KeyActions(KeyAction:3,KeyAction),-,-)"},
        {"a int references r on update restrict", "Constraint:15(QualifiedName(r,-),-,KeyMatch:2,KeyActions(KeyAction:1,-),-,-)"},
        {"a int references r match partial on delete no action", "Constraint:15(QualifiedName(r,-),-,KeyMatch:1,KeyActions(-,-),-,-)"},
        {"a int references r match simple on delete set default", "Constraint:15(QualifiedName(r,-),-,KeyMatch:2,KeyActions(-,KeyAction:2),-,-)"},
        {"a int default -1 deferrable not deferrable initially deferred initially immediate",
         "Constraint:2(-,UnaryExpression:11(" + one + ",-),-,-,-,-),Constraint:3(" + noConstraint + "),Constraint:9(" + noConstraint +
             "),Constraint:5(" + noConstraint + "),Constraint:6(" + noConstraint + ")"},
    });
    // CHECK needs parentheses, REFERENCES a table, and MATCH is valid only after REFERENCES. In
    // the last text NOT is reserved and cannot be the constraint's name.
    expectSyntaxErrors({"create table t (a int check a > 0)", "create table t (a int references)", "create table t (a int match full)",
                        "create table t (a int constraint not null)"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, TableConstraintsAndLike)
// Table constraints keep their attribute lists, except FOREIGN KEY; LIKE options nest to the left
{
    // Each case here is a single table element, so its dump becomes a list of one.
    auto element = [](const std::string& tree) { return "[" + tree + "]"; };
    // UNIQUE and PRIMARY KEY over an existing index have variants of their own, 17 and 14, next to
    // 16 and 13 for column lists. An exclusion element pairs an index element with its operator; a
    // schema before the operator wraps it once more. In a LIKE list the last option is outermost,
    // variant 1 is INCLUDING and 0 EXCLUDING: "including defaults excluding all including indexes"
    // has indexes at the top and defaults at the bottom. This nesting keeps the order in which
    // options add to or take from each other.
    expectTableElements(element, {
        {"constraint k unique (a) deferrable", "Constraint:7(k,Constraint:16([a],-,-,[Constraint:3(" + noConstraint + ")],-,-),-,-,-,-)"},
        {"primary key (a, b) with (x = 1) using index tablespace ts not deferrable initially immediate",
         "Constraint:13([a,b],[DefElem(DefKey(x,-),1)],ts,[Constraint:9(" + noConstraint + "),Constraint:6(" + noConstraint + ")],-,-)"},
        {"check (a > b) no inherit not valid",
         "Constraint(BinaryExpression:4(ColumnRef(a,-),ColumnRef(b,-),-),[Constraint:8(" + noConstraint + "),Constraint:11(" + noConstraint +
             ")],-,-,-,-)"},
        {"unique using index i", "Constraint:17(i,-,-,-,-,-)"},
        {"primary key using index j initially deferred", "Constraint:14(j,[Constraint:5(" + noConstraint + ")],-,-,-,-)"},
        {"exclude using gist (a with &&, b desc with operator(pg.=)) with (f = 1) using index tablespace ts where (a > 0) deferrable",
         "Constraint:4(gist,[ExclusionConstraintElement(IndexElem(a,-,-,-,-),AnyOperator(&&,-)),ExclusionConstraintElement(IndexElem(b,-,-,desc,-),"
         "AnyOperator(AnyOperator(MathOp:1,-),pg))],[DefElem(DefKey(f,-),1)],ts,BinaryExpression:4(ColumnRef(a,-),Literal:8(-,0,-,-),-),[Constraint:3(" +
             noConstraint + ")])"},
        {"exclude (a with =)", "Constraint:4(-,[ExclusionConstraintElement(IndexElem(a,-,-,-,-),AnyOperator(MathOp:1,-))],-,-,-,-)"},
        {"foreign key (a) references r match partial on update restrict deferrable",
         "Constraint:15(-,[a],QualifiedName(r,-),-,KeyMatch:1,KeyActions(KeyAction:1,-))"},
        {"foreign key (a, b) references r (x, y) on delete set default on update no action",
         "Constraint:15(-,[a,b],QualifiedName(r,-),[x,y],KeyMatch:2,KeyActions(-,KeyAction:2))"},
        {"like src", "TableLike(QualifiedName(src,-),-)"},
        {"like s.src including defaults excluding all including indexes",
         "TableLike(QualifiedName(s,[IndirectionElement:1(src,-)]),TableLikeOptionList:1(TableLikeOptionList(TableLikeOptionList:1(-,"
         "TableLikeOption:3),TableLikeOption),TableLikeOption:4))"},
        {"like src including comments including constraints excluding storage",
         "TableLike(QualifiedName(src,-),TableLikeOptionList(TableLikeOptionList:1(TableLikeOptionList:1(-,TableLikeOption:1),TableLikeOption:2),"
         "TableLikeOption:5))"},
    });
    // UNIQUE needs columns or an index, a foreign key and LIKE need a table, and an exclusion
    // element needs WITH and an operator.
    expectSyntaxErrors({"create table t (unique)", "create table t (foreign key (a) references)", "create table t (like)",
                        "create table t (primary key (a) deferrable deferrable deferrable", "create table t (exclude (a))"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, CreateTableAsAndViews)
// CREATE TABLE AS (query and EXECUTE), views, materialized views and REFRESH
{
    // The target with just a name; its other places are columns, storage options, ON COMMIT and
    // tablespace.
    const std::string target = "CreateTableAsTarget(QualifiedName(t,-),-,-,-,-)";
    // WITH NO DATA is recorded by its "with" token, while WITH DATA is null like no clause at all.
    // For EXECUTE the source is the statement's name and the last child its arguments. A check
    // option without a word equals CASCADED, variant 0; LOCAL is variant 1. Materialized views
    // share CreateTableAsTarget with CREATE TABLE AS, but note UNLOGGED as a token where tables
    // and plain views have a Persistence node.
    expectStatementTrees({
        {"create temp table if not exists t (a, b) with (x = 1) on commit drop tablespace ts as select 1 with no data",
         "CreateTableAs(Persistence,if,CreateTableAsTarget(QualifiedName(t,-),[a,b],[RelOption(-,x,1)],OnCommitOption:1,ts)," + select1 + ",with,-)"},
        {"create table t as select 1 with data", "CreateTableAs(-,-," + target + "," + select1 + ",-,-)"},
        {"create table t as execute p (1) with no data", "CreateTableAs(-,-," + target + ",p,with,[" + one + "])"},
        {"create unlogged table t as execute p", "CreateTableAs(Persistence:1,-," + target + ",p,-,-)"},
        {"create view v as select 1", "CreateView(QualifiedName(v,-),-,-,-," + select1 + ",-,-,-)"},
        {"create or replace temp view v (a) with (security_barrier) as select 1 with local check option",
         "CreateView(QualifiedName(v,-),Persistence,-,[a]," + select1 + ",[RelOption(-,security_barrier,-)],CreateViewCheck:1,replace)"},
        {"create or replace recursive view v (a) as select 1", "CreateView(QualifiedName(v,-),-,recursive,[a]," + select1 + ",-,-,replace)"},
        {"create temp recursive view v (a, b) as select 1 with check option",
         "CreateView(QualifiedName(v,-),Persistence,recursive,[a,b]," + select1 + ",-,CreateViewCheck,-)"},
        {"create view v as select 1 with cascaded check option", "CreateView(QualifiedName(v,-),-,-,-," + select1 + ",-,CreateViewCheck,-)"},
        {"create materialized view if not exists mv (a) with (x = 1) tablespace ts as select 1 with no data",
         "CreateMaterializedView(-,CreateTableAsTarget(QualifiedName(mv,-),[a],[RelOption(-,x,1)],-,ts)," + select1 + ",with,if)"},
        {"create unlogged materialized view mv as select 1",
         "CreateMaterializedView(unlogged,CreateTableAsTarget(QualifiedName(mv,-),-,-,-,-)," + select1 + ",-,-)"},
        {"refresh materialized view concurrently mv with data", "RefreshMaterializedView(concurrently,QualifiedName(mv,-),-)"},
        {"refresh materialized view s.mv with no data", "RefreshMaterializedView(-,QualifiedName(s,[IndirectionElement:1(mv,-)]),with)"},
    });
    // A recursive view has to list its columns, which the other views may leave out. Materialized
    // views have neither a temporary form nor ON COMMIT, though their target node has a place for
    // it.
    expectSyntaxErrors({"create recursive view v as select 1", "create view v as", "create view v as select 1 with option",
                        "create temp materialized view mv as select 1", "create materialized view mv as select 1 on commit drop",
                        "create table t as execute", "refresh materialized view"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, CreateIndex)
// Flags, names, access method, column and expression elements, options and predicate
{
    // The first three children are flags held as tokens: IF NOT EXISTS, UNIQUE and CONCURRENTLY;
    // then come name, table, method, elements, options, tablespace and predicate. IndexElem is
    // variant 0 for a column and 1 for an expression. A function call may stand bare, other
    // expressions need parentheses. ASC is null like no direction, DESC a token. NULLS FIRST is
    // NullOrder variant 0 and LAST variant 1.
    expectStatementTrees({
        {"create index on t (lower(a) desc nulls last)",
         "CreateIndex(-,-,-,-,QualifiedName(t,-),-,[IndexElem:1(FunctionCall:2(QualifiedName(lower,-),[ColumnRef(a,-)],-,-),-,-,desc,NullOrder:1)],"
         "-,-,-)"},
        {"create index i on t (a)", "CreateIndex(-,-,-,i,QualifiedName(t,-),-,[IndexElem(a,-,-,-,-)],-,-,-)"},
        {"create unique index concurrently if not exists i on s.t using btree (a collate c text_ops asc nulls first, (a + b)) "
         "with (fillfactor = 50) tablespace ts where a > 0",
         "CreateIndex(if,unique,concurrently,i,QualifiedName(s,[IndirectionElement:1(t,-)]),btree,[IndexElem(a,AnyName(c,-),AnyName(text_ops,-),-,"
         "NullOrder),IndexElem:1(BinaryExpression:25(ColumnRef(a,-),ColumnRef(b,-),-),-,-,-,-)],[RelOption(-,fillfactor,50)],ts,"
         "BinaryExpression:4(ColumnRef(a,-),Literal:8(-,0,-,-),-))"},
    });
    // An index has no INCLUDE clause, and IF NOT EXISTS needs a name
    expectSyntaxErrors({"create index i on t (a) include (b)", "create index if not exists on t (a)", "create index i on t",
                        "create index i on only t (a)", "create index i on t (a + b)"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, Sequences)
// CREATE and ALTER SEQUENCE with every option
{
    // Options are kept in source order and may repeat, as the three RESTARTs show. The NO forms of
    // the limits use the limit's variant with a null value: "no maxvalue" is SequenceOption:4(-)
    // and "maxvalue 9" SequenceOption:4(9). NO CYCLE, in contrast, has variant 6 beside 2 for
    // CYCLE. BY and WITH are optional and leave no trace. OWNED BY NONE is not special to the
    // grammar: none arrives as an ordinary name.
    expectStatementTrees({
        {"create sequence s", "CreateSequence(-,QualifiedName(s,-),-,-)"},
        {"create temp sequence if not exists s as bigint increment by 2 minvalue -10 no maxvalue start with 1 cache 5 cycle owned by t.a",
         "CreateSequence(Persistence,QualifiedName(s,-),[SequenceOption(Type(-,-,-)),SequenceOption:3(2),SequenceOption:5(UnaryExpression:11(10,-)),"
         "SequenceOption:4(-),SequenceOption:9(1),SequenceOption:1(5),SequenceOption:2(-),SequenceOption:7(AnyName(t,[a]))],if)"},
        {"create sequence s increment 1.5 maxvalue 9 no minvalue no cycle start 3",
         "CreateSequence(-,QualifiedName(s,-),[SequenceOption:3(1.5),SequenceOption:4(9),SequenceOption:5(-),SequenceOption:6(-),SequenceOption:9(3)],-)"},
        {"alter sequence if exists s restart no cycle maxvalue 100 restart with 5 restart 6",
         "AlterSequence(QualifiedName(s,-),[SequenceOption:8(-),SequenceOption:6(-),SequenceOption:4(100),SequenceOption:8(5),SequenceOption:8(6)],if)"},
        {"alter sequence s owned by none", "AlterSequence(QualifiedName(s,-),[SequenceOption:7(AnyName(none,-))],-)"},
    });
    // ALTER needs at least one option, whereas CREATE SEQUENCE may have none.
    expectSyntaxErrors({"alter sequence s", "create sequence s increment", "create sequence s start with", "create sequence s no"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, Schemas)
// Names, owners and schema elements without separators
{
    // The children are name, owner, elements and IF NOT EXISTS. The name may be missing if
    // AUTHORIZATION gives an owner. Each CREATE that follows directly belongs to the schema and is
    // dumped as the same node it would be as a statement of its own.
    expectStatementTrees({
        {"create schema s", "CreateSchema(s,-,-,-)"},
        {"create schema if not exists authorization joe", "CreateSchema(-,RoleSpec:1(joe),-,if)"},
        {"create schema if not exists s", "CreateSchema(s,-,-,if)"},
        {"create schema s authorization current_user create table t (a int) create view v as select 1 create sequence q "
         "create index on t (a)",
         "CreateSchema(s,RoleSpec(-),[CreateTable(-,QualifiedName(t,-),-,-,[ColumnDef(a,-," + intType + ",-,-)],-,-,-,-,-,-),"
         "CreateView(QualifiedName(v,-),-,-,-," + select1 + ",-,-,-),CreateSequence(-,QualifiedName(q,-),-,-),"
         "CreateIndex(-,-,-,-,QualifiedName(t,-),-,[IndexElem(a,-,-,-,-)],-,-,-)],-)"},
    });
    // A semicolon ends the schema's elements
    EXPECT_EQ(dumpStatements("create schema s create sequence q; create sequence r"),
              "[CreateSchema(s,-,[CreateSequence(-,QualifiedName(q,-),-,-)],-),CreateSequence(-,QualifiedName(r,-),-,-)]");
    // An INSERT cannot be a schema element, and IF NOT EXISTS still needs a name or an owner after
    // it.
    expectSyntaxErrors({"create schema",
                        "create schema s insert into t default values", "create schema if not exists"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, Roles)
// CREATE, ALTER and DROP of roles, users and groups with their options
{
    // Variant 1 is a role given by name; current_user is variant 0 and session_user variant 2,
    // both without a child.
    const std::string roleR = "RoleSpec:1(r)";
    // Options without a value, like superuser, login and nologin, share AlterRoleOption:3 and
    // differ by their token, but INHERIT has variant 5. IN ROLE and IN GROUP both give variant 4,
    // ROLE and USER both variant 6. PASSWORD NULL is variant 7 with a null child. WITH may be left
    // out, and so may the options. For ALTER ROLE ALL the role is null. Settings reuse the
    // SetVariable and ResetVariable nodes of the SET and RESET statements. DROP USER gives the
    // same DropRole as DROP ROLE, while DROP GROUP has its own node.
    expectStatementTrees({
        {"create user u with password 'secret' login", "CreateRole:1(RoleSpec:1(u),[AlterRoleOption:7('secret'),AlterRoleOption:3(login)])"},
        {"create role r", "CreateRole:1(" + roleR + ",-)"},
        {"create group g", "CreateRole(RoleSpec:1(g),-)"},
        {"create role r with superuser connection limit -1 valid until 'infinity' in role a, b in group c role d admin e user f sysid 7 "
         "encrypted password 'p' unencrypted password 'q' password null inherit",
         "CreateRole:1(" + roleR + ",[AlterRoleOption:3(superuser),AlterRoleOption:1(UnaryExpression:11(1,-)),AlterRoleOption:10('infinity'),"
         "AlterRoleOption:4([RoleSpec:1(a),RoleSpec:1(b)]),AlterRoleOption:4([RoleSpec:1(c)]),AlterRoleOption:6([RoleSpec:1(d)]),"
         "AlterRoleOption([RoleSpec:1(e)]),AlterRoleOption:6([RoleSpec:1(f)]),AlterRoleOption:8(7),AlterRoleOption:2('p'),AlterRoleOption:9('q'),"
         "AlterRoleOption:7(-),AlterRoleOption:5(-)])"},
        {"alter role r with nologin password 'x'", "AlterRole(" + roleR + ",[AlterRoleOption:3(nologin),AlterRoleOption:7('x')])"},
        {"alter role r", "AlterRole(" + roleR + ",-)"},
        {"alter user current_user valid until 'x'", "AlterRole:1(RoleSpec(-),[AlterRoleOption:10('x')])"},
        {"alter role all in database d set work_mem = 1", "AlterRoleSet(-,d,SetVariable:1(SetVariableAction:6([work_mem],[1])))"},
        {"alter role session_user reset all", "AlterRoleSet(RoleSpec:2(-),-,ResetVariable(-))"},
        {"alter user u set search_path to default", "AlterRoleSet(RoleSpec:1(u),-,SetVariable:1(SetVariableAction:8([search_path],-)))"},
        {"alter group g add user a, b", "AlterGroup(RoleSpec:1(g),add,[RoleSpec:1(a),RoleSpec:1(b)])"},
        {"alter group g drop user a", "AlterGroup(RoleSpec:1(g),-,[RoleSpec:1(a)])"},
        {"drop role if exists a, b", "DropRole([RoleSpec:1(a),RoleSpec:1(b)],if)"},
        {"drop user u", "DropRole([RoleSpec:1(u)],-)"},
        {"drop user if exists u", "DropRole([RoleSpec:1(u)],if)"},
        {"drop group g", "DropGroup([RoleSpec:1(g)],-)"},
        {"drop group if exists g, h", "DropGroup([RoleSpec:1(g),RoleSpec:1(h)],if)"},
    });
    // SYSID needs a number and is accepted by CREATE but not by ALTER. ALTER GROUP adds users, not
    // roles, and IN DATABASE belongs to ALTER ROLE and not to ALTER USER.
    expectSyntaxErrors({"create role r sysid", "alter group g add role a", "alter user u in database d set x = 1", "create role", "drop role",
                        "alter role r with sysid 1"});
}
//---------------------------------------------------------------------------
TEST(TableGrammarTest, Drop)
// Every object kind with IF EXISTS and CASCADE
{
    struct KindCase {
        // The words between DROP and the name, as they are pasted into the text.
        const char* kind;
        // The variant of DropType that these words give.
        unsigned variant;
        // True if the kind takes names that may be qualified, which are AnyName nodes; false if it
        // takes simple names, dumped as the bare token.
        bool anyName;
    };
    // The variants 9, 11 and 20 are absent because policies, rules and triggers also need ON and a
    // table; the list after the loop covers them.
    const KindCase kinds[] = {
        {"table", 19, true},
        {"sequence", 13, true},
        {"view", 21, true},
        {"materialized view", 8, true},
        {"index", 7, true},
        {"foreign table", 6, true},
        {"collation", 1, true},
        {"conversion", 2, true},
        {"text search parser", 17, true},
        {"text search dictionary", 16, true},
        {"text search template", 18, true},
        {"text search configuration", 15, true},
        {"access method", 0, false},
        {"event trigger", 3, false},
        {"extension", 4, false},
        {"foreign data wrapper", 5, false},
        {"publication", 10, false},
        {"schema", 12, false},
        {"server", 14, false},
    };
    for (auto& k : kinds) {
        // Follows the dump's habit of leaving out variant 0: access method gives "DropType", table
        // "DropType:19".
        std::string type = k.variant ? "DropType:" + std::to_string(k.variant) : "DropType";
        std::string a = k.anyName ? "AnyName(a,-)" : "a";
        std::string b = k.anyName ? "AnyName(b,-)" : "b";
        // Three texts for each kind. For schema, the second is "drop schema if exists a, b
        // cascade" and gives "Drop:5(DropType:12,[a,b],-,cascade,if)". The first and the third
        // have equal trees, because RESTRICT is the default and is not recorded.
        expectStatementTrees({
            {std::string("drop ") + k.kind + " a", "Drop:5(" + type + ",[" + a + "],-,-,-)"},
            {std::string("drop ") + k.kind + " if exists a, b cascade", "Drop:5(" + type + ",[" + a + "," + b + "],-,cascade,if)"},
            {std::string("drop ") + k.kind + " a restrict", "Drop:5(" + type + ",[" + a + "],-,-,-)"},
        });
    }
    // For triggers, policies and rules the second child is one name instead of a list, and the
    // third is the table. Types and domains use the Drop variants 11 and 3 with a null first
    // child; their names are parsed as types, which is why "int[]" is allowed there. DROP INDEX
    // CONCURRENTLY is variant 6, so it needs no flag child.
    expectStatementTrees({
        {"drop table s.t", "Drop:5(DropType:19,[AnyName(s,[t])],-,-,-)"},
        {"drop trigger if exists tr on s.t cascade", "Drop:5(DropType:20,tr,AnyName(s,[t]),cascade,if)"},
        {"drop policy p on t", "Drop:5(DropType:9,p,AnyName(t,-),-,-)"},
        {"drop rule r on t restrict", "Drop:5(DropType:11,r,AnyName(t,-),-,-)"},
        {"drop type if exists a, int[] cascade", "Drop:11(-,[TypeName:1(Type:8(a,-,-),-),TypeName:1(Type:9(-,-,-),[[])],-,cascade,if)"},
        {"drop type s.a", "Drop:11(-,[TypeName:1(Type:8(s,[a],-),-)],-,-,-)"},
        {"drop domain d", "Drop:3(-,[TypeName:1(Type:8(d,-,-),-)],-,-,-)"},
        {"drop domain if exists d cascade", "Drop:3(-,[TypeName:1(Type:8(d,-,-),-)],-,cascade,if)"},
        {"drop index concurrently i", "Drop:6(-,[AnyName(i,-)],-,-,-)"},
        {"drop index concurrently if exists i, j cascade", "Drop:6(-,[AnyName(i,-),AnyName(j,-)],-,cascade,if)"},
    });
    // CASCADE and RESTRICT exclude each other, a trigger needs its table, and a schema name cannot
    // be qualified, in line with anyName being false for it. In the last text IF is not followed
    // by EXISTS.
    expectSyntaxErrors({"drop table", "drop table if exists", "drop table a cascade restrict", "drop trigger tr", "drop schema s.t",
                        "drop index concurrently", "drop view a,", "drop sequence if a"});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
