/*
 * Tests the k-d tree build from its single phases up to whole builds. Tuples stay where they were
 * stored and the build permutes the pointers in op.tree. Large ranges pass through global steps
 * first: nextKdStep takes a range, prepareSelection cuts it into pieces, pivot choice and
 * partition job repeat until dropSide returns false, then the merge job and finishKdStep place the
 * node and queue its children. What remains becomes subtree tasks for the last job. Results are
 * checked for lost pointers, for the order of the tree and against a plain filter over the points.
 */
#include "rts/operator/KdTreeOperator.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/execution/PlanTestSupport.hpp"
#include "rts/operator/KdTreeTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <cstddef>
#include <memory>
#include <algorithm>
#include <random>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace kdtreeoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
using namespace talvo::kdtreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How the coordinates of a case are drawn
enum class Distribution {
    /// Uniform over a large domain
    Uniform,
    /// Most points on few values, the rest spread out
    Skewed,
    /// All points equal
    Equal
};
//---------------------------------------------------------------------------
std::vector<KdPoint> makePoints(uint64_t count, Distribution distribution, uint32_t seed)
// Points with ids 0 .. count - 1
{
    std::mt19937_64 random(seed);
    std::vector<KdPoint> points(count);
    for (uint64_t index = 0; index < count; ++index) {
        KdPoint& point = points[index];
        point.id = index;
        // Both coordinates are drawn independently from the same distribution.
        for (auto& coordinate : point.coordinates) {
            switch (distribution) {
                case Distribution::Uniform: coordinate = static_cast<int64_t>(random() % 1000000); break;
                // Seven of eight draws give a value from 0 to 3, the others one below 100000.
                // Medians thus fall among many equal values, where a partition pass separates
                // little.
                case Distribution::Skewed: coordinate = (random() % 8) ? static_cast<int64_t>(random() % 4) : static_cast<int64_t>(random() % 100000); break;
                // With equal points no pivot separates anything, so the selection must end without
                // progress by value.
                case Distribution::Equal: coordinate = 7; break;
            }
        }
    }
    return points;
}
//---------------------------------------------------------------------------
/// A k-d tree operator over test points in the test's transaction
struct KdTreeOperatorTest : OperatorTest {
    KdTreeRun run;
    /// The operator's storage in generated code's state
    alignas(KdTreeOperator) uint8_t storage[sizeof(KdTreeOperator)];
    // The storage is plain bytes and no constructor runs for it. The reference may be used once
    // initOperator in the constructor below has filled it.
    KdTreeOperator& op = *reinterpret_cast<KdTreeOperator*>(storage);

    KdTreeOperatorTest() { run.initOperator(op); }
    // This body runs before the members are destroyed, so run and the storage are still there for
    // destroy.
    ~KdTreeOperatorTest() override { KdTreeOperator::destroy(&op); }

