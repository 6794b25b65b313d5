/*
 * Checks that the IR types describing runtime classes agree with the classes' real memory layout,
 * since generated code reaches fields by index and offset through them. The tests go from the
 * whole to the parts: one declaration per class, then size and alignment, then member lists
 * without holes, then the exact members of chosen classes. For Transaction the expected offsets
 * are measured on a live object, and the last tests cover access by index and the types in a
 * function descriptor. The lists are turned into ExpectedMember records so that a mismatch prints
 * readably.
 */
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimetypestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A member as a test expects it
struct ExpectedMember {
    /// The name
    string name;
    /// The type text
    string type;
    /// The offset
    uint64_t offset;
};
//---------------------------------------------------------------------------
vector<ExpectedMember> membersOf(const IRType& type)
// The member list in comparable form
{
    // The records hold the type as its text, so a test can state a whole layout with plain strings
    // and numbers.
    vector<ExpectedMember> result;
    for (auto& member : type.members()) result.push_back({member.name, member.type.text(), member.offset});
    return result;
}
//---------------------------------------------------------------------------
bool operator==(const ExpectedMember& a, const ExpectedMember& b) { return a.name == b.name && a.type == b.type && a.offset == b.offset; }
//---------------------------------------------------------------------------
void PrintTo(const ExpectedMember& member, ostream* out) { *out << '{' << member.name << ", " << member.type << ", " << member.offset << '}'; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, OneTypePerClass) {
    const IRType& type = irTypeOfTempOperator();
    // The addresses are compared: repeated calls have to return the same object and not an equal
    // one built anew.
    EXPECT_EQ(&irTypeOfTempOperator(), &type);
    IRType copy = type;
    EXPECT_EQ(copy, type);
    // A copy shares the detail of its source, which is how it stays equal to it, while an object
    // type made separately under the same name does not.
    EXPECT_EQ(copy.getDetail(), type.getDetail());
    // An object type made separately is another type, whatever its name
    EXPECT_FALSE(IRType::makeObject("talvo::TempOperator", 32, 8) == type);
    EXPECT_EQ(type.kind(), IRTypeKind::Object);
    EXPECT_EQ(type.pointerDepth(), 0u);
    // Every declared name occurs once
    set<string> names;
    // The second part of insert's result is false when the name is already in the set, so a
    // duplicate fails and is printed.
    for (const IRType& declared : declaredRuntimeTypes()) EXPECT_TRUE(names.insert(declared.objectName()).second) << declared.objectName();
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, SizesAreThoseOfTheClasses) {
    struct Case {
        // A reference, so the table looks at the declared types themselves and makes no copies.
        const IRType& type;
        const char* name;
        uint64_t size;
        uint32_t alignment;
    };
    // Transaction and ExecutionPlan take their numbers from sizeof and alignof; the other rows are
    // literals and have to be adjusted when the layout of such a class changes. IntersectAll shows
    // a packed layout: two int64 and one int32 make 20 bytes with alignment 1, where natural
    // alignment would round up to 24. A class without state still has size 1, as C++ requires.
    const Case cases[] = {
        {irTypeOfTextRuntime(), "talvo::TextRuntime", 1, 1},
        {irTypeOfInt128Logic(), "talvo::Int128Logic", 1, 1},
        {irTypeOfTracer(), "talvo::Tracer", 1, 1},
        {irTypeOfTransaction(), "talvo::Transaction", sizeof(Transaction), alignof(Transaction)},
        {irTypeOfBackendCoroutineState(), "talvo::Backend::CoroutineState", 48, 8},
        {irTypeOfOutputTarget(), "talvo::OutputTarget", 8, 8},
        {irTypeOfFixedBufferTarget(), "talvo::FixedBufferTarget", 80, 8},
        {irTypeOfStringTarget(), "talvo::StringTarget", 32, 8},
        {irTypeOfExecutionPlan(), "talvo::ExecutionPlan", sizeof(ExecutionPlan), alignof(ExecutionPlan)},
        {irTypeOfGlobalStateHeader(), "talvo::GlobalStateHeader", 216, 8},
        {irTypeOfLocalStateHeader(), "talvo::LocalStateHeader", 64, 8},
        {irTypeOfJobBase(), "talvo::JobBase", 8, 8},
        {irTypeOfDummyJob(), "talvo::DummyJob", 16, 8},
        {irTypeOfTableScanOperatorJob(), "talvo::TableScanOperator::Job", 72, 8},
        {irTypeOfTableScanOperatorMorsel(), "talvo::TableScanOperator::Morsel", 16, 8},
        {irTypeOfTempOperator(), "talvo::TempOperator", 32, 8},
        {irTypeOfTempOperatorScanJob(), "talvo::TempOperator::ScanJob", 56, 8},
        {irTypeOfInlineTableOperatorJob(), "talvo::InlineTableOperator::Job", 24, 8},
        {irTypeOfInlineTableOperatorMorsel(), "talvo::InlineTableOperator::Morsel", 8, 4},
        {irTypeOfGenerateSeriesOperatorJob(), "talvo::GenerateSeriesOperator::Job", 40, 8},
        {irTypeOfGenerateSeriesOperatorMorsel(), "talvo::GenerateSeriesOperator::Morsel", 16, 8},
        {irTypeOfSortOperator(), "talvo::SortOperator", 216, 8},
        {irTypeOfSortOperatorJob(), "talvo::SortOperator::Job", 40, 8},
        {irTypeOfSortOperatorMorsel(), "talvo::SortOperator::Morsel", 24, 8},
        {irTypeOfSortOperatorSegmentTreeState(), "talvo::SortOperator::SegmentTreeState", 56, 8},
        {irTypeOfSampleOperator(), "talvo::SampleOperator", 2592, 8},
        {irTypeOfSampleOperatorJob(), "talvo::SampleOperator::Job", 40, 8},
        {irTypeOfSampleOperatorMorsel(), "talvo::SampleOperator::Morsel", 16, 8},
        {irTypeOfTupleMaterializationBuffer(), "talvo::TupleMaterializationBuffer", 32, 8},
        {irTypeOfStreamScanOperatorMorsel(), "talvo::StreamScanOperator::Morsel", 16, 8},
        {irTypeOfStreamScanStringRegion(), "StreamScanStringRegion", 16, 8},
        {irTypeOfRelationStreamReader(), "talvo::RelationStream::Reader", 88, 8},
        {irTypeOfKdTreeOperator(), "talvo::KdTreeOperator", 5928, 8},
        {irTypeOfKdTreeOperatorScanJob(), "talvo::KdTreeOperator::ScanJob", 56, 8},
        {irTypeOfKdTreeOperatorMergeGroupMorsel(), "talvo::KdTreeOperator::MergeGroupMorsel", 16, 8},
        {irTypeOfKdTreeOperatorPartitionScanMorsel(), "talvo::KdTreeOperator::PartitionScanMorsel", 16, 8},
        {irTypeOfKdTreeLocalCollector(), "talvo::KdTreeLocalCollector", 5688, 8},
        {irTypeOfRobinHoodHashTableListElement(), "talvo::RobinHoodHashTableListElement", 88, 8},
        {irTypeOfTupleMaterializationChunked(), "talvo::TupleMaterializationChunked", 32, 8},
        {irTypeOfTupleMaterializationChunkedChunk(), "talvo::TupleMaterializationChunked::Chunk", 24, 8},
        {irTypeOfTupleMaterializationChunkedMorsel(), "talvo::TupleMaterializationChunked::Morsel", 16, 8},
        {irTypeOfHashTrieJoinOperator(), "HashTrieJoinOperator", 32, 8},
        {irTypeOfLinearProbingHashTrie(), "LinearProbingHashTrie", 35120, 16},
        {irTypeOfLinearProbingHashTrieEntry(), "LinearProbingHashTrie::Entry", 16, 8},
        {irTypeOfLinearProbingHashTrieHashTable(), "LinearProbingHashTrie::HashTable", 8, 8},
        {irTypeOfLinearProbingHashTrieIterator(), "LinearProbingHashTrie::Iterator", 48, 8},
        {irTypeOfLinearProbingHashTrieIteratorStackEntry(), "LinearProbingHashTrie::Iterator::StackEntry", 32, 8},
        {irTypeOfLinearProbingHashTrieScanJob(), "LinearProbingHashTrie::ScanJob", 40, 8},
        {irTypeOfLinearProbingHashTrieScanMorsel(), "LinearProbingHashTrie::ScanMorsel", 16, 8},
        {irTypeOfLinearProbingHashTrieTuple(), "LinearProbingHashTrie::Tuple", 8, 8},
        {irTypeOfRadixPartition(), "talvo::RadixPartition", 96, 8},
        {irTypeOfRadixPartitionExchangeMorsel(), "talvo::RadixPartition::ExchangeMorsel", 16, 8},
        {irTypeOfRadixPartitionScanMorsel(), "talvo::RadixPartition::ScanMorsel", 16, 8},
        {irTypeOfRadixPartitionLocal(), "talvo::RadixPartitionLocal", 64, 8},
        {irTypeOfRadixPartitionLocalEntryChunk(), "talvo::RadixPartitionLocal::EntryChunk", 64, 8},
        {irTypeOfRadixPartitionLocalEntryHeader(), "talvo::RadixPartitionLocal::EntryHeader", 8, 8},
        {irTypeOfRadixPartitionLocalOutput(), "talvo::RadixPartitionLocal::Output", 40, 8},
        {irTypeOfRadixPartitionLocalSplitInfo(), "talvo::RadixPartitionLocal::SplitInfo", 12, 4},
        {irTypeOfIntersect(), "talvo::Intersect", 4, 4},
        {irTypeOfIntersectAll(), "talvo::IntersectAll", 20, 1},
        {irTypeOfExceptAll(), "talvo::ExceptAll", 8, 8},
        {irTypeOfExcept(), "talvo::Except", 1, 1},
        {irTypeOfUnionAll(), "talvo::UnionAll", 8, 8},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the characters of the names, not the pointers.
        EXPECT_STREQ(c.type.objectName(), c.name);
        // Zero is no valid alignment, so a call that left this variable untouched would fail the
        // check below.
        uint32_t alignment = 0;
        EXPECT_EQ(c.type.sizeAndAlignment(&alignment), c.size);
        EXPECT_EQ(alignment, c.alignment);
        // Pointers to the type are plain pointers
        EXPECT_EQ(c.type.pointerTo().sizeAndAlignment(&alignment), 8u);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, MemberListsCoverEveryByte) {
    // Walks each member list in order and adds up the sizes. For FixedBufferTarget the position
    // goes 0, 8, 72, 73, 80, and 80 is its size.
    for (const IRType& type : declaredRuntimeTypes()) {
        SCOPED_TRACE(type.objectName());
        const auto& members = type.members();
        // Even a class with nothing to address needs one padding member, as TextRuntime has with
        // int8[1]. An empty list ends the test here.
        ASSERT_FALSE(members.empty());
        // The first byte not yet covered by the members seen so far.
        uint64_t position = 0;
        unsigned paddings = 0;
        // Remembers whether the member before was padding, to catch a gap that was split in two.
        bool previousPadding = false;
        for (auto& member : members) {
            SCOPED_TRACE(member.name);
            // One check for two errors: a larger offset would mean a hole, a smaller one an
            // overlap.
            EXPECT_EQ(member.offset, position);
            uint32_t alignment = 0;
            uint64_t size = member.type.sizeAndAlignment(&alignment);
            // With start position 0, rfind can match only at the beginning, so this is a prefix
            // test. A field whose real name began with this word and a blank would be taken for
            // padding.
            bool padding = string(member.name).rfind("padding ", 0) == 0;
            if (padding) {
                // One int8 array per gap, numbered from 1 in list order
                EXPECT_EQ(member.name, "padding " + to_string(++paddings));
                EXPECT_EQ(member.type.kind(), IRTypeKind::Array);
                // The members of an array type describe its elements, so the first one tells the
                // element type.
                EXPECT_EQ(member.type.members().front().type, IRType(IRTypeKind::Int8));
                // Neighbouring paddings would shift the index of each later member, though no byte
                // would be missing.
                EXPECT_FALSE(previousPadding);
                EXPECT_GT(size, 0u);
            } else {
                // Named members must lie at a multiple of their own alignment. This also holds for
                // the packed IntersectAll, whose int32 is at offset 16.
                EXPECT_EQ(member.offset % alignment, 0u);
            }
            previousPadding = padding;
            // Moves on by the size the IR type reports, so a wrong member type shows up as a wrong
            // offset of the next member.
            position += size;
        }
        // The last member has to end exactly at the size of the object, so bytes at the tail need
        // a padding member too.
        EXPECT_EQ(position, type.aggregateSize());
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, NamedMembers) {
    struct Case {
        const char* name;
        const IRType& type;
        // The full list in order, paddings included, because these take up an index like the named
        // members do.
        vector<ExpectedMember> members;
    };
    // Padding stands for whatever bytes no named member covers, and not only for alignment gaps:
    // the reservoir has one of 2560 bytes. In the global state header threadCount takes bytes 48
    // to 51, so the last padding starts at 52 and its 164 bytes reach the size of 216. Naming a
    // field inside a padding splits it and renumbers the members after it, so code that uses fixed
    // indices has to change along with the list. Embedded objects appear without a star, pointers
    // to objects with one.
    const Case cases[] = {
        {"coroutine state",
         irTypeOfBackendCoroutineState(),
         {{"resumeFunc", "int8*", 0}, {"resumeFuncArg", "int8*", 8}, {"state", "int64", 16}, {"previousState", "object talvo::Backend::CoroutineState*", 24}, {"returnValues", "int64[2]", 32}}},
        {"stateless class", irTypeOfTextRuntime(), {{"padding 1", "int8[1]", 0}}},
        {"global state header",
         irTypeOfGlobalStateHeader(),
         {{"transaction", "object talvo::Transaction*", 0}, {"padding 1", "int8[16]", 8}, {"currentLocalState", "object talvo::LocalStateHeader*", 24}, {"padding 2", "int8[16]", 32}, {"threadCount", "int32", 48}, {"padding 3", "int8[164]", 52}}},
        {"local state header", irTypeOfLocalStateHeader(), {{"localStateSize", "int64", 0}, {"padding 1", "int8[56]", 8}}},
        {"scan morsel", irTypeOfTableScanOperatorMorsel(), {{"from", "int64", 0}, {"to", "int64", 8}}},
        {"opaque object", irTypeOfOutputTarget(), {{"padding 1", "int8[8]", 0}}},
        {"fixed buffer", irTypeOfFixedBufferTarget(), {{"padding 1", "int8[8]", 0}, {"value", "int8[64]", 8}, {"length", "int8", 72}, {"padding 2", "int8[7]", 73}}},
        {"job of one morsel", irTypeOfDummyJob(), {{"padding 1", "int8[16]", 0}}},
        {"table scan job", irTypeOfTableScanOperatorJob(), {{"padding 1", "int8[72]", 0}}},
        {"temp scan job", irTypeOfTempOperatorScanJob(), {{"padding 1", "int8[56]", 0}}},
        {"embedded object", irTypeOfTempOperator(), {{"tuples", "object talvo::TupleMaterializationChunked", 0}}},
        {"chunk list",
         irTypeOfTupleMaterializationChunked(),
         {{"firstChunk", "object talvo::TupleMaterializationChunked::Chunk*", 0}, {"lastChunk", "object talvo::TupleMaterializationChunked::Chunk*", 8}, {"padding 1", "int8[8]", 16}, {"totalSize", "int64", 24}}},
        {"chunk", irTypeOfTupleMaterializationChunkedChunk(), {{"padding 1", "int8[8]", 0}, {"next", "object talvo::TupleMaterializationChunked::Chunk*", 8}, {"limit", "int8*", 16}}},
        {"chunk morsel", irTypeOfTupleMaterializationChunkedMorsel(), {{"from", "int8*", 0}, {"to", "int8*", 8}}},
        {"row morsel", irTypeOfInlineTableOperatorMorsel(), {{"from", "int32", 0}, {"to", "int32", 4}}},
        {"value morsel", irTypeOfGenerateSeriesOperatorMorsel(), {{"from", "int64", 0}, {"to", "int64", 8}}},
        {"sort morsel", irTypeOfSortOperatorMorsel(), {{"from", "int64", 0}, {"to", "int64", 8}, {"ord", "int64", 16}}},
        {"segment tree",
         irTypeOfSortOperatorSegmentTreeState(),
         {{"padding 1", "int8[8]", 0}, {"reading", "int8*", 8}, {"writing", "int8*", 16}, {"readingBlocks", "int64", 24}, {"padding 2", "int8[16]", 32}, {"level", "int32", 48}, {"padding 3", "int8[4]", 52}}},
        {"reservoir", irTypeOfSampleOperator(), {{"limit", "int64", 0}, {"padding 1", "int8[8]", 8}, {"elementsSeen", "int64", 16}, {"data", "int8*", 24}, {"padding 2", "int8[2560]", 32}}},
        {"sample morsel", irTypeOfSampleOperatorMorsel(), {{"from", "int8*", 0}, {"to", "int8*", 8}}},
        {"opaque sort operator", irTypeOfSortOperator(), {{"padding 1", "int8[216]", 0}}},
        {"hash trie", irTypeOfLinearProbingHashTrie(), {{"levels", "int32", 0}, {"padding 1", "int8[35116]", 4}}},
        {"trie slot", irTypeOfLinearProbingHashTrieEntry(), {{"hash", "int64", 0}, {"payload", "int64", 8}}},
        {"trie iterator",
         irTypeOfLinearProbingHashTrieIterator(),
         {{"trie", "object LinearProbingHashTrie*", 0}, {"padding 1", "int8[24]", 8}, {"level", "int32", 32}, {"hashLevelOffset", "int32", 36}, {"top", "object LinearProbingHashTrie::Iterator::StackEntry*", 40}}},
        {"trie stack entry", irTypeOfLinearProbingHashTrieIteratorStackEntry(), {{"entryType", "int8", 0}, {"padding 1", "int8[7]", 1}, {"container", "int8*", 8}, {"position", "int8*", 16}, {"end", "int8*", 24}}},
        {"trie scan morsel", irTypeOfLinearProbingHashTrieScanMorsel(), {{"from", "object LinearProbingHashTrie::Entry*", 0}, {"to", "object LinearProbingHashTrie::Entry*", 8}}},
        {"trie tuple", irTypeOfLinearProbingHashTrieTuple(), {{"next", "object LinearProbingHashTrie::Tuple*", 0}}},
        {"exchange morsel", irTypeOfRadixPartitionExchangeMorsel(), {{"source", "object talvo::RadixPartitionLocal*", 0}, {"partition", "int32", 8}, {"padding 1", "int8[4]", 12}}},
        {"radix local",
         irTypeOfRadixPartitionLocal(),
         {{"entrySize", "int64", 0},
          {"padding 1", "int8[16]", 8},
          {"output", "object talvo::RadixPartitionLocal::Output*", 24},
          {"padding 2", "int8[8]", 32},
          {"fstSplit", "object talvo::RadixPartitionLocal::SplitInfo", 40},
          {"padding 3", "int8[12]", 52}}},
        {"radix output", irTypeOfRadixPartitionLocalOutput(), {{"size", "int64", 0}, {"writer", "int8*", 8}, {"limit", "int8*", 16}, {"padding 1", "int8[16]", 24}}},
        {"radix chunk", irTypeOfRadixPartitionLocalEntryChunk(), {{"next", "object talvo::RadixPartitionLocal::EntryChunk*", 0}, {"limit", "int8*", 8}, {"padding 1", "int8[48]", 16}}},
        {"radix split", irTypeOfRadixPartitionLocalSplitInfo(), {{"padding 1", "int8[4]", 0}, {"fanOut", "int32", 4}, {"padding 2", "int8[4]", 8}}},
        {"partition list morsel", irTypeOfKdTreeOperatorMergeGroupMorsel(), {{"head", "object talvo::RobinHoodHashTableListElement*", 0}, {"bucket", "int64", 8}}},
        {"partition scan morsel", irTypeOfKdTreeOperatorPartitionScanMorsel(), {{"begin", "int8*", 0}, {"end", "int8*", 8}}},
        {"partition list element", irTypeOfRobinHoodHashTableListElement(), {{"padding 1", "int8[80]", 0}, {"next", "object talvo::RobinHoodHashTableListElement*", 80}}},
        {"intersect state", irTypeOfIntersect(), {{"lastInput", "int32", 0}}},
        {"packed intersect all state", irTypeOfIntersectAll(), {{"counts", "int64[2]", 0}, {"lastInput", "int32", 16}}},
        {"except all state", irTypeOfExceptAll(), {{"count", "int64", 0}}},
        {"except state", irTypeOfExcept(), {{"keep", "bool", 0}}},
        {"stream scan morsel", irTypeOfStreamScanOperatorMorsel(), {{"from", "int64", 0}, {"to", "int64", 8}}},
        // Members 1, 2, 4 and 5 are what the stream scan's code generation addresses
        {"stream reader",
         irTypeOfRelationStreamReader(),
         {{"padding 1", "int8[40]", 0}, {"tupleCount", "int64", 40}, {"data", "int8*", 48}, {"padding 2", "int8[16]", 56}, {"firstReadable", "int64", 72}, {"relation", "object talvo::RelationStream*", 80}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the number of members, their order, names, type texts and offsets in one step,
        // using the equality operator and PrintTo defined above.
        EXPECT_EQ(membersOf(c.type), c.members);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, TransactionMembersLieOnTheirFields) {
    // The database lives on the heap, so that no pointer to the end of the
    // transaction's inline memory can equal its address, and the transaction
    // in zeroed storage, so that bytes its constructor leaves alone never
    // hold a stale copy of that address
    auto owned = make_unique<Database>(nullptr);
    // The database is owned by a variable declared before the transaction, so it is destroyed
    // after it and the stored pointer stays valid throughout.
    Database& database = *owned;
    // Placement new needs memory with the alignment of the class, which a plain byte array would
    // not guarantee.
    alignas(Transaction) uint8_t storage[sizeof(Transaction)] = {};
    // The deleter runs the destructor only, because the memory belongs to the local array and must
    // not be freed. As the owner is declared after the array, the destructor runs while the
    // storage still exists, also when an ASSERT leaves the test early.
    unique_ptr<Transaction, void (*)(Transaction*)> owner(new (storage) Transaction(&database), [](Transaction* t) { t->~Transaction(); });
    Transaction& transaction = *owner;
    // Byte pointers may look at the memory of an object of any type, which the search below
    // depends on.
    const auto* bytes = storage;
    // The database pointer is the one word of the fresh transaction that holds its address
    uint64_t databaseOffset = 0;
    // Counts the matches, because a position is meaningful only when it is the single one.
    unsigned found = 0;
    // Steps by the alignment of a pointer, since a pointer member can lie only at such offsets.
    // The bound keeps the last read of a full word inside the object.
    for (uint64_t offset = 0; offset + sizeof(Database*) <= sizeof(Transaction); offset += alignof(Database*)) {
        Database* word;
        // Copying the bytes avoids reading memory through a pointer of a type that may not live
        // there.
        memcpy(&word, bytes + offset, sizeof(word));
        if (word != &database) continue;
        databaseOffset = offset;
        ++found;
    }
    // The expected list is computed from this offset, so the test stops here when the pointer was
    // not found or was found twice.
    ASSERT_EQ(found, 1u);
    // The offset is taken from the address of the field in the live object, so it follows the
    // class when members are added or moved.
    const uint64_t canceled = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(&transaction.canceled) - bytes);
    const uint64_t size = sizeof(Transaction);
    // The paddings are computed from the two measured offsets. If canceled were at 100 and
    // database at 104, the second padding would start at 101 and have 104 - 100 - 1 = 3 bytes. The
    // list assumes that canceled comes before database, with other bytes before, between and after
    // them.
    const vector<ExpectedMember> expected = {{"padding 1", "int8[" + to_string(canceled) + "]", 0},
                                             {"canceled", "int8", canceled},
                                             {"padding 2", "int8[" + to_string(databaseOffset - canceled - 1) + "]", canceled + 1},
                                             {"database", "object talvo::Database*", databaseOffset},
                                             {"padding 3", "int8[" + to_string(size - databaseOffset - 8) + "]", databaseOffset + 8}};
    const IRType& type = irTypeOfTransaction();
    EXPECT_EQ(membersOf(type), expected);
    // Code generators reach both fields through the published indices
    uint64_t offset = 0;
    // Returns the type of the member and writes its offset through the pointer. The index counts
    // paddings, so the published constants have to point past them.
    EXPECT_EQ(type.elementAt(TransactionMembers::canceled, &offset), IRType(IRTypeKind::Int8));
    EXPECT_EQ(offset, canceled);
    // Sets the field through the class and reads it at the offset from the IR type, which shows
    // that a flag set by the runtime is the byte generated code would see.
    transaction.canceled.store(1);
    EXPECT_EQ(bytes[offset], 1u);
    // The pointee must be the declared Database type, not merely an object type with that name.
    EXPECT_EQ(type.elementAt(TransactionMembers::database, &offset), irTypeOfDatabase().pointerTo());
    EXPECT_EQ(offset, databaseOffset);
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, MembersAreAddressedByIndex) {
    // Generated code reaches a field by its index in the member list
    const IRType& state = irTypeOfBackendCoroutineState();
    // Each elementAt call below overwrites this variable, so it is checked before the next call.
    uint64_t offset = 0;
    // Index 3 is previousState, as this class has no padding before it. The offset is compared
    // with offsetof, so the list is tied to the class itself and not to a literal.
    IRType previous = state.elementAt(3, &offset);
    EXPECT_EQ(offset, offsetof(Backend::CoroutineState, previousState));
    // The class refers to itself here: the pointee is the very type the member belongs to.
    EXPECT_EQ(previous, state.pointerTo());
    IRType values = state.elementAt(4, &offset);
    EXPECT_EQ(offset, offsetof(Backend::CoroutineState, returnValues));
    // The offset is relative to the type the call is made on: the second int64 of the array lies
    // at 8, although the array itself starts at 32 in the object.
    EXPECT_EQ(values.elementAt(1, &offset), IRType(IRTypeKind::Int64));
    EXPECT_EQ(offset, 8u);
    // An embedded object shares the declaration of its class
    IRType tuples = irTypeOfTempOperator().elementAt(0, &offset);
    // Comparing the details shows that the embedded member uses the same declaration and not a
    // second one with equal content.
    EXPECT_EQ(tuples.getDetail(), irTypeOfTupleMaterializationChunked().getDetail());
    // Two chunk pointers, one padding and the total size make four, so the member list is
    // reachable through the embedding object as well.
    EXPECT_EQ(tuples.members().size(), 4u);
}
//---------------------------------------------------------------------------
TEST(RuntimeTypes, DescriptorsPointToDeclaredTypes) {
    // A pointer parameter of a declared class carries its declaration
    auto& finish = TextRuntime::Descriptors::finishStringTarget;
    // Stops the test if the count differs, as the next check reads entry 1 of the signature.
    ASSERT_EQ(finish.signature.size(), 3u);
    // Equality with the declared type lets generated code use the member list of StringTarget
    // through this parameter. A pointer to another object type of the same name would not be
    // equal.
    EXPECT_EQ(finish.signature[1], irTypeOfStringTarget().pointerTo());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
