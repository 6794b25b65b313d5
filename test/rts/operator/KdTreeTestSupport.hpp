#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::kdtreetest {
//---------------------------------------------------------------------------
/// The dimensions of the test points
constexpr unsigned kdDimensions = 2;
//---------------------------------------------------------------------------
/// A build tuple of the tests
struct KdPoint {
    /// The coordinates
    int64_t coordinates[kdDimensions];
    /// A number unique among the points
    uint64_t id;
};
//---------------------------------------------------------------------------
/// A band: low <= coordinate <= high on every dimension
struct KdBox {
    /// The lower bounds
    int64_t low[kdDimensions] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
    /// The upper bounds
    int64_t high[kdDimensions] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()};

    /// Whether the point lies in the band
    bool contains(const KdPoint& point) const {
        for (unsigned d = 0; d < kdDimensions; ++d)
            if (point.coordinates[d] < low[d] || point.coordinates[d] > high[d]) return false;
        return true;
    }
};
//---------------------------------------------------------------------------
/// The point of a tuple pointer
inline const KdPoint& pointOf(const uint8_t* tuple) { return *reinterpret_cast<const KdPoint*>(tuple); }
/// The point in a slot of the tree
inline const KdPoint& pointAt(KdTreeOperator::Slot* tree, uint64_t index) { return pointOf(tree[index]); }
//---------------------------------------------------------------------------
/// The comparator of the dimension in the closure's context, as generated code provides it
inline int32_t compareKdPoints(FunctionHandle* closure, uint64_t a, uint64_t b) {
    auto dimension = reinterpret_cast<uintptr_t>(closure->context);
    int64_t x = reinterpret_cast<const KdPoint*>(a)->coordinates[dimension], y = reinterpret_cast<const KdPoint*>(b)->coordinates[dimension];
    return (x > y) - (x < y);
}
//---------------------------------------------------------------------------
/// The three-way partition function, as generated code provides it
inline uint32_t partitionKdPoints(FunctionHandle* /*closure*/, uint64_t first, uint64_t end, uint64_t bounds, uint64_t dimension, uint64_t pivot, uint64_t /*unused*/) {
    auto** begin = reinterpret_cast<uint8_t**>(first);
    auto** stop = reinterpret_cast<uint8_t**>(end);
    uint32_t d = *reinterpret_cast<uint32_t*>(dimension);
    int64_t value = reinterpret_cast<const KdPoint*>(pivot)->coordinates[d];
    uint8_t** less = begin;
    uint8_t** current = begin;
    uint8_t** greater = stop;
    while (current < greater) {
        int64_t x = pointOf(*current).coordinates[d];
        if (x < value)
            std::swap(*less++, *current++);
        else if (x > value)
            std::swap(*current, *--greater);
        else
            ++current;
    }
    auto** pair = reinterpret_cast<uint8_t***>(bounds);
    pair[0] = less;
    pair[1] = greater;
    return 0;
}
//---------------------------------------------------------------------------
/// The compiled code of the tests: comparator id d compares dimension d,
/// every k-d tree function id is the partition function
class KdTreeTestBackend : public Backend {
    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>&, const uint32_t*, uint32_t) override { return true; }

    public:
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override {
        if (signature == CallSignature::Comparator) {
            handle.entry = reinterpret_cast<void*>(&compareKdPoints);
            handle.context = reinterpret_cast<void*>(uintptr_t(functionId));
        } else if (signature == CallSignature::KdTree) {
            handle.entry = reinterpret_cast<void*>(&partitionKdPoints);
            handle.context = nullptr;
        }
        return handle;
    }
};
//---------------------------------------------------------------------------
/// A plan run whose code holds the test functions
struct KdTreeRun {
    ExecutionPlan plan;
    std::unique_ptr<PlanExecution> run;
    /// The global state's header as generated code hands it to the operator
    GlobalStateHeader header{};

