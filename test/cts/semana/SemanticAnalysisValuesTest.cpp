#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/Collation.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisvaluestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// VALUES lists analysed into an output scope nested in a query block with
/// a table t(a integer)
class ValuesLists : public semanatest::SemanaContextTest {
    protected:
    /// The column of the enclosing block
    IU a{typeword::make(SqlTypeId::Integer), "a"};
    /// The enclosing block
    Scope enclosing{nullptr};
    /// The output scope
    std::unique_ptr<Scope> output;
    /// The last table built
    std::unique_ptr<InlineTable> table;

    /// Fills the enclosing block
    void SetUp() override {
        enclosing.addTableWithColumns("t", {ColumnBinding{"a", &a, {}, false}});
        output = std::make_unique<Scope>(&enclosing);
    }
    /// The VALUES node of a query text
    const ParseNode& valuesOf(const std::string& text) {
        ParseNode* list = parseStatements(arena, texts.emplace_back(text));
        EXPECT_TRUE(list && list->listElement()) << text;
        return *list->listElement();
    }
    /// The outcome of analysing a VALUES text: the bound columns with their
    /// IUs' types, then the rows, "; " between rows
    std::string analyze(const std::string& text) {
        return outcome([&] {
            table = analysis.analyzeValues(valuesOf(text), *output);
            std::string described;
            for (auto& column : output->tables.at(0).columns) described += column.name + ":" + typeText(column.iu->type) + " ";
            described += "|";
            auto& values = table->getValues();
            size_t width = output->tables.at(0).columns.size();
            for (size_t index = 0; index < values.size(); ++index) described += ((index % width) ? ", " : (index ? "; " : " ")) + describeExpression(*values[index]);
            return described;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ValuesLists, ColumnsTakeOneTypeEach)
// Columns are named by position; untyped values take the column's type
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"VALUES (1, 'x'), (2, 'y')", "1:integer 2:text | 1:integer, x:text; 2:integer, y:text"},
        {"VALUES (7)", "1:integer | 7:integer"},
        {"VALUES (1), (NULL)", "1:integer? | cast(1:integer):integer?; NULL:integer?"},
        {"VALUES (NULL), (1)", "1:integer? | NULL:integer?; cast(1:integer):integer?"},
        {"VALUES (1), (2.5)", "1:numeric(11,1) | cast(1:integer):numeric(11,1); cast(2.5:numeric(2,1)):numeric(11,1)"},
        {"VALUES (1, true), (10000000000, false)", "1:bigint 2:boolean | cast(1:integer):bigint, t:boolean; 10000000000:bigint, f:boolean"},
        {"VALUES ($1), (2)", "1:integer? | $1:integer?; cast(2:integer):integer?"},
    };
    for (auto& c : cases) {
        output = std::make_unique<Scope>(&enclosing);
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(ValuesLists, FaultsBindNothing)
// Value errors come first, row by row, before the length check; nothing is
// bound to the output scope when the list fails
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"VALUES (1), (2, 3)", "error 42601 VALUES lists must all be the same length"},
        {"VALUES (1, 2), (3), (nosuch)", "error 42703 column nosuch does not exist"},
        {"VALUES (a)", "error 42703 column a does not exist"},
        {"VALUES (t.a)", "error 42P01 missing FROM-clause entry for table \"t\""},
        {"VALUES (1), ('x'::text)", "error 42804 data type mismatch, unable to generalize types integer and text"},
        {"VALUES ($1), ($2)", "error 42P18 unable to infer data type, use $1::type to specify a type"},
    };
    for (auto& c : cases) {
        output = std::make_unique<Scope>(&enclosing);
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
        EXPECT_TRUE(output->tables.empty()) << c.text;
    }
    // A subquery finds no plan to be joined into
    EXPECT_EQ(analyze("VALUES ((SELECT 1))").rfind("error ", 0), 0u);
    EXPECT_TRUE(output->tables.empty());
}
//---------------------------------------------------------------------------
TEST_F(ValuesLists, ParameterTypesComeFromTheColumn)
// An untyped parameter is typed by the column's other values
{
    EXPECT_EQ(analyze("VALUES (1, $2), ($1, 'x')"), "1:integer? 2:text? | cast(1:integer):integer?, $2:text?; $1:integer?, cast(x:text):text?");
    ASSERT_EQ(analysis.parameterTypes.size(), 2u);
    EXPECT_EQ(typeText(analysis.parameterTypes[0]), "integer?");
    EXPECT_EQ(typeText(analysis.parameterTypes[1]), "text?");
}
//---------------------------------------------------------------------------
TEST_F(ValuesLists, BindingTableAndIUs)
// One unnamed table; IUs are named only under EXPLAIN; a null-supplying
// scope makes them nullable; the column collation is the common one
{
    analyze("VALUES (1, 'a' COLLATE \"de_DE\"), (2, 'b')");
    ASSERT_EQ(output->tables.size(), 1u);
    EXPECT_EQ(output->tables[0].name, "");
    auto& columns = output->tables[0].columns;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].iu->name, "");
    EXPECT_EQ(columns[0].collation.derivation, CollationDerivation::None);
    EXPECT_EQ(columns[1].collation.derivation, CollationDerivation::Explicit);
    EXPECT_EQ(columns[1].collation.spec, parseCollationName("de_DE"));
    EXPECT_EQ(columns[0].iu->producer, table.get());
    EXPECT_EQ(table->getCount(), 2u);

    analysis.explaining = true;
    output = std::make_unique<Scope>(&enclosing, true);
    analyze("VALUES (1, 2)");
    EXPECT_EQ(output->tables[0].columns[0].iu->name, "1");
    EXPECT_EQ(output->tables[0].columns[1].iu->name, "2");
    EXPECT_EQ(typeText(output->tables[0].columns[0].iu->type), "integer?");
}
//---------------------------------------------------------------------------
TEST_F(ValuesLists, StatementReachesTheQueryAnalysis)
// The parser's form of VALUES is dispatched as a query, not refused as a
// node that is no statement
{
    std::string result = outcome([&] {
        analysis.dispatchStatement(valuesOf("VALUES (1)"));
        return std::string("analysed");
    });
    EXPECT_EQ(result.find("invalid AST node"), std::string::npos) << result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
