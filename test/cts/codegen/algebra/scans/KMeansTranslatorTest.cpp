/*
 * Builds k-means plans over inline points, runs them and judges the resulting (id, cluster) rows.
 * Tests go through makeStatement and mostly runKMeans; groupsOf then drops the arbitrary cluster
 * numbers, and isFixedPoint checks an assignment without knowing the expected one. Where rows are
 * compared directly between runs, SeededAcceptor fixes the plan seed and one worker runs the plan.
 * The setting kmeansfixediterations is shared by the whole process and takes effect when a plan is
 * compiled, so a ScopedSetting has to be alive around the compilation; 0 means to iterate until
 * convergence.
 */
#include "cts/codegen/algebra/scans/KMeansTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/scans/KMeans.hpp"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace kmeanstranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
/// A point of the input: its id and up to two coordinates (none: NULL)
struct Point {
    int32_t id;
    std::optional<double> x;
    // Has a default so that a point on a line can be written as {id, x}. Unlike x it cannot be
    // NULL.
    double y = 0.0;
};
//---------------------------------------------------------------------------
/// A collecting acceptor with a fixed plan seed
class SeededAcceptor : public CollectingAcceptor {
    public:
    /// The seed
    uint64_t seed;

    /// Constructor
    explicit SeededAcceptor(uint64_t seed) : seed(seed) {}

