#include "cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SubqueryTestSupport.hpp"
#include "cts/semana/TpchTestSupport.hpp"
#include "infra/util/InputStream.hpp"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisgoldentest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The queries of the corpus: <name>.sql in the golden directory (tpchNN
/// without one is TPC-H query NN of test/tpch/queries), its plans in
/// <name>_unoptimized.json and <name>_optimized.json
const char* const corpus[] = {
    "tpch01", "tpch02", "tpch03", "tpch04", "tpch05", "tpch06", "tpch07", "tpch08", "tpch09", "tpch10", "tpch11",
    "tpch12", "tpch13", "tpch14", "tpch15", "tpch16", "tpch17", "tpch18", "tpch19", "tpch20", "tpch21", "tpch22",
    "with_union", "with_recursive", "outer_joins", "values_lateral", "window_distinct", "grouping_sets", "distinct_on",
    "insert_select", "update_subquery", "delete_exists", "with_delete", "correlated_not_in",
};
//---------------------------------------------------------------------------
/// The directory of the queries and their plans; TALVO_UPDATE_GOLDEN=1
/// rewrites the plans
filesystem::path goldenDirectory() {
    return filesystem::path(TALVO_SEMANA_GOLDEN_DIR);
}
//---------------------------------------------------------------------------
/// The text of a file, or "" when it cannot be read
string fileText(const filesystem::path& path) {
    ifstream in(path);
    EXPECT_TRUE(in) << path;
    stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
/// The text of a file of the golden directory
string goldenFile(const string& file) {
    return fileText(goldenDirectory() / file);
}
//---------------------------------------------------------------------------
/// The query text of a corpus entry
string corpusQuery(const string& name) {
    if (name.starts_with("tpch") && !filesystem::exists(goldenDirectory() / (name + ".sql")))
        return fileText(filesystem::path(TALVO_TPCH_QUERY_DIR) / (to_string(stoi(name.substr(4))) + ".sql"));
    return goldenFile(name + ".sql");
}
//---------------------------------------------------------------------------
/// Clears the names of the IUs a plan produces
void forgetNames(Operator* op) {
    vector<unique_ptr<IU>*> ius;
    op->collectProducedIUs(ius, false);
    for (auto* iu : ius) (*iu)->name.clear();
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i) forgetNames(input);
}
//---------------------------------------------------------------------------
/// A plan text without its "cardinality" members
string withoutEstimates(const string& text) {
    return regex_replace(text, regex(R"("cardinality":[0-9.e+-]+,\s*)"), "");
}
//---------------------------------------------------------------------------
/// The TPC-H fixture with the view revenue0 of query 15; the IUs are named
/// after their columns, as while explaining
class GoldenPlanTest : public semanatest::SemanaTpchTest {
    protected:
    /// Adds the view
    void SetUp() override {
        SemanaTpchTest::SetUp();
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            addView(*guard.getCatalog(), "revenue0", "select l_suppkey, sum(l_extendedprice * (1 - l_discount)) from lineitem where l_shipdate >= date '1996-01-01' and l_shipdate < date '1996-01-01' + interval '3' month group by l_suppkey", {"supplier_no", "total_revenue"});
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
        analysis->explaining = true;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(GoldenPlanTest, PlansMatchTheGoldenFiles)
// Every query of the corpus with the optimizer off and on; with it on no
// operator reads an IU from outside its subtree, so every dependent join
// was resolved. Every plan reads back.
{
    bool update = getenv("TALVO_UPDATE_GOLDEN");
    for (const char* name : corpus) {
        string query = corpusQuery(name);
        for (bool optimized : {false, true}) {
            string file = string(name) + (optimized ? "_optimized.json" : "_unoptimized.json");
            SCOPED_TRACE(file);
            options.enabled = optimized;
            string text, dependent;
            unique_ptr<QueryStatement> statement;
            try {
                statement = analyzeQuery(query.c_str());
                text = statement->toJsonText();
                dependent = semanatest::findDependentRead(statement->planRoot.get());
            } catch (const RuntimeException& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            if (update)
                ofstream(goldenDirectory() / file) << text << '\n';
            else
                EXPECT_EQ(text + '\n', goldenFile(file));
            if (optimized) EXPECT_EQ(dependent, "none");

            // The plan reads back and writes the same text, apart from the
            // names (read IUs are nameless) and the estimates
            PlanReader reader(analysis->schema.getCatalog());
            MemoryInputStream in(text.size(), text.data());
            ASSERT_TRUE(reader.document.parse(in));
            ASSERT_EQ(reader.document.root().getFirstChild()->getName(), "plan");
            OperatorPtr copy(readOperator(reader, *reader.document.root().getFirstChild()).release());
            forgetNames(statement->planRoot.get());
            EXPECT_EQ(test::writePlan(*copy), withoutEstimates(test::writePlan(*statement->planRoot)));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(GoldenPlanTest, EveryQueryFileIsInTheCorpus)
// A query file left out of the corpus would go unchecked
{
    for (auto& entry : filesystem::directory_iterator(goldenDirectory())) {
        if (entry.path().extension() != ".sql") continue;
        string name = entry.path().stem().string();
        bool listed = false;
        for (const char* c : corpus) listed |= (name == c);
        EXPECT_TRUE(listed) << name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
