/*
 * Provides the IR types of two run-time classes and the complete list of declared run-time types.
 * One macro list is expanded into an enum, an array of shapes and the getters, so position, shape
 * and getter of a class come from the same line and cannot drift apart. A getter looks its type up
 * in the shared group by the enum position. declaredRuntimeTypes() calls the getters of this group
 * and of the other groups once, keeps the results in a static vector and returns a view of it.
 */
#include "rts/runtime/RuntimeTypes.hpp"
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "infra/parallel/JobBase.hpp"
#include "infra/util/Int128Logic.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Defined with their classes in rts/storage; no code generator asks for them
const IRType& irTypeOfRelationPagedPartitionFullPageInsertLocalState();
// These declarations are written by hand, so their names and empty parameter lists have to match
// the definitions. The getter table below takes their addresses, which turns a renamed definition
// into a link error.
const IRType& irTypeOfRelationPagedPartitionWriterGlobalState();
const IRType& irTypeOfRelationPagedPartitionDeleteLocalState();
//---------------------------------------------------------------------------
namespace interfaceruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes below the run-time folders that generated code
/// handles: getter suffix, declared name, C++ class
#define TALVO_INTERFACE_RUNTIME_TYPES(X) \
    X(Int128Logic, "talvo::Int128Logic", Int128Logic) \
    X(JobBase, "talvo::JobBase", JobBase)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_INTERFACE_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_INTERFACE_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
