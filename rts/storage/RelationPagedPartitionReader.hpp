#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Where generated code reads the run a reader (or a delete) delivered. The
/// value of the attribute at tuple offset o and width w at position p lies
/// at tupleData + capacity x (8 + o) + p x w, its null bytes at tupleData +
/// capacity x (8 + nullOffset) + p x nullBytes; long strings are offsets
/// from pageData. Every state that hands a page to generated code begins
/// with one.
struct RelationPagedPartition::PageAccessState {
    /// Byte 80 of the current leaf: long-string offsets are relative to it
    std::byte* pageData;
    /// Byte 80 of the leaf, or the state's tuple buffer for a rebuilt tuple
    std::byte* tupleData;
    /// The column stride: the leaf's capacity, or 1 for the tuple buffer
    uint32_t capacity;
};
//---------------------------------------------------------------------------
/// The state of one scan of a paged relation: the reader it attaches
/// (what it reads, the restrictions the vectorized reader applies, and the
/// relation, set by RelationPaged::attachReader) with its life cycle
struct RelationPagedPartition::ReaderGlobalState : RelationPaged::Reader {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// Stores the common part; no relation yet
    static void init(ReaderGlobalState* state, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount);
    /// Nothing to release
    static void destroy(ReaderGlobalState* state);
};
//---------------------------------------------------------------------------
/// The part of a reader state that walks a morsel leaf by leaf: the leaf
/// it holds latched shared and the morsel's slot range in it
struct PagedMorselCursor {
    /// Does a finished leaf become the thread's cached leaf for deletes and updates?
    uint8_t keepLeaf;
    /// The partition of the current morsel
    RelationPagedPartition* partition;
    /// The cursor's own path stack, used without keepLeaf
    DescentPath pathStack;
    /// The end tuple id of the morsel
    uint64_t end;
    /// The current leaf; empty when none is held
    SharedGuard leaf;
    /// Does the current leaf need the visibility test (versions or a bulk-load epoch)?
    uint8_t needsVisibilityTest;
    /// The first slot of the morsel within the current leaf
    uint32_t startSlot;
    /// The slot where the morsel ends within the current leaf
    uint32_t endSlot;
    /// The tuple id where the morsel continues after the current leaf
    uint64_t nextTid;
    /// 1 when the next call delivers the tuple waiting at position, rebuilt into the buffer
    uint32_t pendingRebuilt;
    /// The next slot to examine in the current leaf
    uint32_t position;

    /// Is a slot of the morsel left in the current leaf?
    bool hasSlots() const { return !leaf.isEmpty() && position != endSlot; }
    /// Is the morsel used up once the current leaf is?
    bool isLastLeaf() const { return nextTid >= end; }
    /// Gives up the leaf: with keepLeaf it becomes the thread's cached leaf,
    /// else it is released and offered for eviction
    void giveUpLeaf();
    /// Starts the morsel [firstTid, endTid) of a partition; gives up the
    /// leaf, and without keepLeaf forgets the path of another partition
    void startMorsel(RelationPagedPartition* newPartition, uint64_t firstTid, uint64_t endTid);
    /// Latches the leaf of nextTid (the thread's cached leaf with keepLeaf
    /// when it covers it, else by a descent), fixes the morsel's slots in
    /// it and points access at it
    void setUpLeaf(RelationPagedPartition::PageAccessState& access);
};
//---------------------------------------------------------------------------
/// The state of one worker of a plain scan: it turns a morsel into runs of
/// consecutive slots of one leaf, each slot visible to the calling
/// transaction. Between next and the following next or finishMorsel the
/// state holds the leaf latched shared, and access with scanStartOffset and
/// scanEndOffset describe the run. A tuple whose visible state is older than
/// the page is rebuilt in the tuple buffer behind the state (8 + tupleSize
/// bytes: slot word and fixed part; readerStateSize) and delivered alone
/// with stride 1 at position 0.
///
/// A single-tuple morsel [t, t + 1) yields one run of one position exactly
/// when tuple t exists and is visible; otherwise next returns false and
/// scanStartOffset = scanEndOffset, and no page is held: callers that load a
/// tuple by id must test next's result before they read the slot
/// (loadTuple does both).
///
/// The state lives in memory reserved by generated code; init constructs
/// it in place and destroy destroys it.
struct RelationPagedPartition::ReaderLocalState {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The run's columns; read by generated code
    PageAccessState access;
    /// The morsel and its current leaf
    PagedMorselCursor cursor;
    /// The first slot of the run being built
    uint32_t runStart;
    /// The first position of the delivered run, relative to access.tupleData; read by generated code
    uint32_t scanStartOffset;
    /// The position after the delivered run; read by generated code
    uint32_t scanEndOffset;

