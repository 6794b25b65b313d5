/*
 * Binds the functions that generated index code calls at run time to their machine addresses and
 * emits the calls. A fixed table pairs each enumerator with a registry name and a signature taken
 * from a C++ function type; a second table of descriptors is filled from it lazily, one function
 * at a time. Emitting a call goes through that second table, so an address is looked up while code
 * is being generated, not while it runs. The size functions and the word-array temporary serve
 * callers that must reserve storage for run-time objects without seeing their classes.
 */
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "cts/ir/RuntimeSignature.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char indexRuntimeCallsSource[] = "cts/codegen/index/IndexRuntimeCalls";
//---------------------------------------------------------------------------
/// The declaration of one run-time function: its key, attribute letters and IR signature
struct IndexFunctionDeclaration {
    /// The registry key
    const char* key;
    /// The attribute letters, result first
    const char* letters;
    /// The IR signature, result first
    std::vector<IRType> signature;
};
//---------------------------------------------------------------------------
/// The declaration of a function of C++ type Function under key
template <typename Function>
IndexFunctionDeclaration declareIndexFunction(const char* key) {
    // Letters and IR types both derive from the one type written in the table, so they can't
    // disagree with each other. The registry is asked by name only, so that type must be kept in
    // step with the real function by hand. For example, bool(void*, void*, const void*) describes
    // a bool result followed by three parameters.
    return {key, RuntimeSignature<Function>::letters.data(), RuntimeSignature<Function>::irTypes()};
}
//---------------------------------------------------------------------------
/// The number of declared functions
constexpr uint32_t indexFunctionCount = static_cast<uint32_t>(IndexRuntimeFunction::DestroyBulkLoadJob) + 1;
//---------------------------------------------------------------------------
/// The declarations in the order of IndexRuntimeFunction. Run-time objects
/// travel as untyped pointers: generated code never reads into them.
std::vector<IndexFunctionDeclaration> makeIndexFunctionDeclarations() {
    // The enumerator's value is the index into this list: LookupPartition has the value 9 and
    // finds its declaration at position 9. A new function therefore needs its line at the same
    // place here as in the enum; a shift by one would call a neighbour under the wrong name and
    // signature.
    return {
        declareIndexFunction<void(void*, void*, bool, bool, uint32_t, uint32_t)>("BTreeIndexPartition::setupLookup"),
        declareIndexFunction<bool(void*, void*, const void*)>("BTreeIndexPartition::lookup"),
        declareIndexFunction<bool(void*)>("BTreeIndexPartition::lookupNext"),
        declareIndexFunction<void(void*)>("BTreeIndexPartition::destroyLookup"),
        declareIndexFunction<uint64_t(void*)>("BTreeIndexPartition::LookupIterator::accessGlobalTid"),
        declareIndexFunction<uint8_t(void*)>("BTreeIndexPartition::LookupIterator::accessVisibility"),
        declareIndexFunction<void*(void*, uint32_t)>("BTreeIndexPartition::LookupIterator::accessAttribute"),
        declareIndexFunction<void*(void*)>("BTreeIndexPartition::LookupIterator::accessStringsBegin"),
        declareIndexFunction<void*(void*)>("BTreeIndexPartition::LookupIterator::accessStringsEnd"),
        declareIndexFunction<void*(void*, uint64_t)>("PartitionedIndex::lookupPartition"),
        declareIndexFunction<void*(void*, uint64_t)>("PartitionedIndex::lookupOrCreatePartition"),
        declareIndexFunction<void(void*, void*)>("PartitionedIndex::PartitionIterator::init"),
        declareIndexFunction<void*(void*)>("PartitionedIndex::PartitionIterator::next"),
        declareIndexFunction<void(void*)>("PartitionedIndex::PartitionIterator::destroy"),
        declareIndexFunction<void(void*, const void*)>("BTreeIndexPartition::insert"),
        declareIndexFunction<void(void*, const void*)>("BTreeIndexPartition::insertUnique"),
        declareIndexFunction<void(void*, const void*)>("BTreeIndexPartition::remove"),
        declareIndexFunction<void(void*, void*)>("BTreeBulkLoadOperator::init"),
        declareIndexFunction<void(void*)>("BTreeBulkLoadOperator::destroy"),
        declareIndexFunction<void*(void*, uint64_t)>("BTreeBulkLoadOperator::storeEntry"),
        declareIndexFunction<void(void*)>("BTreeBulkLoadOperator::sortLocal"),
        declareIndexFunction<void(void*, void*)>("BTreeBulkLoadOperator::donateEntryMemory"),
        declareIndexFunction<void(void*)>("BTreeBulkLoadOperator::prepareSortGlobal"),
        declareIndexFunction<void(void*, void*)>("BTreeBulkLoadOperator::setupGlobalSortJob"),
        declareIndexFunction<void(void*, uint64_t)>("BTreeBulkLoadOperator::sortGlobal"),
        declareIndexFunction<void(void*)>("BTreeBulkLoadOperator::finishSortGlobal"),
        declareIndexFunction<void(void*)>("BTreeBulkLoadOperator::prepareBulkLoad"),
        declareIndexFunction<void(void*, void*)>("BTreeBulkLoadOperator::setupBulkLoadJob"),
        declareIndexFunction<void(void*, void*)>("BTreeBulkLoadOperator::bulkLoad"),
        declareIndexFunction<void(void*, void*)>("BTreeBulkLoadOperator::destroyBulkLoadJob"),
    };
}
//---------------------------------------------------------------------------
/// The declarations, built once
const std::vector<IndexFunctionDeclaration>& indexFunctionDeclarations() {
    // Initialisation of a local static is thread-safe, which matters because threads resolving
    // different functions can arrive here together. The vector isn't changed afterwards, so it is
    // read without a lock.
    static const std::vector<IndexFunctionDeclaration> declarations = makeIndexFunctionDeclarations();
    return declarations;
}
//---------------------------------------------------------------------------
/// The descriptors, each filled on first use under its flag
struct IndexFunctionDescriptors {
    /// One flag per function
    std::array<std::once_flag, indexFunctionCount> filled;
    /// The descriptors; valid once filled
    std::array<RuntimeFunctionDescriptor, indexFunctionCount> descriptors;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* indexRuntimeFunctionKey(IndexRuntimeFunction function)
// From the declaration table
{
    // Reads the name alone and resolves nothing, so it also works for a function that isn't
    // registered.
    return indexFunctionDeclarations()[static_cast<uint32_t>(function)].key;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor& indexRuntimeFunction(IndexRuntimeFunction function)
// The registry resolves the key, bare or under the namespace, on first use;
// a failed resolution leaves the descriptor unfilled for the next attempt
{
    // One table for the whole process, built in place because once_flag can be neither copied nor
    // moved. Its length comes from the last enumerator, so a function added after
    // DestroyBulkLoadJob must also change indexFunctionCount.
    static IndexFunctionDescriptors table;
    uint32_t index = static_cast<uint32_t>(function);
    // One flag per function lets different functions resolve in parallel, while a second thread
    // wanting the same one waits until its descriptor is complete.
    std::call_once(table.filled[index], [&] {
        const IndexFunctionDeclaration& declaration = indexFunctionDeclarations()[index];
        uint64_t length = std::strlen(declaration.key);
        // For "BTreeIndexPartition::lookup" the bare name has 27 characters and the qualified one
        // 34.
        std::string qualified = std::string("talvo::") + declaration.key;
        // The bare name wins if both are registered; the qualified one is tried only after a null
        // result.
        void* address = RuntimeFunctionRegistry::lookup(length, declaration.key);
        if (!address) address = RuntimeFunctionRegistry::lookup(qualified.size(), qualified.data());
        // Thrown before the descriptor is written, so a null address never gets into the table.
        if (!address) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(indexRuntimeCallsSource, "run-time function {0} is not registered"), declaration.key));
        // The descriptor carries the bare key and its length even if the qualified name matched:
        // the key is a string literal, whereas qualified ends with this lambda.
        table.descriptors[index] = RuntimeFunctionDescriptor{length, declaration.key, declaration.letters, reinterpret_cast<uint64_t>(address), 0, declaration.signature, nullptr};
    });
    // The reference stays valid until the process exits, since the array is static and doesn't
    // move.
    return table.descriptors[index];
}
//---------------------------------------------------------------------------
IRValue emitIndexCall(CodeGen& codegen, IndexRuntimeFunction function, std::initializer_list<IRValue> arguments)
// The value ids in order
{
    // Room for eight arguments; the widest declaration, setupLookup, takes six.
    uint32_t ids[8];
    uint32_t count = 0;
    // Arguments are positional and must follow the declared parameters. An insert passing {index,
    // parts.partition} fills ids[0] and ids[1] and leaves count at 2.
    for (const IRValue& argument : arguments) ids[count++] = argument.id;
    // An unregistered function makes this throw during code generation, before any call is
    // emitted.
    return IRValue(&codegen, codegen.callRuntime(indexRuntimeFunction(function), ids, count));
}
//---------------------------------------------------------------------------
uint32_t IndexRuntimeSizes::lookupIterator()
// The run-time class's size
{
    // Callers get a plain byte count, so the class definition is needed only here and the count
    // follows any change to the class.
    return sizeof(BTreeIndexPartition::LookupIterator);
}
//---------------------------------------------------------------------------
uint32_t IndexRuntimeSizes::partitionIterator()
// The run-time class's size
{
    return sizeof(PartitionedIndex::PartitionIterator);
}
//---------------------------------------------------------------------------
uint32_t IndexRuntimeSizes::bulkLoadOperator()
// The run-time class's size
{
    return sizeof(BTreeBulkLoadOperator);
}
//---------------------------------------------------------------------------
IRVariable indexTemporary(CodeGen& codegen, uint32_t bytes)
// An array of 64-bit words
{
    // Rounds up to whole words, which also gives the 8-byte alignment: 20 bytes become 27 / 8 = 3
    // words, or 24 bytes, and 24 bytes stay at 3 words.
    return IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), (bytes + 7) / 8));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