    KdTreeRun() {
        plan.backend = std::make_unique<KdTreeTestBackend>();
        run = std::make_unique<PlanExecution>(plan, 1);
        header.plan = &plan;
    }
    /// Initialises an operator over two dimensions as generated code does
    void initOperator(KdTreeOperator& op) {
        uint32_t descriptor[2 + kdDimensions] = {kdDimensions, 77, 0, 1};
        KdTreeOperator::init(&op, reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(descriptor));
    }
};
//---------------------------------------------------------------------------
/// Runs a job of the operator: set up, every morsel executed by workers
/// threads in the transaction, destroyed
inline void runKdJob(KdTreeOperator& op, void (*setup)(KdTreeOperator*, uint8_t*), void (*execute)(KdTreeOperator*, uint8_t*), void (*destroy)(KdTreeOperator*, uint8_t*), unsigned workers, Transaction& transaction) {
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    setup(&op, area);
    auto& job = *reinterpret_cast<JobBase*>(area);
    auto work = [&](uint32_t worker) {
        TransactionContextScope scope(&transaction);
        uint8_t* morsel;
        while (job.pickStaticMorsel(worker, &morsel) == PickResult::Picked) execute(&op, morsel);
    };
    if (workers == 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        for (unsigned worker = 0; worker < workers; ++worker) threads.emplace_back(work, worker);
        for (auto& thread : threads) thread.join();
    }
    destroy(&op, area);
}
//---------------------------------------------------------------------------
/// Builds the prepared trees as generated code drives the build: global
/// steps with their selection passes, then the subtree job
inline void buildKdTree(KdTreeOperator& op, unsigned workers, Transaction& transaction) {
    while (KdTreeOperator::nextKdStep(&op)) {
        KdTreeOperator::prepareSelection(&op);
        do {
            KdTreeOperator::selectGlobalPivot(&op);
            runKdJob(op, &KdTreeOperator::setupPartitionJob, &KdTreeOperator::executePartitionJob, &KdTreeOperator::destroyPartitionJob, workers, transaction);
        } while (KdTreeOperator::dropSide(&op));
        runKdJob(op, &KdTreeOperator::setupMergeJob, &KdTreeOperator::executeMergeJob, &KdTreeOperator::destroyMergeJob, workers, transaction);
        KdTreeOperator::finishKdStep(&op);
    }
    runKdJob(op, &KdTreeOperator::setupSubtreeJob, &KdTreeOperator::executeSubtreeJob, &KdTreeOperator::destroySubtreeJob, workers, transaction);
}
//---------------------------------------------------------------------------
/// Expects the slots to hold the points with ids 0 .. count - 1, each once
inline void expectPermutationOfTuples(KdTreeOperator::Slot* first, KdTreeOperator::Slot* end, uint64_t count) {
    ASSERT_EQ(static_cast<uint64_t>(end - first), count);
    std::vector<uint8_t> seen(count);
    for (auto* slot = first; slot < end; ++slot) {
        ASSERT_NE(*slot, nullptr);
        uint64_t id = pointOf(*slot).id;
        ASSERT_LT(id, count);
        ASSERT_FALSE(seen[id]) << "tuple " << id << " twice";
        seen[id] = 1;
    }
}
//---------------------------------------------------------------------------
/// Expects tree[begin, end) to be a k-d tree of the layout: every node lies
/// within the bounds its ancestors set on their dimensions
inline void expectKdTree(KdTreeOperator::Slot* tree, uint64_t begin, uint64_t end) {
    struct Range {
        uint64_t begin, end;
        uint32_t depth;
        KdBox bounds;
    };
    std::vector<Range> stack;
    if (begin < end) stack.push_back({begin, end, 0, {}});
    while (!stack.empty()) {
        Range range = stack.back();
        stack.pop_back();
        const KdPoint& node = pointAt(tree, range.begin);
        ASSERT_TRUE(range.bounds.contains(node)) << "node at " << range.begin;
        uint64_t median = (range.begin + range.end - 1) / 2;
        uint32_t d = range.depth % kdDimensions;
        if (range.begin + 1 < median + 1) {
            Range left{range.begin + 1, median + 1, range.depth + 1, range.bounds};
            left.bounds.high[d] = node.coordinates[d];
            stack.push_back(left);
        }
        if (median + 1 < range.end) {
            Range right{median + 1, range.end, range.depth + 1, range.bounds};
            right.bounds.low[d] = node.coordinates[d];
            stack.push_back(right);
        }
    }
}
//---------------------------------------------------------------------------
/// The ids of the points of tree[begin, end) in the band, found by walking
/// the tree as generated code probes it
inline std::vector<uint64_t> bandLookup(KdTreeOperator::Slot* tree, uint64_t begin, uint64_t end, const KdBox& box) {
    std::vector<uint64_t> found;
    struct Range {
        uint64_t begin, end;
        uint32_t depth;
    };
    std::vector<Range> stack;
    if (begin < end) stack.push_back({begin, end, 0});
    while (!stack.empty()) {
        Range range = stack.back();
        stack.pop_back();
        const KdPoint& node = pointAt(tree, range.begin);
        if (box.contains(node)) found.push_back(node.id);
        uint64_t median = (range.begin + range.end - 1) / 2;
        uint32_t d = range.depth % kdDimensions;
        if (range.begin + 1 < median + 1 && box.low[d] <= node.coordinates[d]) stack.push_back({range.begin + 1, median + 1, range.depth + 1});
        if (median + 1 < range.end && box.high[d] >= node.coordinates[d]) stack.push_back({median + 1, range.end, range.depth + 1});
    }
    return found;
}
//---------------------------------------------------------------------------
/// The ids of the points in the band, in ascending order, by a nested loop
inline std::vector<uint64_t> nestedLoopBand(const std::vector<KdPoint>& points, const KdBox& box) {
    std::vector<uint64_t> found;
    for (const KdPoint& point : points)
        if (box.contains(point)) found.push_back(point.id);
    return found;
}
//---------------------------------------------------------------------------
/// Expects the tree over all points to hold each once in the layout and to
/// answer the band as a nested loop does
inline void expectTreeAnswersBand(KdTreeOperator::Slot* tree, const std::vector<KdPoint>& points, const KdBox& box) {
    expectPermutationOfTuples(tree, tree + points.size(), points.size());
    expectKdTree(tree, 0, points.size());
    auto found = bandLookup(tree, 0, points.size(), box);
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end()) << "a match arrived twice";
    EXPECT_EQ(found, nestedLoopBand(points, box));
}
//---------------------------------------------------------------------------
/// Runs grow in a child process limited to 1 GiB of address space beyond
/// its current size and expects it to fail with 53200 rather than crash
template <class Grow>
void expectOutOfMemoryInChild(Grow&& grow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the address-space limit conflicts with the sanitizer's shadow memory";
#else
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first field of statm is the address space's size in pages
        uint64_t pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
            fclose(statm);
        }
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t(1) << 30));
        setrlimit(RLIMIT_AS, &limit);
        int code = 3;
        try {
            grow();
            code = 2;
        } catch (const RuntimeException& error) {
            code = error.getCode() == sqlstate::OutOfMemory ? 0 : 1;
        } catch (...) {
            code = 4;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another error, 2: no error, 4: another exception";
#endif
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
