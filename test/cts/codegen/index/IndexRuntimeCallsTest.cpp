/*
 * Compares two descriptions of the same run-time functions: the descriptor that generated code
 * finds by an IndexRuntimeFunction key, and what the C++ type system says about the function
 * behind it. expectFunction derives the address, attribute letters and IR signature from a
 * function pointer. The test then looks up the descriptor of each listed key and compares the
 * three, taking the signature slot by slot through sameSlot, which ignores differences that do not
 * change how a value travels. None of the functions is called.
 */
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/ir/RuntimeSignature.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexruntimecallstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A run-time function as generated code declares it and as the run-time class defines it
struct ExpectedFunction {
    /// The function as generated code reaches it
    IndexRuntimeFunction function;
    /// The address of the run-time class's function
    uint64_t address;
    /// The attribute letters of the C++ function, result first
    const char* letters;
    /// The IR signature of the C++ function, result first
    std::vector<IRType> signature;
};
//---------------------------------------------------------------------------
/// The expectation for one run-time function
template <typename Function>
ExpectedFunction expectFunction(IndexRuntimeFunction function, Function* address) {
    // Function is deduced from the pointer, which works for free and static member functions but
    // not for ordinary member functions. If a parameter in the run-time class changes from a
    // 32-bit to a 64-bit integer, the expectation follows without an edit here, and a descriptor
    // left as it was fails.
    return {function, reinterpret_cast<uint64_t>(address), RuntimeSignature<Function>::letters.data(), RuntimeSignature<Function>::irTypes()};
}
//---------------------------------------------------------------------------
/// Do two signature slots travel alike (pointers of any pointee, bool and 8-bit integers alike)?
bool sameSlot(const IRType& a, const IRType& b) {
    // One pointer is enough to enter this branch, and then both must be pointers. A pointer to
    // Int8 matches a pointer to Int64, but a pointer does not match a plain Int64.
    if (a.isPointer() || b.isPointer()) return a.isPointer() && b.isPointer();
    // Folding Bool into Int8 on both sides lets the pair match in either order; Int32 against
    // Int64 still differs.
    auto narrow = [](IRTypeKind kind) { return kind == IRTypeKind::Bool ? IRTypeKind::Int8 : kind; };
    return narrow(a.kind()) == narrow(b.kind());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IndexRuntimeCalls, EveryKeyReachesTheRunTimeFunctionWithItsSignature) {
    // A wrong key calls another function; a wrong signature passes garbage
    using Partition = BTreeIndexPartition;
    using Iterator = BTreeIndexPartition::LookupIterator;
    using Bulk = BTreeBulkLoadOperator;
    // Keys and functions are paired by hand, so a new key is tested once it gets a row here.
    const ExpectedFunction cases[] = {
        expectFunction(IndexRuntimeFunction::SetupLookup, &Partition::setupLookup),
        expectFunction(IndexRuntimeFunction::Lookup, &Partition::lookup),
        expectFunction(IndexRuntimeFunction::LookupNext, &Partition::lookupNext),
        expectFunction(IndexRuntimeFunction::DestroyLookup, &Partition::destroyLookup),
        expectFunction(IndexRuntimeFunction::AccessGlobalTid, &Iterator::accessGlobalTid),
        expectFunction(IndexRuntimeFunction::AccessVisibility, &Iterator::accessVisibility),
        expectFunction(IndexRuntimeFunction::AccessAttribute, &Iterator::accessAttribute),
        expectFunction(IndexRuntimeFunction::AccessStringsBegin, &Iterator::accessStringsBegin),
        expectFunction(IndexRuntimeFunction::AccessStringsEnd, &Iterator::accessStringsEnd),
        expectFunction(IndexRuntimeFunction::LookupPartition, &PartitionedIndex::lookupPartition),
        expectFunction(IndexRuntimeFunction::LookupOrCreatePartition, &PartitionedIndex::lookupOrCreatePartition),
        expectFunction(IndexRuntimeFunction::PartitionIteratorInit, &PartitionedIndex::PartitionIterator::init),
        expectFunction(IndexRuntimeFunction::PartitionIteratorNext, &PartitionedIndex::PartitionIterator::next),
        expectFunction(IndexRuntimeFunction::PartitionIteratorDestroy, &PartitionedIndex::PartitionIterator::destroy),
        expectFunction(IndexRuntimeFunction::Insert, &Partition::insertEntry),
        expectFunction(IndexRuntimeFunction::InsertUnique, &Partition::insertUniqueEntry),
        expectFunction(IndexRuntimeFunction::Remove, &Partition::removeEntry),
        expectFunction(IndexRuntimeFunction::BulkLoadInit, &Bulk::init),
        expectFunction(IndexRuntimeFunction::BulkLoadDestroy, &Bulk::destroy),
        expectFunction(IndexRuntimeFunction::StoreEntry, &Bulk::storeEntry),
        expectFunction(IndexRuntimeFunction::SortLocal, &Bulk::sortLocal),
        expectFunction(IndexRuntimeFunction::DonateEntryMemory, &Bulk::donateEntryMemory),
        expectFunction(IndexRuntimeFunction::PrepareSortGlobal, &Bulk::prepareSortGlobal),
        expectFunction(IndexRuntimeFunction::SetupGlobalSortJob, &Bulk::setupGlobalSortJob),
        expectFunction(IndexRuntimeFunction::SortGlobal, &Bulk::sortGlobal),
        expectFunction(IndexRuntimeFunction::FinishSortGlobal, &Bulk::finishSortGlobal),
        expectFunction(IndexRuntimeFunction::PrepareBulkLoad, &Bulk::prepareBulkLoad),
        expectFunction(IndexRuntimeFunction::SetupBulkLoadJob, &Bulk::setupBulkLoadJob),
        expectFunction(IndexRuntimeFunction::BulkLoad, &Bulk::bulkLoad),
        expectFunction(IndexRuntimeFunction::DestroyBulkLoadJob, &Bulk::destroyBulkLoadJob),
    };
    for (const ExpectedFunction& c : cases) {
        // The checks below do not name the function themselves, so its key is attached to their
        // failure messages.
        SCOPED_TRACE(indexRuntimeFunctionKey(c.function));
        const RuntimeFunctionDescriptor* descriptor = nullptr;
        // The pointer is declared outside because the macro runs its statement in a block of its
        // own. A lookup that throws ends the test here, before the null pointer could be
        // dereferenced.
        ASSERT_NO_THROW(descriptor = &indexRuntimeFunction(c.function));
        EXPECT_EQ(descriptor->function, c.address);
        // Compares the characters, since equal strings may lie at different addresses.
        EXPECT_STREQ(descriptor->extraText, c.letters);
        // The loop indexes both lists by the same slot, so a difference in length has to stop the
        // test first.
        ASSERT_EQ(descriptor->signature.size(), c.signature.size());
        // Slot 0 is the result and slot 1 the first argument.
        for (size_t slot = 0; slot < c.signature.size(); ++slot) EXPECT_TRUE(sameSlot(descriptor->signature[slot], c.signature[slot])) << "slot " << slot;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
