/*
 * Checks a view that grows by chaining chunks: when a chunk cannot be extended in place, a new one
 * is linked behind it and the caller's used offset restarts at 0. The tests go through creation,
 * growth and clearing, watching the chain through its head and tail. They also check that a reader
 * holding the old head keeps its bytes after a clear.
 */
#include "infra/osdep/FileViewChunked.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fileviewchunkedtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const uint64_t pageBytes = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
//---------------------------------------------------------------------------
TEST(FileViewChunked, GrowthStartsNewChunks) {
    FileViewChunked view;
    uint64_t used = 7;
    // A view without any chunk refuses to grow.
    EXPECT_FALSE(view.grow(pageBytes, used));
    ASSERT_TRUE(view.create(2 * pageBytes));
    auto* first = view.getTail();
    ASSERT_NE(first->getAddress(), nullptr);
    memcpy(first->getAddress(), "first", 5);
    // Growth must exceed the tail's current length; an equal length is refused.
    EXPECT_FALSE(view.grow(2 * pageBytes, used));

    // Block the space behind the chunk so that it cannot grow in place
    void* behind = first->getAddress() + first->getLength();
    // MAP_FIXED_NOREPLACE fails rather than replacing an existing mapping. Failure is fine here:
    // the space is then already occupied and blocks the growth just as well.
    void* block = mmap(behind, pageBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // A nonzero value makes the reset to 0 below visible.
    used = 100;
    ASSERT_TRUE(view.grow(3 * pageBytes, used));
    if (block != MAP_FAILED) munmap(block, pageBytes);
    EXPECT_EQ(used, 0u);
    auto* second = view.getTail();
    ASSERT_NE(second, first);
    EXPECT_EQ(first->getNext(), second);
    // The new chunk has the full requested length of 3 pages, not just the 1 page added to the
    // first chunk's 2.
    EXPECT_EQ(second->getLength(), 3 * pageBytes);
    EXPECT_EQ(first->getLength(), 2 * pageBytes);
    EXPECT_EQ(string(first->getAddress(), 5), "first");
    EXPECT_EQ(second->getAddress()[0], '\0');

    // Readers holding the head keep the old chain after a clear
    auto oldHead = view.getHead();
    view.clear();
    auto* fresh = view.getTail();
    EXPECT_EQ(view.getHead().get(), fresh);
    EXPECT_NE(fresh, first);
    // Clearing goes back to the 2 pages given to create, not the 3 of the last tail.
    EXPECT_EQ(fresh->getLength(), 2 * pageBytes);
    EXPECT_EQ(fresh->getNext(), nullptr);
    EXPECT_EQ(fresh->getAddress()[0], '\0');
    EXPECT_EQ(string(oldHead->getAddress(), 5), "first");
}
//---------------------------------------------------------------------------
TEST(FileViewChunked, EmptyChunks) {
    FileViewChunked view;
    // A length of 0 is valid: there is a tail chunk, but it has no address.
    ASSERT_TRUE(view.create(0));
    EXPECT_EQ(view.getTail()->getAddress(), nullptr);
    uint64_t used = 5;
    // Growing from nothing also counts as a new start, so used drops from 5 to 0.
    ASSERT_TRUE(view.grow(pageBytes, used));
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(view.getTail()->getLength(), pageBytes);
    view.clear();
    // The created length was 0, so clearing drops the grown page and leaves an unmapped chunk
    // again.
    EXPECT_EQ(view.getTail()->getAddress(), nullptr);
    EXPECT_EQ(view.getTail()->getLength(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