    /// Stores the points as the operator's tuples and fills the tree with them in storing order
    void load(const std::vector<KdPoint>& points) {
        std::vector<KdTreeOperator::Slot> stored;
        for (const KdPoint& point : points) {
            // The tuples go straight into the operator's memory, without a collector. The slots
            // keep these addresses, so they are valid until the operator is cleared or destroyed.
            auto* tuple = op.tuples.append(sizeof(KdPoint));
            std::memcpy(tuple, &point, sizeof(KdPoint));
            stored.push_back(reinterpret_cast<KdTreeOperator::Slot>(tuple));
        }
        // No merge has counted the tuples, so the size is set by hand. It must come before
        // allocateTree, which takes the number of slots from it.
        op.size = points.size();
        KdTreeOperator::allocateTree(&op);
        std::copy(stored.begin(), stored.end(), op.tree);
    }
    /// Builds one tree over all tuples
    void buildSingle(unsigned workers) {
        // prepareSingleKdTree reads the size to choose between a global step and a single subtree
        // task, so load must have run before.
        KdTreeOperator::prepareSingleKdTree(&op);
        buildKdTree(op, workers, transaction);
    }
};
//---------------------------------------------------------------------------
/// An operator function over (operator, job storage or morsel)
using KdOperatorFunction = void (*)(KdTreeOperator*, uint8_t*);
//---------------------------------------------------------------------------
/// The functions through which a plan's steps drive one job of the
/// operator: set up in the job area, one morsel from the start of the local
/// state, destroyed in the continuation
template <KdOperatorFunction Setup, KdOperatorFunction Execute, KdOperatorFunction Destroy>
struct KdPlanJob {
    static void setup(uint8_t* op, uint8_t* job) { Setup(reinterpret_cast<KdTreeOperator*>(op), job); }
    // local is the address of the worker's local state, not the morsel. The state begins with the
    // morsel, which is itself a pointer, so one more load leads to what the job handed out.
    static void execute(uint8_t* op, uint8_t* local) { Execute(reinterpret_cast<KdTreeOperator*>(op), *reinterpret_cast<uint8_t**>(local)); }
    static void destroy(uint8_t* op, uint8_t* job) { Destroy(reinterpret_cast<KdTreeOperator*>(op), job); }
    static inline const RuntimeFunctionDescriptor setupDescriptor = RuntimeFunctionDescriptor::describe("setup", &setup, 0);
    static inline const RuntimeFunctionDescriptor executeDescriptor = RuntimeFunctionDescriptor::describe("execute", &execute, 0);
    static inline const RuntimeFunctionDescriptor destroyDescriptor = RuntimeFunctionDescriptor::describe("destroy", &destroy, 0);

