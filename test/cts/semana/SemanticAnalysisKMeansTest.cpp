/*
 * Calls the analysis of the kmeans table function directly, with TABLE arguments built by hand
 * instead of by the table-reference analysis. A call is parsed as a FROM item, its arguments are
 * collected, the table ones are filled in, and the resulting plan and scope bindings are described
 * as one string. Tests compare that string or the error text, and some then look into the plan
 * kept by the fixture or resolve a column through the scope the call has extended.
 */
#include "cts/semana/TableFunctionTestSupport.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/scans/KMeans.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiskmeanstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::semanatest;
//---------------------------------------------------------------------------
/// kmeans calls whose TABLE argument is an empty table p (x double, y
/// nullable double, k integer, d date), analysed as the table-reference
/// analysis hands it over
class KMeansCalls : public TableFunctionTest {
    protected:
    /// The plan of the last successful call
    OperatorPtr plan;

    /// Fills a TABLE argument with p, bound under tableNames (one binding each)
    static void fillTable(SemanticAnalysis::FunctionArgument& argument, std::initializer_list<const char*> tableNames) {
        std::vector<NamedIU> columns;
        // Returns a raw pointer to an IU owned by the vector. It stays valid when the vector grows
        // or is moved into the table, because only the owning pointers move and the IU itself
        // keeps its address.
        auto column = [&](const char* name, TypeWord type) {
            columns.push_back(NamedIU{name, std::make_unique<IU>(type, name)});
            return columns.back().iu.get();
        };
        IU* x = column("x", typeword::make(SqlTypeId::Double));
        // The last argument makes y the one nullable column, which the tests need to see a cast of
        // a value that is already double.
        IU* y = column("y", typeword::make(SqlTypeId::Double, 0, 0, true));
        IU* k = column("k", typeword::make(SqlTypeId::Integer));
        IU* d = column("d", typeword::make(SqlTypeId::Date));
        argument.isTable = true;
        // The table takes over the IUs here, while the bindings below only point to them, so the
        // table has to live as long as the scope is used.
        argument.table = OperatorPtr(new InlineTable(std::move(columns), 0, {}));
        // No parent scope: names in ORDER BY can resolve to p's columns only, and o.i from the
        // outer query is reported as a missing FROM-clause entry.
        argument.tableScope = std::make_unique<Scope>(nullptr);
        // Each name binds the same four IUs again. Two names or an empty list imitate a TABLE
        // argument whose scope does not hold exactly one table.
        for (auto* name : tableNames) argument.tableScope->addTableWithColumns(name, {ColumnBinding{"x", x, {}, false}, ColumnBinding{"y", y, {}, false}, ColumnBinding{"k", k, {}, false}, ColumnBinding{"d", d, {}, false}});
    }
    /// Analyses a kmeans FROM item in scope whose TABLE arguments are p
    std::string cluster(const char* item, Scope& scope, std::initializer_list<const char*> tableNames = {"p"}) {
        // Errors raised in any step, parsing of the item included, come back as text like "error
        // 42601 ...".
        return outcome([&] {
            const ParseNode& funcTable = fromItem(item);
            std::vector<SemanticAnalysis::FunctionArgument> arguments;
            // Collecting creates the argument entries and marks the table ones, so it has to come
            // before the loop that fills them.
            SemanticAnalysis::collectFunctionArguments(arguments, funcTable.child(0)->child(1));
            // Every TABLE argument gets its own p, which lets a call with two of them reach the
            // check of the second argument.
            for (auto& argument : arguments)
                if (argument.isTable) fillTable(argument, tableNames);
            // Assigned only when the analysis succeeds. After an error the member still holds the
            // plan of an earlier call, or nothing.
            plan = analysis->analyzeKMeans(funcTable, arguments, scope, false);
            // The scope is described after the analysis because the call itself adds the binding,
            // with cluster_id as its last column.
            return describePlan(*plan) + " " + describeBindings(scope);
        });
    }
    /// Analyses a kmeans FROM item in a fresh scope below outer
    std::string cluster(const char* item, std::initializer_list<const char*> tableNames = {"p"}) {
        // A new scope for each call lets p be bound again and again. In a shared scope the second
        // call would fail with error 42712.
        Scope scope(&outer);
        return cluster(item, scope, tableNames);
    }
};
//---------------------------------------------------------------------------
TEST_F(KMeansCalls, ClustersTheTableOverDoubleDimensions) {
    // Dimensions are cast to double without NULLs; the table keeps its
    // name and gains cluster_id
    EXPECT_EQ(cluster("kmeans(TABLE (p), 3 ORDER BY x, y, k + 1)"), "kmeans(x:double precision, cast(y:double precision?):double precision, cast(?:integer):double precision)[inlinetable()] "
                                                                     "p(x:double precision, y:double precision?, k:integer, d:date, cluster_id:integer)");
    // The description above begins with "kmeans", which is what this unchecked cast relies on.
    auto& kmeans = static_cast<KMeans&>(*plan);
    EXPECT_EQ(kmeans.getNumClusters(), 3u);
    // Stops the test on a wrong count, as the lines below index into the list. The three entries
    // are x, which is passed through unchanged, y, cast for its nullability, and k + 1, cast from
    // integer.
    ASSERT_EQ(kmeans.getDimensions().size(), 3u);
    // Type words include nullability, so equality with a plain Double also shows that the cast
    // removed the NULLs of y.
    EXPECT_EQ(kmeans.getDimensions()[1].iu->type, typeword::make(SqlTypeId::Double));
    EXPECT_EQ(kmeans.getDimensions()[1].iu->name, "");
}
//---------------------------------------------------------------------------
TEST_F(KMeansCalls, DimensionsAreNamedWhenExplaining) {
    // Set before the call, since the name of a dimension's IU is chosen during the analysis.
    analysis->explaining = true;
    // Must stop the test on failure, because the next line dereferences plan, which is still null
    // if this first call failed.
    ASSERT_EQ(cluster("kmeans(TABLE (p), 1 ORDER BY x)").substr(0, 6), "kmeans");
    EXPECT_EQ(static_cast<KMeans&>(*plan).getDimensions()[0].iu->name, "dim");
}
//---------------------------------------------------------------------------
TEST_F(KMeansCalls, TheClusterColumnResolvesThroughTheTablesName) {
    // Kept by the test rather than by the helper, so that the binding of p is still there for the
    // lookup and for the second call.
    Scope scope(&outer);
    ASSERT_EQ(cluster("kmeans(TABLE (p), 2 ORDER BY x)", scope).substr(0, 6), "kmeans");
    AnalyzedExpression value;
    OperatorPtr input;
    ParseArena expressions;
    analysis->analyzeExpression(value, *parseExpression(expressions, "p.cluster_id"), scope, input, false);
    // The description shows the IU's name, clusterId, whereas the query refers to the column as
    // cluster_id.
    EXPECT_EQ(describeExpression(*value.expression), "clusterId:integer");
    // A second table of that name in the same scope is refused
    EXPECT_EQ(cluster("kmeans(TABLE (p), 2 ORDER BY x)", scope), "error 42712 table name \"p\" specified more than once");
}
//---------------------------------------------------------------------------
TEST_F(KMeansCalls, Errors) {
    struct Case {
        const char* item;
        const char* expected;
    };
    // The second argument is judged by its form as well as its value. 3::bigint and -(2) + 5 both
    // amount to 3 but are refused as not being integer constants, while -2 passes that check and
    // fails the next one as too small, like 0. Among the dimensions, the date d has no cast to
    // double, although the integer k + 1 in the first test does.
    for (auto& c : std::initializer_list<Case>{
             {"kmeans(DISTINCT TABLE (p), 3 ORDER BY x)", "error 42601 unexpected argument in call to kmeans"},
             {"kmeans(TABLE (p) ORDER BY x)", "error 42601 expected 2 arguments in call to kmeans, got 1"},
             {"kmeans(TABLE (p), 3, 4 ORDER BY x)", "error 42601 expected 2 arguments in call to kmeans, got 3"},
             {"kmeans(TABLE (p), TABLE (p) ORDER BY x)", "error 42601 expected constant integer as second argument in call to kmeans"},
             {"kmeans(TABLE (p), 3::bigint ORDER BY x)", "error 42601 expected constant integer as second argument in call to kmeans"},
             {"kmeans(TABLE (p), NULL ORDER BY x)", "error 42601 expected constant integer as second argument in call to kmeans"},
             {"kmeans(TABLE (p), '3' ORDER BY x)", "error 42601 expected constant integer as second argument in call to kmeans"},
             {"kmeans(TABLE (p), $1 ORDER BY x)", "error 42601 expected constant integer as second argument in call to kmeans"},
             // k is analysed with no table visible
             {"kmeans(TABLE (p), o.i ORDER BY x)", "error 42P01 missing FROM-clause entry for table \"o\""},
             {"kmeans(TABLE (p), 0 ORDER BY x)", "error 42601 number of clusters too small in call to kmeans"},
             // A negated literal is an integer constant; an operation over constants is not
             {"kmeans(TABLE (p), -2 ORDER BY x)", "error 42601 number of clusters too small in call to kmeans"},
             {"kmeans(TABLE (p), -(2) + 5 ORDER BY x)", "error 42601 expected constant integer as second argument in call to kmeans"},
             {"kmeans(TABLE (p), 3)", "error 42601 missing ORDER BY clause in call to kmeans"},
             {"kmeans(TABLE (p), 3 ORDER BY x DESC)", "error 42601 unexpected ASC, DESC, ALL, or NULL order in ORDER BY clause in call to kmeans"},
             {"kmeans(TABLE (p), 3 ORDER BY x NULLS FIRST)", "error 42601 unexpected ASC, DESC, ALL, or NULL order in ORDER BY clause in call to kmeans"},
             {"kmeans(TABLE (p), 3 ORDER BY x USING <)", "error 42601 unexpected ASC, DESC, ALL, or NULL order in ORDER BY clause in call to kmeans"},
             {"kmeans(TABLE (p), 3 ORDER BY x, d)", "error 42804 unable to cast dimension attributes to double in call to kmeans"},
             // Dimensions see the table's columns, not the enclosing query's
             {"kmeans(TABLE (p), 3 ORDER BY o.i)", "error 42P01 missing FROM-clause entry for table \"o\""},
         })
        EXPECT_EQ(cluster(c.item), c.expected) << c.item;
    // The call text is the same in both lines, and only the number of tables bound in the
    // argument's scope differs: two here, none below. Both are refused with the same message.
    EXPECT_EQ(cluster("kmeans(TABLE (p), 3 ORDER BY x)", {"p", "q"}), "error 42601 unexpected subquery in call to kmeans");
    // An explicit {} passes an empty list and does not fall back to the default of one table p.
    EXPECT_EQ(cluster("kmeans(TABLE (p), 3 ORDER BY x)", {}), "error 42601 unexpected subquery in call to kmeans");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
