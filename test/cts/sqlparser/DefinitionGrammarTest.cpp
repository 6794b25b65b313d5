/*
 * Parses SQL definition statements and compares a text dump of each parse tree with an expected
 * string, so a changed node kind, variant number or child order shows up as a different text.
 * Tests pass statement and tree pairs to expectStatementTrees, equivalent spellings to
 * expectSameTrees and malformed statements to expectSyntaxErrors. Some tables hold only fragments,
 * which a loop wraps into whole statements. In a dump, a dash marks an absent child or an empty
 * list, square brackets enclose a list, and a number after a node name tells its variants apart.
 * The string constants near the top are dump fragments shared by the tests.
 */
#include "ParseTreeTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace definitiongrammartest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::parsetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void expectSameTrees(const std::vector<std::pair<const char*, const char*>>& pairs)
// Different spellings that leave no trace in the tree
{
    // A pair whose spelling fails to parse ends the whole helper, because ASSERT returns from the
    // function; the pairs after it are then not checked. A mere difference between two trees is
    // not fatal, and the loop goes on.
    for (auto& [first, second] : pairs) {
        // Failures are reported at the lines of this helper, which are the same for all callers.
        // The trace adds both spellings to the message, so the pair can be found in its table.
        SCOPED_TRACE(std::string(first) + " | " + second);
        // Both spellings have to parse before their dumps are compared; otherwise two rejected
        // statements could pass as equal.
        ASSERT_EQ(syntaxErrorOf(first), "");
        ASSERT_EQ(syntaxErrorOf(second), "");
        // The trees are compared with each other only, so a pair does not say what the tree looks
        // like. A literal tree for one of the spellings, or for a close relative, usually stands
        // in another table of the same test group.
        EXPECT_EQ(dumpStatement(first), dumpStatement(second));
    }
}
//---------------------------------------------------------------------------
std::string typeNamed(const std::string& name)
// A type written as a plain name
{
    // For est this gives TypeName:1(Type:8(est,-,-),-). The second child of Type holds the further
    // parts of a qualified name, so s.t is dumped as Type:8(s,[t],-) and cannot be written with
    // this helper. It also serves for option values: a bare word such as f in (step = f) is parsed
    // as a type name.
    return "TypeName:1(Type:8(" + name + ",-,-),-)";
}
//---------------------------------------------------------------------------
const std::string intType = "TypeName:1(Type:9(-,-,-),-)";
// text is an ordinary name to the parser and is kept as a child, while int above is a keyword with
// a variant of its own, Type:9, and no name child.
const std::string textType = typeNamed("text");
// The children are name, type and mode, so this is an unnamed int without a mode. It copies
// intType while being initialised, so it must stay below it: constants in one file are initialised
// in the order they are written.
const std::string intParam = "FunctionParameter(-," + intType + ",-)";
// The text counterpart, used where a signature needs two parameters that can be told apart, as in
// a(int order by text).
const std::string textParam = "FunctionParameter(-," + textType + ",-)";
// Variant 1 is the plain table; ONLY t gives RelationExpr:2. A qualified name puts its first part
// in the first child and the rest in a list, so s.t becomes
// QualifiedName(s,[IndirectionElement:1(t,-)]).
const std::string tableT = "RelationExpr:1(QualifiedName(t,-))";
// Variant 1 is a role given by name, and public counts as such a name. current_user is dumped as
// RoleSpec(-) and session_user as RoleSpec:2(-), both without a name child.
const std::string roleR = "RoleSpec:1(r)";
// The tree of SELECT 1. Of the eight children, the second is the target list and the fourth the
// FROM list, which is absent here. Number constants are Literal:8 with the digits in the second
// child.
const std::string selectOne = "Select(-,[Target(-,-,Literal:8(-,1,-,-))],-,-,-,-,-,-)";
// The six empty children of a Constraint that carries no details, such as NOT NULL or DEFERRABLE.
// It holds no parentheses and is written between those of a Constraint node. A CHECK fills the
// first child, and a named constraint the first two with its name and the inner constraint.
const std::string noAttributes = "-,-,-,-,-,-";
//---------------------------------------------------------------------------
TEST(AlterGrammarTest, AlterTableCommands)
// Every command form, each in its own ALTER TABLE
{
    // The fragments leave out the leading ALTER TABLE t, which the loop below adds. IF EXISTS
    // picks another variant instead of filling a child: DROP COLUMN is 19, with IF EXISTS 20.
    // CASCADE is kept as a child, RESTRICT leaves a dash. SET DEFAULT and DROP DEFAULT share
    // variant 11 and differ only in the second child. For a type change the children are column,
    // type, collation and USING expression. ENABLE TRIGGER ALL and USER have variants of their
    // own, since they name no trigger.
    const std::vector<TreeCase> commands = {
        {"add column c int", "AlterTableCommand(ColumnDef(c,-," + intType + ",-,-),-,-,-)"},
        {"add if not exists c int not null", "AlterTableCommand:1(ColumnDef(c,-," + intType + ",-,[Constraint:10(" + noAttributes + ")]),-,-,-)"},
        {"drop column d cascade", "AlterTableCommand:19(d,cascade,-,-)"},
        {"drop if exists d restrict", "AlterTableCommand:20(d,-,-,-)"},
        {"alter c type text using c::text", "AlterTableCommand:6(c," + textType + ",-,TypeCast(ColumnRef(c,-)," + textType + "))"},
        {"alter column c set data type text collate \"C\"", "AlterTableCommand:6(c," + textType + ",CollateClause(AnyName(\"C\",-)),-)"},
        {"alter c set default 0", "AlterTableCommand:11(c,Literal:8(-,0,-,-),-,-)"},
        {"alter column c drop default", "AlterTableCommand:11(c,-,-,-)"},
        {"alter c set not null", "AlterTableCommand:43(c,-,-,-)"},
        {"alter c drop not null", "AlterTableCommand:24(c,-,-,-)"},
        {"alter c set statistics -1", "AlterTableCommand:45(c,UnaryExpression:11(1,-),-,-)"},
        {"alter c set storage compact", "AlterTableCommand:46(c,compact,-,-)"},
        {"alter c set (spread = 5)", "AlterTableCommand:44(c,[RelOption(-,spread,5)],-,-)"},
        {"alter c reset (spread)", "AlterTableCommand:40(c,[RelOption(-,spread,-)],-,-)"},
        {"alter c options (set x 'v')", "AlterTableCommand:37(c,[AlterGenericOptionElem:3(GenericOptionElem(x,'v'))],-,-)"},
        {"options (add x 'y', drop z, w 'v')",
         "AlterTableCommand:37(-,[AlterGenericOptionElem(GenericOptionElem(x,'y')),AlterGenericOptionElem:1(z),AlterGenericOptionElem:2(GenericOptionElem(w,'v'))],-,-)"},
        {"add constraint pk primary key (a, b)", "AlterTableCommand:2(Constraint:7(pk,Constraint:13([a,b],-,-,-,-,-),-,-,-,-),-,-,-)"},
        {"add check (a > 0) not valid no inherit",
         "AlterTableCommand:2(Constraint(BinaryExpression:4(ColumnRef(a,-),Literal:8(-,0,-,-),-),[Constraint:11(" + noAttributes + "),Constraint:8(" + noAttributes +
             ")],-,-,-,-),-,-,-)"},
        {"alter constraint c deferrable initially immediate", "AlterTableCommand:7(c,[Constraint:3(" + noAttributes + "),Constraint:6(" + noAttributes + ")],-,-)"},
        {"validate constraint c", "AlterTableCommand:50(c,-,-,-)"},
        {"drop constraint if exists c cascade", "AlterTableCommand:22(c,cascade,-,-)"},
        {"drop constraint c", "AlterTableCommand:21(c,-,-,-)"},
        {"set with oids", "AlterTableCommand:5(-,-,-,-)"},
        {"set without oids", "AlterTableCommand:26(-,-,-,-)"},
        {"cluster on i", "AlterTableCommand:10(i,-,-,-)"},
        {"set without cluster", "AlterTableCommand:18(-,-,-,-)"},
        {"set logged", "AlterTableCommand:42(-,-,-,-)"},
        {"set unlogged", "AlterTableCommand:49(-,-,-,-)"},
        {"enable trigger tr", "AlterTableCommand:33(tr,-,-,-)"},
        {"enable always trigger tr", "AlterTableCommand:28(tr,-,-,-)"},
        {"enable replica trigger tr", "AlterTableCommand:30(tr,-,-,-)"},
        {"enable trigger all", "AlterTableCommand:34(-,-,-,-)"},
        {"enable trigger user", "AlterTableCommand:35(-,-,-,-)"},
        {"disable trigger tr", "AlterTableCommand:15(tr,-,-,-)"},
        {"disable trigger all", "AlterTableCommand:16(-,-,-,-)"},
        {"disable trigger user", "AlterTableCommand:17(-,-,-,-)"},
        {"enable rule r", "AlterTableCommand:32(r,-,-,-)"},
        {"enable always rule r", "AlterTableCommand:27(r,-,-,-)"},
        {"enable replica rule r", "AlterTableCommand:29(r,-,-,-)"},
        {"disable rule r", "AlterTableCommand:14(r,-,-,-)"},
        {"inherit p", "AlterTableCommand:3(QualifiedName(p,-),-,-,-)"},
        {"no inherit s.p", "AlterTableCommand:23(QualifiedName(s,[IndirectionElement:1(p,-)]),-,-,-)"},
        {"of ty", "AlterTableCommand:4(AnyName(ty,-),-,-,-)"},
        {"not of", "AlterTableCommand:25(-,-,-,-)"},
        {"owner to current_user", "AlterTableCommand:9(RoleSpec(-),-,-,-)"},
        {"set tablespace ts", "AlterTableCommand:48(ts,-,-,-)"},
        {"set (fill = 70, aux.x)", "AlterTableCommand:47([RelOption(-,fill,70),RelOption(aux,x,-)],-,-,-)"},
        {"reset (fill)", "AlterTableCommand:41([RelOption(-,fill,-)],-,-,-)"},
        {"replica identity nothing", "AlterTableCommand:39(ReplicaIdentity:3(-),-,-,-)"},
        {"replica identity full", "AlterTableCommand:39(ReplicaIdentity:1(-),-,-,-)"},
        {"replica identity default", "AlterTableCommand:39(ReplicaIdentity(-),-,-,-)"},
        {"replica identity using index i", "AlterTableCommand:39(ReplicaIdentity:2(i),-,-,-)"},
        {"enable row level security", "AlterTableCommand:31(-,-,-,-)"},
        {"disable row level security", "AlterTableCommand:13(-,-,-,-)"},
        {"force row level security", "AlterTableCommand:36(-,-,-,-)"},
        {"no force row level security", "AlterTableCommand:38(-,-,-,-)"},
    };
    std::vector<TreeCase> statements;
    // For drop constraint c, the text becomes alter table t drop constraint c, and the tree
    // AlterTable(RelationExpr:1(QualifiedName(t,-)),[AlterTableCommand:21(c,-,-,-)],-). The
    // brackets stay even for a single command, because these commands form a list. The last child
    // is the place of IF EXISTS and is always a dash here.
    for (auto& c : commands) statements.push_back({"alter table t " + c.text, "AlterTable(" + tableT + ",[" + c.tree + "],-)"});
    expectStatementTrees(statements);
}
//---------------------------------------------------------------------------
TEST(AlterGrammarTest, AlterTableFormsAndPartitions)
// Command lists, the single partition command, the other relation kinds
{
    // ATTACH and DETACH PARTITION stand alone, so their command is a direct child without list
    // brackets. In range bounds UNBOUNDED becomes a dash at its position: from (unbounded, 'a')
    // gives [-,'a']. Indexes, sequences and views are named by a QualifiedName, tables by a
    // RelationExpr. The ALL IN TABLESPACE forms list the old tablespace, the new one, the owners
    // and NOWAIT. For ALTER TYPE, CASCADE is the second child when an attribute is added, but the
    // fourth when its type changes, as type and collation fill the children between.
    expectStatementTrees({
        {"alter table if exists only t add c int, drop d",
         "AlterTable(RelationExpr:2(QualifiedName(t,-)),[AlterTableCommand(ColumnDef(c,-," + intType + ",-,-),-,-,-),AlterTableCommand:19(d,-,-,-)],if)"},
        {"alter table t attach partition p for values from (unbounded, 'a') to (10, unbounded)",
         "AlterTable(" + tableT + ",AlterTableCommand:8(QualifiedName(p,-),PartitionBounds:1([-,'a'],[10,-]),-,-),-)"},
        {"alter table t attach partition p for values in ('a', -1, 2.5, null)",
         "AlterTable(" + tableT + ",AlterTableCommand:8(QualifiedName(p,-),PartitionBounds(['a',UnaryExpression:11(1,-),2.5,Literal:9(-,-,-,-)],-),-,-),-)"},
        {"alter table if exists t detach partition p", "AlterTable(" + tableT + ",AlterTableCommand:12(QualifiedName(p,-),-,-,-),if)"},
        {"alter index if exists i set tablespace ts", "AlterIndex(QualifiedName(i,-),[AlterTableCommand:48(ts,-,-,-)],if)"},
        {"alter sequence s owner to r", "AlterSequence(QualifiedName(s,-),[AlterTableCommand:9(" + roleR + ",-,-,-)],-)"},
        {"alter view v alter c set default 1", "AlterView(QualifiedName(v,-),[AlterTableCommand:11(c,Literal:8(-,1,-,-),-,-)],-)"},
        {"alter materialized view if exists m cluster on i", "AlterMaterializedView(QualifiedName(m,-),[AlterTableCommand:10(i,-,-,-)],if)"},
        {"alter index all in tablespace a owned by r set tablespace b nowait", "AlterInTablespace(a,b,[" + roleR + "],nowait)"},
        {"alter table all in tablespace a set tablespace b", "AlterInTablespace:2(a,b,-,-)"},
        {"alter materialized view all in tablespace a owned by r, s set tablespace b", "AlterInTablespace:1(a,b,[" + roleR + ",RoleSpec:1(s)],-)"},
        {"alter type ty add attribute a int cascade, drop attribute if exists b, alter attribute c set data type text collate x cascade",
         "AlterType(AnyName(ty,-),[AlterTableCommand(ColumnDef(a,-," + intType + ",-,-),cascade,-,-),AlterTableCommand:20(b,-,-,-),AlterTableCommand:6(c," + textType +
             ",CollateClause(AnyName(x,-)),cascade)])"},
        {"alter tablespace ts set (cost = 1.5)", "AlterTablespace:1(ts,[RelOption(-,cost,1.5)])"},
        {"alter tablespace ts reset (a)", "AlterTablespace(ts,[RelOption(-,a,-)])"},
        {"alter operator = (int, int) set (estimate = est, merges = none)",
         "AlterOperator(FunctionWithArgs(AnyOperator(MathOp:1,-),OperArgTypes(" + intType + "," + intType + ")),[AlterOperatorElem(estimate," + typeNamed("est") +
             "),AlterOperatorElem(merges,-)])"},
    });
    // COLUMN, SET DATA and RESTRICT may be written or left out. The third pair holds only as long
    // as RESTRICT is not recorded in the tree; a separate marker for it would break this pair and
    // the expectations with a dash in the cascade position.
    expectSameTrees({
        {"alter table t add c int", "alter table t add column c int"},
        {"alter table t alter c type int", "alter table t alter column c set data type int"},
        {"alter table t drop c", "alter table t drop column c restrict"},
        {"alter table t rename a to b", "alter table t rename column a to b"},
    });
}
//---------------------------------------------------------------------------
TEST(AlterGrammarTest, RenameDependsSchemaAndOwner)
// The generic ALTER forms: child order by object kind
{
    // The signature f(int), with the parameters in a list. Empty parentheses give a dash instead
    // of the list, and a name with no parentheses at all is another variant, FunctionWithArgs:1.
    const std::string funcF = "FunctionWithArgs(QualifiedName(f,-),[" + intParam + "])";
    // Rename lists the object, an inner name, the new name and a last child shared by IF EXISTS
    // and CASCADE. For triggers, policies and rules the table comes first, although SQL names it
    // second: alter trigger tr on t gives QualifiedName(t,-),tr. AlterDependsOn keeps the trigger
    // name first instead. For operator classes and families the inner name is the index method,
    // also in AlterSetSchema and AlterOwner. Aggregate arguments have three variants: a(int) has
    // no number, a star is 2, and ORDER BY is 1, with direct and ordered parameters in separate
    // lists.
    expectStatementTrees({
        {"alter table if exists t rename to u", "Rename:30(" + tableT + ",-,u,if)"},
        {"alter table t rename column a to b", "Rename:2(" + tableT + ",a,b,-)"},
        {"alter table if exists t rename constraint c1 to c2", "Rename:31(" + tableT + ",c1,c2,if)"},
        {"alter trigger tr on t rename to tr2", "Rename:33(QualifiedName(t,-),tr,tr2,-)"},
        {"alter policy if exists p on t rename to q", "Rename:18(QualifiedName(t,-),p,q,if)"},
        {"alter rule r on t rename to s", "Rename:21(QualifiedName(t,-),r,s,-)"},
        {"alter type ty rename attribute a to b cascade", "Rename:35(AnyName(ty,-),a,b,cascade)"},
        {"alter type s.ty rename to u", "Rename:34(AnyName(s,[ty]),-,u,-)"},
        {"alter group g rename to h", "Rename:20(RoleSpec:1(g),-,RoleSpec:1(h),-)"},
        {"alter operator class c using btree rename to d", "Rename:16(AnyName(c,-),btree,d,-)"},
        {"alter operator family c using hash rename to d", "Rename:17(AnyName(c,-),hash,d,-)"},
        {"alter domain d rename constraint c1 to c2", "Rename:6(AnyName(d,-),c1,c2,-)"},
        {"alter function f(int) rename to g", "Rename:11(" + funcF + ",-,g,-)"},
        {"alter aggregate a(*) rename to b", "Rename(FunctionWithArgs(QualifiedName(a,-),AggrArgs:2(-,-)),-,b,-)"},
        {"alter materialized view if exists m rename column a to b", "Rename:15(QualifiedName(m,-),a,b,if)"},
        {"alter foreign table f rename c to d", "Rename:10(RelationExpr:1(QualifiedName(f,-)),c,d,-)"},
        {"alter foreign table if exists f rename to g", "Rename:9(RelationExpr:1(QualifiedName(f,-)),-,g,if)"},
        {"alter index i rename to j", "Rename:12(QualifiedName(i,-),-,j,-)"},
        {"alter sequence if exists s rename to u", "Rename:23(QualifiedName(s,-),-,u,if)"},
        {"alter view v rename to w", "Rename:36(QualifiedName(v,-),-,w,-)"},
        {"alter procedural language l rename to m", "Rename:13(l,-,m,-)"},
        {"alter text search configuration s.c rename to d", "Rename:26(AnyName(s,[c]),-,d,-)"},
        {"alter database d rename to e", "Rename:4(d,-,e,-)"},
        {"alter event trigger e rename to f", "Rename:7(e,-,f,-)"},
        {"alter foreign data wrapper w rename to x", "Rename:8(w,-,x,-)"},
        {"alter subscription s rename to u", "Rename:25(s,-,u,-)"},
        {"alter function s.f depends on extension e", "AlterDependsOn(FunctionWithArgs:1(s,[IndirectionElement:1(f,-)]),-,e)"},
        {"alter trigger tr on s.t depends on extension e", "AlterDependsOn:3(tr,QualifiedName(s,[IndirectionElement:1(t,-)]),e)"},
        {"alter index i depends on extension e", "AlterDependsOn:1(QualifiedName(i,-),-,e)"},
        {"alter materialized view m depends on extension e", "AlterDependsOn:2(QualifiedName(m,-),-,e)"},
        {"alter table if exists t set schema s", "AlterSetSchema:16(" + tableT + ",-,s,if)"},
        {"alter operator family f using hash set schema s", "AlterSetSchema:9(AnyName(f,-),hash,s,-)"},
        {"alter operator + (int, int) set schema s",
         "AlterSetSchema:10(FunctionWithArgs(AnyOperator(MathOp:10,-),OperArgTypes(" + intType + "," + intType + ")),-,s,-)"},
        {"alter extension e set schema s", "AlterSetSchema:4(e,-,s,-)"},
        {"alter foreign table if exists f set schema s", "AlterSetSchema:5(RelationExpr:1(QualifiedName(f,-)),-,s,if)"},
        {"alter type ty set schema s", "AlterSetSchema:17(AnyName(ty,-),-,s,-)"},
        {"alter aggregate a(int) set schema s", "AlterSetSchema(FunctionWithArgs(QualifiedName(a,-),AggrArgs([" + intParam + "],-)),-,s,-)"},
        {"alter materialized view if exists m set schema s", "AlterSetSchema:7(QualifiedName(m,-),-,s,if)"},
        {"alter operator family f using btree owner to r", "AlterOwner:11(AnyName(f,-),btree," + roleR + ")"},
        {"alter large object 12 owner to session_user", "AlterOwner:9(12,-,RoleSpec:2(-))"},
        {"alter schema s owner to current_user", "AlterOwner:14(s,-,RoleSpec(-))"},
        {"alter aggregate a(order by int) owner to r", "AlterOwner(FunctionWithArgs(QualifiedName(a,-),AggrArgs:1(-,[" + intParam + "])),-," + roleR + ")"},
        {"alter aggregate a(int order by text) owner to r",
         "AlterOwner(FunctionWithArgs(QualifiedName(a,-),AggrArgs:1([" + intParam + "],[" + textParam + "])),-," + roleR + ")"},
        {"alter database d owner to r", "AlterOwner:3(d,-," + roleR + ")"},
        {"alter foreign data wrapper w owner to r", "AlterOwner:6(w,-," + roleR + ")"},
        {"alter language l owner to r", "AlterOwner:8(l,-," + roleR + ")"},
        {"alter operator - (none, int) owner to r", "AlterOwner:12(FunctionWithArgs(AnyOperator(MathOp:6,-),OperArgTypes(-," + intType + ")),-," + roleR + ")"},
        {"alter text search dictionary d owner to r", "AlterOwner:18(AnyName(d,-),-," + roleR + ")"},
        {"alter function f() owner to r", "AlterOwner:7(FunctionWithArgs(QualifiedName(f,-),-),-," + roleR + ")"},
        {"alter type ty owner to r", "AlterOwner:20(AnyName(ty,-),-," + roleR + ")"},
        {"alter publication p owner to r", "AlterOwner:13(p,-," + roleR + ")"},
        {"alter tablespace ts owner to r", "AlterOwner:19(ts,-," + roleR + ")"},
    });
    // USER, ROLE and GROUP lead to the same rename node, whose tree the table above spells out for
    // GROUP. There the new name is a RoleSpec too, unlike the plain names that other objects get.
    // PROCEDURAL is an optional word without effect on the tree.
    expectSameTrees({
        {"alter role r rename to s", "alter group r rename to s"},
        {"alter user r rename to s", "alter role r rename to s"},
        {"alter language l owner to r", "alter procedural language l owner to r"},
    });
}
//---------------------------------------------------------------------------
TEST(AlterGrammarTest, SyntaxErrors)
// Forms the productions do not derive
{
    // Most of these are one step away from an accepted statement. A partition command cannot share
    // a list with other commands, in either order. UNBOUNDED belongs to range bounds and not to a
    // value list, and a range bound is a constant, so the bare name a fails. Views have no column
    // rename here although materialized views do, and IF EXISTS is refused for the schema of an
    // index and the name of a domain. The last one lacks the extension's name.
    expectSyntaxErrors({
        "alter table t",
        "alter table t attach partition p for values in (1), add c int",
        "alter table t add c int, detach partition p",
        "alter table t attach partition p for values in (unbounded)",
        "alter table t attach partition p for values from (a) to (1)",
        "alter view v rename column a to b",
        "alter index if exists i set schema s",
        "alter domain if exists d rename to e",
        "alter index i depends on extension",
    });
}
//---------------------------------------------------------------------------
TEST(FunctionGrammarTest, CreateFunctionShapes)
// Parameters with modes, defaults and table types; return types; components
{
    // CreateFunction lists the REPLACE mark, name, parameters, return type, options and the WITH
    // list. A parameter without a mode has a dash, IN is a FunctionParameterMode without number,
    // INOUT is 1 in one word or two, OUT is 2 and VARIADIC 3. The mode may stand before or after
    // the name. A default wraps the parameter in FuncArgDefault, written with DEFAULT or an equals
    // sign. Options stay in source order. Table type options may be repeated or contradict each
    // other: keep, keep and prune on empty give three list entries.
    expectStatementTrees({
        {"create function f() returns int as 'select 1' language sql",
         "CreateFunction(-,QualifiedName(f,-),-," + intType + ",[FunctionOption(FunctionOptionCode(-,'select 1')),FunctionOption:4(sql)],-)"},
        {"create or replace function s.g(a int default 1, out b text, in out c int, inout d int, variadic e int, x in int = 2, in int) "
         "language 'sql' as 'lib', 'sym' with (quick)",
         "CreateFunction(replace,QualifiedName(s,[IndirectionElement:1(g,-)]),[FuncArgDefault(FunctionParameter(a," + intType +
             ",-),Literal:8(-,1,-,-)),FunctionParameter(b," + textType + ",FunctionParameterMode:2),FunctionParameter(c," + intType +
             ",FunctionParameterMode:1),FunctionParameter(d," + intType + ",FunctionParameterMode:1),FunctionParameter(e," + intType +
             ",FunctionParameterMode:3),FuncArgDefault(FunctionParameter(x," + intType + ",FunctionParameterMode),Literal:8(-,2,-,-)),FunctionParameter(-," + intType +
             ",FunctionParameterMode)],-,[FunctionOption:4('sql'),FunctionOption(FunctionOptionCode('lib','sym'))],[DefElem(DefKey(quick,-),-)])"},
        {"create function f(t table, table pass through with row semantics keep on empty, in u table no pass through with set semantics prune on empty) "
         "returns table language c",
         "CreateFunction(-,QualifiedName(f,-),[FunctionParameter(t,FuncTableType(-),-),FunctionParameter(-,FuncTableType([FuncTableTypeOption:2,"
         "FuncTableTypeOption:4,FuncTableTypeOption]),-),FunctionParameter(u,FuncTableType([FuncTableTypeOption:1,FuncTableTypeOption:5,FuncTableTypeOption:3]),"
         "FunctionParameterMode)],TableReturn(-),[FunctionOption:4(c)],-)"},
        {"create function f(table keep on empty keep on empty prune on empty) returns table (x int, y t.c%type, z table prune on empty) immutable",
         "CreateFunction(-,QualifiedName(f,-),[FunctionParameter(-,FuncTableType([FuncTableTypeOption,FuncTableTypeOption,FuncTableTypeOption:3]),-)],"
         "TableReturn([FunctionParameter(x," + intType + ",-),FunctionParameter(y,FuncType(t,[c]),-),FunctionParameter(z,FuncTableType([FuncTableTypeOption:3]),-)]),"
         "[FunctionOption:3(-)],-)"},
        // SETOF is no keyword: alone before a type it is the parameter's name
        {"create function f(setof int) returns s.t strict",
         "CreateFunction(-,QualifiedName(f,-),[FunctionParameter(setof," + intType + ",-)],TypeName:1(Type:8(s,[t],-),-),[FunctionOption:15(-)],-)"},
        {"create function f() returns t.c%type describe with function d start with function s language c fulfill with function fu finish with function fi",
         "CreateFunction(-,QualifiedName(f,-),-,FuncType(t,[c]),[FunctionOption:8(PTFComponent(d)),FunctionOption:8(PTFComponent:3(s)),FunctionOption:4(c),"
         "FunctionOption:8(PTFComponent:2(fu)),FunctionOption:8(PTFComponent:1(fi))],-)"},
    });
}
//---------------------------------------------------------------------------
TEST(FunctionGrammarTest, FunctionOptions)
// Every option, each as the only one of a CREATE FUNCTION
{
    // Several spellings share a variant: STRICT and RETURNS NULL ON NULL INPUT are both 15, and
    // EXTERNAL before SECURITY changes nothing. The four table function components share variant 8
    // and are told apart by their PTFComponent. A language keeps its quotes, so sql and 'c' remain
    // distinguishable as name and string. SET and RESET are wrapped in a FunctionOption around the
    // same nodes that ALTER DATABASE uses.
    const std::vector<TreeCase> options = {
        {"called on null input", "FunctionOption:1(-)"},
        {"returns null on null input", "FunctionOption:15(-)"},
        {"strict", "FunctionOption:15(-)"},
        {"not null", "FunctionOption:7(-)"},
        {"immutable", "FunctionOption:3(-)"},
        {"stable", "FunctionOption:14(-)"},
        {"volatile", "FunctionOption:17(-)"},
        {"external security definer", "FunctionOption:11(-)"},
        {"security definer", "FunctionOption:11(-)"},
        {"external security invoker", "FunctionOption:12(-)"},
        {"security invoker", "FunctionOption:12(-)"},
        {"leakproof", "FunctionOption:5(-)"},
        {"not leakproof", "FunctionOption:6(-)"},
        {"cost 100", "FunctionOption:2(100)"},
        {"cost -1", "FunctionOption:2(UnaryExpression:11(1,-))"},
        {"rows 10.5", "FunctionOption:10(10.5)"},
        {"set memlimit to '1MB'", "FunctionOption:13(SetVariable:1(SetVariableAction:6([memlimit],['1MB'])))"},
        {"set x from current", "FunctionOption:13(SetVariable:1(SetVariableAction:7([x],-)))"},
        {"reset all", "FunctionOption:13(ResetVariable(-))"},
        {"reset pathlist", "FunctionOption:13(ResetVariable:4([pathlist]))"},
        {"parallel safe", "FunctionOption:9(safe)"},
        {"as 'body'", "FunctionOption(FunctionOptionCode(-,'body'))"},
        {"as 'lib', 'sym'", "FunctionOption(FunctionOptionCode('lib','sym'))"},
        {"language sql", "FunctionOption:4(sql)"},
        {"language 'c'", "FunctionOption:4('c')"},
        {"transform for type int, for type s.t", "FunctionOption:16([" + intType + ",TypeName:1(Type:8(s,[t],-),-)])"},
        {"window", "FunctionOption:18(-)"},
        {"describe with function d", "FunctionOption:8(PTFComponent(d))"},
        {"start with function d", "FunctionOption:8(PTFComponent:3(d))"},
        {"fulfill with function d", "FunctionOption:8(PTFComponent:2(d))"},
        {"finish with function d", "FunctionOption:8(PTFComponent:1(d))"},
    };
    std::vector<TreeCase> statements;
    // For strict this gives create function f() strict and the tree
    // CreateFunction(-,QualifiedName(f,-),-,-,[FunctionOption:15(-)],-). The third child is a dash
    // because the parentheses are empty, the fourth because there is no RETURNS clause, which the
    // grammar does not demand.
    for (auto& c : options) statements.push_back({"create function f() " + c.text, "CreateFunction(-,QualifiedName(f,-),-,-,[" + c.tree + "],-)"});
    expectStatementTrees(statements);
    // ALTER FUNCTION reuses the option nodes, but needs a signature in place of the name and
    // parameter list. Three options in a row show that they are collected in source order, and the
    // closing RESTRICT leaves no mark.
    expectStatementTrees({
        {"alter function f(int) immutable not null cost 5 restrict",
         "AlterFunction(FunctionWithArgs(QualifiedName(f,-),[" + intParam + "]),[FunctionOption:3(-),FunctionOption:7(-),FunctionOption:2(5)])"},
    });
    // The same synonyms as in the table above, checked through ALTER FUNCTION, which accepts fewer
    // options than CREATE FUNCTION does.
    expectSameTrees({
        {"alter function f() strict", "alter function f() returns null on null input"},
        {"alter function f() security invoker", "alter function f() external security invoker"},
    });
}
//---------------------------------------------------------------------------
TEST(FunctionGrammarTest, SignaturesAndTableArguments)
// Function and aggregate signatures; TABLE arguments in calls
{
    // A function named without parentheses is FunctionWithArgs:1 with the name parts as direct
    // children; with parentheses, even empty ones, the name is a QualifiedName. The keyword left
    // is accepted as a function name. A TABLE argument is variant 1 for a relation and has no
    // number for a query. Both => and := build a NamedArg. The same call is wrapped in FuncTable
    // in the FROM clause and in FunctionCallFilter in the select list. Drop ends with the CASCADE
    // and IF EXISTS children.
    expectStatementTrees({
        {"drop function f", "Drop:4(-,[FunctionWithArgs:1(f,-)],-,-,-)"},
        {"drop function left", "Drop:4(-,[FunctionWithArgs:1(left,-)],-,-,-)"},
        {"drop function if exists s.f, g(int, out text), h() cascade",
         "Drop:4(-,[FunctionWithArgs:1(s,[IndirectionElement:1(f,-)]),FunctionWithArgs(QualifiedName(g,-),[" + intParam + ",FunctionParameter(-," + textType +
             ",FunctionParameterMode:2)]),FunctionWithArgs(QualifiedName(h,-),-)],-,cascade,if)"},
        {"drop aggregate a(*), b(int order by text), c(order by int), d(x int)",
         "Drop(-,[FunctionWithArgs(QualifiedName(a,-),AggrArgs:2(-,-)),FunctionWithArgs(QualifiedName(b,-),AggrArgs:1([" + intParam + "],[" + textParam +
             "])),FunctionWithArgs(QualifiedName(c,-),AggrArgs:1(-,[" + intParam + "])),FunctionWithArgs(QualifiedName(d,-),AggrArgs([FunctionParameter(x," +
             intType + ",-)],-))],-,-,-)"},
        {"select * from f(table (t), table (select 1), x => table (u), y := 2)",
         "Select(-,[Target(-,-,-)],-,[TableRef(FuncTable(FunctionCall:2(QualifiedName(f,-),[TableArg:1(" + tableT + "),TableArg(" + selectOne +
             "),NamedArg(x,TableArg:1(RelationExpr:1(QualifiedName(u,-)))),NamedArg(y,Literal:8(-,2,-,-))],-,-),-),-,-)],-,-,-,-)"},
        {"select f(table (s.t))",
         "Select(-,[Target(-,-,FunctionCallFilter(FunctionCall:2(QualifiedName(f,-),[TableArg:1(RelationExpr:1(QualifiedName(s,[IndirectionElement:1(t,-)])))],-,-),"
         "-,-,-))],-,-,-,-,-,-)"},
    });
}
//---------------------------------------------------------------------------
TEST(FunctionGrammarTest, Visualize)
// The query, the chart kind and the property tree
{
    // The variant of a property value tells its form: no number for a list, 1 for an object, 2 for
    // a negative number, 3 for a number, and 4 for a word or string. Variant 2 holds only the
    // digits, so -3 is dumped as VisualizePropertyValue:2(3). An empty list is allowed and has a
    // dash as its child. Reserved words are accepted as chart kind and as value, as in with from
    // and type = select. The query may be a VALUES list or carry a LIMIT, which wraps the select
    // in SelectOptions.
    expectStatementTrees({
        {"visualize select a, b from t with scatter",
         "Visualize(Select(-,[Target(-,-,ColumnRef(a,-)),Target(-,-,ColumnRef(b,-))],-,[TableRef:5(" + tableT + ",-,-)],-,-,-,-),scatter,-)"},
        {"visualize select 1 with bar, size = -3, axis = (min = 0, max = 10), colors = [red, 'blue', 1.5, []]",
         "Visualize(" + selectOne +
             ",bar,[VisualizeProperty(size,VisualizePropertyValue:2(3)),VisualizeProperty(axis,VisualizePropertyValue:1([VisualizeProperty(min,"
             "VisualizePropertyValue:3(0)),VisualizeProperty(max,VisualizePropertyValue:3(10))])),VisualizeProperty(colors,VisualizePropertyValue(["
             "VisualizePropertyValue:4(red),VisualizePropertyValue:4('blue'),VisualizePropertyValue:3(1.5),VisualizePropertyValue(-)]))])"},
        {"visualize values (1) with line, type = select, nested = [[-2.5], (a = b)]",
         "Visualize([[Literal:8(-,1,-,-)]],line,[VisualizeProperty(type,VisualizePropertyValue:4(select)),VisualizeProperty(nested,VisualizePropertyValue(["
         "VisualizePropertyValue([VisualizePropertyValue:2(2.5)]),VisualizePropertyValue:1([VisualizeProperty(a,VisualizePropertyValue:4(b))])]))])"},
        {"visualize select 1 limit 3 with from", "Visualize(SelectOptions(-," + selectOne + ",-,-,Limit(Literal:8(-,3,-,-),-)),from,-)"},
    });
    // A negative value spans its minus sign; an object spans its parentheses
    ParseArena arena;
    // The dump does not show source positions, so this part walks the nodes itself. The arena is
    // declared first and stays in scope for as long as the nodes are read. The blank in - 3 is
    // deliberate: it makes the span differ from sign and digit put together again.
    auto* visualize = parseStatements(arena, "visualize select 1 with bar, size = - 3, axis = (min = 0)")->listElement();
    // Fatal on failure, because the next lines follow this pointer without further checks.
    ASSERT_NE(visualize, nullptr);
    // Children count from 0, so this is the property list, after the query and the chart kind.
    auto* properties = visualize->child(2);
    // The first property is size; its child 0 is the name and child 1 the value.
    auto* negative = properties->listElement()->child(1);
    // Text and length are combined into a view, since the node's text runs on into the rest of the
    // statement. Three characters are expected: minus, blank and 3.
    EXPECT_EQ(std::string_view(negative->text, negative->length), "- 3");
    // One step along the list leads to axis, whose value is the object.
    auto* object = properties->listNext()->listElement()->child(1);
    // Nine characters including both parentheses; a span taken from the inner property list alone
    // would give min = 0.
    EXPECT_EQ(std::string_view(object->text, object->length), "(min = 0)");
}
//---------------------------------------------------------------------------
TEST(FunctionGrammarTest, SyntaxErrors)
// Forms the productions do not derive
{
    // CREATE FUNCTION needs at least one option, and SETOF is no type prefix, neither in RETURNS
    // nor after a parameter name. A table return type needs columns once its parentheses are
    // written. A component needs the word FUNCTION and an unqualified name. ALTER FUNCTION takes
    // neither LANGUAGE nor DESCRIBE. A TABLE argument needs parentheses around the table.
    // VISUALIZE needs its WITH clause and a comma before each property. An empty object fails
    // although an empty list is accepted, a minus needs a number after it, and trailing commas are
    // refused.
    expectSyntaxErrors({
        "create function f()",
        "create function f() returns setof int language sql",
        "create function f(x setof int) language sql",
        "create function f() returns table () language sql",
        "create function f(t table with semantics) language c",
        "create function f() language c describe with function s.d",
        "create function f() language c describe with d",
        "alter function f() language sql",
        "alter function f() describe with function d",
        "select f(table t)",
        "visualize select 1",
        "visualize select 1 with bar size = 1",
        "visualize select 1 with bar,",
        "visualize select 1 with bar, a = ()",
        "visualize select 1 with bar, a = - b",
        "visualize select 1 with bar, a = [1,]",
    });
}
//---------------------------------------------------------------------------
TEST(PrivilegeGrammarTest, GrantAndRevoke)
// Privileges, targets, grantees and the option flags
{
    // The word TABLE is optional in a grant: on t and on table t both give variant 12, which holds
    // a list even for one table.
    const std::string onT = "PrivTarget:12([QualifiedName(t,-)])";
    // ALL is a single AccessPriv outside a list, with variant 1 when columns follow, while named
    // privileges always form a list. SELECT, CREATE and REFERENCES have variants of their own;
    // others, such as insert, are variant 3 with the word as a child, and so are the roles in a
    // role grant. REVOKE GRANT OPTION is Grant:3 as a plain statement but Grant:2 inside ALTER
    // DEFAULT PRIVILEGES. GRANTED BY is recorded for a role grant, while the revoke shown here
    // leaves a dash in that place.
    expectStatementTrees({
        {"grant select (a, b), insert on t to r with grant option", "Grant([AccessPriv:5(-,[a,b]),AccessPriv:3(insert,-)]," + onT + ",[" + roleR + "],with)"},
        {"grant all privileges on schema s to r", "Grant(AccessPriv(-,-),PrivTarget:10([s]),[" + roleR + "],-)"},
        {"grant all (a) on table t, u to group g, public", "Grant(AccessPriv:1(-,[a]),PrivTarget:12([QualifiedName(t,-),QualifiedName(u,-)]),[RoleSpec:1(g),RoleSpec:1(public)],-)"},
        {"grant all privileges (a, b) on t to r", "Grant(AccessPriv:1(-,[a,b])," + onT + ",[" + roleR + "],-)"},
        {"grant usage, create, references (c) on all tables in schema s1, s2 to current_user, session_user",
         "Grant([AccessPriv:3(usage,-),AccessPriv:2(-,-),AccessPriv:4(-,[c])],PrivTarget:2([s1,s2]),[RoleSpec(-),RoleSpec:2(-)],-)"},
        {"revoke grant option for select on t from r cascade", "Grant:3([AccessPriv:5(-,-)]," + onT + ",[" + roleR + "],cascade)"},
        {"revoke delete, truncate on t from r restrict", "Grant:1([AccessPriv:3(delete,-),AccessPriv:3(truncate,-)]," + onT + ",[" + roleR + "],-)"},
        {"grant r1 to r2 with admin option granted by r3", "GrantRole([AccessPriv:3(r1,-)],[RoleSpec:1(r2)],with,RoleSpec:1(r3),-)"},
        {"grant r1, r2 to r3, current_user", "GrantRole([AccessPriv:3(r1,-),AccessPriv:3(r2,-)],[RoleSpec:1(r3),RoleSpec(-)],-,-,-)"},
        {"revoke r1 from r2 granted by r3 cascade", "GrantRole:1([AccessPriv:3(r1,-)],[RoleSpec:1(r2)],-,-,cascade)"},
        {"revoke admin option for r1 from r2", "GrantRole:2([AccessPriv:3(r1,-)],[RoleSpec:1(r2)],-,-,-)"},
        {"alter default privileges in schema s for role a, b grant select, update on tables to r with grant option",
         "AlterDefaultPrivileges([DefAclOption:1([s]),DefAclOption([RoleSpec:1(a),RoleSpec:1(b)])],Grant([AccessPriv:5(-,-),AccessPriv:3(update,-)],DefAclTarget:1,[" +
             roleR + "],with))"},
        {"alter default privileges in schema s revoke grant option for select on tables from r",
         "AlterDefaultPrivileges([DefAclOption:1([s])],Grant:2([AccessPriv:5(-,-)],DefAclTarget:1,[" + roleR + "],-))"},
        {"alter default privileges revoke all on functions from r cascade", "AlterDefaultPrivileges(-,Grant:1(AccessPriv(-,-),DefAclTarget,[" + roleR + "],cascade))"},
        {"alter default privileges for user u in schema a, b grant usage on types to r",
         "AlterDefaultPrivileges([DefAclOption([RoleSpec:1(u)]),DefAclOption:1([a,b])],Grant([AccessPriv:3(usage,-)],DefAclTarget:3,[" + roleR + "],-))"},
        {"alter default privileges grant all on sequences to r", "AlterDefaultPrivileges(-,Grant(AccessPriv(-,-),DefAclTarget:2,[" + roleR + "],-))"},
    });
    // Target kinds that the table above does not use, apart from schema, each reduced to the words
    // after ON. Every kind holds a list, and the entries differ: plain names for databases or
    // schemas, AnyName for domains and types, numbers for large objects, signatures for functions.
    // The function case mixes f(int) with the bare name g, so both signature variants occur in one
    // list. ALL TABLES IN SCHEMA is variant 2 and is covered above.
    const std::vector<TreeCase> targets = {
        {"sequence q", "PrivTarget:11([QualifiedName(q,-)])"},
        {"foreign data wrapper w", "PrivTarget:5([w])"},
        {"foreign server s", "PrivTarget:6([s])"},
        {"function f(int), g", "PrivTarget:7([FunctionWithArgs(QualifiedName(f,-),[" + intParam + "]),FunctionWithArgs:1(g,-)])"},
        {"database d, e", "PrivTarget:3([d,e])"},
        {"domain s.d", "PrivTarget:4([AnyName(s,[d])])"},
        {"language l", "PrivTarget:8([l])"},
        {"large object 1, -2", "PrivTarget:9([1,UnaryExpression:11(2,-)])"},
        {"schema s", "PrivTarget:10([s])"},
        {"tablespace ts", "PrivTarget:13([ts])"},
        {"type t", "PrivTarget:14([AnyName(t,-)])"},
        {"all sequences in schema s", "PrivTarget:1([s])"},
        {"all functions in schema s", "PrivTarget([s])"},
    };
    std::vector<TreeCase> statements;
    // For schema s this gives grant select on schema s to r, with the tree
    // Grant([AccessPriv:5(-,-)],PrivTarget:10([s]),[RoleSpec:1(r)],-). The privilege stays select
    // for kinds such as language or tablespace too, since the grammar does not check whether
    // privilege and target fit together.
    for (auto& c : targets) statements.push_back({"grant select on " + c.text + " to r", "Grant([AccessPriv:5(-,-)]," + c.tree + ",[" + roleR + "],-)"});
    expectStatementTrees(statements);
}
//---------------------------------------------------------------------------
TEST(PrivilegeGrammarTest, CommentsAndSecurityLabels)
// Kinds named by keyword groups share a variant and carry a CommentType
{
    // Comment has four children: the CommentType, the object, a second name and the text, which is
    // a dash for NULL. A constraint, trigger, policy or rule puts its own name second and its
    // table or domain third. A column is one AnyName, so t.c becomes AnyName(t,[c]). Types and
    // domains are dumped as type nodes rather than names. SecurityLabel shifts the order:
    // provider, CommentType, object and text, where the provider is a dash if FOR is missing. A
    // role is a plain name here, not a RoleSpec.
    expectStatementTrees({
        {"comment on table t is null", "Comment:6(CommentType:20,AnyName(t,-),-,-)"},
        {"comment on column t.c is 'x'", "Comment:6(CommentType:2,AnyName(t,[c]),-,'x')"},
        {"comment on materialized view m is 'x'", "Comment:6(CommentType:11,AnyName(m,-),-,'x')"},
        {"comment on text search parser p is 'x'", "Comment:6(CommentType:18,AnyName(p,-),-,'x')"},
        {"comment on access method am is 'x'", "Comment:6(CommentType,am,-,'x')"},
        {"comment on procedural language l is 'x'", "Comment:6(CommentType:10,l,-,'x')"},
        {"comment on event trigger e is 'x'", "Comment:6(CommentType:5,e,-,'x')"},
        {"comment on constraint c on domain d is 'x'", "Comment:4(-,c,AnyName(d,-),'x')"},
        {"comment on constraint c on t is 'x'", "Comment:2(-,c,AnyName(t,-),'x')"},
        {"comment on trigger tr on t is 'x'", "Comment:14(-,tr,AnyName(t,-),'x')"},
        {"comment on policy p on t is 'x'", "Comment:11(-,p,AnyName(t,-),'x')"},
        {"comment on rule r on t is null", "Comment:12(-,r,AnyName(t,-),-)"},
        {"comment on type int is 'x'", "Comment:15(-," + intType + ",-,'x')"},
        {"comment on domain d is 'x'", "Comment:3(-," + typeNamed("d") + ",-,'x')"},
        {"comment on function f(int) is 'x'", "Comment:5(-,FunctionWithArgs(QualifiedName(f,-),[" + intParam + "]),-,'x')"},
        {"comment on aggregate a(*) is 'x'", "Comment(-,FunctionWithArgs(QualifiedName(a,-),AggrArgs:2(-,-)),-,'x')"},
        {"comment on operator + (int, int) is 'x'", "Comment:10(-,FunctionWithArgs(AnyOperator(MathOp:10,-),OperArgTypes(" + intType + "," + intType + ")),-,'x')"},
        {"comment on operator class c using btree is 'x'", "Comment:8(-,AnyName(c,-),btree,'x')"},
        {"comment on operator family c using btree is 'x'", "Comment:9(-,AnyName(c,-),btree,'x')"},
        {"comment on large object 7 is 'x'", "Comment:7(-,7,-,'x')"},
        {"comment on cast (int as text) is 'x'", "Comment:1(-," + intType + "," + textType + ",'x')"},
        {"comment on transform for int language l is 'x'", "Comment:13(-," + intType + ",l,'x')"},
        {"security label for labeler on table t is 'x'", "SecurityLabel:2(labeler,CommentType:20,AnyName(t,-),'x')"},
        {"security label on role r is null", "SecurityLabel:2(-,CommentType:12,r,-)"},
        {"security label on domain d is 'x'", "SecurityLabel:4(-,-," + typeNamed("d") + ",'x')"},
        {"security label for 'p' on large object 5 is 'x'", "SecurityLabel:3('p',-,5,'x')"},
        {"security label on function f() is 'x'", "SecurityLabel:1(-,-,FunctionWithArgs(QualifiedName(f,-),-),'x')"},
        {"security label on aggregate a(*) is 'x'", "SecurityLabel(-,-,FunctionWithArgs(QualifiedName(a,-),AggrArgs:2(-,-)),'x')"},
    });
}
//---------------------------------------------------------------------------
TEST(PrivilegeGrammarTest, PoliciesTriggersAndRules)
// Policies, triggers, event triggers, owned objects and rules
{
    // The name of the function that a trigger runs. Arguments do not belong to it: CreateTrigger
    // has a separate child for them, and event triggers accept none, so only empty parentheses are
    // written there.
    const std::string callF = "QualifiedName(f,-)";
    // After trigger name, table, function and arguments, CreateTrigger lists ROW, the time, the
    // events, the WHEN condition, the transition tables, the FROM table and the constraint
    // attributes. AFTER has no number, BEFORE is 1 and INSTEAD OF 2. FOR STATEMENT leaves a dash,
    // and so do OLD and ROW in a transition. A constraint trigger has dashes for time and ROW
    // although both words are written, because that form allows nothing else. In a rule, an empty
    // statement between two semicolons stays as a dash in the action list, and a single action is
    // a list as well.
    expectStatementTrees({
        {"create policy p on t as restrictive for select to r using (a > 0)",
         "CreatePolicy(p,QualifiedName(t,-),restrictive,RowSecurityCommand:3,[" + roleR + "],BinaryExpression:4(ColumnRef(a,-),Literal:8(-,0,-,-),-),-)"},
        {"create policy p on t", "CreatePolicy(p,QualifiedName(t,-),-,-,-,-,-)"},
        {"create policy p on t for all with check (true)", "CreatePolicy(p,QualifiedName(t,-),-,RowSecurityCommand,-,-,Literal:11(-,-,-,-))"},
        {"alter policy p on t to a, b using (x) with check (y)", "AlterPolicy(p,QualifiedName(t,-),[RoleSpec:1(a),RoleSpec:1(b)],ColumnRef(x,-),ColumnRef(y,-))"},
        {"alter policy p on t", "AlterPolicy(p,QualifiedName(t,-),-,-,-)"},
        {"create trigger tr after insert or update of a on t for each row execute procedure f()",
         "CreateTrigger(tr,QualifiedName(t,-)," + callF + ",-,row,TriggerActionTime,[TriggerEvent:1(-),TriggerEvent:3([a])],-,-,-,-)"},
        {"create trigger tr before delete or truncate on s.t referencing new table as n old table o for statement when (x) execute procedure s.f(1, 2.5, 'x', y)",
         "CreateTrigger(tr,QualifiedName(s,[IndirectionElement:1(t,-)]),QualifiedName(s,[IndirectionElement:1(f,-)]),[1,2.5,'x',y],-,TriggerActionTime:1,"
         "[TriggerEvent(-),TriggerEvent:2(-)],ColumnRef(x,-),[TriggerTransition(new,table,n),TriggerTransition(-,table,o)],-,-)"},
        {"create trigger tr instead of update on v referencing old row o for row execute procedure f()",
         "CreateTrigger(tr,QualifiedName(v,-)," + callF + ",-,row,TriggerActionTime:2,[TriggerEvent:3(-)],-,[TriggerTransition(-,-,o)],-,-)"},
        {"create constraint trigger tr after delete on t from u deferrable initially deferred for each row execute procedure f('x', 1)",
         "CreateTrigger(tr,QualifiedName(t,-)," + callF + ",['x',1],-,-,[TriggerEvent(-)],-,-,QualifiedName(u,-),[Constraint:3(" + noAttributes + "),Constraint:5(" +
             noAttributes + ")])"},
        {"create event trigger e on ev when kind in ('a', 'b') and x in ('c') execute procedure f()",
         "CreateEventTrigger(e,ev,[EventTriggerWhenItem(kind,['a','b']),EventTriggerWhenItem(x,['c'])]," + callF + ")"},
        {"create event trigger e on start_event execute procedure f()", "CreateEventTrigger(e,start_event,-," + callF + ")"},
        {"alter event trigger e enable", "AlterEventTrigger(e,EventTrigger:2)"},
        {"alter event trigger e enable replica", "AlterEventTrigger(e,EventTrigger:3)"},
        {"alter event trigger e enable always", "AlterEventTrigger(e,EventTrigger)"},
        {"alter event trigger e disable", "AlterEventTrigger(e,EventTrigger:1)"},
        {"drop owned by a, current_user cascade", "DropOwned([RoleSpec:1(a),RoleSpec(-)],cascade)"},
        {"reassign owned by a to b", "ReassignOwned([RoleSpec:1(a)],RoleSpec:1(b))"},
        {"create rule r as on insert to t do instead (insert into u values (1); ; notify c)",
         "CreateRule(-,QualifiedName(t,-),r,-,CreateRuleEvent:1,instead,[Insert(InsertTarget(QualifiedName(u,-),-),-,-,-,InsertRest(-,[[Literal:8(-,1,-,-)]])),-,Notify(c,-)])"},
        {"create or replace rule r as on select to t where a do also nothing", "CreateRule(replace,QualifiedName(t,-),r,ColumnRef(a,-),CreateRuleEvent:2,-,-)"},
        {"create rule r as on delete to t do notify c", "CreateRule(-,QualifiedName(t,-),r,-,CreateRuleEvent,-,[Notify(c,-)])"},
    });
}
//---------------------------------------------------------------------------
TEST(PrivilegeGrammarTest, SyntaxErrors)
// Forms the productions do not derive
{
    // WITH ADMIN OPTION belongs to role grants and WITH GRANT OPTION to privileges, so swapping
    // them fails, and REVOKE takes neither at its end. A policy's kind and command cannot be
    // altered, and its condition needs parentheses. The trigger function follows the word
    // PROCEDURE, with constants or plain names as arguments. A constraint trigger has to be AFTER
    // and FOR EACH ROW. Event triggers take no arguments and filter by strings only. CREATE TABLE
    // is not among the statements a rule may run.
    expectSyntaxErrors({
        "grant select on t to r with admin option",
        "grant r1 to r2 with grant option",
        "alter default privileges grant select on table t to r",
        "revoke select on t from r with grant option",
        "comment on table t is x",
        "security label on index i is 'x'",
        "alter policy p on t as permissive",
        "alter policy p on t for select",
        "create policy p on t using a > 0",
        "create trigger tr after insert on t execute function f()",
        "create trigger tr after insert on t for each row execute procedure f(a.b)",
        "create constraint trigger tr before insert on t for each row execute procedure f()",
        "create constraint trigger tr after insert on t execute procedure f()",
        "create event trigger e on ev execute procedure f(1)",
        "create event trigger e on ev when kind in (x) execute procedure f()",
        "create rule r as on insert to t do instead (create table x (a int))",
    });
}
//---------------------------------------------------------------------------
TEST(ObjectGrammarTest, LanguagesExtensionsAndForeignData)
// Handler names, option lists and the foreign-data statements
{
    // The dump of options (x 'y'), with the quotes of the value kept. ALTER statements wrap such
    // an element in AlterGenericOptionElem instead: no number for ADD, 1 for DROP with just the
    // name, 2 without a verb and 3 for SET.
    const std::string optionsXY = "[GenericOptionElem(x,'y')]";
    // TRUSTED is recorded only together with a HANDLER; without one, create trusted language l has
    // dashes for all but the name. Handler and validator names are lists of parts, so a.b.c
    // becomes [a,b,c]. NO VALIDATOR is a dash for a language but an explicit FdwOption:1(-) for a
    // foreign data wrapper. Extension options keep their order and may repeat, as the two schemas
    // show. In AlterExtensionContent, ADD is kept as a word and DROP is a dash. A server version
    // of NULL looks the same as an absent one, and FOR USER in a mapping gives a dash for the
    // role.
    expectStatementTrees({
        {"create trusted language l handler a.b.c validator v", "CreateLanguage(-,l,[a,b,c],-,[v],trusted)"},
        {"create trusted language l", "CreateLanguage(-,l,-,-,-,-)"},
        {"create or replace procedural language 'l' handler h inline i no validator", "CreateLanguage(replace,'l',[h],[i],-,-)"},
        {"drop language if exists l cascade", "DropLanguage(l,cascade,if)"},
        {"create extension if not exists e with schema s version '1.0' from old cascade schema t",
         "CreateExtension(e,[CreateExtensionOption:2(s),CreateExtensionOption:3('1.0'),CreateExtensionOption:1(old),CreateExtensionOption(-),CreateExtensionOption:2(t)],if)"},
        {"alter extension e update to '2.0'", "AlterExtension(e,['2.0'])"},
        {"alter extension e update", "AlterExtension(e,-)"},
        {"alter extension e add function f(int)", "AlterExtensionContent:9(e,add,FunctionWithArgs(QualifiedName(f,-),[" + intParam + "]),-)"},
        {"alter extension e drop cast (int as text)", "AlterExtensionContent:2(e,-," + intType + "," + textType + ")"},
        {"alter extension e add operator class c using btree", "AlterExtensionContent:12(e,add,AnyName(c,-),btree)"},
        {"alter extension e drop transform for int language l", "AlterExtensionContent:23(e,-," + intType + ",l)"},
        {"alter extension e add foreign data wrapper w", "AlterExtensionContent:7(e,add,w,-)"},
        {"alter extension e add table s.t", "AlterExtensionContent:22(e,add,AnyName(s,[t]),-)"},
        {"alter extension e add access method am", "AlterExtensionContent(e,add,am,-)"},
        {"alter extension e drop type int", "AlterExtensionContent:24(e,-," + intType + ",-)"},
        {"create foreign data wrapper w handler h no validator options (x 'y')", "CreateFdw(w,[FdwOption([h]),FdwOption:1(-)]," + optionsXY + ")"},
        {"create foreign data wrapper w", "CreateFdw(w,-,-)"},
        {"alter foreign data wrapper w no handler options (drop a)", "AlterFdw(w,[AlterGenericOptionElem:1(a)],[FdwOption(-)])"},
        {"alter foreign data wrapper w validator s.v", "AlterFdw(w,-,[FdwOption:1([s,v])])"},
        {"create server if not exists s type 'x' version '1' foreign data wrapper w options (x 'y')", "CreateServer(s,'x','1',w," + optionsXY + ",if)"},
        {"create server s version null foreign data wrapper w", "CreateServer(s,-,-,w,-,-)"},
        {"alter server s version null", "AlterServer(s,-,-)"},
        {"alter server s options (add a 'b')", "AlterServer:1(s,-,[AlterGenericOptionElem(GenericOptionElem(a,'b'))])"},
        {"alter server s version '2' options (set a 'c')", "AlterServer(s,'2',[AlterGenericOptionElem:3(GenericOptionElem(a,'c'))])"},
        {"create user mapping if not exists for user server s options (x 'y')", "CreateUserMapping(-,s," + optionsXY + ",if)"},
        {"create user mapping for current_user server s", "CreateUserMapping(RoleSpec(-),s,-,-)"},
        {"alter user mapping for r server s options (drop p)", "AlterUserMapping(" + roleR + ",s,[AlterGenericOptionElem:1(p)])"},
        {"drop user mapping if exists for public server s", "DropUserMapping(RoleSpec:1(public),s,if)"},
        {"create foreign table if not exists f (a int not null, b text) server s options (x 'y')",
         "CreateForeignTable(QualifiedName(f,-),[ColumnDef(a,-," + intType + ",-,[Constraint:10(" + noAttributes + ")]),ColumnDef(b,-," + textType + ",-,-)],-,-,s," +
             optionsXY + ",if)"},
        {"create foreign table f partition of p for values in (1) server s", "CreateForeignTable(QualifiedName(f,-),-,QualifiedName(p,-),PartitionBounds([1],-),s,-,-)"},
        {"alter foreign table if exists f add column c int", "AlterForeignTable(RelationExpr:1(QualifiedName(f,-)),[AlterTableCommand(ColumnDef(c,-," + intType + ",-,-),-,-,-)],if)"},
        {"import foreign schema rs limit to (a, b) from server s into ls options (x 'y')",
         "ImportForeignSchema(rs,ImportQualification(ImportQualificationType:1,[RelationExpr:1(QualifiedName(a,-)),RelationExpr:1(QualifiedName(b,-))]),s,ls," + optionsXY + ")"},
        {"import foreign schema rs except (a) from server s into ls", "ImportForeignSchema(rs,ImportQualification(ImportQualificationType,[RelationExpr:1(QualifiedName(a,-))]),s,ls,-)"},
        {"import foreign schema rs from server s into ls", "ImportForeignSchema(rs,-,s,ls,-)"},
        {"create access method am type index handler h", "CreateAccessMethod(am,[h])"},
    });
    // WITH before the extension options is optional. TRUSTED and PROCEDURAL both vanish when a
    // language has no handler, which is why the longest spelling equals the shortest.
    expectSameTrees({
        {"create extension e with schema s", "create extension e schema s"},
        {"create language l", "create trusted procedural language l"},
    });
}
//---------------------------------------------------------------------------
TEST(ObjectGrammarTest, TypesDomainsOperatorsAndCasts)
// Definitions of types, domains, operators, operator classes, casts, transforms
{
    // The operand types of a binary operator, left then right. NONE leaves a dash at its side:
    // (none, int) for a prefix operator gives OperArgTypes(-,int), with the int type written out
    // as its full node.
    const std::string intInt = "OperArgTypes(" + intType + "," + intType + ")";
    // Define serves many kinds of objects, told apart by variant: name, definition, aggregate
    // arguments and IF NOT EXISTS are its children. An aggregate without a signature has plain
    // keys in its elements instead of DefKey nodes. When an enum value is added, BEFORE is kept as
    // a word and AFTER is a dash, so a neighbour without that word means after. A transform always
    // lists the FROM SQL function first, even if TO SQL is written first. DROP OPERATOR with a
    // single operand type is accepted, but both operand children are then dashes.
    expectStatementTrees({
        {"create type ty", "Define:11(AnyName(ty,-),-,-,-)"},
        {"create type ty as (a int, b text collate c)", "Define:3(AnyName(ty,-),[ColumnDef(a,-," + intType + ",-,-),ColumnDef(b,CollateClause(AnyName(c,-))," + textType + ",-,-)],-,-)"},
        {"create type e as enum ('a', 'b')", "Define:4(AnyName(e,-),['a','b'],-,-)"},
        {"create type e as enum ()", "Define:4(AnyName(e,-),-,-,-)"},
        {"create type r as range (subtype = num)", "Define:6(AnyName(r,-),[DefElem(DefKey(subtype,-)," + typeNamed("num") + ")],-,-)"},
        {"create type s.ty (input = f, size = 16)", "Define:11(AnyName(s,[ty]),[DefElem(DefKey(input,-)," + typeNamed("f") + "),DefElem(DefKey(size,-),16)],-,-)"},
        {"create aggregate a(int) (step = f, state = int)",
         "Define(QualifiedName(a,-),[DefElem(DefKey(step,-)," + typeNamed("f") + "),DefElem(DefKey(state,-)," + intType + ")],AggrArgs([" + intParam + "],-),-)"},
        {"create aggregate a (base = int, step = f)", "Define(QualifiedName(a,-),[DefElem(base," + intType + "),DefElem(step," + typeNamed("f") + ")],-,-)"},
        {"create collation if not exists c from \"C\"", "Define:2(AnyName(c,-),AnyName(\"C\",-),-,if)"},
        {"create collation c (locale = 'x')", "Define:1(AnyName(c,-),[DefElem(DefKey(locale,-),'x')],-,-)"},
        {"create text search dictionary d (template = base)", "Define:8(AnyName(d,-),[DefElem(DefKey(template,-)," + typeNamed("base") + ")],-,-)"},
        {"create operator s.+ (lhs = int, proc = f)",
         "Define:5(AnyOperator(AnyOperator(MathOp:10,-),s),[DefElem(DefKey(lhs,-)," + intType + "),DefElem(DefKey(proc,-)," + typeNamed("f") + ")],-,-)"},
        {"create domain d as int not null check (value > 0)",
         "CreateDomain(AnyName(d,-)," + intType + ",[Constraint:10(" + noAttributes + "),Constraint(BinaryExpression:4(ColumnRef(value,-),Literal:8(-,0,-,-),-),-,-,-,-,-)])"},
        {"create domain d text", "CreateDomain(AnyName(d,-)," + textType + ",-)"},
        {"alter domain d set default 5", "AlterDomain:3(AnyName(d,-),Literal:8(-,5,-,-),-,-)"},
        {"alter domain d drop default", "AlterDomain:3(AnyName(d,-),-,-,-)"},
        {"alter domain d drop not null", "AlterDomain:2(AnyName(d,-),-,-,-)"},
        {"alter domain d set not null", "AlterDomain:4(AnyName(d,-),-,-,-)"},
        {"alter domain d add constraint c check (value <> 0)",
         "AlterDomain(AnyName(d,-),Constraint:7(c,Constraint(BinaryExpression:17(ColumnRef(value,-),Literal:8(-,0,-,-),-),-,-,-,-,-),-,-,-,-),-,-)"},
        {"alter domain d drop constraint if exists c cascade", "AlterDomain:1(AnyName(d,-),c,cascade,if)"},
        {"alter domain d validate constraint c", "AlterDomain:5(AnyName(d,-),c,-,-)"},
        {"alter type e add value if not exists 'x' before 'y'", "AlterEnum(AnyName(e,-),-,'x',before,'y',if)"},
        {"alter type e add value 'x' after 'y'", "AlterEnum(AnyName(e,-),-,'x',-,'y',-)"},
        {"alter type e add value 'x'", "AlterEnum(AnyName(e,-),-,'x',-,-,-)"},
        {"alter type e rename value 'a' to 'b'", "AlterEnum(AnyName(e,-),'a','b',-,-,-)"},
        {"drop operator ## (int, none), - (none, int)",
         "Drop:9(-,[FunctionWithArgs(AnyOperator(##,-),OperArgTypes(" + intType + ",-)),FunctionWithArgs(AnyOperator(MathOp:6,-),OperArgTypes(-," + intType + "))],-,-,-)"},
        {"drop operator if exists ## (int) cascade", "Drop:9(-,[FunctionWithArgs(AnyOperator(##,-),OperArgTypes(-,-))],-,cascade,if)"},
        {"create operator class c default for type int using btree family f as operator 1 <, operator 2 = (int, int) for order by s.o, "
         "operator 3 && for search recheck, function 1 cmp(int, int), function 2 (int) g, storage text",
         "CreateOperatorClass(AnyName(c,-),default," + intType + ",btree,AnyName(f,-),[CreateOperatorClassItem:1(AnyOperator(MathOp:4,-),1,-),CreateOperatorClassItem:1("
         "FunctionWithArgs(AnyOperator(MathOp:1,-)," + intInt + "),2,AnyName(s,[o])),CreateOperatorClassItem:1(AnyOperator(&&,-),3,-),CreateOperatorClassItem("
         "FunctionWithArgs(QualifiedName(cmp,-),[" + intParam + "," + intParam + "]),1,-),CreateOperatorClassItem(FunctionWithArgs:1(g,-),2,[" + intType +
             "]),CreateOperatorClassItem:2(" + textType + ",-,-)])"},
        {"create operator family f using spatial", "CreateOperatorFamily(AnyName(f,-),spatial)"},
        {"alter operator family f using btree drop operator 1 (int, int), function 2 (int)",
         "AlterOperatorFamily(AnyName(f,-),btree,drop,[CreateOperatorClassItem:1(-,1,[" + intType + "," + intType + "]),CreateOperatorClassItem(-,2,[" + intType + "])])"},
        {"alter operator family f using btree add storage int", "AlterOperatorFamily(AnyName(f,-),btree,-,[CreateOperatorClassItem:2(" + intType + ",-,-)])"},
        {"drop operator class if exists c using btree cascade", "Drop:7(-,AnyName(c,-),btree,cascade,if)"},
        {"drop operator family f using hash", "Drop:8(-,AnyName(f,-),hash,-,-)"},
        {"create cast (int as text) with inout as implicit", "CreateCast(" + intType + "," + textType + ",-,CreateCastContext:2,inout)"},
        {"create cast (int as text) without function", "CreateCast(" + intType + "," + textType + ",-,CreateCastContext:1,-)"},
        {"create cast (int as text) with function f(int) as assignment",
         "CreateCast(" + intType + "," + textType + ",FunctionWithArgs(QualifiedName(f,-),[" + intParam + "]),CreateCastContext,-)"},
        {"drop cast if exists (int as text) cascade", "Drop:1(-," + intType + "," + textType + ",cascade,if)"},
        {"create or replace transform for int language l (to sql with function g(int), from sql with function f(raw))",
         "CreateTransform(replace," + intType + ",l,CreateTransformElement(FunctionWithArgs(QualifiedName(f,-),[FunctionParameter(-," + typeNamed("raw") +
             ",-)]),FunctionWithArgs(QualifiedName(g,-),[" + intParam + "])))"},
        {"create transform for int language l (to sql with function g(int))",
         "CreateTransform(-," + intType + ",l,CreateTransformElement(-,FunctionWithArgs(QualifiedName(g,-),[" + intParam + "])))"},
        {"drop transform if exists for int language l", "Drop:10(-," + intType + ",l,-,if)"},
        {"create default conversion c for 'LATIN1' to 'UTF8' from f", "CreateConversion(AnyName(c,-),'LATIN1','UTF8',AnyName(f,-),default)"},
        {"create assertion a check (x) deferrable", "CreateAssertion(a,ColumnRef(x,-),[Constraint:3(" + noAttributes + ")])"},
        {"drop assertion a cascade", "DropAssertion(a,cascade)"},
    });
    // AS is optional before the base type and leaves no mark; the tree of the short form is
    // spelled out above with text in place of int.
    expectSameTrees({
        {"create domain d as int", "create domain d int"},
    });
}
//---------------------------------------------------------------------------
TEST(ObjectGrammarTest, DatabasesTablespacesAndReplication)
// Databases, tablespaces, system settings, text search, publications, subscriptions
{
    // A whole SET clause as ALTER DATABASE stores it. ALTER SYSTEM holds the inner
    // SetVariableAction directly, without the SetVariable around it, so this fragment does not fit
    // there. Writing TO or an equals sign makes no difference to the tree.
    const std::string setWorkMem = "SetVariable:1(SetVariableAction:6([memlimit],['1MB']))";
    // CONNECTION LIMIT is stored under the key connection, and a value of DEFAULT is a dash.
    // AlterDatabase has no number for SET and RESET, 1 for a tablespace and 2 for options. In
    // AlterTSConfiguration, replacing a dictionary is variant 3 for all tokens and 4 for listed
    // ones; the old and new dictionaries keep the third and fourth places in both.
    // AlterPublication has no number for ADD, 1 for options, 2 for DROP and 3 for SET. DROP SLOT
    // is a dash while NODROP is kept, and a reserved word such as select can name a publication in
    // a subscription.
    expectStatementTrees({
        {"create database d with owner = r connection limit 10 encoding default",
         "CreateDatabase(d,[CreateDatabaseOption(owner,r),CreateDatabaseOption(connection,10),CreateDatabaseOption(encoding,-)])"},
        {"create database d", "CreateDatabase(d,-)"},
        {"create database d template = 'x' open false",
         "CreateDatabase(d,[CreateDatabaseOption(template,'x'),CreateDatabaseOption(open,Literal:4(-,-,-,-))])"},
        {"alter database d set tablespace ts", "AlterDatabase:1(d,ts)"},
        {"alter database d with connection limit -1", "AlterDatabase:2(d,[CreateDatabaseOption(connection,UnaryExpression:11(1,-))])"},
        {"alter database d set memlimit = '1MB'", "AlterDatabase(d," + setWorkMem + ")"},
        {"alter database d reset all", "AlterDatabase(d,ResetVariable(-))"},
        {"drop database if exists d", "Drop:2(-,d,-,-,if)"},
        {"alter system set memlimit to '1MB'", "AlterSystem(SetVariableAction:6([memlimit],['1MB']))"},
        {"alter system reset all", "AlterSystem(ResetVariable(-))"},
        {"create tablespace ts owner r location '/x' with (a = 1)", "CreateTablespace(ts," + roleR + ",'/x',[RelOption(-,a,1)])"},
        {"create tablespace ts location ''", "CreateTablespace(ts,-,'',-)"},
        {"drop tablespace if exists ts", "DropTablespace(ts,if)"},
        {"drop tablespace ts", "DropTablespace(ts,-)"},
        {"alter text search dictionary d (words = basic)", "AlterTSDictionary(AnyName(d,-),[DefElem(DefKey(words,-)," + typeNamed("basic") + ")])"},
        {"alter text search configuration c add mapping for a, b with d1, s.d2",
         "AlterTSConfiguration(AnyName(c,-),[a,b],[AnyName(d1,-),AnyName(s,[d2])],-,-)"},
        {"alter text search configuration c alter mapping for a with d", "AlterTSConfiguration:1(AnyName(c,-),[a],[AnyName(d,-)],-,-)"},
        {"alter text search configuration c alter mapping replace x with y", "AlterTSConfiguration:3(AnyName(c,-),-,AnyName(x,-),AnyName(y,-),-)"},
        {"alter text search configuration c alter mapping for a replace x with y", "AlterTSConfiguration:4(AnyName(c,-),[a],AnyName(x,-),AnyName(y,-),-)"},
        {"alter text search configuration c drop mapping if exists for a", "AlterTSConfiguration:2(AnyName(c,-),[a],-,-,if)"},
        {"create publication p for table a, only b", "CreatePublication(p,[RelationExpr:1(QualifiedName(a,-)),RelationExpr:2(QualifiedName(b,-))],-)"},
        {"create publication p with (mode = 'insert')", "CreatePublication(p,-,[DefElem(DefKey(mode,-),'insert')])"},
        {"alter publication p add table t", "AlterPublication(p,[" + tableT + "],-)"},
        {"alter publication p set table t", "AlterPublication:3(p,[" + tableT + "],-)"},
        {"alter publication p drop table t", "AlterPublication:2(p,[" + tableT + "],-)"},
        {"alter publication p with (x)", "AlterPublication:1(p,-,[DefElem(DefKey(x,-),-)])"},
        {"create subscription s connection 'c' publication p1, select with (slot = 'n')",
         "CreateSubscription(s,'c',[p1,select],[DefElem(DefKey(slot,-),'n')])"},
        {"alter subscription s connection 'c2'", "AlterSubscription(s,'c2')"},
        {"alter subscription s with (x = 1)", "AlterSubscription:1(s,[DefElem(DefKey(x,-),1)])"},
        {"alter subscription s enable", "AlterSubscription:3(s,-)"},
        {"alter subscription s disable", "AlterSubscription:2(s,-)"},
        {"alter subscription s set publication p", "AlterSubscription:4(s,[p])"},
        {"drop subscription if exists s drop slot", "DropSubscription(s,-,if)"},
        {"drop subscription s nodrop slot", "DropSubscription(s,nodrop,-)"},
    });
    // FOR ALL TABLES leaves the same tree as no table clause at all, so later stages cannot tell
    // the two apart. For database options, both WITH and the equals sign are optional.
    expectSameTrees({
        {"create publication p for all tables", "create publication p"},
        {"alter database d with connection limit 1", "alter database d connection limit = 1"},
    });
}
//---------------------------------------------------------------------------
TEST(ObjectGrammarTest, SyntaxErrors)
// Forms the productions do not derive
{
    // A cast has to say how it converts: a function, WITHOUT FUNCTION or WITH INOUT. Lists that
    // may not be empty are the transform's functions and the items of an operator class. An
    // operator has at most two operand types. CONNECTION needs the word LIMIT, and a slot is only
    // dropped or not dropped. ALTER SERVER needs a version or options, an access method is of type
    // INDEX, and enum labels are strings. An index is no member of an extension, an operator
    // family drops items by number and not its storage, and an event trigger's function needs
    // parentheses.
    expectSyntaxErrors({
        "create cast (int as text)",
        "create transform for int language l ()",
        "drop operator + (int, int, int)",
        "create database d connection 10",
        "drop subscription s keep slot",
        "alter server s",
        "create access method am type table handler h",
        "create type e as enum ('a', b)",
        "alter extension e add index i",
        "create operator class c for type int using btree as",
        "alter operator family f using btree drop storage int",
        "create event trigger e on ev execute procedure f",
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
