/*
 * Checks how CREATE VIEW is analysed, both as a plain view stored as query text and as a
 * continuous view stored as a plan, which is what a query over a stream becomes. The fixture adds
 * two streams to the query catalog, and its helpers flatten a statement into one string or return
 * the error. Most tests start from SQL and go through the statement dispatch. The last two build
 * or alter plans by hand and call the restriction walk on them, to reach states that SQL alone
 * does not give. That walk also changes the plan, since it moves streams to the right of joins.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "rts/statement/CreateContinuousViewStatement.hpp"
#include "rts/statement/CreateViewStatement.hpp"
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscreateviewtest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The query catalog with the streams st(k integer, v integer) and st2(k integer) in s1
class CreateViewAnalysis : public semanatest::SemanaQueryTest {
    protected:
    /// The stream ids
    uint32_t stream = 0, stream2 = 0;

    /// Adds a stream of integer columns to s1
    uint32_t addStream(Catalog& catalog, const char* name, std::vector<const char*> columnNames) {
        // The table entry is filled completely before it is moved into the catalog; afterwards the
        // local object must not be used again.
        CatalogTable table(s1, 1, name);
        for (auto* column : columnNames) table.columns.push_back(TableColumn{column, typeword::make(SqlTypeId::Integer), {}, ""});
        uint32_t id = catalog.tables.allocate();
        catalog.tables.placeAt(id, std::move(table)).markCreated(catalog, false);
        // This entry makes the name resolvable in s1, and its kind Stream is what tells the object
        // from an ordinary table. The id must be the one the table was placed at.
        catalog.namespaces.at(s1).tableObjects.insert(name, TableObjectId(TableObjectKind::Stream, id));
        return id;
    }
    /// Adds the streams
    void SetUp() override {
        // The base class comes first, because the catalog, s1 and the analysis used below are its
        // work.
        SemanaQueryTest::SetUp();
        // The analysis gives up its shared access before exclusive access is requested; otherwise
        // this one thread would hold the schema for reading while asking to write it.
        analysis->schema = SchemaAccess::Shared();
        {
            // The block ends the guard's life before the schema is read again.
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            stream = addStream(*guard.getCatalog(), "st", {"k", "v"});
            stream2 = addStream(*guard.getCatalog(), "st2", {"k"});
            // Both streams are published by one commit, which has to come before the guard goes
            // out of scope.
            guard.commit(0);
        }
        // The analysis takes a new shared access, as the one it had before was given up and knew
        // nothing of the streams.
        analysis->schema = database.readSchema();
    }
    /// Dispatches one statement
    std::unique_ptr<Statement> dispatch(const char* text) {
        // The text may parse into a list of statements, but only the first is dispatched, so each
        // test text should hold exactly one.
        ParseNode* list = parseStatements(arena, text);
        return analysis->dispatchStatement(*list->listElement());
    }
    /// A plain view as "schema-id|name|columns|query", or the error
    std::string plainView(const char* text) {
        // Parsing happens inside the lambda too, so a syntax error also comes back as text.
        return outcome([&] {
            auto statement = dispatch(text);
            // The same SQL form can yield either view class, depending on the query. A wrong class
            // gives a readable string instead of a null dereference.
            auto* view = dynamic_cast<CreateViewStatement*>(statement.get());
            if (!view) return std::string("not a plain view");
            EXPECT_EQ(view->getKind(), statementkind::CreateView);
            std::string columns;
            for (auto& name : view->columnNames) columns += (columns.empty() ? "" : ",") + name;
            return std::to_string(view->namespaceId) + "|" + view->name + "|" + columns + "|" + view->query;
        });
    }
    /// A continuous view as "relations|columns|plan" (streams and joined tables), or the error
    std::string continuousView(const char* text) {
        // Built like plainView, but it shows the plan instead of the query text, since the plan is
        // what this class holds.
        return outcome([&] {
            auto statement = dispatch(text);
            auto* view = dynamic_cast<CreateContinuousViewStatement*>(statement.get());
            if (!view) return std::string("not a continuous view");
            EXPECT_EQ(view->getKind(), statementkind::CreateContinuousView);
            // EXPECT is used because the lambda returns a value, and the ASSERT macros work only
            // in functions returning void.
            EXPECT_EQ(view->columns.size(), view->outputExpressions.size());
            std::string streams, columns;
            // Ids are turned into names so that the expected texts do not depend on the order in
            // which the catalog hands out ids. Despite the variable's name, ordinary tables joined
            // to a stream appear here as well.
            for (uint32_t id : view->relationIds) streams += (streams.empty() ? "" : ",") + analysis->schema.getCatalog()->tables.at(id).name;
            for (auto& column : view->columns) columns += (columns.empty() ? "" : ",") + column.name;
            return streams + "|" + columns + "|" + describePlan(view->tree.get());
        });
    }
    /// The continuous-view walk over a built plan as "ok <number of relations>", or the error
    std::string walkBuiltPlan(Operator* root) {
        return outcome([&] {
            SemanticAnalysis::StreamFlagMap flags;
            // The flags must be computed before the check, which reads them for the same
            // operators. Each walk starts with an empty map, so a plan altered between two walks
            // gets fresh flags.
            analysis->computeStreamFlags(root, flags);
            std::vector<uint32_t> streams;
            analysis->checkContinuousViewPlan(root, false, streams, flags);
            // The count covers every relation the walk collected, tables included: a plan over st
            // and r gives \"ok 2\".
            return std::string("ok ") + std::to_string(streams.size());
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, RefusesUnsupportedFormsInOrder)
{
    // The first, second and fourth cases hold two unsupported forms and name only the one checked
    // earlier: OR REPLACE and RECURSIVE win over TEMP, and WITH CHECK wins over the view options.
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE OR REPLACE TEMP VIEW v AS SELECT 1", "error 0A000 CREATE OR REPLACE VIEW not implemented yet"},
        {"CREATE TEMP RECURSIVE VIEW v (a) AS SELECT 1", "error 0A000 CREATE RECURSIVE VIEW not implemented yet"},
        {"CREATE TEMP VIEW v AS SELECT 1", "error 0A000 CREATE TEMP VIEW not implemented yet"},
        {"CREATE VIEW v WITH (security_barrier) AS SELECT 1 WITH CHECK OPTION", "error 0A000 WITH CHECK not implemented yet"},
        {"CREATE VIEW v WITH (security_barrier) AS SELECT 1", "error 0A000 view options not implemented yet"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(plainView(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, ColumnNames)
{
    // The ids are assigned by the fixture, so the expected texts are put together at run time.
    std::string s1Id = std::to_string(s1);
    // A shorter name list renames only the leading columns, so (a) over x, y gives a, y.
    // Duplicates are looked for in the final names: (y) over x, y gives y, y and fails although
    // neither list repeats a name. The stored query keeps its own aliases, and \"A\" and a count
    // as different names.
    const std::pair<const char*, std::string> cases[] = {
        {"CREATE VIEW v AS SELECT 1 AS x, 2 AS y", s1Id + "|v|x,y|SELECT 1 AS x, 2 AS y"},
        {"CREATE VIEW v (a) AS SELECT 1 AS x, 2 AS y", s1Id + "|v|a,y|SELECT 1 AS x, 2 AS y"},
        {"CREATE VIEW v (a, b) AS SELECT 1 AS x, 2 AS y", s1Id + "|v|a,b|SELECT 1 AS x, 2 AS y"},
        {"CREATE VIEW v (a, b, c) AS SELECT 1, 2", "error 42601 CREATE VIEW specifies more column names than columns"},
        {"CREATE VIEW v (y) AS SELECT 1 AS x, 2 AS y", "error 42701 column \"y\" specified more than once"},
        {"CREATE VIEW v (a, a) AS SELECT 1 AS x, 2 AS y", "error 42701 column \"a\" specified more than once"},
        {"CREATE VIEW v AS SELECT 1 AS a, 2 AS a", "error 42701 column \"a\" specified more than once"},
        {"CREATE VIEW v (\"A\", a) AS SELECT 1, 2", s1Id + "|v|A,a|SELECT 1, 2"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(plainView(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, StoredTextQualifiesSearchPathNames)
{
    std::string s1Id = std::to_string(s1), s2Id = std::to_string(s2);
    // Only relations found through the search path gain a schema: r becomes s1.r and t becomes
    // s2.t, while a written s1.r, column references such as r.id and aliases of subqueries or
    // VALUES stay as they were. The rest of the text is kept as written. The final case shows that
    // the query is analysed fully, not merely copied.
    const std::pair<const char*, std::string> cases[] = {
        {"CREATE VIEW v AS SELECT id FROM r", s1Id + "|v|id|SELECT id FROM s1.r"},
        {"CREATE VIEW s2.v AS SELECT r.id FROM s1.r, t", s2Id + "|v|id|SELECT r.id FROM s1.r, s2.t"},
        {"CREATE VIEW v AS SELECT rid FROM rv", s1Id + "|v|rid|SELECT rid FROM s1.rv"},
        {"CREATE VIEW v AS SELECT * FROM (VALUES (1)) AS c(x)", s1Id + "|v|x|SELECT * FROM (VALUES (1)) AS c(x)"},
        {"CREATE VIEW v AS SELECT s.rid FROM (SELECT * FROM rv WHERE false) s, rv", s1Id + "|v|rid|SELECT s.rid FROM (SELECT * FROM s1.rv WHERE false) s, s1.rv"},
        {"CREATE VIEW nowhere.v AS SELECT 1", "error 3F000 schema \"nowhere\" does not exist"},
        {"CREATE VIEW pg_catalog.v AS SELECT 1", "error 42501 permission denied for schema pg_catalog"},
        {"CREATE VIEW v AS SELECT nothing FROM r", "error 42703 column nothing does not exist"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(plainView(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, ContinuousViewRestrictions)
{
    // Two raw streams may not be joined even below a grouping, but two streams that are each
    // grouped first may. The order of st and r in FROM does not matter, since both give a plan
    // with the stream on the right. In the last case rv is read twice through a shared temp, yet
    // its table r is listed once and the view rv not at all.
    const std::pair<const char*, std::string> cases[] = {
        {"CREATE VIEW v AS SELECT * FROM st", "error 0A000 Stream inputs have to be aggregated for continuous views"},
        {"CREATE VIEW v AS SELECT st.k FROM st, st2", "error 0A000 ungrouped Stream-Stream joins are not supported for continuous views"},
        {"CREATE VIEW v AS SELECT st.k FROM st, r", "error 0A000 Stream inputs have to be aggregated for continuous views"},
        {"CREATE VIEW v AS SELECT count(*) AS n FROM st", "st|n|groupby(streamscan)"},
        {"CREATE VIEW v (z) AS SELECT count(*) AS n FROM st", "st|n|groupby(streamscan)"},
        {"CREATE VIEW v AS SELECT count(*) FROM st, st2", "error 0A000 ungrouped Stream-Stream joins are not supported for continuous views"},
        {"CREATE VIEW v AS SELECT count(*) FROM st, r", "r,st|count|groupby(join(tablescan,streamscan))"},
        {"CREATE VIEW v AS SELECT count(*) FROM r, st", "r,st|count|groupby(join(tablescan,streamscan))"},
        {"CREATE VIEW v AS SELECT count(*) FROM (SELECT count(*) AS a FROM st) x, (SELECT count(*) AS b FROM st2) y", "st,st2|count|groupby(join(groupby(streamscan),groupby(streamscan)))"},
        {"CREATE VIEW v AS SELECT count(*) FROM st, (VALUES (1)) AS c(x)", "error 0A000 constant source values are not available for continuous views"},
        {"CREATE VIEW v AS SELECT count(*) FROM rv, rv AS w, st", "r,st|count|groupby(join(join(tempscan,tempscan(temp(tablescan))),streamscan))"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(continuousView(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, MarksStreamBoundariesAndPutsTheStreamRight)
{
    auto statement = dispatch("CREATE VIEW v AS SELECT count(*) FROM (SELECT count(*) AS a FROM st, r) x, q");
    auto* view = dynamic_cast<CreateContinuousViewStatement*>(statement.get());
    // A failed cast has to end the test here, because the following lines use the pointer.
    ASSERT_TRUE(view);
    // The casts below are unchecked, so this comparison must stop the test when the plan has
    // another shape.
    ASSERT_EQ(describePlan(view->tree.get()), "groupby(join(tablescan,groupby(join(tablescan,streamscan))))");
    auto* top = static_cast<GroupBy*>(view->tree.get());
    auto* outerJoin = static_cast<Join*>(top->getInput(0));
    // Input 1 is the right side. The subquery x was written first in FROM but reads a stream, so
    // the table q has taken its place on the left.
    auto* inner = static_cast<GroupBy*>(outerJoin->getInput(1));
    auto* innerJoin = static_cast<Join*>(inner->getInput(0));
    // Only the grouping directly over unaggregated stream rows is the boundary
    EXPECT_FALSE(top->isStreamBoundary);
    // The inner grouping is the one that turns rows of st into aggregates. The top one only sees
    // rows that are already aggregated.
    EXPECT_TRUE(inner->isStreamBoundary);
    // Both joins had their stream side exchanged to the right and keep it there
    EXPECT_TRUE(outerJoin->hasFixedSides());
    EXPECT_TRUE(innerJoin->hasFixedSides());
    // The joined tables are relations of the view as well, so that their drop sees it
    std::vector<std::string> relations;
    for (uint32_t id : view->relationIds) relations.push_back(analysis->schema.getCatalog()->tables.at(id).name);
    // The comparison includes the order. r is found although it is joined only inside the
    // subquery.
    EXPECT_EQ(relations, (std::vector<std::string>{"q", "r", "st"}));
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, ContinuousViewIsOptimisedWithoutEarlyProbes)
{
    // A plain view leaves the switches alone; a continuous view clears only the early probes
    EXPECT_EQ(plainView("CREATE VIEW v AS SELECT r.id FROM r, q WHERE r.id = q.k"), std::to_string(s1) + "|v|id|SELECT r.id FROM s1.r, s1.q WHERE r.id = q.k");
    // The plain view has to be analysed first: the options are shared by the whole test, and the
    // continuous view below clears this one without setting it back.
    EXPECT_TRUE(options.earlyProbes);
    // Unlike the query with a bare count, this one has a join condition, which still shows as a
    // select above the join.
    EXPECT_EQ(continuousView("CREATE VIEW v AS SELECT count(*) FROM st, r WHERE st.k = r.id"), "r,st|count|groupby(select(join(tablescan,streamscan)))");
    EXPECT_FALSE(options.earlyProbes);
    // The other switches must survive, so hash joins stand in for them here.
    EXPECT_TRUE(options.hashJoins);
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, ContinuousViewTakesTheOutputExpressions)
{
    auto statement = dispatch("CREATE VIEW s2.cv AS SELECT count(*) AS n, sum(v) AS total FROM st");
    auto* view = dynamic_cast<CreateContinuousViewStatement*>(statement.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->namespaceId, s2);
    EXPECT_EQ(view->name, "cv");
    // The size is asserted because the lines below index both columns.
    ASSERT_EQ(view->columns.size(), 2u);
    // The column types must agree with the output expressions, as both describe the same result: n
    // belongs to count(*) and total to sum(v).
    EXPECT_EQ(view->columns[0].type, view->outputExpressions[0]->getType());
    EXPECT_EQ(view->columns[1].name, "total");
    EXPECT_EQ(view->columns[1].type, view->outputExpressions[1]->getType());
    EXPECT_EQ(view->columns[1].defaultValue, "");
    // The schema is checked for continuous views as it is for plain ones.
    EXPECT_EQ(continuousView("CREATE VIEW nowhere.cv AS SELECT count(*) FROM st"), "error 3F000 schema \"nowhere\" does not exist");
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, RestrictionWalkOverBuiltPlans)
{
    {
        // A stream on the left of a join whose sides are fixed cannot move right
        auto query = analyzeQuery("SELECT count(*) FROM st, r");
        // A plain query leaves the stream on the left, where FROM put it. Only the walk for
        // continuous views exchanges the sides.
        ASSERT_EQ(describePlan(query->planRoot.get()), "groupby(join(streamscan,tablescan))");
        auto* join = static_cast<Join*>(query->planRoot->getInput(0));
        // With its sides fixed, the join can no longer be exchanged, so the walk has to refuse it.
        // Without this call the walk would move st to the right and accept the plan.
        join->fixSides();
        EXPECT_EQ(walkBuiltPlan(query->planRoot.get()), "error 0A000 invalid join for streams");
    }
    {
        // Sorting is allowed above the top grouping only, whatever it sorts
        auto query = analyzeQuery("SELECT count(*) FROM st, r");
        // The plan moves out of the query into the sort, so from here on root owns it and is what
        // the walk starts from.
        OperatorPtr root(new Sort(std::move(query->planRoot), {}, 0, 0, 0, false));
        EXPECT_EQ(walkBuiltPlan(root.get()), "ok 2");
        auto* join = root->getInput(0)->getInput(0);
        // The table scan is released from its slot, handed to a new sort, and the sort is linked
        // in its place with the join as parent. Releasing it first keeps the scan from having two
        // owners.
        OperatorPtr* slot = join->getInputSlot(0);
        Operator* table = slot->release();
        slot->link(join, new Sort(OperatorPtr(table), {}, 0, 0, 0, false));
        // The first check put the stream on the right; the sort reads the table
        EXPECT_EQ(describePlan(root.get()), "sort(groupby(join(sort(tablescan),streamscan)))");
        // The sort reads only the table r, but it stands below the grouping, and that position
        // alone is enough for the refusal.
        EXPECT_EQ(walkBuiltPlan(root.get()), "error 0A000 sorting of streams is only available on top of top-most grouping");
    }
}
//---------------------------------------------------------------------------
TEST_F(CreateViewAnalysis, RefusesOperatorsNoViewQueryProduces)
{
    // The optimizer adds these kinds later, or no query below a view has them,
    // so only built plans reach their refusals. Each operator is placed over
    // the grouping and again between the grouping and the stream scan.
    std::vector<std::unique_ptr<QueryStatement>> sources;
    // Only the plan root moves out; the statement it came from stays in sources, which outlives
    // the plans built in the loop. Anything the scan still refers to in its statement therefore
    // remains valid.
    auto tableScan = [&] {
        sources.push_back(analyzeQuery("SELECT * FROM r"));
        return std::move(sources.back()->planRoot);
    };
    TableObjectId target(TableObjectKind::Stream, stream);
    struct Case {
        /// The operator kind, naming the case
        const char* kind;
        /// Places an operator of the kind over input
        std::function<OperatorPtr(OperatorPtr input)> wrap;
        /// The expected outcome of the walk
        const char* expected;
    };
    // Each wrap runs twice and builds a new operator every time, because an operator belongs to
    // the plan it is placed in. The lambdas hold tableScan and target by reference and are thus
    // usable only within this test.
    const Case cases[] = {
        {"GroupJoin", [&](OperatorPtr input) { return OperatorPtr(new GroupJoin(std::move(input), tableScan(), GroupJoinBehavior::Inner)); },
         "error 0A000 GroupJoins not supported for continuous views"},
        {"MultiWayJoin",
         [&](OperatorPtr input) {
             // The inputs are moved in one by one, since an initializer list would have to copy
             // the owning pointers.
             std::vector<MultiWayJoin::Input> inputs(2);
             inputs[0].op = std::move(input);
             inputs[1].op = tableScan();
             std::vector<MultiWayJoin::Output> outputs(2);
             // The second output is pointed at the second input; the first keeps its default.
             outputs[1].input = 1;
             return OperatorPtr(new MultiWayJoin(std::move(inputs), std::move(outputs), {}, {}));
         },
         "error 0A000 multi-way joins not supported for continuous views"},
        {"EarlyProbe", [&](OperatorPtr input) { return OperatorPtr(new EarlyProbe(std::move(input), nullptr, {})); },
         "error 0A000 early probing not supported for continuous views"},
        {"Insert", [&](OperatorPtr input) { return OperatorPtr(new Insert(std::move(input), {}, target)); }, "error 0A000 insert not supported for continuous views"},
        {"Update", [&](OperatorPtr input) { return OperatorPtr(new Update(std::move(input), nullptr, {}, target)); }, "error 0A000 update not supported for continuous views"},
        {"Delete", [&](OperatorPtr input) { return OperatorPtr(new Delete(std::move(input), nullptr, target)); }, "error 0A000 delete not supported for continuous views"},
        {"CSVWriter", [&](OperatorPtr input) { return OperatorPtr(new CSVWriter(std::move(input), {}, {}, CSVOptions{})); },
         "error 0A000 continuous views cannot include csv writes"},
        {"FileOutput", [&](OperatorPtr input) { return OperatorPtr(new FileOutput(std::move(input), "out.csv", 1024)); },
         "error 0A000 continuous views cannot include file output"},
    };
    for (auto& [kind, wrap, expected] : cases) {
        // The query is analysed anew for each placement, as wrapping takes the plan apart.
        auto query = analyzeQuery("SELECT count(*) FROM st");
        ASSERT_EQ(describePlan(query->planRoot.get()), "groupby(streamscan)") << kind;
        // over is declared after query and so is destroyed before it, which keeps the statement
        // alive for as long as its operators.
        OperatorPtr over = wrap(std::move(query->planRoot));
        EXPECT_EQ(walkBuiltPlan(over.get()), expected) << kind << " over the grouping";
        auto below = analyzeQuery("SELECT count(*) FROM st");
        // The grouping is the root, so its only input slot holds the stream scan. The scan is
        // taken out, wrapped and the new operator linked in its place.
        OperatorPtr* slot = below->planRoot->getInputSlot(0);
        Operator* scan = slot->release();
        slot->link(below->planRoot.get(), wrap(OperatorPtr(scan)).release());
        // The same message is expected in both places, so the refusal depends on the operator's
        // kind and not on whether stream rows reach it unaggregated.
        EXPECT_EQ(walkBuiltPlan(below->planRoot.get()), expected) << kind << " below the grouping";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
