/*
 * Checks a buffer that is allocated once for a number of equally sized tuples, then filled in
 * order and read by index. The fixture initialises it for 24 bytes per tuple and destroys it at
 * the end; the tests allocate, store, read and clear in between. Stores are bounded by the
 * capacity in bytes and reads by the number of stored tuples, and both report a violation as a
 * RuntimeException.
 */
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <cstring>
#include <functional>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tuplematerializationbuffertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A buffer for tuples of 24 bytes
struct TupleMaterializationBufferTest : OperatorTest {
    TupleMaterializationBuffer buffer;

    TupleMaterializationBufferTest() { TupleMaterializationBuffer::init(&buffer, 24); }
    // Runs after each test, so a test that destroys the buffer itself must initialise it again.
    ~TupleMaterializationBufferTest() override { TupleMaterializationBuffer::destroy(&buffer); }

    /// Expects the 58000 error with the message
    static void expectBoundsError(const std::function<void()>& call, const char* message) {
        try {
            call();
            // Reached when the call returns normally, which would otherwise let the test pass
            // without an error.
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "58000");
            EXPECT_STREQ(error.what(), message);
        }
    }
};
//---------------------------------------------------------------------------
constexpr const char storeError[] = "Store out of bounds for tuple materialization buffer!";
// The two messages differ, so a test also shows which of the two checks raised the error.
constexpr const char readError[] = "Tuple materialization buffer is read out of bounds!";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationBufferTest, StoresUpToItsCapacity) {
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.tupleSize, 24u);
    char* data = TupleMaterializationBuffer::allocateBuffer(&buffer, 10);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(data, buffer.data);
    // The pool reports exactly the bytes asked for at this size
    ASSERT_EQ(buffer.capacity, 240u);
    // Tuple 0 is filled with 'a', tuple 1 with 'b' and so on, which lets the read of tuple 3 below
    // be recognised by its 'd'.
    for (uint64_t index = 0; index < 10; ++index) {
        char* tuple = TupleMaterializationBuffer::storeTuple(&buffer, 24);
        ASSERT_EQ(tuple, buffer.data + index * 24);
        std::memset(tuple, static_cast<int>('a' + index), 24);
    }
    EXPECT_EQ(TupleMaterializationBuffer::getStoredTupleCount(&buffer), 10u);
    // The eleventh tuple would need bytes 240 to 263 of a buffer that ends at 240.
    expectBoundsError([&] { TupleMaterializationBuffer::storeTuple(&buffer, 24); }, storeError);
    // The rejected store is not counted, so the buffer stays usable as it was.
    EXPECT_EQ(TupleMaterializationBuffer::getStoredTupleCount(&buffer), 10u);
    EXPECT_EQ(*TupleMaterializationBuffer::getTuple(&buffer, 3), 'd');
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationBufferTest, ReadsUpToTheEndAddress) {
    // Room for four tuples but just two are stored: index 3 lies inside the allocated 96 bytes and
    // is still rejected, since reads are limited by the count and not by the capacity.
    TupleMaterializationBuffer::allocateBuffer(&buffer, 4);
    TupleMaterializationBuffer::storeTuple(&buffer, 24);
    TupleMaterializationBuffer::storeTuple(&buffer, 24);
    EXPECT_EQ(TupleMaterializationBuffer::getTuple(&buffer, 0), buffer.data);
    EXPECT_EQ(TupleMaterializationBuffer::getTuple(&buffer, 1), buffer.data + 24);
    // Index = count is the address just after the last tuple
    EXPECT_EQ(TupleMaterializationBuffer::getTuple(&buffer, 2), buffer.data + 48);
    expectBoundsError([&] { TupleMaterializationBuffer::getTuple(&buffer, 3); }, readError);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationBufferTest, EmptyBufferRejectsStoresAndReadsOnlyTheStart) {
    // Before an allocation the capacity is 0, so the first store already fails.
    expectBoundsError([&] { TupleMaterializationBuffer::storeTuple(&buffer, 24); }, storeError);
    // Index 0 equals the count of 0 and is therefore the allowed end address; with no data that
    // address is null.
    EXPECT_EQ(TupleMaterializationBuffer::getTuple(&buffer, 0), nullptr);
    expectBoundsError([&] { TupleMaterializationBuffer::getTuple(&buffer, 1); }, readError);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationBufferTest, ClearReturnsTheDataAndAllowsANewAllocation) {
    TupleMaterializationBuffer::allocateBuffer(&buffer, 100);
    // Kept because clearBuffer sets the field to null, and the release check needs the old
    // address.
    char* data = buffer.data;
    TupleMaterializationBuffer::storeTuple(&buffer, 24);
    TupleMaterializationBuffer::clearBuffer(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.count, 0u);
    EXPECT_TRUE(isReleased(data, 2400));

    // The tuple size survives the clear, so no new init is needed. The next store lands at the
    // start of the new data, which shows that the count began again at 0.
    TupleMaterializationBuffer::allocateBuffer(&buffer, 2);
    EXPECT_EQ(TupleMaterializationBuffer::storeTuple(&buffer, 24), buffer.data);
    EXPECT_EQ(TupleMaterializationBuffer::getStoredTupleCount(&buffer), 1u);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationBufferTest, DestroyReturnsTheDataAndLeavesTheFields) {
    TupleMaterializationBuffer::allocateBuffer(&buffer, 3);
    char* data = buffer.data;
    TupleMaterializationBuffer::destroy(&buffer);
    // Unlike clearBuffer, destroy leaves the pointer and the capacity of 3 * 24 = 72 bytes in
    // place, so the fields are stale afterwards.
    EXPECT_EQ(buffer.data, data);
    EXPECT_EQ(buffer.capacity, 72u);
    EXPECT_TRUE(isReleased(data, 72));
    // Without this the fixture's destructor would find the stale pointer and return the same data
    // a second time.
    TupleMaterializationBuffer::init(&buffer, 24);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationBufferTest, EmptyRowsAreCountedWithoutData) {
    // A stream scan that needs no column copies rows of no bytes, one per tuple
    TupleMaterializationBuffer rows;
    TupleMaterializationBuffer::init(&rows, 0);
    // Five rows of 0 bytes need no memory, so the result is null, which is no failure here.
    EXPECT_EQ(TupleMaterializationBuffer::allocateBuffer(&rows, 5), nullptr);
    // Each store asks for 0 bytes and so fits even into a capacity of 0; the count still goes up
    // by one.
    for (unsigned index = 0; index < 5; ++index) TupleMaterializationBuffer::storeTuple(&rows, 0);
    EXPECT_EQ(TupleMaterializationBuffer::getStoredTupleCount(&rows), 5u);
    // Index 5 is the end address again; any number of steps of 0 bytes from null stays null.
    EXPECT_EQ(TupleMaterializationBuffer::getTuple(&rows, 5), nullptr);
    TupleMaterializationBuffer::clearBuffer(&rows);
    EXPECT_EQ(TupleMaterializationBuffer::getStoredTupleCount(&rows), 0u);
    // This buffer is local to the test, so the fixture does not destroy it.
    TupleMaterializationBuffer::destroy(&rows);
}
//---------------------------------------------------------------------------
TEST(TupleMaterializationBuffer, Registered) {
    using D = TupleMaterializationBuffer::Descriptors;
    typetest::expectRegistered("TupleMaterializationBuffer", {&D::init, &D::allocateBuffer, &D::storeTuple, &D::getTuple, &D::getStoredTupleCount, &D::clearBuffer, &D::destroy});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
