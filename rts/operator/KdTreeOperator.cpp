/*
 * Builds k-d trees in place over an array of tuple pointers, and hands out partitioned hash tables
 * to merge and scan jobs. A range's median tuple moves to the range's first slot, and the rest
 * splits into a left and a right range that compare the next dimension. Large ranges are global
 * steps: nextKdStep, prepareSelection, rounds of selectGlobalPivot, partition job and dropSide,
 * then the merge job and finishKdStep, in this order, as they share the operator's fields. Smaller
 * ranges become subtree records, which setupSubtreeJob splits further and executeSubtreeJob
 * completes, one worker per record.
 */
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char kdTreeOperatorSource[] = "rts/operator/KdTreeOperator";
//---------------------------------------------------------------------------
/// A slot range [first, end)
struct KdSlotRange {
    /// The first slot
    KdTreeOperator::Slot* first;
    /// The end slot
    KdTreeOperator::Slot* end;

    /// The number of slots
    uint64_t length() const { return static_cast<uint64_t>(end - first); }
};
//---------------------------------------------------------------------------
/// The deepest stack a subtree build needs: one pending right child per level
constexpr unsigned kdSubtreeStackSize = 130;
//---------------------------------------------------------------------------
template <typename Body>
auto kdTreeGuardMemory(Body&& body)
// Runs body, turning a failed allocation of a vector into the out-of-memory error
{
    // Vector growth reports failure as std::bad_alloc; the translation gives it an SQL state.
    // Allocations from the memory pool are made outside this guard.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(kdTreeOperatorSource, "out of memory"));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void KdTreeOperator::init(KdTreeOperator* op, uint8_t* state, uint8_t* descriptor)
// Empty fields, then the closures looked up in the plan's compiled code
{
    new (op) KdTreeOperator();
    op->initHashTables();
    uint32_t words[2];
    // The descriptor starts with two 32-bit words, the dimension count and the id of the partition
    // function; from byte 8 on follows one 32-bit comparator id per dimension. Two dimensions thus
    // take 16 bytes. memcpy reads them without relying on alignment.
    std::memcpy(words, descriptor, sizeof(words));
    op->dimensionCount = words[0];
    Backend& backend = *reinterpret_cast<GlobalStateHeader*>(state)->plan->backend;
    // Sized before the loop, so each lookup can write its closure straight into its element.
    kdTreeGuardMemory([&] { op->comparators.resize(words[0]); });
    for (uint32_t index = 0; index < words[0]; ++index) {
        uint32_t id;
        std::memcpy(&id, descriptor + 8 + 4 * index, sizeof(id));
        backend.lookup(CallSignature::Comparator, id, op->comparators[index]);
    }
    backend.lookup(CallSignature::KdTree, words[1], op->partitionFunction);
}
//---------------------------------------------------------------------------
void KdTreeOperator::destroy(KdTreeOperator* op)
// Destroys the tasks and the members; the tree stays in the pool until its reset
{
    for (auto& table : op->hashTables) RobinHoodHashTable::destroy(reinterpret_cast<uint8_t*>(&table));
    // Has to precede the destructor, since it still needs the array, its count and its capacity.
    op->releaseSubtrees();
    op->tuples.destroy();
    op->~KdTreeOperator();
}
//---------------------------------------------------------------------------
void KdTreeOperator::initHashTables()
// Entry sizes follow from the collectors at their merge
{
    RobinHoodHashTable::Parameters parameters{0, 0, 0};
    for (auto& table : hashTables) RobinHoodHashTable::init(reinterpret_cast<uint8_t*>(&table), reinterpret_cast<uint8_t*>(&parameters));
    // The lists point to elements inside the collectors, so dropping the heads frees nothing.
    std::fill(std::begin(partitionLists), std::end(partitionLists), nullptr);
}
//---------------------------------------------------------------------------
void KdTreeOperator::clear(KdTreeOperator* op)
// Returns the memory of a build; the closures stay
{
    for (auto& table : op->hashTables) RobinHoodHashTable::destroy(reinterpret_cast<uint8_t*>(&table));
    op->initHashTables();
    op->tuples.clear();
    // The freed byte count is computed from size, so size must still be the value allocateTree
    // used and is reset only afterwards.
    if (op->tree) currentTransaction()->memoryPool.deallocate(op->tree, op->size * sizeof(Slot));
    op->tree = nullptr;
    op->releaseSubtrees();
    op->size = 0;
    op->steps.clear();
    op->pieces.clear();
    op->batches.clear();
}
//---------------------------------------------------------------------------
uint8_t* KdTreeOperator::allocateTree(KdTreeOperator* op)
// size pointers from the pool
{
    // The size must be final here: a collector merged later would raise it without enlarging the
    // array. The slots are not filled by this call.
    op->tree = static_cast<Slot*>(currentTransaction()->memoryPool.allocate(op->size * sizeof(Slot)));
    return reinterpret_cast<uint8_t*>(op->tree);
}
//---------------------------------------------------------------------------
uint8_t* KdTreeOperator::getTree(KdTreeOperator* op)
// The field
{
    return reinterpret_cast<uint8_t*>(op->tree);
}
//---------------------------------------------------------------------------
uint64_t KdTreeOperator::getSize(KdTreeOperator* op)
// The field
{
    return op->size;
}
//---------------------------------------------------------------------------
void KdTreeOperator::releaseSubtrees()
// Destroys the records and returns the array
{
    uint64_t count = subtreeCount.load(std::memory_order_relaxed);
    // Records hold a mutex and a condition variable, so they are destroyed one by one before their
    // memory goes back to the pool.
    for (uint64_t index = 0; index < count; ++index) subtrees[index].~KdSubtree();
    if (subtrees) currentTransaction()->memoryPool.deallocate(subtrees, subtreeCapacity * sizeof(KdSubtree));
    // With the fields back at null and 0 a second call does nothing, so callers need not know
    // whether records exist.
    subtrees = nullptr;
    subtreeCapacity = 0;
    subtreeCount.store(0, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void KdTreeOperator::reserveSubtrees(uint64_t capacity)
// A larger array; the records are constructed anew there, since no task runs yet
{
    if (capacity <= subtreeCapacity) return;
    auto& pool = currentTransaction()->memoryPool;
    auto* grown = static_cast<KdSubtree*>(pool.allocate(capacity * sizeof(KdSubtree)));
    uint64_t count = subtreeCount.load(std::memory_order_relaxed);
    // A mutex cannot be moved, so the plain fields are carried over to a fresh record.
    // parentOffset is a distance in records, not an address, and therefore stays right in the new
    // array.
    for (uint64_t index = 0; index < count; ++index) {
        KdSubtree& old = subtrees[index];
        auto* record = new (grown + index) KdSubtree();
        record->begin = old.begin;
        record->end = old.end;
        record->depth = old.depth;
        record->parentOffset = old.parentOffset;
        record->wholeSubtree = old.wholeSubtree;
        record->done.store(old.done.load(std::memory_order_relaxed), std::memory_order_relaxed);
        old.~KdSubtree();
    }
    if (subtrees) pool.deallocate(subtrees, subtreeCapacity * sizeof(KdSubtree));
    subtrees = grown;
    subtreeCapacity = capacity;
}
//---------------------------------------------------------------------------
KdTreeOperator::KdSubtree* KdTreeOperator::appendSubtree(uint64_t begin, uint64_t end, uint32_t depth, int32_t parentOffset, uint8_t wholeSubtree)
// Grows the array when full
{
    // A load and a store instead of an atomic increment: one thread appends at a time here, unlike
    // in pushBackGroup.
    uint64_t index = subtreeCount.load(std::memory_order_relaxed);
    // Growth moves the records, so pointers and references to earlier ones are stale after this
    // call. The lower bound of subtreeTaskTarget + 2 gives an array without capacity its first
    // size, which doubling alone could not.
    if (index == subtreeCapacity) reserveSubtrees(std::max<uint64_t>(2 * subtreeCapacity, subtreeTaskTarget + 2));
    auto* record = new (subtrees + index) KdSubtree();
    record->begin = begin;
    record->end = end;
    record->depth = depth;
    record->parentOffset = parentOffset;
    record->wholeSubtree = wholeSubtree;
    subtreeCount.store(index + 1, std::memory_order_relaxed);
    return record;
}
//---------------------------------------------------------------------------
void KdTreeOperator::pushBackGroup(KdTreeOperator* op, uint64_t begin, uint64_t end)
// Claims a record or a step slot by an atomic increment
{
    if (begin >= end) return;
    if (op->manyGroups) {
        // Threads may push groups at the same time, and the increment gives each its own index.
        // The array must not grow here, since another thread may be filling a record, so
        // treeFromGroups reserves the room beforehand.
        uint64_t index = op->subtreeCount.fetch_add(1, std::memory_order_relaxed);
        if (index >= op->subtreeCapacity) {
            // Takes the claim back, as releaseSubtrees would otherwise destroy a record that was
            // never constructed.
            op->subtreeCount.fetch_sub(1, std::memory_order_relaxed);
            throw RuntimeException(sqlstate::InternalError, sourceMessage(kdTreeOperatorSource, "more k-d tree groups than announced"));
        }
        auto* record = new (op->subtrees + index) KdSubtree();
        record->begin = begin;
        record->end = end;
        // A group is a tree of its own: depth 0 starts with the first dimension, and offset 0
        // means there is no parent to wait for.
        record->depth = 0;
        record->parentOffset = 0;
        record->wholeSubtree = 1;
    } else {
        // The steps were resized to the announced count. A slot that stays unclaimed keeps the
        // range [0, 0), which nextKdStep skips.
        uint64_t index = op->stepCounter.fetch_add(1, std::memory_order_relaxed);
        if (index >= op->steps.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(kdTreeOperatorSource, "more k-d tree groups than announced"));
        op->steps[index] = {begin, end, 0};
    }
}
//---------------------------------------------------------------------------
uint8_t KdTreeOperator::treeFromGroups(KdTreeOperator* op, uint64_t groupCount)
// More than three groups are subtree tasks; up to three are global steps
{
    op->releaseSubtrees();
    // Three groups run one after the other, each with parallel jobs inside; four are spread over
    // the workers as separate subtree records.
    op->manyGroups = groupCount > 3;
    op->steps.clear();
    if (op->manyGroups) {
        op->reserveSubtrees(std::max(subtreeTaskTarget, groupCount) + 2);
        return 1;
    }
    // finishKdStep turns the children of global steps into subtree records, so room is made for
    // them on this path as well.
    op->reserveSubtrees(subtreeTaskTarget + 2);
    kdTreeGuardMemory([&] { op->steps.resize(groupCount, KdStep{0, 0, 0}); });
    op->stepCounter.store(0, std::memory_order_relaxed);
    return 0;
}
//---------------------------------------------------------------------------
void KdTreeOperator::prepareSingleKdTree(KdTreeOperator* op)
// A small tree is one subtree task, a large one starts with a global step
{
    op->releaseSubtrees();
    op->manyGroups = 0;
    op->steps.clear();
    op->reserveSubtrees(subtreeTaskTarget + 2);
    // An empty tree gets neither a step nor a record, so nextKdStep returns false at once and the
    // subtree job has nothing to hand out.
    if (!op->size) return;
    if (op->size < globalStepMinimum)
        op->appendSubtree(0, op->size, 0, 0, 1);
    else
        kdTreeGuardMemory([&] { op->steps.push_back({0, op->size, 0}); });
}
//---------------------------------------------------------------------------
bool KdTreeOperator::nextKdStep(KdTreeOperator* op)
// Pops steps, skipping the slots of ignored empty groups
{
    while (!op->steps.empty()) {
        // Taken from the back, so the child steps pushed by finishKdStep run before older ones.
        KdStep step = op->steps.back();
        op->steps.pop_back();
        if (step.begin >= step.end) continue;
        op->currentBegin = step.begin;
        op->currentEnd = step.end;
        op->currentDepth = step.depth;
        // The lower of two middle slots: [0, 8) gives (0 + 8 - 1) / 2 = 3, and [0, 7) gives 3 as
        // well. The range is not empty here, so the subtraction cannot go below zero.
        op->medianIndex = (step.begin + step.end - 1) / 2;
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
void KdTreeOperator::prepareSelection(KdTreeOperator* op)
// Pieces of pieceSize pointers in order, the last one shorter
{
    // The dimensions take turns by depth: with 3 dimensions, depth 4 compares dimension 1.
    op->dimension = op->currentDepth % op->dimensionCount;
    op->rangeBegin = op->tree + op->currentBegin;
    op->medianSlot = op->tree + op->medianIndex;
    op->rangeEnd = op->tree + op->currentEnd;
    // low and high bound the ranks still in question as if the undecided slots of the pieces lay
    // side by side. Their distance equals the number of undecided slots over the pieces, and
    // dropSide keeps it so.
    op->low = op->rangeBegin;
    op->high = op->rangeEnd;
    op->pieces.clear();
    // Rounds up: if pieceSize were 100, 250 slots would give (250 + 99) / 100 = 3 pieces of 100,
    // 100 and 50. With the room reserved, the push_back calls below cannot allocate and need no
    // guard.
    kdTreeGuardMemory([&] { op->pieces.reserve((op->currentEnd - op->currentBegin + pieceSize - 1) / pieceSize); });
    for (uint64_t first = op->currentBegin; first < op->currentEnd; first += pieceSize) {
        Slot* begin = op->tree + first;
        Slot* end = op->tree + std::min(first + pieceSize, op->currentEnd);
        op->pieces.push_back({begin, end, begin, end, begin, end, op->dimension, &op->partitionFunction});
    }
}
//---------------------------------------------------------------------------
KdTreeOperator::Slot KdTreeOperator::medianOfThree(Slot x, Slot y, Slot z, uint32_t dim)
// x < y: x when z <= x, else the smaller of y and z; x >= y: x when x < z, else the larger of y and z
{
    // For the values 5, 9 and 7 the first test holds, 7 is not <= 5 and 9 is not < 7, so z with 7
    // is returned. The result is one of the arguments itself, so a pivot chosen this way occurs
    // among the tuples.
    if (compare(x, y, dim) < 0) {
        if (compare(z, x, dim) <= 0) return x;
        return compare(y, z, dim) < 0 ? y : z;
    }
    if (compare(x, z, dim) < 0) return x;
    return compare(y, z, dim) < 0 ? z : y;
}
//---------------------------------------------------------------------------
void KdTreeOperator::selectGlobalPivot(KdTreeOperator* op)
// One candidate from each of the first three pieces with undecided slots
{
    Slot candidates[3];
    unsigned count = 0;
    for (KdPiece& piece : op->pieces) {
        uint64_t undecided = static_cast<uint64_t>(piece.highCursor - piece.lowCursor);
        if (!undecided) continue;
        Slot* first = piece.lowCursor;
        // Up to two slots offer their first one; more offer the median of first, middle and last,
        // which for 9 slots are those at 0, 4 and 8.
        candidates[count] = undecided <= 2 ? first[0] : op->medianOfThree(first[0], first[(undecided - 1) / 2], first[undecided - 1], piece.dimension);
        if (++count == 3) break;
    }
    // With one or two candidates the first one is the pivot. It is a tuple pointer rather than a
    // position, so it keeps its meaning while the partition job moves slots. As it comes from an
    // undecided part, a dropped side takes at least this tuple along and the rounds come to an
    // end.
    op->pivot = count == 3 ? op->medianOfThree(candidates[0], candidates[1], candidates[2], op->dimension) : (count ? candidates[0] : nullptr);
}
//---------------------------------------------------------------------------
void KdTreeOperator::partition(Slot* first, Slot* end, Slot** bounds, uint32_t* dim, Slot pivotTuple)
// Calls the generated function
{
    auto function = reinterpret_cast<PartitionFunction>(partitionFunction.entry);
    // The closure itself goes first, then the addresses as 64-bit integers. The callers read two
    // results from bounds: the end of the part below the pivot and the begin of the part above it.
    function(&partitionFunction, reinterpret_cast<uint64_t>(first), reinterpret_cast<uint64_t>(end), reinterpret_cast<uint64_t>(bounds), reinterpret_cast<uint64_t>(dim), reinterpret_cast<uint64_t>(pivotTuple), 0);
}
//---------------------------------------------------------------------------
void KdTreeOperator::setupPartitionJob(KdTreeOperator* op, uint8_t* job)
// One piece per morsel
{
    // The job points into the vector's storage, so pieces must not be added or removed while it
    // runs.
    new (job) RecordJob(reinterpret_cast<uint8_t*>(op->pieces.data()), op->pieces.size(), sizeof(KdPiece));
}
//---------------------------------------------------------------------------
void KdTreeOperator::executePartitionJob(KdTreeOperator* op, uint8_t* morsel)
// Three-way partition of the undecided part; an empty part stays empty
{
    auto& piece = *reinterpret_cast<KdPiece*>(morsel);
    // Bounds of an earlier round would be wrong for a part that has become empty since. Setting
    // both to the cursor makes the piece count 0 below and 0 above in dropSide, and still tells
    // setupMergeJob where its smaller tuples end and its larger ones begin.
    if (piece.lowCursor == piece.highCursor) {
        piece.lessEnd = piece.greaterBegin = piece.lowCursor;
        return;
    }
    // Both bounds are written through &lessEnd, which relies on greaterBegin directly following
    // lessEnd in KdPiece.
    op->partition(piece.lowCursor, piece.highCursor, &piece.lessEnd, &piece.dimension, op->pivot);
}
//---------------------------------------------------------------------------
void KdTreeOperator::destroyPartitionJob(KdTreeOperator* /*op*/, uint8_t* job)
// The virtual destructor in place
{
    reinterpret_cast<JobBase*>(job)->~JobBase();
}
//---------------------------------------------------------------------------
bool KdTreeOperator::dropSide(KdTreeOperator* op)
// Counts the parts below and above the pivot to locate the median's rank
{
    if (op->pieces.empty()) return op->medianSlot < op->low || op->medianSlot >= op->high;
    uint64_t less = 0, greater = 0;
    for (KdPiece& piece : op->pieces) {
        less += static_cast<uint64_t>(piece.lessEnd - piece.lowCursor);
        greater += static_cast<uint64_t>(piece.highCursor - piece.greaterBegin);
    }
    // The median's rank lies below the pivot. Take low 0, high 10, median 4 and 6 slots below, 1
    // equal, 3 above: 4 < 6, so the 4 slots not below are cut off and high becomes 6.
    if (op->medianSlot < op->low + less) {
        uint64_t removed = 0;
        for (KdPiece& piece : op->pieces) {
            removed += static_cast<uint64_t>(piece.highCursor - piece.lessEnd);
            piece.highCursor = piece.lessEnd;
        }
        op->high -= removed;
        return true;
    }
    // The median's rank lies above the pivot. If the example goes on with 2 slots below, 1 equal
    // and 3 above, 4 >= 6 - 3 holds, so 3 slots are cut off and low becomes 3.
    if (op->medianSlot >= op->high - greater) {
        uint64_t removed = 0;
        for (KdPiece& piece : op->pieces) {
            removed += static_cast<uint64_t>(piece.greaterBegin - piece.lowCursor);
            piece.lowCursor = piece.greaterBegin;
        }
        op->low += removed;
        return true;
    }
    // The rank falls among the tuples equal to the pivot, so selection is complete. The bounds of
    // this last round stay in the pieces, where setupMergeJob reads them; true instead asks for
    // another round with a new pivot.
    return false;
}
//---------------------------------------------------------------------------
void KdTreeOperator::setupMergeJob(KdTreeOperator* op, uint8_t* job)
// Puts a pivot-equal tuple into the median slot, then pairs misplaced ranges across it
{
    Slot* median = op->medianSlot;
    for (KdPiece& piece : op->pieces) {
        // One tuple equal to the pivot is enough for the median slot, so the first piece that has
        // any serves and the loop ends with it.
        if (piece.lessEnd == piece.greaterBegin) continue;
        int32_t order = op->compare(*median, op->pivot, op->dimension);
        // A larger tuple in the median slot trades places with the last equal slot of the piece,
        // which then joins the part above. A smaller one trades with the first equal slot, which
        // joins the part below. The bounds move along, so the lists built next match the slots.
        if (order > 0) {
            --piece.greaterBegin;
            std::swap(*median, *piece.greaterBegin);
        } else if (order < 0) {
            std::swap(*median, *piece.lessEnd);
            ++piece.lessEnd;
        }
        break;
    }

    // The misplaced ranges relative to the median slot, which itself stays
    std::vector<KdSlotRange> belowAfter, equalAfter, aboveBefore, equalBefore;
    auto add = [](std::vector<KdSlotRange>& list, Slot* first, Slot* end) {
        if (first < end) list.push_back({first, end});
    };
    kdTreeGuardMemory([&] {
        for (KdPiece& piece : op->pieces) {
            // Smaller tuples behind the median slot and larger ones before it must move. Equal
            // ones may stay on either side and are collected as exchange partners. The limits
            // median + 1 and median cut a piece that spans the median slot into its two sides.
            add(belowAfter, std::max(piece.first, median + 1), piece.lessEnd);
            add(equalAfter, std::max(piece.lessEnd, median + 1), piece.greaterBegin);
            add(aboveBefore, piece.greaterBegin, std::min(piece.end, median));
            add(equalBefore, piece.lessEnd, std::min(piece.greaterBegin, median));
        }

        op->batches.clear();
        op->batches.emplace_back();
        uint64_t batchPairs = 0;
        // Pairs the heads of two lists over their common length; an emptied range is dropped
        auto pair = [&](std::vector<KdSlotRange>& xs, size_t& x, std::vector<KdSlotRange>& ys, size_t& y) {
            // Ranges of 5 and 3 slots exchange 3 pairs; the first keeps its last 2 slots and stays
            // head of its list for the next partner.
            uint64_t length = std::min(xs[x].length(), ys[y].length());
            op->batches.back().push_back({xs[x].first, xs[x].first + length, ys[y].first, ys[y].first + length});
            xs[x].first += length;
            ys[y].first += length;
            if (xs[x].first == xs[x].end) ++x;
            if (ys[y].first == ys[y].end) ++y;
            batchPairs += length;
            // Tested after adding, so a batch can exceed pieceSize by its last range. Each slot is
            // used up once, so batches touch disjoint slots and can run in parallel.
            if (batchPairs > pieceSize) {
                op->batches.emplace_back();
                batchPairs = 0;
            }
        };
        size_t ba = 0, ea = 0, ab = 0, eb = 0;
        // A smaller tuple behind the median first trades with a larger one before it, which
        // settles both, and then with equal ones. Selection ended with no more smaller tuples than
        // slots before the median, so the partners suffice; the same holds in mirror image for the
        // larger ones in the loop below.
        while (ba < belowAfter.size()) {
            if (ab < aboveBefore.size())
                pair(belowAfter, ba, aboveBefore, ab);
            else if (eb < equalBefore.size())
                pair(belowAfter, ba, equalBefore, eb);
            else
                break;
        }
        while (ab < aboveBefore.size() && ea < equalAfter.size()) pair(equalAfter, ea, aboveBefore, ab);
        // The last batch is empty when nothing was misplaced or the limit was crossed by the last
        // pair; without it, no worker receives an empty batch.
        if (op->batches.back().empty()) op->batches.pop_back();
    });
    new (job) RecordJob(reinterpret_cast<uint8_t*>(op->batches.data()), op->batches.size(), sizeof(std::vector<KdSwap>));
}
//---------------------------------------------------------------------------
void KdTreeOperator::executeMergeJob(KdTreeOperator* /*op*/, uint8_t* batch)
// Exchanges the ranges pairwise
{
    // Both ranges have the same length by construction, so the end of the second is not needed.
    for (const KdSwap& swap : *reinterpret_cast<std::vector<KdSwap>*>(batch)) std::swap_ranges(swap.xFirst, swap.xEnd, swap.yFirst);
}
//---------------------------------------------------------------------------
void KdTreeOperator::destroyMergeJob(KdTreeOperator* /*op*/, uint8_t* job)
// The virtual destructor in place
{
    reinterpret_cast<JobBase*>(job)->~JobBase();
}
//---------------------------------------------------------------------------
void KdTreeOperator::finishKdStep(KdTreeOperator* op)
// Large children near the root are global steps, the others subtree tasks
{
    uint64_t begin = op->currentBegin, end = op->currentEnd, median = op->medianIndex;
    uint32_t depth = op->currentDepth;
    // Puts the node in front of its range. The tuple it displaces is not greater in this dimension
    // and so belongs to the left range, which reaches up to and includes the median slot: [0, 8)
    // with median 3 gives the node at 0, left [1, 4) and right [4, 8).
    std::swap(op->tree[begin], op->tree[median]);
    // The size tested is that of the range just split, not of the children. Steps at depth 0 and 1
    // can create further steps, so a global step lies at depth 2 at most.
    if (depth <= 1 && end - begin >= globalStepMinimum) {
        kdTreeGuardMemory([&] {
            if (median + 1 < end) op->steps.push_back({median + 1, end, depth + 1});
            if (begin + 1 < median + 1) op->steps.push_back({begin + 1, median + 1, depth + 1});
        });
    } else {
        if (median + 1 < end) op->appendSubtree(median + 1, end, depth + 1, 0, 1);
        if (begin + 1 < median + 1) op->appendSubtree(begin + 1, median + 1, depth + 1, 0, 1);
    }
    // The jobs of this step must have finished, as their morsels point into these vectors.
    op->pieces.clear();
    op->batches.clear();
}
//---------------------------------------------------------------------------
void KdTreeOperator::setupSubtreeJob(KdTreeOperator* op, uint8_t* job)
// Splits records in array order until there are enough; a split record places only its node
{
    // The count is read anew in every round, because splitting appends records that may be split
    // in turn. A round adds at most two, so starting below subtreeTaskTarget the array ends at
    // most one above it, within the room reserved earlier.
    for (uint64_t index = 0; index < op->subtreeCount.load(std::memory_order_relaxed) && op->subtreeCount.load(std::memory_order_relaxed) < subtreeTaskTarget; ++index) {
        KdSubtree& record = op->subtrees[index];
        // Copied out because appendSubtree can move the array and leave the reference stale; for
        // the same reason wholeSubtree is written before the first append.
        uint64_t begin = record.begin, end = record.end, median = (begin + end - 1) / 2;
        uint32_t depth = record.depth;
        record.wholeSubtree = 0;
        // The distance from the new record back to its parent. Splitting a lone record 0 puts the
        // right child at 1 with offset -1 and the left child at 2 with offset -2; the offset is
        // computed before the append, while the count is still the child's index.
        auto offsetFrom = [&] { return static_cast<int32_t>(static_cast<int64_t>(index) - static_cast<int64_t>(op->subtreeCount.load(std::memory_order_relaxed))); };
        if (median + 1 < end) op->appendSubtree(median + 1, end, depth + 1, offsetFrom(), 1);
        if (begin + 1 < median + 1) op->appendSubtree(begin + 1, median + 1, depth + 1, offsetFrom(), 1);
    }
    // Built after the splitting, when the array's address and count are final.
    new (job) RecordJob(reinterpret_cast<uint8_t*>(op->subtrees), op->subtreeCount.load(std::memory_order_relaxed), sizeof(KdSubtree));
}
//---------------------------------------------------------------------------
void KdTreeOperator::executeSubtreeJob(KdTreeOperator* op, uint8_t* morsel)
// Waits for the parent's node, then selects the median of each range by repeated three-way partitioning
{
    auto& record = *reinterpret_cast<KdSubtree*>(morsel);
    // The parent still moves slots of the child's range while it selects its median, so the child
    // has to wait. A parent stands before its children and records are handed out in array order,
    // so it has already been picked by then.
    if (record.parentOffset) {
        KdSubtree& parent = (&record)[record.parentOffset];
        std::unique_lock lock(parent.mutex);
        parent.condition.wait(lock, [&] { return parent.done.load(std::memory_order_acquire) != 0; });
    }

    KdStep stack[kdSubtreeStackSize];
    unsigned top = 0;
    stack[top++] = {record.begin, record.end, record.depth};
    Slot* tree = op->tree;
    while (top) {
        // A child range holds at most half of its parent's slots, so a 64-bit count gives at most
        // 64 levels, well within the stack.
        KdStep range = stack[--top];
        uint32_t dim = range.depth % op->dimensionCount;
        uint64_t median = (range.begin + range.end - 1) / 2;
        Slot* windowBegin = tree + range.begin;
        Slot* windowEnd = tree + range.end;
        Slot* medianSlot = tree + median;
        // One thread rearranges the whole window directly, so this needs no pieces and no merge. A
        // window of one slot is the median already.
        while (windowEnd - windowBegin > 1) {
            uint64_t count = static_cast<uint64_t>(windowEnd - windowBegin);
            Slot pivotTuple = count <= 2 ? windowBegin[0] : op->medianOfThree(windowBegin[0], windowBegin[(count - 1) / 2], windowEnd[-1], dim);
            Slot* bounds[2];
            // A copy, because partition takes the dimension by address while dim is used again in
            // the next round.
            uint32_t partitionDimension = dim;
            op->partition(windowBegin, windowEnd, bounds, &partitionDimension, pivotTuple);
            // The pivot comes from the window, so the part between the bounds is not empty and
            // cutting off a side shrinks the window. When the median slot lies between them, the
            // slots before it are not greater and those behind it not smaller.
            if (medianSlot < bounds[0])
                windowEnd = bounds[0];
            else if (medianSlot >= bounds[1])
                windowBegin = bounds[1];
            else
                break;
        }
        std::swap(tree[range.begin], tree[median]);
        // A split record ends after placing its node, as its child ranges are records of their
        // own.
        if (!record.wholeSubtree) {
            {
                // The flag changes under the mutex, so a child cannot find it unset and then miss
                // the notification before it falls asleep.
                std::lock_guard lock(record.mutex);
                record.done.store(1, std::memory_order_release);
            }
            // Both children may be waiting.
            record.condition.notify_all();
            return;
        }
        if (median + 1 < range.end) stack[top++] = {median + 1, range.end, range.depth + 1};
        if (range.begin + 1 < median + 1) stack[top++] = {range.begin + 1, median + 1, range.depth + 1};
    }
}
//---------------------------------------------------------------------------
void KdTreeOperator::destroySubtreeJob(KdTreeOperator* /*op*/, uint8_t* job)
// The virtual destructor in place
{
    reinterpret_cast<JobBase*>(job)->~JobBase();
}
//---------------------------------------------------------------------------
uint8_t* KdTreeOperator::getHashTable(KdTreeOperator* op, uint64_t partition)
// The low six bits select the partition
{
    // Partition 130 gives 130 & 63 = 2, the same choice as in the collectors.
    return reinterpret_cast<uint8_t*>(&op->hashTables[partition & (partitionCount - 1)]);
}
//---------------------------------------------------------------------------
void KdTreeOperator::setupMergeHashtableJob(KdTreeOperator* op, uint8_t* job)
// Over the lists
{
    // The collectors must have linked their tables with mergeHashTableInto before this job starts.
    new (job) HashPartitionJob(op, false);
}
//---------------------------------------------------------------------------
void KdTreeOperator::setupPartitionScanJob(KdTreeOperator* op, uint8_t* job)
// Over the tables
{
    new (job) HashPartitionJob(op, true);
}
//---------------------------------------------------------------------------
bool KdTreeOperator::HashPartitionJob::isSingleMorsel()
// At most one partition left, with or without work
{
    // Also true once the counter has run past the last partition.
    return counter.load(std::memory_order_relaxed) + 1 >= partitionCount;
}
//---------------------------------------------------------------------------
PickResult KdTreeOperator::HashPartitionJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Takes partitions by atomic increment until one has work
{
    while (true) {
        // The increment is unconditional, so calls after the last partition push the counter
        // beyond partitionCount.
        uint64_t partition = counter.fetch_add(1, std::memory_order_relaxed);
        if (partition >= partitionCount) return PickResult::NothingLeft;
        if (scanTables) {
            RobinHoodHashTable* table = &op->hashTables[partition];
            // A table without slots is passed over instead of giving an empty morsel, so a caller
            // sees NothingLeft only at the end.
            if (!table->slots) continue;
            *static_cast<PartitionScanMorsel*>(destination) = {RobinHoodHashTable::getBegin(table), RobinHoodHashTable::getEnd(table)};
        } else {
            RobinHoodHashTableListElement* head = op->partitionLists[partition];
            // The morsel carries the head of the list, so a single worker receives the linked
            // tables of a partition and no two workers share one.
            if (!head) continue;
            *static_cast<MergeGroupMorsel*>(destination) = {head, partition};
        }
        return PickResult::Picked;
    }
}
//---------------------------------------------------------------------------
JobProgress KdTreeOperator::HashPartitionJob::progress()
// The counter over 64
{
    // Capped because the counter can exceed the partition count. Skipped partitions count as
    // taken: 16 of 64 give 0.25, whether or not they had work.
    uint64_t taken = std::min<uint64_t>(counter.load(std::memory_order_relaxed), partitionCount);
    return {partitionCount, static_cast<double>(taken) / partitionCount};
}
//---------------------------------------------------------------------------
uint8_t* KdTreeOperator::allocateDimensionArea(uint32_t n)
// Zeroed, the count in front
{
    // For n = 3 this is (3 + 2) * 32 = 160 bytes. Widening n first keeps the product from wrapping
    // in 32 bits. The count then overwrites the first four zero bytes.
    auto* area = static_cast<uint8_t*>(currentTransaction()->memoryPool.allocate((uint64_t(n) + 2) * 32, MemoryPool::ZeroFill));
    std::memcpy(area, &n, sizeof(n));
    return area;
}
//---------------------------------------------------------------------------
bool KdTreeOperator::RecordJob::isSingleMorsel()
// At most one record left
{
    // Compares a distance in bytes, so an empty array gives true as well.
    return static_cast<uint64_t>(end - position.load(std::memory_order_relaxed)) <= recordSize;
}
//---------------------------------------------------------------------------
PickResult KdTreeOperator::RecordJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Advances the position by one record with compare-and-swap
{
    uint8_t* current = position.load(std::memory_order_relaxed);
    while (current < end) {
        // The end is tested before each exchange, so the position never passes it, unlike the
        // partition counter above. A failed exchange reloads current and the test runs again. The
        // worker receives the record's address, not a copy, so what it writes there remains for
        // the following phase.
        if (position.compare_exchange_weak(current, current + recordSize, std::memory_order_relaxed)) {
            *static_cast<uint8_t**>(destination) = current;
            return PickResult::Picked;
        }
    }
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress KdTreeOperator::RecordJob::progress()
// Records handed out over all records
{
    // An empty job counts as finished, which also avoids dividing by zero. With 10 records and 4
    // remaining the fraction is 0.6.
    if (!count) return {0, 1.0};
    uint64_t remaining = static_cast<uint64_t>(end - position.load(std::memory_order_relaxed)) / recordSize;
    return {count, static_cast<double>(count - remaining) / static_cast<double>(count)};
}
//---------------------------------------------------------------------------
void KdTreeOperator::ScanJob::init(uint8_t* job, KdTreeOperator* op)
// All chunks from the first
{
    // Reads the operator's chunks, so the collectors have to be merged before the scan is set up.
    TupleMaterializationChunked::initScanJob(job, op->tuples, nullptr);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &KdTreeOperator::init, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &KdTreeOperator::destroy, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &KdTreeOperator::clear, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::getTree = RuntimeFunctionDescriptor::describe("getTree", &KdTreeOperator::getTree, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::getSize = RuntimeFunctionDescriptor::describe("getSize", &KdTreeOperator::getSize, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::prepareSingleKdTree = RuntimeFunctionDescriptor::describe("prepareSingleKdTree", &KdTreeOperator::prepareSingleKdTree, 0);
// Described without a result, so the descriptor does not offer the returned flag.
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::treeFromGroups = RuntimeFunctionDescriptor::describeAs<void(KdTreeOperator*, uint64_t)>("treeFromGroups", &KdTreeOperator::treeFromGroups, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::pushBackGroup = RuntimeFunctionDescriptor::describe("pushBackGroup", &KdTreeOperator::pushBackGroup, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::nextKdStep = RuntimeFunctionDescriptor::describe("nextKdStep", &KdTreeOperator::nextKdStep, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::finishKdStep = RuntimeFunctionDescriptor::describe("finishKdStep", &KdTreeOperator::finishKdStep, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::prepareSelection = RuntimeFunctionDescriptor::describe("prepareSelection", &KdTreeOperator::prepareSelection, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::selectGlobalPivot = RuntimeFunctionDescriptor::describe("selectGlobalPivot", &KdTreeOperator::selectGlobalPivot, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::dropSide = RuntimeFunctionDescriptor::describe("dropSide", &KdTreeOperator::dropSide, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::setupPartitionJob = RuntimeFunctionDescriptor::describe("setupPartitionJob", &KdTreeOperator::setupPartitionJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::executePartitionJob = RuntimeFunctionDescriptor::describe("executePartitionJob", &KdTreeOperator::executePartitionJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::destroyPartitionJob = RuntimeFunctionDescriptor::describe("destroyPartitionJob", &KdTreeOperator::destroyPartitionJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::setupMergeJob = RuntimeFunctionDescriptor::describe("setupMergeJob", &KdTreeOperator::setupMergeJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::executeMergeJob = RuntimeFunctionDescriptor::describe("executeMergeJob", &KdTreeOperator::executeMergeJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::destroyMergeJob = RuntimeFunctionDescriptor::describe("destroyMergeJob", &KdTreeOperator::destroyMergeJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::setupSubtreeJob = RuntimeFunctionDescriptor::describe("setupSubtreeJob", &KdTreeOperator::setupSubtreeJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::executeSubtreeJob = RuntimeFunctionDescriptor::describe("executeSubtreeJob", &KdTreeOperator::executeSubtreeJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::destroySubtreeJob = RuntimeFunctionDescriptor::describe("destroySubtreeJob", &KdTreeOperator::destroySubtreeJob, 0);
// Described without a result too; getTree gives the address afterwards.
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::allocateTree = RuntimeFunctionDescriptor::describeAs<void(KdTreeOperator*)>("allocateTree", &KdTreeOperator::allocateTree, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::getHashTable = RuntimeFunctionDescriptor::describe("getHashTable", &KdTreeOperator::getHashTable, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::setupMergeHashtableJob = RuntimeFunctionDescriptor::describe("setupMergeHashtableJob", &KdTreeOperator::setupMergeHashtableJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::Descriptors::setupPartitionScanJob = RuntimeFunctionDescriptor::describe("setupPartitionScanJob", &KdTreeOperator::setupPartitionScanJob, 0);
const RuntimeFunctionDescriptor KdTreeOperator::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &KdTreeOperator::ScanJob::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
