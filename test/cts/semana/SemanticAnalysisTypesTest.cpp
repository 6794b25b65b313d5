/*
 * Resolves type names written in SQL into type words and compares their spelling, or the error,
 * with an expected text. The fixture has three routes to the resolver: a type in a cast, the type
 * of a typed constant and the type of a function parameter. Each route stores the text in the
 * fixture, parses it, picks the type's node out of the tree and resolves that node. The routes
 * differ in the length they pass along and in the array syntax they accept, so the same type text
 * can have different outcomes.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysistypestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
using namespace talvo::typeword;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A type word as text: its SQL spelling with "?" when nullable
std::string typeText(TypeWord type) {
    // The SQL spelling leaves nullability out, so the mark is added here. Without it, integer and
    // its nullable form would compare equal.
    return sqlTypeSpelling(type) + (isNullable(type) ? "?" : "");
}
//---------------------------------------------------------------------------
/// A context without catalog and its parse trees
class TypeNames : public semanatest::SemanaContextTest {
    protected:
    /// The outcome of resolving a type text (written in a cast, where arrays are allowed)
    std::string resolve(const std::string& text) {
        return outcome([&] {
            // The prefix turns the type into an expression the parser accepts: int[] is parsed as
            // null::int[]. The string is put into texts first, so that it lives on while the tree
            // is in use.
            const ParseNode* type = findNode(parseExpression(arena, texts.emplace_back("null::" + text)), ParseNodeKind::TypeName);
            EXPECT_TRUE(type) << text;
            // The -1 says that there is no constant to take a length from. A plain char then
            // resolves to char(1) and a plain varchar to text.
            return typeText(analysis.resolveTypeName(*type, -1));
        });
    }
    /// The outcome of resolving the type of a typed constant with its text's length
    std::string resolveConstant(const std::string& text) {
        return outcome([&] {
            ParseNode* literal = parseExpression(arena, texts.emplace_back(text));
            // The reads below depend on this shape of literal, with the type in child 0 and the
            // constant's string in child 1.
            EXPECT_TRUE(literal && literal->kind() == ParseNodeKind::Literal && literal->variant() == 2) << text;
            // The decoded string no longer has its quotes, so its size is the length of the
            // content: char 'abc' passes 3 and resolves to char(3).
            std::string value = SemanticAnalysis::identifierText(*literal->child(1));
            return typeText(analysis.resolveTypeName(*literal->child(0), static_cast<int32_t>(value.size())));
        });
    }
    /// The outcome of resolving the first parameter of a CREATE FUNCTION text
    std::string resolveParameter(const std::string& text) {
        return outcome([&] {
            ParseNode* statements = parseStatements(arena, texts.emplace_back(text));
            // The table kind has to be searched first. In the text of a table parameter the only
            // other type is the int after RETURNS, and a search for the scalar kinds could pick up
            // that one.
            const ParseNode* parameter = findNode(statements, ParseNodeKind::FuncTableType);
            if (!parameter) parameter = findNode(statements, ParseNodeKind::FuncType);
            if (!parameter) parameter = findNode(statements, ParseNodeKind::TypeName);
            EXPECT_TRUE(parameter) << text;
            ParameterType type = analysis.resolveParameterType(*parameter);
            // std::get throws when the variant holds the other alternative, so the kind is tested
            // first. Past this line the value has to be a TableParameter.
            if (type.kind() == ParameterType::Scalar) return typeText(std::get<TypeWord>(type.value));
            auto& table = std::get<TableParameter>(type.value);
            // The semantics are written in every case, the other two options only when they are
            // on. A plain TABLE therefore reads "table set", which pins set semantics as the
            // default, and NO PASS THROUGH reads the same as leaving the option out.
            return std::string("table") + (table.passThrough ? " passthrough" : "") + (table.semantics == TableSemantics::Row ? " row" : " set") + (table.pruneEmpty ? " prune" : "");
        });
    }
};
//---------------------------------------------------------------------------
/// A case: a text and its outcome
struct TypeCase {
    std::string text;
    // Compared as a whole, so an error case has to give both the SQLSTATE and the full message.
    std::string expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TypeNames, KeywordTypes)
// The grammar's type syntax with lengths, precisions and arrays
{
    // The precision selects the numeric type: 18 still gives numeric, 19 gives bignumeric with
    // scale 0, and no modifier at all gives bignumeric(38,6). The case numeric(39, 40) breaks two
    // limits, precision and scale, and expects the scale message, so the scale is checked first. A
    // length of 0 is an error for char and bit, but for bit varying it means no length.
    std::vector<TypeCase> cases = {
        {"char", "char(1)?"},
        {"char(1)", "char(1)?"},
        {"char(5)", "char(5)?"},
        {"char(0)", "error 22023 length for type char must be at least 1"},
        {"varchar", "text?"},
        {"character varying", "text?"},
        {"varchar(20)", "varchar(20)?"},
        {"national character varying(7)", "varchar(7)?"},
        {"bit", "bit(1)?"},
        {"bit varying", "bit varying?"},
        {"bit(0)", "error 22023 length for type bit must be at least 1"},
        {"bit varying(0)", "bit varying?"},
        {"bit(3, 4)", "error 22023 invalid type modifier"},
        {"bit(3)", "bit(3)?"},
        {"numeric", "bignumeric(38,6)?"},
        {"numeric(18, 2)", "numeric(18,2)?"},
        {"decimal(19)", "bignumeric(19,0)?"},
        {"numeric(39)", "error 22023 requested precision exceeds maximum supported precision"},
        {"numeric(5, 6)", "error 22023 scale must be less or equal to precision"},
        {"numeric(39, 40)", "error 22023 scale must be less or equal to precision"},
        {"float(53)", "double precision?"},
        {"float(54)", "error 22023 precision for type float must be less than 54 bits"},
        {"real", "double precision?"},
        {"time with time zone", "time?"},
        {"timestamp with time zone", "timestamptz?"},
        {"timestamp(3)", "timestamp?"},
        {"interval day to second(3)", "interval?"},
        {"int[]", "integer[]?"},
        {"int array", "integer[]?"},
        {"int array[4]", "integer[]?"},
        {"smallint[3][]", "smallint[]?"},
    };
    // The spellings also show what resolution drops: time with time zone becomes plain time,
    // timestamp(3) loses its precision, and smallint[3][] keeps neither the bound nor the second
    // dimension.
    for (auto& c : cases) EXPECT_EQ(resolve(c.text), c.expected) << c.text;
    // Length 1 is the type Char1, not Char with length 1
    EXPECT_EQ(analysis.typeFromText("char(1)"), make(SqlTypeId::Char1, 0, 0, true));
    // Compares the type word itself, because the spelling char(1) does not tell which type id is
    // behind it.
    EXPECT_EQ(analysis.typeFromText("character"), make(SqlTypeId::Char1, 0, 0, true));
}
//---------------------------------------------------------------------------
TEST_F(TypeNames, NamedTypes)
// Names go through the builtin type names with their own modifier rules
{
    // A quoted name bypasses the keyword syntax and follows other rules. The keyword decimal(19)
    // moves on to bignumeric, whereas "numeric"(20) is refused, although "numeric" without a
    // modifier still gives bignumeric(38,6). Quotes also keep the case, so "Integer" is not found.
    // A modifier is an error for int4, but is dropped for bytea and "interval".
    std::vector<TypeCase> cases = {
        {"\"integer\"", "integer?"},
        {"\"Integer\"", "error 42704 type \"Integer\" does not exist"},
        {"s.integer", "error 0A000 scoped type names not implemented yet"},
        {"a.b.c", "error 42601 improper qualified name (too many dotted names)"},
        {"int4(5)", "error 22023 invalid type modifier"},
        {"bytea(3)", "bytea?"},
        {"\"interval\"(3)", "interval?"},
        {"text(-1)", "error 22023 invalid type modifier"},
        {"text(5)", "varchar(5)?"},
        {"\"numeric\"", "bignumeric(38,6)?"},
        {"\"numeric\"(18, 3)", "numeric(18,3)?"},
        {"\"numeric\"(20)", "error 22023 requested precision exceeds maximum supported precision"},
        {"bignumeric(20)", "bignumeric(20,0)?"},
        {"bignumeric(10, 11)", "error 22023 scale must be less or equal to precision"},
        {"\"char\"", "char(1)?"},
        {"\"char\"(1)", "char(1)?"},
        {"\"char\"(4)", "char(4)?"},
        {"\"char\"(0)", "error 22023 length for type char must be at least 1"},
        {"\"bit\"", "bit(1)?"},
        {"\"bit\"(0)", "error 22023 length for type bit must be at least 1"},
        {"varbit(9)", "bit varying(9)?"},
        {"\"bit varying\"", "bit varying?"},
        {"\"double precision\"", "double precision?"},
        {"jsonb", "jsonb?"},
        {"float8[]", "double precision[]?"},
        {"nosuch", "error 42704 type \"nosuch\" does not exist"},
    };
    // For text the modifier changes the type: text(5) becomes varchar(5), while a negative one is
    // refused. A name with one dot counts as a scoped type and one with two dots as malformed,
    // each with its own error.
    for (auto& c : cases) EXPECT_EQ(resolve(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(TypeNames, TypedConstantsTakeTheirTextLength)
// A character or bit type without length gets the constant's length
{
    // The constant's length is used only where the type names none, so char(2) 'abc' stays at 2.
    // The empty constant passes 0 and still gives char(1), the smallest length char allows. Only
    // the type is resolved here, which is why numeric 'x' is no error.
    std::vector<TypeCase> cases = {
        {"char 'abc'", "char(3)?"},
        {"char ''", "char(1)?"},
        {"char(2) 'abc'", "char(2)?"},
        {"varchar 'abcd'", "varchar(4)?"},
        {"bit '0101'", "bit(4)?"},
        {"bit varying '01'", "bit varying(2)?"},
        {"numeric 'x'", "bignumeric(38,6)?"},
    };
    // The same type name can resolve differently through resolve, which passes no length: varchar
    // gives text there and varchar(4) here for a constant of four characters.
    for (auto& c : cases) EXPECT_EQ(resolveConstant(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(TypeNames, FunctionParameterTypes)
// Scalars with ARRAY syntax only, TABLE options once each, %TYPE refused
{
    // The options may come in any order, so the conflict between row semantics and a prune option
    // is tested with either one written first. KEEP ON EMPTY and PRUNE ON EMPTY count as the same
    // option, so giving both is a repetition and not a change of mind.
    std::vector<TypeCase> cases = {
        {"create function f(x int array) returns int as 'select 1' language sql", "integer[]?"},
        {"create function f(x int) returns int as 'select 1' language sql", "integer?"},
        {"create function f(x int[]) returns int as 'select 1' language sql", "error 42601 array access is not allowed here"},
        {"create function f(x table) returns int as 'select 1' language sql", "table set"},
        {"create function f(x table pass through with set semantics prune on empty) returns int as 'select 1' language sql", "table passthrough set prune"},
        {"create function f(x table with row semantics no pass through) returns int as 'select 1' language sql", "table row"},
        {"create function f(x table with row semantics prune on empty) returns int as 'select 1' language sql", "error 42601 prune option can only be specified with set semantics"},
        {"create function f(x table keep on empty with row semantics) returns int as 'select 1' language sql", "error 42601 prune option can only be specified with set semantics"},
        {"create function f(x table pass through pass through) returns int as 'select 1' language sql", "error 42601 must specifiy passthrough option only once"},
        {"create function f(x table keep on empty prune on empty) returns int as 'select 1' language sql", "error 42601 must specifiy prune option only once"},
        {"create function f(x table with row semantics with set semantics) returns int as 'select 1' language sql", "error 42601 must specifiy table parameter semantics only once"},
        {"create function f(x t.a%type) returns int as 'select 1' language sql", "error 0A000 %TYPE is not implemented yet"},
    };
    // Only the parameter is resolved; the return type and the body play no part in the outcome. In
    // a cast int[] and int array mean the same, but here the brackets are refused.
    for (auto& c : cases) EXPECT_EQ(resolveParameter(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