    /// The tuple buffer behind the fixed fields
    std::byte* tupleBuffer() { return reinterpret_cast<std::byte*>(this + 1); }

    /// Constructs the state: no partition, empty path stack, no leaf
    static void init(ReaderLocalState* state, bool keepLeaf);
    /// Releases the leaf and the path stack
    static void destroy(ReaderLocalState* state);
    /// Starts the morsel [firstTid, endTid) of a partition (tuple ids without
    /// partition bits); gives up the leaf of the previous morsel
    static void setupMorsel(ReaderLocalState* state, RelationPagedPartition* partition, uint64_t firstTid, uint64_t endTid);
    /// Delivers the next run; false when the morsel is exhausted (the leaf
    /// is then given up and the run is empty)
    static bool next(ReaderLocalState* state);
    /// Gives up the leaf of an unfinished morsel
    static void finishMorsel(ReaderLocalState* state);
    /// Positions the state on one tuple id: setupMorsel [tid, tid + 1) and
    /// next. True with the tuple at scanStartOffset when it is visible; false
    /// when the id names no tuple visible to the caller (nothing held).
    /// A true result is followed by finishMorsel once the tuple is read.
    static bool loadTuple(ReaderLocalState* state, RelationPagedPartition* partition, uint64_t tid);
};
//---------------------------------------------------------------------------
/// The state of one worker of a scan with pushed-down restrictions: it
/// delivers up to 128 slot positions of one leaf (or the rebuilt tuple
/// alone, at position 0 of the tuple buffer) that are visible and pass the
/// restrictions of the global state. Life cycle, leaf holding and the
/// tuple buffer as for ReaderLocalState.
struct RelationPagedPartition::VectorizedReaderLocalState {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;
    /// The most positions delivered at once
    static constexpr uint32_t batchSize = 128;

    /// The columns of the delivered positions; read by generated code
    PageAccessState access;
    /// The scan's restrictions
    const ReaderGlobalState* filters;
    /// The morsel and its current leaf
    PagedMorselCursor cursor;
    /// The number of delivered positions; read by generated code
    uint64_t matchCount;
    /// The delivered positions, relative to access.tupleData; read by generated code
    uint32_t matches[batchSize];

    /// The tuple buffer behind the fixed fields
    std::byte* tupleBuffer() { return reinterpret_cast<std::byte*>(this + 1); }

    /// Constructs the state over the global state's restrictions
    static void init(VectorizedReaderLocalState* state, const ReaderGlobalState* filters, bool keepLeaf);
    /// Releases the leaf and the path stack
    static void destroy(VectorizedReaderLocalState* state);
    /// Starts the morsel [firstTid, endTid) of a partition
    static void setupMorsel(VectorizedReaderLocalState* state, RelationPagedPartition* partition, uint64_t firstTid, uint64_t endTid);
    /// The number of positions delivered in matches; 0 only when the morsel is exhausted
    static uint64_t next(VectorizedReaderLocalState* state);
    /// Gives up the leaf of an unfinished morsel
    static void finishMorsel(VectorizedReaderLocalState* state);
};
//---------------------------------------------------------------------------
/// The bytes generated code reserves for one reader local state: the fixed
/// fields and the tuple buffer of 8 + tupleSize bytes
uint64_t readerStateSize(const PagedTupleLayout& layout, bool vectorized);
//---------------------------------------------------------------------------
struct RelationPagedPartition::ReaderGlobalState::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationPagedPartition::ReaderLocalState::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor setupMorsel;
    static const RuntimeFunctionDescriptor next;
    static const RuntimeFunctionDescriptor finishMorsel;
    static const RuntimeFunctionDescriptor loadTuple;
};
//---------------------------------------------------------------------------
struct RelationPagedPartition::VectorizedReaderLocalState::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor setupMorsel;
    static const RuntimeFunctionDescriptor next;
    static const RuntimeFunctionDescriptor finishMorsel;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