    // Returns the same seed on every call, so two plans compiled with equal seeds start from the
    // same centres.
    std::optional<uint64_t> planSeed() override { return seed; }
};
//---------------------------------------------------------------------------
/// Compiles the statement for the acceptor
void compileSeeded(SeededAcceptor& acceptor, QueryStatement& statement) {
    compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
}
/// Runs the compiled statement on one worker
RunOutcome runCompiled(SeededAcceptor& acceptor, QueryStatement& statement) {
    RunOutcome outcome;
    // An empty sqlState in the outcome means success; on an error the rows collected so far are
    // still returned, so callers check the state first.
    if (auto error = pipelinetestsupport::runPlan(*statement.plan, 1)) outcome.sqlState = error->sqlState();
    // Moves the rows out of the acceptor, so an acceptor serves a single run.
    outcome.rows = std::move(acceptor.rows.rows);
    // Ids are unique in these inputs, so sorting whole rows sorts by id and makes outcomes
    // comparable with ==.
    std::sort(outcome.rows.begin(), outcome.rows.end());
    return outcome;
}
//---------------------------------------------------------------------------
/// The statement that clusters the points over their coordinates (two
/// dimensions when two is set) into k clusters, with the output (id, cluster)
std::unique_ptr<QueryStatement> makeStatement(const std::vector<Point>& points, uint32_t k, bool two, double estimate = -1.0) {
    const TypeWord integerType = typeword::make(SqlTypeId::Integer);
    const TypeWord doubleType = typeword::make(SqlTypeId::Double);
    // The input column x may be NULL while the dimensions below are plain doubles;
    // ANullCoordinateIsRefused relies on this difference.
    const TypeWord nullableDoubleType = typeword::make(SqlTypeId::Double, 0, 0, true);
    std::vector<NamedIU> attributes;
    attributes.push_back(NamedIU{"id", std::make_unique<IU>(integerType, "id")});
    attributes.push_back(NamedIU{"x", std::make_unique<IU>(nullableDoubleType, "x")});
    attributes.push_back(NamedIU{"y", std::make_unique<IU>(doubleType, "y")});
    // Taken before the attributes move into the table. The IUs live on the heap, so these pointers
    // stay valid when their unique_ptr owners move.
    IU* id = attributes[0].iu.get();
    IU* x = attributes[1].iu.get();
    IU* y = attributes[2].iu.get();
    std::vector<ExpressionPtr> values;
    // The table takes its values row by row, three per point, in the order of the attributes: id,
    // x, y. Two points give id0, x0, y0, id1, x1, y1.
    for (const Point& point : points) {
        values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(Value::makeInt32(integerType, point.id)));
        values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(point.x ? Value::makeDouble(nullableDoubleType, *point.x) : Value::makeNull(nullableDoubleType)));
        values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(Value::makeDouble(doubleType, point.y)));
    }
    OperatorPtr table(new InlineTable(std::move(attributes), points.size(), std::move(values)));
    // A negative estimate leaves the cardinality unset. Otherwise the table and the operator both
    // get it, whatever the real number of points is.
    if (estimate >= 0.0) table->setCardinality(estimate);
    std::vector<ComputedIU> dimensions;
    dimensions.emplace_back(nullptr, std::make_unique<IU>(doubleType, "dx"), reference(x));
    if (two) dimensions.emplace_back(nullptr, std::make_unique<IU>(doubleType, "dy"), reference(y));
    // The raw pointer is kept because the cluster id is needed for the output after root has taken
    // ownership.
    auto* kmeans = new KMeans(std::move(table), std::move(dimensions), k);
    if (estimate >= 0.0) kmeans->setCardinality(estimate);
    OperatorPtr root(kmeans);
    std::vector<QueryOutputColumn> output;
    // Both columns are named "c", so tests address them by position: row[0] is the id and row[1]
    // the cluster.
    for (IU* iu : {id, kmeans->getClusterId()}) output.emplace_back("c", std::make_unique<IURefExpression>(iu), Collation{});
    return std::make_unique<QueryStatement>(std::move(root), std::move(output), 0, true);
}
//---------------------------------------------------------------------------
/// Runs the statement of makeStatement; the rows are (id, cluster) sorted by
/// id. With a seed the plan runs on one worker with that plan seed.
RunOutcome runKMeans(const std::vector<Point>& points, uint32_t k, uint32_t workers, bool two = true, std::optional<uint64_t> seed = std::nullopt) {
    std::unique_ptr<QueryStatement> statement = makeStatement(points, k, two);
    if (!seed) return runStatement(*statement, workers);
    // Must outlive the run: the compiled statement delivers its rows into this acceptor, and
    // runCompiled takes them from there.
    SeededAcceptor acceptor(*seed);
    compileSeeded(acceptor, *statement);
    return runCompiled(acceptor, *statement);
}
//---------------------------------------------------------------------------
/// The clusters of a run as sets of ids, in the order of their smallest id
std::vector<std::set<int32_t>> groupsOf(const RunOutcome& outcome) {
    // The cluster number serves just as a grouping key and is then dropped, so two runs that
    // number the same clusters differently compare equal. Both cells of a row must hold a value,
    // as they are dereferenced without a check.
    std::map<int32_t, std::set<int32_t>> byCluster;
    for (auto& row : outcome.rows) byCluster[*row[1]].insert(*row[0]);
    std::vector<std::set<int32_t>> groups;
    for (auto& [cluster, ids] : byCluster) groups.push_back(ids);
    std::sort(groups.begin(), groups.end());
    return groups;
}
//---------------------------------------------------------------------------
/// Points around the given centres, count per centre, ids from 0 in centre order
std::vector<Point> blobs(const std::vector<std::pair<double, double>>& centres, int32_t count) {
    std::vector<Point> points;
    int32_t id = 0;
    // The offsets form a grid of 5 by 5 points with a step of 0.1, so a blob is at most 0.4 wide
    // in each direction: i = 7 lies at (cx + 0.2, cy + 0.1). From i = 25 on the same positions
    // repeat, so larger counts contain equal points.
    for (auto [cx, cy] : centres)
        for (int32_t i = 0; i < count; ++i) points.push_back({id++, cx + (i % 5) * 0.1, cy + (i / 5 % 5) * 0.1});
    return points;
}
//---------------------------------------------------------------------------
/// The groups of blobs: ids [n * count, (n + 1) * count)
std::vector<std::set<int32_t>> blobGroups(size_t centres, int32_t count) {
    std::vector<std::set<int32_t>> groups(centres);
    for (size_t c = 0; c < centres; ++c)
        for (int32_t i = 0; i < count; ++i) groups[c].insert(static_cast<int32_t>(c) * count + i);
    return groups;
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, WellSeparatedClustersAreFoundWithOneAndEightWorkers) {
    struct Case {
        const char* name;
        int32_t count;
        uint32_t workers;
    };
    // Two clusters in one dimension: every pair of initial centres converges
    // to the blobs (in two dimensions the split through both blobs'
    // centres is a fixed point too)
    for (Case c : std::initializer_list<Case>{{"serial", 40, 1}, {"parallel input", 400, 8}, {"parallel input, one worker", 400, 1}}) {
        SCOPED_TRACE(c.name);
        // Passing false clusters by x alone. Take 40 points per blob and centres starting at 0.0
        // and 0.1, both in the first blob: the second centre gets 32 points of the first blob and
        // all of the second, and its mean moves to about 55.8. The border is then near 27.9, and
        // the next pass separates the blobs.
        RunOutcome outcome = runKMeans(blobs({{0.0, 0.0}, {100.0, 100.0}}, c.count), 2, c.workers, false);
        ASSERT_EQ(outcome.sqlState, "");
        ASSERT_EQ(outcome.rows.size(), size_t(2 * c.count));
        EXPECT_EQ(groupsOf(outcome), blobGroups(2, c.count));
        for (auto& row : outcome.rows) {
            ASSERT_TRUE(row[1].has_value());
            // The conversion to unsigned turns a negative number into a huge one, so this one
            // comparison checks both ends of the range 0 to 1.
            EXPECT_LT(uint32_t(*row[1]), 2u);
        }
    }
}
//---------------------------------------------------------------------------
/// Is the assignment a fixed point of the iteration: is every point at
/// least as near to the mean of its own cluster as to the mean of any other
/// cluster that holds points?
bool isFixedPoint(const std::vector<Point>& points, const RunOutcome& outcome) {
    // Works from the outcome alone: it maps ids to clusters, recomputes the mean of each cluster
    // from its points, and then compares distances. Every point needs an x and a row in the
    // outcome; at() throws for an id without one.
    std::map<int32_t, std::pair<double, double>> sums;
    std::map<int32_t, int32_t> counts, clusterOf;
    for (auto& row : outcome.rows) clusterOf[*row[0]] = *row[1];
    for (const Point& point : points) {
        int32_t cluster = clusterOf.at(point.id);
        sums[cluster].first += *point.x;
        sums[cluster].second += point.y;
        ++counts[cluster];
    }
    auto distance = [&](const Point& point, int32_t cluster) {
        // Squared distance, which orders clusters like the distance itself. The divisor is not
        // zero, because the clusters asked for are those that received a point above. y always
        // takes part, so for a run over x alone the points need equal y values.
        double dx = sums[cluster].first / counts[cluster] - *point.x, dy = sums[cluster].second / counts[cluster] - point.y;
        return dx * dx + dy * dy;
    };
    // A strictly nearer foreign mean refutes the fixed point. The slack of 1e-9 lets ties and
    // rounding differences in the recomputed means pass.
    for (const Point& point : points)
        for (auto& [cluster, count] : counts)
            if (distance(point, cluster) < distance(point, clusterOf.at(point.id)) - 1e-9) return false;
    return true;
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, OneAndEightWorkersGiveTheSameResult) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        uint32_t k;
    };
    std::vector<Point> line;
    // The first 150 points cover 0.00 to 1.49 and the others 1001.50 to 1002.99, so the gap is far
    // wider than either group.
    for (int32_t i = 0; i < 300; ++i) line.push_back({i, i < 150 ? i * 0.01 : 1000.0 + i * 0.01, 0.0});
    // The clusters found do not depend on the initial centres here
    for (const Case& c : std::vector<Case>{{"two groups on a line", line, 2}, {"fewer tuples than clusters", blobs({{0.0, 0.0}}, 6), 8}, {"one cluster", blobs({{0.0, 0.0}, {3.0, 3.0}}, 200), 1}}) {
        SCOPED_TRACE(c.name);
        // Covers both ways to end the loop: 0 runs until convergence, 3 stops after a fixed number
        // of passes.
        for (uint32_t fixed : {0u, 3u}) {
            SCOPED_TRACE(fixed);
            test::ScopedSetting setting("kmeansfixediterations", std::to_string(fixed));
            RunOutcome serial = runKMeans(c.points, c.k, 1);
            RunOutcome parallel = runKMeans(c.points, c.k, 8);
            ASSERT_EQ(serial.sqlState, "");
            ASSERT_EQ(parallel.sqlState, "");
            ASSERT_EQ(serial.rows.size(), c.points.size());
            // Compares the groups and not the rows, since no seed is given and the numbering may
            // differ between the two runs.
            EXPECT_EQ(groupsOf(serial), groupsOf(parallel));
        }
    }
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, ConvergedAssignmentsAreFixedPoints) {
    // Three blobs may end with two centres in one blob, but never in a
    // state that one more pass would change
    std::vector<Point> points = blobs({{0.0, 0.0}, {50.0, 0.0}, {0.0, 50.0}}, 150);
    RunOutcome misplaced;
    // Puts each point into the cluster of its blob, id / 150, except point 0, which goes to
    // cluster 1. That cluster's mean lies near x = 50 while point 0 is at the origin, so the check
    // has to reject it.
    for (const Point& point : points) misplaced.rows.push_back({point.id, point.id ? point.id / 150 : 1});
    ASSERT_FALSE(isFixedPoint(points, misplaced)) << "the check itself: one point in the wrong blob's cluster";
    // The runs have no fixed seed and may end in different groupings, so the property is checked
    // and no particular grouping is expected.
    for (uint32_t workers : {1u, 8u})
        for (int run = 0; run < 3; ++run) {
            RunOutcome outcome = runKMeans(points, 3, workers);
            ASSERT_EQ(outcome.sqlState, "");
            ASSERT_EQ(outcome.rows.size(), points.size());
            EXPECT_TRUE(isFixedPoint(points, outcome)) << workers << " workers, run " << run;
        }
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, AtMostKTuplesGetAClusterEach) {
    struct Case {
        const char* name;
        size_t count;
        uint32_t k;
    };
    for (Case c : std::initializer_list<Case>{{"empty", 0, 3}, {"fewer than k", 2, 5}, {"exactly k", 4, 4}, {"one tuple, one cluster", 1, 1}, {"many parallel tuples", 300, 300}}) {
        SCOPED_TRACE(c.name);
        std::vector<Point> points;
        // x alternates between 0 and 1, so from three points on some are equal. They must still
        // get clusters of their own, which a grouping by distance alone would not give.
        for (size_t i = 0; i < c.count; ++i) points.push_back({int32_t(i), double(i % 2), 0.0});
        for (uint32_t workers : {1u, 8u}) {
            RunOutcome outcome = runKMeans(points, c.k, workers);
            ASSERT_EQ(outcome.sqlState, "");
            ASSERT_EQ(outcome.rows.size(), c.count);
            std::set<int32_t> clusters;
            for (auto& row : outcome.rows) clusters.insert(*row[1]);
            EXPECT_EQ(clusters.size(), c.count) << "distinct clusters, even for equal points";
            // The guard is needed because rbegin() of an empty set must not be dereferenced. As
            // many distinct numbers as tuples, with the highest at count - 1, fit a numbering
            // without gaps: four tuples use 0 to 3.
            if (!clusters.empty()) EXPECT_EQ(*clusters.rbegin(), int32_t(c.count) - 1) << "numbered from 0";
        }
    }
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, AnEmptyParallelInputYieldsNothing) {
    // No worker initialises a local state of the input, so no sample exists
    std::unique_ptr<QueryStatement> statement = makeStatement({}, 3, true, 1000.0);
    RunOutcome outcome = runStatement(*statement, 8);
    EXPECT_EQ(outcome.sqlState, "");
    EXPECT_TRUE(outcome.rows.empty());
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, OneClusterHoldsEveryTuple) {
    for (uint32_t workers : {1u, 8u}) {
        RunOutcome outcome = runKMeans(blobs({{0.0, 0.0}, {9.0, 9.0}}, 30), 1, workers, false);
        ASSERT_EQ(outcome.sqlState, "");
        ASSERT_EQ(outcome.rows.size(), 60u);
        // With k = 1 the sole valid number is 0, so the cells can be compared directly, without
        // groupsOf.
        for (auto& row : outcome.rows) EXPECT_EQ(row[1], Cell(0));
    }
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, FixedIterationsEndTheLoopBeforeConvergence) {
    // Evenly spaced points converge slowly. With the same plan seed the
    // initial centres are the same: enough fixed passes reach the converged
    // assignment, a single mean step does not for some seed.
    std::vector<Point> points;
    for (int32_t i = 0; i < 90; ++i) points.push_back({i, double(i), 0.0});
    // Collected over all seeds, because with some initial centres a single pass may already give
    // the converged assignment.
    bool someDiffer = false;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        RunOutcome converged = runKMeans(points, 4, 1, false, seed);
        ASSERT_EQ(converged.sqlState, "");
        EXPECT_TRUE(isFixedPoint(points, converged));
        {
            // The inner block ends this setting before the next one is made, so the two do not
            // overlap.
            test::ScopedSetting setting("kmeansfixediterations", "200");
            // Compares rows with their cluster numbers, which is possible because seed and worker
            // count are the same in both runs.
            EXPECT_EQ(runKMeans(points, 4, 1, false, seed).rows, converged.rows);
        }
        // Lasts until the end of this loop pass, so the converged run of the next seed sees the
        // default again.
        test::ScopedSetting setting("kmeansfixediterations", "1");
        RunOutcome early = runKMeans(points, 4, 1, false, seed);
        ASSERT_EQ(early.rows.size(), points.size());
        if (early.rows != converged.rows) someDiffer = true;
    }
    EXPECT_TRUE(someDiffer);
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, ThePlanKeepsTheSettingItWasCompiledWith) {
    std::vector<Point> points;
    for (int32_t i = 0; i < 90; ++i) points.push_back({i, double(i), 0.0});
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        RunOutcome early;
        {
            test::ScopedSetting setting("kmeansfixediterations", "1");
            // The reference result: compiled and run while the setting is 1.
            early = runKMeans(points, 4, 1, false, seed);
        }
        std::unique_ptr<QueryStatement> statement = makeStatement(points, 4, false);
        SeededAcceptor acceptor(seed);
        {
            test::ScopedSetting setting("kmeansfixediterations", "1");
            // Compiles under the setting but does not run, hence the separate steps in place of
            // runKMeans.
            compileSeeded(acceptor, *statement);
        }
        // A plan that looked up the setting while running would iterate to convergence here. The
        // test above uses the same points, k and seeds and shows that this changes the rows for at
        // least one seed.
        EXPECT_EQ(runCompiled(acceptor, *statement).rows, early.rows) << "run after the setting went back to convergence";
    }
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, TheSettingIsAnUnsignedCountThatDefaultsToZero) {
    Setting* setting = findSetting("kmeansfixediterations");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->typeName(), "unsigned");
    // Reads the process-wide value, so this holds as long as other tests restore the setting, as
    // ScopedSetting does.
    EXPECT_EQ(setting->valueText(), "0");
    EXPECT_FALSE(setting->set("three")) << "a text that does not parse keeps the value";
    EXPECT_FALSE(setting->set("-1"));
    EXPECT_EQ(setting->valueText(), "0");
    {
        test::ScopedSetting fixed("kmeansfixediterations", "3");
        // The typed variable and the setting found by name share one value: a change made through
        // the name shows here, and the old value is back after the block.
        EXPECT_EQ(kmeansFixedIterations.get(), 3u);
    }
    EXPECT_EQ(kmeansFixedIterations.get(), 0u);
}
//---------------------------------------------------------------------------
TEST(KMeansTranslator, ANullCoordinateIsRefused) {
    // One NULL among four points must fail the whole query, with one worker and with eight,
    // instead of dropping the point.
    std::vector<Point> points{{0, 0.0}, {1, std::nullopt}, {2, 5.0}, {3, 6.0}};
    for (uint32_t workers : {1u, 8u}) {
        RunOutcome outcome = runKMeans(points, 2, workers);
        EXPECT_EQ(outcome.sqlState, "23502") << "the cast to the dimension's double that cannot be NULL";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