static_assert(sizeof(Int128Logic) == 1 && alignof(Int128Logic) == 1, "a class of static run-time functions has no state");
// The shape array above takes the size from the class itself and would silently follow a change.
// This check stops the build instead, so that code relying on 8 bytes is revisited whenever a
// member is added to JobBase.
static_assert(sizeof(JobBase) == 8);
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return interfaceruntimetypes::group[interfaceruntimetypes::suffix##Index]; }
// Defines one getter per list line. The first line becomes irTypeOfInt128Logic(), which returns
// group[Int128LogicIndex]. The expansion happens outside the inner namespace so that the getters
// belong to talvo itself, which is why the group and the index are written with their qualifier.
TALVO_INTERFACE_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_INTERFACE_RUNTIME_TYPES
//---------------------------------------------------------------------------
std::span<const IRType> declaredRuntimeTypes()
// The types of every group, gathered once in the order of their declarations
{
    using Getter = const IRType& (*)();
    // The table holds addresses only, so no type is created until the loop below calls the
    // getters. Its order is the order of the result and is independent of the positions inside a
    // group: Int128Logic comes first in its group but has index 11 here, and JobBase comes second
    // but has index 18. A getter missing from this table still compiles and works on its own, but
    // its type is then absent from the returned list. An entry listed twice would appear twice,
    // since nothing removes duplicates.
    static constexpr Getter getters[] = {
        &irTypeOfVoidRuntime,
        &irTypeOfUnknownRuntime,
        &irTypeOfTracer,
        &irTypeOfSmallIntRuntime,
        &irTypeOfRuntimeFunctions,
        &irTypeOfNumericRuntime,
        &irTypeOfIntegerRuntime,
        &irTypeOfDoubleRuntime,
        &irTypeOfTextRuntime,
        &irTypeOfBoolRuntime,
        &irTypeOfBigNumericRuntime,
        &irTypeOfInt128Logic,
        &irTypeOfBigIntRuntime,
        &irTypeOfTransaction,
        &irTypeOfDatabase,
        &irTypeOfExecutionPlan,
        &irTypeOfGlobalStateHeader,
        &irTypeOfLocalStateHeader,
        &irTypeOfJobBase,
        &irTypeOfDummyJob,
        &irTypeOfBackendCoroutineState,
        &irTypeOfOutputTarget,
        &irTypeOfFixedBufferTarget,
        &irTypeOfStringTarget,
        &irTypeOfCollateSpec,
        &irTypeOfTempOperator,
        &irTypeOfContinuousViewState,
        &irTypeOfTempOperatorScanJob,
        &irTypeOfTableScanOperatorJob,
        &irTypeOfTableScanOperatorMorsel,
        &irTypeOfSystemTableScanOperator,
        &irTypeOfSystemTableScanOperatorJob,
        &irTypeOfSystemTableScanOperatorMorsel,
        &irTypeOfSystemTableScanOperatorReader,
        &irTypeOfInlineTableOperatorJob,
        &irTypeOfInlineTableOperatorMorsel,
        &irTypeOfGenerateSeriesOperatorJob,
        &irTypeOfGenerateSeriesOperatorMorsel,
        &irTypeOfCSVScanOperator,
        &irTypeOfCSVScanOperatorReader,
        &irTypeOfCSVScanOperatorJob,
        &irTypeOfCSVScanOperatorMorsel,
        &irTypeOfCSVScanOperatorDataSource,
        &irTypeOfCSVWriterOperator,
        &irTypeOfCSVWriterOperatorPrinter,
        &irTypeOfOutputStreamChunked,
        &irTypeOfFileOutputOperator,
        &irTypeOfFileOutputOperatorWriter,
        &irTypeOfRegex,
        &irTypeOfRegexOperator,
        &irTypeOfSortOperator,
        &irTypeOfSortOperatorJob,
        &irTypeOfSortOperatorMorsel,
        &irTypeOfSortOperatorSegmentTreeState,
        &irTypeOfSampleOperator,
        &irTypeOfSampleOperatorJob,
        &irTypeOfSampleOperatorMorsel,
        &irTypeOfKdTreeOperator,
        &irTypeOfKdTreeOperatorScanJob,
        &irTypeOfKdTreeOperatorMergeGroupMorsel,
        &irTypeOfKdTreeOperatorPartitionScanMorsel,
        &irTypeOfKdTreeLocalCollector,
        &irTypeOfRobinHoodHashTableListElement,
        &irTypeOfJSONArrayScanner,
        &irTypeOfStreamScanOperatorJob,
        &irTypeOfStreamScanOperatorMorsel,
        &irTypeOfStreamScanStringRegion,
        &irTypeOfChunkedQueue,
        &irTypeOfTupleMaterializationBuffer,
        &irTypeOfTupleMaterializationChunked,
        &irTypeOfTupleMaterializationChunkedChunk,
        &irTypeOfTupleMaterializationChunkedMorsel,
        &irTypeOfChainingHashTable,
        &irTypeOfChainingHashTableCollector,
        &irTypeOfChainingHashTableScanJob,
        &irTypeOfChainingHashTableScanMorsel,
        &irTypeOfRobinHoodHashTable,
        &irTypeOfRobinHoodHashTableCollector,
        &irTypeOfRobinHoodHashTableScanJob,
        &irTypeOfRobinHoodHashTableScanMorsel,
        &irTypeOfPreaggregation,
        &irTypeOfPreaggregationEntryChunk,
        &irTypeOfPreaggregationEntryHeader,
        &irTypeOfAggregationTarget,
        &irTypeOfAggregationTargetFragment,
        &irTypeOfAggregationTargetScanMorsel,
        &irTypeOfGroupingSetsTarget,
        &irTypeOfGroupingSetsOperator,
        &irTypeOfGroupingSetsOperatorScanJob,
        &irTypeOfIntersect,
        &irTypeOfIntersectAll,
        &irTypeOfExceptAll,
        &irTypeOfExcept,
        &irTypeOfUnionAll,
        &irTypeOfLinearProbingHashTrie,
        &irTypeOfLinearProbingHashTrieEntry,
        &irTypeOfLinearProbingHashTrieHashTable,
        &irTypeOfLinearProbingHashTrieIterator,
        &irTypeOfLinearProbingHashTrieIteratorStackEntry,
        &irTypeOfLinearProbingHashTrieScanJob,
        &irTypeOfLinearProbingHashTrieScanMorsel,
        &irTypeOfLinearProbingHashTrieTuple,
        &irTypeOfHashTrieJoinOperator,
        &irTypeOfRadixPartition,
        &irTypeOfRadixPartitionExchangeMorsel,
        &irTypeOfRadixPartitionScanMorsel,
        &irTypeOfRadixPartitionLocal,
        &irTypeOfRadixPartitionLocalEntryChunk,
        &irTypeOfRadixPartitionLocalEntryHeader,
        &irTypeOfRadixPartitionLocalOutput,
        &irTypeOfRadixPartitionLocalSplitInfo,
        &irTypeOfRelationMapped,
        &irTypeOfRelationMappedReader,
        &irTypeOfRelationMappedReaderLocalState,
        &irTypeOfRelationMappedWriter,
        &irTypeOfRelationStream,
        &irTypeOfRelationStreamReader,
        &irTypeOfRelationStreamWriter,
        &irTypeOfRelationTiles,
        &irTypeOfRelationTilesReader,
        &irTypeOfRelationTilesJSONBReader,
        &irTypeOfRelationTilesComputationLayout,
        &irTypeOfRelationTilesWriter,
        &irTypeOfRelationPagedOld,
        &irTypeOfRelationPagedOldReader,
        &irTypeOfRelationPagedOldReaderLocalState,
        &irTypeOfRelationPagedOldWriter,
        &irTypeOfRelationPagedPartitionFullPageInsertLocalState,
        &irTypeOfRelationPagedPartitionWriterGlobalState,
        &irTypeOfRelationPagedPartitionDeleteLocalState,
        &irTypeOfPartitionedIndex,
        &irTypeOfBTreeIndex,
        &irTypeOfPartitionedIndexPartitionIterator,
        &irTypeOfBTreeIndexPartition,
        &irTypeOfBTreeIndexPartitionLookupIterator,
        &irTypeOfBTreeIndexPartitionLeafPage,
    };
    // Built by the first call and constant from then on. Concurrent first callers wait for the one
    // that builds it, so nobody sees a partly filled vector.
    static const std::vector<IRType> all = [] {
        std::vector<IRType> types;
        // Sets the capacity only and leaves the size at 0, so the first push_back fills index 0.
        // With resize, default elements would come first and the real types after them.
        types.reserve(std::size(getters));
        // Each getter returns a reference, and push_back stores a copy of the IRType behind it.
        // The copies are needed because a span views contiguous elements, while the originals are
        // spread over several groups. The first run of this loop also makes groups create their
        // types if nobody has asked for them before.
        for (Getter getter : getters) types.push_back(getter());
        // The local vector is moved or constructed in place, so the elements are not copied a
        // second time.
        return types;
    }();
    // The vector converts to a span, which is just a pointer and a length. That view stays valid
    // after the return because the vector is static and never modified, so callers may keep it
    // until static objects are destroyed.
    return all;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
