/*
 * Checks the list of functions that generated code can call at run time against the registry, the
 * descriptors and the VM. The list is a header of macro calls, expanded here into a table of key,
 * address, descriptor and signature text. The tests walk that table: keys must be unique and
 * resolve to their address, descriptors must agree with their entry, and the VM must know an
 * opcode for each descriptor's call shape. Since the expansion takes the address of each function,
 * the classes have to be declared before the list is included.
 */
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/vm/VMCompiler.hpp"
#include "cts/backend/vm/VMInstruction.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/JobDescriptors.hpp"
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
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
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
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/storage/RelationStream.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimefunctioncatalogtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One entry of the run-time function list
struct ListedFunction {
    /// The registry key
    const char* key;
    /// The address registered under the key
    void* function;
    /// The descriptor, or null
    const RuntimeFunctionDescriptor* descriptor;
    /// The descriptor's signature as "result (parameters)", or null
    const char* signature;
};
//---------------------------------------------------------------------------
/// The list that the registration reads
const ListedFunction listedFunctions[] = {
#define TALVO_RUNTIME_FUNCTION(key, function, descriptor, signature) {key, reinterpret_cast<void*>(function), descriptor, signature},
#include "rts/runtime/interface/RuntimeFunctionList.hpp"
#undef TALVO_RUNTIME_FUNCTION
};
//---------------------------------------------------------------------------
string classOf(string_view key)
// The key without its last component
{
    // The last separator counts, so "talvo::TextRuntime::input" gives "talvo::TextRuntime". A key
    // without "::" has no class and gives an empty string.
    size_t end = key.rfind("::");
    return string(key.substr(0, end == string_view::npos ? 0 : end));
}
//---------------------------------------------------------------------------
string methodOf(string_view key)
// The key's last component
{
    size_t end = key.rfind("::");
    // The 2 skips the separator itself; a key without one is returned whole.
    return string(key.substr(end == string_view::npos ? 0 : end + 2));
}
//---------------------------------------------------------------------------
string signatureText(const RuntimeFunctionDescriptor& descriptor)
// "result (parameters)", object types by name without the word "object"
{
    auto text = [](const IRType& type) {
        string result = type.text();
        // rfind with position 0 can match just at the start, so this is a prefix test, and 7 is
        // the length of "object " with its blank. The word is kept if it occurs later in the text.
        return result.rfind("object ", 0) == 0 ? result.substr(7) : result;
    };
    // Entry 0 is the result type and the parameters follow, so the signature must not be empty;
    // the caller asserts that first. Entries R, P, Q give "R (P, Q)", and R alone gives "R ()".
    string result = text(descriptor.signature.front()) + " (";
    for (size_t index = 1; index < descriptor.signature.size(); ++index) result += (index > 1 ? ", " : "") + text(descriptor.signature[index]);
    return result + ")";
}
//---------------------------------------------------------------------------
void* lookup(string_view key)
// The registered address
{
    // The length is passed along because a string_view need not end in a zero byte.
    return RuntimeFunctionRegistry::lookup(key.size(), key.data());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, EveryKeyResolvesToItsFunction) {
    // A key listed twice would register only its first function
    set<string_view> keys;
    for (auto& listed : listedFunctions) {
        SCOPED_TRACE(listed.key);
        // The second member of the insert result is false if the key was already in the set. The
        // set holds views, which stay valid because the keys live in the static table.
        EXPECT_TRUE(keys.insert(listed.key).second) << "listed twice";
        EXPECT_NE(listed.function, nullptr);
        EXPECT_EQ(lookup(listed.key), listed.function);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, DescriptorsMatchTheirEntries) {
    // Counts the entries with a descriptor, so that the test cannot pass by skipping the whole
    // list.
    unsigned described = 0;
    for (auto& listed : listedFunctions) {
        if (!listed.descriptor) {
            // Descriptor and signature text come together or not at all: an entry with just the
            // text fails here, one with just the descriptor at the ASSERT below.
            EXPECT_EQ(listed.signature, nullptr) << listed.key;
            continue;
        }
        SCOPED_TRACE(listed.key);
        ++described;
        const RuntimeFunctionDescriptor& descriptor = *listed.descriptor;
        EXPECT_EQ(string(descriptor.methodName()), methodOf(listed.key));
        // The address is stored twice, in the list entry and as an integer in the descriptor; if
        // they differed, a call through the descriptor would reach another function than a lookup
        // of the key.
        EXPECT_EQ(descriptor.function, reinterpret_cast<uint64_t>(listed.function)) << "the key resolves to another function";
        // The two ASSERTs end the whole test, not just this entry, because the comparison after
        // them reads the first signature entry and the listed text.
        ASSERT_FALSE(descriptor.signature.empty());
        ASSERT_NE(listed.signature, nullptr);
        EXPECT_EQ(signatureText(descriptor), listed.signature);
        // One attribute letter per signature entry, a blank for the result
        EXPECT_EQ(strlen(descriptor.extraText), descriptor.signature.size());
        // Position 0 belongs to the result, so the letter of a parameter has the same index as its
        // type in the signature.
        EXPECT_EQ(descriptor.extraText[0], ' ');
        // An inline flag goes with an emitter, and an emitter with a flag
        const uint32_t inlineFlags = RuntimeFunctionDescriptor::InlineCheap | RuntimeFunctionDescriptor::InlineAll;
        // Compares two truth values, so it fails in both directions: an emitter without either
        // flag, and a flag without an emitter. One of the two flags is enough.
        EXPECT_EQ(descriptor.inlineEmitter != nullptr, (descriptor.flags & inlineFlags) != 0);
    }
    EXPECT_GT(described, 0u);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, CompleteClassesHaveEveryDescriptor) {
    // Every listed function of these classes is called through a descriptor
    const set<string> completeClasses = {"talvo::BitRuntime", "talvo::ByteArrayRuntime", "talvo::Char1Runtime", "talvo::CharRuntime"};
    map<string, unsigned> counts;
    for (auto& listed : listedFunctions) {
        // Classes outside the set may still have entries without a descriptor; they are neither
        // checked nor counted.
        if (!completeClasses.count(classOf(listed.key))) continue;
        SCOPED_TRACE(listed.key);
        EXPECT_NE(listed.descriptor, nullptr) << "no descriptor";
        // An entry that lacks its descriptor is counted as well, since EXPECT does not stop the
        // loop. A wrong count thus points to the list, not to the descriptors.
        ++counts[classOf(listed.key)];
    }
    // The exact numbers catch an entry that vanishes from the list, which the loop alone would not
    // notice. Adding or removing a function of these classes means changing its number here.
    const map<string, unsigned> expected = {{"talvo::BitRuntime", 6}, {"talvo::ByteArrayRuntime", 21}, {"talvo::Char1Runtime", 9}, {"talvo::CharRuntime", 9}};
    // A class with no entry left has no key in counts, which makes the maps differ too.
    EXPECT_EQ(counts, expected);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, KeysAreExact) {
    // Method names alone, and keys with a wrong prefix, are no keys
    for (const char* key : {"input", "talvo::TextRuntime::", "TextRuntime::input", "talvo::talvo::TextRuntime::input", "talvo::TextRuntime::input ", "talvo::ChunkedQueue::enqueue"}) {
        // Each key is close to a real one: a bare method, an empty method, a missing or doubled
        // namespace, a trailing blank. The last adds a namespace to a key that is registered
        // without one, as the positive check below shows.
        SCOPED_TRACE(key);
        EXPECT_EQ(lookup(key), nullptr);
    }
    // These two lookups show that the refusals above come from the spelling and not from an empty
    // registry.
    EXPECT_NE(lookup("talvo::TextRuntime::input"), nullptr);
    EXPECT_NE(lookup("ChunkedQueue::enqueue"), nullptr);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, TheVMCanCallEveryDescriptor) {
    // The VM calls a run-time function through the native stub of its call shape
    for (auto& listed : listedFunctions) {
        // The call shape is derived from the descriptor's types, so an entry without one has
        // nothing to check.
        if (!listed.descriptor) continue;
        SCOPED_TRACE(listed.key);
        const auto& signature = listed.descriptor->signature;
        vector<IRTypeCode> parameters;
        // Starts at 1 because entry 0 is the result, which is passed separately below. A function
        // without parameters leaves the vector empty and passes a count of 0.
        for (size_t index = 1; index < signature.size(); ++index) parameters.push_back(signature[index].typeCode());
        // The shape depends on type codes alone, so functions with the same codes in the same
        // order share one opcode. A descriptor with a new combination fails here until the VM has
        // an opcode of that name.
        string shape = vmCallSignatureName(signature.front().typeCode(), parameters.data(), static_cast<uint32_t>(parameters.size()));
        // Needed as the output argument of the search; the test looks just at whether an opcode
        // was found.
        VMOpcode opcode;
        EXPECT_TRUE(findVMOpcode(shape, opcode)) << shape;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