    /// A plan whose one parallel step runs the job over op on all workers
    static std::unique_ptr<ExecutionPlan> plan(KdTreeOperator& op) {
        // Numbers start at 1 because a step returns 0 when no other step follows it.
        constexpr uint32_t initState = 1, first = 2, continuation = 3, localInit = 4, localDestroy = 5, body = 6, destroyState = 7;
        plantest::PlanBuilder builder;
        builder.addConstantStep(initState, 0);
        builder.addStep(first, [&](plantest::PlanBuilder::Step& s) {
            s.call(ExecutionPlan::Descriptors::setupParallelWork, {s.state.id, s.i32(localInit), s.i32(localDestroy), s.i32(0), s.i32(0)});
            // The plan holds the operator's address as a constant, so the operator may not move or
            // die before the plan's last run. The job itself is built in the plan's own state.
            s.call(setupDescriptor, {s.address(&op), s.stateByte(offsetof(GlobalStateHeader, jobArea))});
            // The flag is set after setup has returned, so a 1 means that the area holds a live
            // job. The continuation sets it back after the destroy call for the same reason.
            s.storeStateByte(offsetof(GlobalStateHeader, jobConstructed), 1);
            s.call(ExecutionPlan::Descriptors::setupParallelStep, {s.state.id, s.i32(continuation)});
            // The parallel step goes on with body, which the workers run per morsel; the
            // continuation was registered just before and follows once they are done.
            return s.i32(body);
        });
        builder.addStep(body, [&](plantest::PlanBuilder::Step& s) {
            s.call(executeDescriptor, {s.address(&op), s.local.id});
            return s.i32(0);
        });
        builder.addConstantStep(localInit, 0);
        builder.addConstantStep(localDestroy, 0);
        builder.addStep(continuation, [&](plantest::PlanBuilder::Step& s) {
            // Teardown reverses the first step: the job goes first, then the parallel work around
            // it. The job area is then free, so the same plan can run again.
            s.call(destroyDescriptor, {s.address(&op), s.stateByte(offsetof(GlobalStateHeader, jobArea))});
            s.storeStateByte(offsetof(GlobalStateHeader, jobConstructed), 0);
            s.call(ExecutionPlan::Descriptors::cleanupParallelWork, {s.state.id});
            return s.i32(0);
        });
        builder.addConstantStep(destroyState, 0);
        auto result = builder.finish();
        // The jobArea and jobConstructed offsets above count from the start of the state, so the
        // state has to begin with a full GlobalStateHeader.
        result->stateSize = sizeof(GlobalStateHeader) + 64;
        result->localStateSlotSize = 65;
        result->initStateStep = initState;
        result->firstStep = first;
        result->destroyStateStep = destroyState;
        return result;
    }
};
//---------------------------------------------------------------------------
/// The plans of the three jobs
using KdPartitionPlan = KdPlanJob<&KdTreeOperator::setupPartitionJob, &KdTreeOperator::executePartitionJob, &KdTreeOperator::destroyPartitionJob>;
using KdMergePlan = KdPlanJob<&KdTreeOperator::setupMergeJob, &KdTreeOperator::executeMergeJob, &KdTreeOperator::destroyMergeJob>;
using KdSubtreePlan = KdPlanJob<&KdTreeOperator::setupSubtreeJob, &KdTreeOperator::executeSubtreeJob, &KdTreeOperator::destroySubtreeJob>;
//---------------------------------------------------------------------------
void runKdPlan(ExecutionPlan& plan)
// A run in a transaction of its own, whose pool the run resets, on the process-wide scheduler
{
    Transaction transaction(nullptr);
    test::RecordingGroup group;
    PlanExecution run(plan, 1);
    run.start(group, &transaction, 1);
    scheduleTaskGroup(group);
    // The tasks use the group, the run and the transaction, all local to this function, so it may
    // not return before they are done.
    group.wait();
    // A failed ASSERT leaves just this helper; the calling test goes on with its next statement.
    ASSERT_FALSE(group.reported) << group.reported->what();
}
//---------------------------------------------------------------------------
/// The scheduler kinds with eight workers
class KdTreeSchedulerTest : public test::ScheduledTaskGroupTest {
    protected:
    void SetUp() override {
        ScheduledTaskGroupTest::SetUp();
        parallel.emplace("parallel", "8");
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, BandLookupsEqualANestedLoopFilter) {
    struct Case {
        uint64_t count;
        Distribution distribution;
        unsigned workers;
    };
    // The counts sit at the edges of the build: nothing, a single node, one child, and both sides
    // of the 5000 tuples from which global steps start. The large ones need several levels of
    // global steps, and the equal points check that ties end the selection.
    const Case cases[] = {
        {0, Distribution::Uniform, 1},
        {1, Distribution::Uniform, 8},
        {2, Distribution::Skewed, 1},
        {4999, Distribution::Uniform, 8},
        {5000, Distribution::Skewed, 1},
        {23456, Distribution::Equal, 8},
        {60001, Distribution::Skewed, 8},
        {1500000, Distribution::Skewed, 8},
        {2000000, Distribution::Uniform, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " points, distribution " << static_cast<int>(c.distribution) << ", " << c.workers << " workers");
        // The cases share one operator, so the tuples and tasks of the case before must go first.
        KdTreeOperator::clear(&op);
        auto points = makePoints(c.count, c.distribution, static_cast<uint32_t>(c.count));
        load(points);
        buildSingle(c.workers);
        ASSERT_EQ(KdTreeOperator::getSize(&op), c.count);
        // Two separate properties: no pointer was lost or doubled, and the nodes split their
        // ranges correctly. A tree with a tuple missing could still be in order.
        expectPermutationOfTuples(op.tree, op.tree + c.count, c.count);
        expectKdTree(op.tree, 0, c.count);
        std::mt19937_64 random(c.count + 1);
        for (unsigned query = 0; query < 12; ++query) {
            int64_t domain = c.distribution == Distribution::Uniform ? 1000000 : 100000;
            KdBox box;
            for (unsigned d = 0; d < kdDimensions; ++d) {
                // Every third query is wide, up to half the domain to either side, the others up
                // to a fiftieth: 500000 against 20000 for uniform points. The + 1 includes the
                // upper limit in the draw.
                int64_t a = static_cast<int64_t>(random() % domain), width = static_cast<int64_t>(random() % (domain / (query % 3 == 0 ? 2 : 50) + 1));
                // Query 0 is fixed at 0 to 4, around the frequent values of the skewed points, so
                // about three quarters of them match. For the equal points, all at 7, the same box
                // must find nothing. Other boxes may begin below 0, where no point lies.
                box.low[d] = query == 0 ? 0 : a - width;
                box.high[d] = query == 0 ? 4 : a + width;
            }
            auto found = bandLookup(op.tree, 0, c.count, box);
            // The lookup returns ids in tree order. Sorting makes them comparable with the filter
            // and puts a doubled id next to itself, where adjacent_find sees it.
            std::sort(found.begin(), found.end());
            EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end()) << "a match arrived twice";
            EXPECT_EQ(found, nestedLoopBand(points, box)) << "query " << query;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, SmallTrees) {
    // One tuple is the tree; of two the node is the smaller and the right child the other
    load(makePoints(1, Distribution::Uniform, 1));
    buildSingle(1);
    EXPECT_EQ(pointAt(op.tree, 0).id, 0u);

    KdTreeOperator::clear(&op);
    std::vector<KdPoint> two(2);
    // The coordinates disagree on which point is smaller: x says the second, 3 against 9, and y
    // the first, 1 against 5. The root splits on x, so id 1 has to move to slot 0.
    two[0] = {{9, 1}, 0};
    two[1] = {{3, 5}, 1};
    load(two);
    buildSingle(1);
    EXPECT_EQ(pointAt(op.tree, 0).id, 1u);
    EXPECT_EQ(pointAt(op.tree, 1).id, 0u);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, FewerThan5000TuplesAreOneSubtreeTask) {
    load(makePoints(4999, Distribution::Uniform, 3));
    KdTreeOperator::prepareSingleKdTree(&op);
    // Below the limit prepareSingleKdTree has already queued the whole range as a subtree task, so
    // no global step is left to take.
    EXPECT_FALSE(KdTreeOperator::nextKdStep(&op));
    EXPECT_EQ(op.subtreeCount.load(), 1u);
    EXPECT_EQ(op.subtrees[0].end, 4999u);
    EXPECT_EQ(op.subtrees[0].wholeSubtree, 1);

    KdTreeOperator::clear(&op);
    load(makePoints(5000, Distribution::Uniform, 3));
    KdTreeOperator::prepareSingleKdTree(&op);
    EXPECT_EQ(op.subtreeCount.load(), 0u);
    ASSERT_TRUE(KdTreeOperator::nextKdStep(&op));
    // The median slot of n tuples is (n - 1) / 2 rounded down, here 4999 / 2 = 2499. For an even
    // count this is the lower of the two middle slots.
    EXPECT_EQ(op.medianIndex, 2499u);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, GlobalStepPlacesTheMedianAndQueuesTheChildren) {
    // Pieces of 5000 pointers; every tuple before the median slot is at most
    // the node, every one after at least
    auto points = makePoints(12345, Distribution::Skewed, 5);
    load(points);
    KdTreeOperator::prepareSingleKdTree(&op);
    ASSERT_TRUE(KdTreeOperator::nextKdStep(&op));
    KdTreeOperator::prepareSelection(&op);
    ASSERT_EQ(op.pieces.size(), 3u);
    // 12345 tuples fill two pieces, and the third gets the remaining 2345.
    EXPECT_EQ(op.pieces[2].end - op.pieces[2].first, 2345);
    unsigned passes = 0;
    // One pass partitions the pieces around a pivot. dropSide then discards the side without the
    // median and returns true while another pass is needed. The job must have finished before,
    // since dropSide judges its result.
    do {
        KdTreeOperator::selectGlobalPivot(&op);
        runKdJob(op, &KdTreeOperator::setupPartitionJob, &KdTreeOperator::executePartitionJob, &KdTreeOperator::destroyPartitionJob, 4, transaction);
        ++passes;
    } while (KdTreeOperator::dropSide(&op));
    // Merging comes once, after the last pass: up to then the tuples are partitioned within their
    // pieces, and the range as a whole has no order around the median.
    runKdJob(op, &KdTreeOperator::setupMergeJob, &KdTreeOperator::executeMergeJob, &KdTreeOperator::destroyMergeJob, 4, transaction);
    uint64_t m = op.medianIndex;
    // The root is at depth 0 and compares coordinate 0. Equal values may lie on both sides of the
    // slot, which is why the checks below allow equality.
    int64_t median = pointAt(op.tree, m).coordinates[0];
    for (uint64_t index = 0; index < 12345; ++index) {
        int64_t value = pointAt(op.tree, index).coordinates[0];
        if (index < m) ASSERT_LE(value, median) << index;
        if (index > m) ASSERT_GE(value, median) << index;
    }
    // Moves the median from slot m to slot 0, where the node of a range lies. With m = 6172 the
    // left child gets the slots 1 to 6172 and the right child 6173 to 12344, 6172 tuples each.
    KdTreeOperator::finishKdStep(&op);
    EXPECT_EQ(pointAt(op.tree, 0).coordinates[0], median);
    // Children at depth 1 of a range of at least 5000 are global steps, the left popped first
    ASSERT_EQ(op.steps.size(), 2u);
    // The steps are taken from the back, so the left child lies behind the right one.
    EXPECT_EQ(op.steps[1].begin, 1u);
    EXPECT_EQ(op.steps[1].end, m + 1);
    EXPECT_EQ(op.steps[0].begin, m + 1);
    EXPECT_EQ(op.steps[0].depth, 1u);
    EXPECT_GE(passes, 1u);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, GroupsBuildOneTreeEach) {
    // Four groups select the many-groups mode, three do not; empty groups are
    // ignored and groups of one tuple are leaves
    struct Case {
        std::vector<uint64_t> sizes;
        uint8_t manyGroups;
        unsigned workers;
    };
    // The mode depends on the announced number, in which empty groups count: the first case has
    // three groups, the second five. The last case has many groups that are far too small for a
    // global step.
    const Case cases[] = {
        {{7000, 0, 1}, 0, 8},
        {{1, 12000, 0, 3, 9000}, 1, 8},
        {{20000, 30000, 1}, 0, 1},
        {std::vector<uint64_t>(1500, 7), 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " groups");
        KdTreeOperator::clear(&op);
        uint64_t total = 0;
        for (uint64_t size : c.sizes) total += size;
        auto points = makePoints(total, Distribution::Skewed, static_cast<uint32_t>(total));
        load(points);
        // This takes the place of prepareSingleKdTree and must come before the pushes, as it
        // decides how they are queued.
        EXPECT_EQ(KdTreeOperator::treeFromGroups(&op, c.sizes.size()), c.manyGroups);
        uint64_t begin = 0;
        for (uint64_t size : c.sizes) {
            // The groups lie back to back in the tree. An empty one is pushed with begin equal to
            // end and must leave no task behind.
            KdTreeOperator::pushBackGroup(&op, begin, begin + size);
            begin += size;
        }
        buildKdTree(op, c.workers, transaction);
        expectPermutationOfTuples(op.tree, op.tree + total, total);
        begin = 0;
        for (uint64_t size : c.sizes) {
            expectKdTree(op.tree, begin, begin + size);
            // A box without set bounds contains every point, so the lookup has to visit the whole
            // group and return exactly its size.
            KdBox all;
            auto found = bandLookup(op.tree, begin, begin + size, all);
            EXPECT_EQ(found.size(), size);
            begin += size;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, SubtreeJobSplitsIntoEnoughTasks) {
    // 4999 tuples are one task, split in array order until 1,000 tasks exist;
    // a split task only places its node and its children wait for it
    load(makePoints(4999, Distribution::Uniform, 11));
    KdTreeOperator::prepareSingleKdTree(&op);
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    KdTreeOperator::setupSubtreeJob(&op, area);
    uint64_t count = op.subtreeCount.load();
    // A split keeps its task for the node and adds one for each child, so the count grows by two:
    // 1, 3, 5 and so on. It passes 1000 after 500 splits, at 1001.
    EXPECT_GE(count, 1000u);
    EXPECT_LE(count, 1001u);
    EXPECT_EQ(op.subtrees[0].wholeSubtree, 0);
    EXPECT_EQ(op.subtrees[0].parentOffset, 0);
    // The right child is queued before the left one. The root's median is slot 2499, so the right
    // child starts at 2500 and the left child ends there.
    EXPECT_EQ(op.subtrees[1].begin, 2500u);
    EXPECT_EQ(op.subtrees[1].parentOffset, -1);
    EXPECT_EQ(op.subtrees[2].end, 2500u);
    // Offsets lead from a task back to its parent in the array: task 2 minus 2 is task 0, the
    // root. The root itself has 0, as it waits for nobody.
    EXPECT_EQ(op.subtrees[2].parentOffset, -2);
    EXPECT_EQ(op.subtrees[count - 1].wholeSubtree, 1);
    // Nothing is executed here, yet every task is handed out. Picking therefore does not wait for
    // a parent; that wait belongs to the execution.
    auto morsels = pickAllConcurrently<uint8_t*>(*reinterpret_cast<JobBase*>(area), testThreadCount());
    std::set<uint8_t*> distinct(morsels.begin(), morsels.end());
    EXPECT_EQ(morsels.size(), count);
    EXPECT_EQ(distinct.size(), count);
    KdTreeOperator::destroySubtreeJob(&op, area);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, ScanJobHandsOutEveryTuple) {
    // No build runs before the scan: the job reads the stored tuples and not the tree.
    load(makePoints(3000, Distribution::Uniform, 2));
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    KdTreeOperator::ScanJob::init(area, &op);
    auto& job = *reinterpret_cast<JobBase*>(area);
    uint64_t bytes = 0;
    for (auto& morsel : pickAll<TupleMaterializationChunked::Morsel>(job)) bytes += static_cast<uint64_t>(morsel.end - morsel.begin);
    EXPECT_EQ(bytes, 3000 * sizeof(KdPoint));
    job.~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, ClearReturnsTheBuildAndAllowsAnother) {
    load(makePoints(20000, Distribution::Uniform, 4));
    buildSingle(2);
    KdTreeOperator::clear(&op);
    EXPECT_EQ(KdTreeOperator::getSize(&op), 0u);
    EXPECT_EQ(KdTreeOperator::getTree(&op), nullptr);
    EXPECT_EQ(op.subtreeCount.load(), 0u);
    // The tuple memory has to go as well; otherwise a scan after the next load would return old
    // tuples too.
    EXPECT_EQ(op.tuples.head, nullptr);
    // The second build is smaller and stays below the limit for global steps, so steps or tasks
    // left from the first one would refer to slots behind its end.
    auto points = makePoints(777, Distribution::Skewed, 4);
    load(points);
    buildSingle(2);
    expectKdTree(op.tree, 0, 777);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, DimensionArea) {
    EXPECT_EQ(KdTreeOperator::descriptorSize(3), 20u);
    uint8_t* area = KdTreeOperator::allocateDimensionArea(3);
    uint32_t n;
    // The area begins with the number of dimensions as a 32-bit value. memcpy reads it without
    // relying on the alignment of the bytes.
    std::memcpy(&n, area, sizeof(n));
    EXPECT_EQ(n, 3u);
}
//---------------------------------------------------------------------------
TEST_F(KdTreeOperatorTest, TreeBeyondMemoryFailsWith53200) {
    expectOutOfMemoryInChild([this] {
        // 2^40 slots of 8 bytes are 8 TiB. The size is set without any tuples, so the tree
        // allocation is what fails.
        op.size = uint64_t(1) << 40;
        KdTreeOperator::allocateTree(&op);
    });
}
//---------------------------------------------------------------------------
TEST_P(KdTreeSchedulerTest, BuildOnEightWorkers) {
    // The build as plan steps drive it: every job runs in a parallel step of
    // the scheduler, the subtree tasks waiting for their parents' nodes
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    KdTreeRun kdRun;
    alignas(KdTreeOperator) uint8_t storage[sizeof(KdTreeOperator)];
    auto& op = *reinterpret_cast<KdTreeOperator*>(storage);
    kdRun.initOperator(op);
    auto points = makePoints(400000, Distribution::Skewed, 77);
    for (const KdPoint& point : points) std::memcpy(op.tuples.append(sizeof(KdPoint)), &point, sizeof(KdPoint));
    op.size = points.size();
    KdTreeOperator::allocateTree(&op);
    uint64_t index = 0;
    // Fills the tree from the chunks. The tuples have one size and lie without gaps up to the
    // write position, so a fixed stride finds each of them.
    for (auto* chunk = op.tuples.head; chunk; chunk = chunk->next)
        for (char* tuple = chunk->data(); tuple < chunk->writePosition; tuple += sizeof(KdPoint)) op.tree[index++] = reinterpret_cast<KdTreeOperator::Slot>(tuple);
    ASSERT_EQ(index, points.size());

    // The plans are made once and run many times; each run sets up its job anew from the
    // operator's current state.
    auto partitionPlan = KdPartitionPlan::plan(op), mergePlan = KdMergePlan::plan(op), subtreePlan = KdSubtreePlan::plan(op);
    KdTreeOperator::prepareSingleKdTree(&op);
    unsigned steps = 0;
    while (KdTreeOperator::nextKdStep(&op)) {
        ++steps;
        KdTreeOperator::prepareSelection(&op);
        do {
            KdTreeOperator::selectGlobalPivot(&op);
            // The run returns after its last task, so dropSide works on the finished partition.
            runKdPlan(*partitionPlan);
        } while (KdTreeOperator::dropSide(&op));
        runKdPlan(*mergePlan);
        KdTreeOperator::finishKdStep(&op);
    }
    // Seven steps are three full levels, 1 + 2 + 4. The eight ranges left have about 50000 tuples
    // each and go to the subtree tasks, although they are above the limit of 5000.
    EXPECT_EQ(steps, 7u);
    runKdPlan(*subtreePlan);

    KdBox box;
    box.low[0] = 0;
    box.high[0] = 2;
    box.low[1] = 1;
    box.high[1] = 30000;
    expectTreeAnswersBand(op.tree, points, box);
    // This fixture owns no operator, so the test destroys it itself, while the transaction and its
    // scope are still open.
    KdTreeOperator::destroy(&op);
}
// The same build runs under both scheduler kinds, which may order the subtree tasks differently;
// the result must be correct under either.
INSTANTIATE_TEST_SUITE_P(Default, KdTreeSchedulerTest, ::testing::Values("default"));
INSTANTIATE_TEST_SUITE_P(Stride, KdTreeSchedulerTest, ::testing::Values("stride"));
//---------------------------------------------------------------------------
TEST(KdTreeOperator, Registered) {
    typetest::expectRegistered("KdTreeOperator",
                               {&KdTreeOperator::Descriptors::init, &KdTreeOperator::Descriptors::destroy, &KdTreeOperator::Descriptors::clear, &KdTreeOperator::Descriptors::getTree, &KdTreeOperator::Descriptors::getSize,
                                &KdTreeOperator::Descriptors::prepareSingleKdTree, &KdTreeOperator::Descriptors::treeFromGroups, &KdTreeOperator::Descriptors::pushBackGroup, &KdTreeOperator::Descriptors::nextKdStep,
                                &KdTreeOperator::Descriptors::finishKdStep, &KdTreeOperator::Descriptors::prepareSelection, &KdTreeOperator::Descriptors::selectGlobalPivot, &KdTreeOperator::Descriptors::dropSide,
                                &KdTreeOperator::Descriptors::setupPartitionJob, &KdTreeOperator::Descriptors::executePartitionJob, &KdTreeOperator::Descriptors::destroyPartitionJob,
                                &KdTreeOperator::Descriptors::setupMergeJob, &KdTreeOperator::Descriptors::executeMergeJob, &KdTreeOperator::Descriptors::destroyMergeJob,
                                &KdTreeOperator::Descriptors::setupSubtreeJob, &KdTreeOperator::Descriptors::executeSubtreeJob, &KdTreeOperator::Descriptors::destroySubtreeJob,
                                &KdTreeOperator::Descriptors::allocateTree});
    typetest::expectRegistered("KdTreeOperator::ScanJob", {&KdTreeOperator::ScanJob::Descriptors::init});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
