/*
 * Connects generated code with the C++ run-time functions by handing three things to the compiler
 * side: a table of functions with their keys, a struct of descriptors for the calls that IR
 * building emits itself, and a callback that turns a traced string into text. All three steps sit
 * in the initialiser of one local static, so they run in a fixed order and a finished run is not
 * repeated. A namespace-scope constant calls the function during static initialisation, and
 * explicit calls made later find the static already set.
 */
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/ir/IRRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "rts/operator/CSVScanOperator.hpp"
#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/operator/FileOutputOperator.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/GroupingSetsOperator.hpp"
#include "rts/operator/GroupingSetsTarget.hpp"
#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/operator/RadixPartition.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/operator/RegexOperator.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/operator/SampleOperator.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/operator/StreamScanOperator.hpp"
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/Regex.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/storage/RelationStream.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void registerRuntimeFunctions()
// Registers the run-time functions once
{
    // The language guards the initialisation of a local static: the first caller runs the lambda,
    // and threads arriving meanwhile wait until it has finished. The lambda must not call
    // registerRuntimeFunctions() again, directly or through a callee, because re-entering the
    // initialisation of the same static is undefined behaviour.
    static const bool registered = [] {
        using Registry = RuntimeFunctionRegistry;
        // One entry per key of the run-time function list
        static const Registry::Entry table[] = {
#define TALVO_RUNTIME_FUNCTION(key, function, descriptor, signature) Registry::entryOf(function, key),
#include "rts/runtime/interface/RuntimeFunctionList.hpp"
#undef TALVO_RUNTIME_FUNCTION
        };
        // The division yields the number of entries, so the count follows the included list
        // without a constant to maintain: three list lines give three entries and the count 3. Of
        // the four macro arguments this expansion uses just the function and its key. The array is
        // static and therefore stays valid after the lambda returns.
        Registry::add(table, sizeof(table) / sizeof(table[0]));
        using Functions = RuntimeFunctions::Descriptors;
        // Designated initialisers have to appear in the order in which the struct declares its
        // members, so a new line belongs at the matching place and not simply at the end. A member
        // that is not named here need not cause a compile error, so extending IRRuntimeFunctions
        // means extending this list too.
        static const IRRuntimeFunctions irFunctions{
            .throwOverflow = Functions::throwOverflow,
            .throwDiv0 = Functions::throwDiv0,
            .checkForCancellation = Functions::checkForCancellation,
            .lockSpinlock = Functions::lockSpinlock,
            .unlockedSpinlock = Functions::unlockedSpinlock,
            .recordClock = Functions::recordClock,
            .diffClock = Functions::diffClock,
            .printNl = Functions::printNl,
            .printInt64 = Functions::printInt64,
            .printUInt64 = Functions::printUInt64,
            .printDouble = Functions::printDouble,
            .printPtr = Functions::printPtr,
            .printString = Functions::printString,
            .printNlResult = Functions::printNlResult,
            .printInt64Result = Functions::printInt64Result,
            .printUInt64Result = Functions::printUInt64Result,
            .printDoubleResult = Functions::printDoubleResult,
            .printPtrResult = Functions::printPtrResult,
            .printStringResult = Functions::printStringResult,
            .debugBreak = Functions::debugBreak,
        };
        // The struct is static like the table above, so its address remains valid for the rest of
        // the program.
        registerIRRuntimeFunctions(irFunctions);
        // The callback receives an untyped pointer, which must point to a live RuntimeString, as
        // the cast checks nothing. The lambda captures nothing and so carries no state of its own.
        setTraceStringText([](const void* string) { return static_cast<const RuntimeString*>(string)->view(); });
        // Reached only when the steps above returned normally. If one throws, the static stays
        // uninitialised and the next call runs the lambda again from the top.
        return true;
    }();
    // The value is never needed, only the side effect of initialising it. The cast counts as a use
    // and keeps the compiler from warning about an unused variable.
    static_cast<void>(registered);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers before main, so that the registry is complete when queries are compiled
[[maybe_unused]] const bool registeredAtStartup = (registerRuntimeFunctions(), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
