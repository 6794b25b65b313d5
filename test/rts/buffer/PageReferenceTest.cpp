/*
 * Exercises a 64-bit word that holds nothing, the address of a resident frame, an encoded page id
 * or one of two lock values. Locking swaps the word for a lock value and moves its old content
 * into a lock record; unlocking writes the record's content back, so the holder changes the
 * reference through the record. The tests follow that exchange in one thread and between two, and
 * then a move between two references, where the parent pointer of a resident frame has to follow.
 */
#include "rts/buffer/PageReference.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/transaction/PageVersions.hpp"
#include <gtest/gtest.h>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagereferencetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(PageReferenceTest, ValueStates) {
    BufferFrame frame;
    frame.pageId = pageid::make(9, 2);
    struct Case {
        const char* name;
        uint64_t value;
        bool holdsFrame;
        bool locked;
        uint64_t pageId;
    };
    // The largest id, ~0 >> 2, has 62 bits. Its encoding must still differ from both lock values,
    // ~0 and ~2.
    Case cases[] = {
        {"no page", 0, false, false, 0},
        {"resident frame", reinterpret_cast<uint64_t>(&frame), true, false, pageid::make(9, 2)},
        {"unswizzled", PageReference::unswizzled(pageid::make(5, 1)), false, false, pageid::make(5, 1)},
        {"largest unswizzled id", PageReference::unswizzled(~uint64_t(0) >> 2), false, false, ~uint64_t(0) >> 2},
        {"locked", ~uint64_t(0), false, true, 0},
        {"locked with waiters", ~uint64_t(2), false, true, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageReference reference(c.value);
        EXPECT_EQ(PageReference::holdsFrame(c.value), c.holdsFrame);
        EXPECT_EQ(PageReference::isLocked(c.value), c.locked);
        // A locked word no longer says which page it stands for, so pageId() is asked of unlocked
        // words only.
        if (!c.locked) {
            EXPECT_EQ(reference.pageId(), c.pageId);
        }
        // A frame address turns into the encoded id of the frame's page. Values without a frame,
        // the lock values among them, must come out as they went in.
        reference.unswizzle();
        EXPECT_EQ(reference.load(), c.holdsFrame ? PageReference::unswizzled(c.pageId) : c.value);
    }
}
//---------------------------------------------------------------------------
TEST(PageReferenceTest, LockKeepsAndRestoresTheValue) {
    uint64_t value = PageReference::unswizzled(pageid::make(3, 0));
    PageReference reference(value);
    {
        PageReference::LockRecord record;
        reference.lock(record);
        EXPECT_EQ(reference.load(), PageReference::locked);
        EXPECT_EQ(record.saved, value);
    }
    // The record unlocked on destruction with the saved value
    EXPECT_EQ(reference.load(), value);
    PageReference::LockRecord record;
    reference.lock(record);
    // The holder alters the reference through saved, since unlock overwrites the word with it.
    record.saved = 0;
    PageReference::unlock(record);
    EXPECT_EQ(reference.load(), 0u);
    // A second unlock through the disarmed record changes nothing
    reference.store(value);
    PageReference::unlock(record);
    EXPECT_EQ(reference.load(), value);
}
//---------------------------------------------------------------------------
TEST(PageReferenceTest, WaiterParksAndTakesTheUnlockedValue) {
    PageReference reference(PageReference::unswizzled(1));
    PageReference::LockRecord first;
    reference.lock(first);
    // Written by the second thread and read after join(), which orders the two accesses without an
    // atomic.
    uint64_t seen = 0;
    thread second([&] {
        PageReference::LockRecord record;
        reference.lock(record);
        seen = record.saved;
        record.saved = PageReference::unswizzled(2);
    });
    // The waiter announces itself with -3 and parks on the word
    while (reference.load() != PageReference::lockedWithWaiters || !ParkingLot::waiterCount(&reference)) this_thread::yield();
    // The waiter is parked by now, so this unlock has to wake it. It takes 7 as its saved value,
    // replaces it by 2, and the destructor of its record stores 2 in the word.
    first.saved = PageReference::unswizzled(7);
    first.unlock();
    second.join();
    EXPECT_EQ(seen, PageReference::unswizzled(7));
    EXPECT_EQ(reference.load(), PageReference::unswizzled(2));
}
//---------------------------------------------------------------------------
TEST(PageReferenceTest, MoveFromHandsTheFrameToTheDestination) {
    struct Case {
        const char* name;
        bool resident;
    };
    Case cases[] = {{"resident frame", true}, {"unswizzled page", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BufferFrame frame;
        frame.pageId = pageid::make(4, 0);
        PageReference source(c.resident ? reinterpret_cast<uint64_t>(&frame) : PageReference::unswizzled(frame.pageId));
        // A resident frame points back at the reference that holds it, and moveFrom must redirect
        // this pointer to the destination. For an unswizzled page it stays null.
        frame.parent = c.resident ? &source : nullptr;
        PageReference destination(PageReference::unswizzled(pageid::make(8, 0)));
        // Read before the move, which leaves 0 in source.
        uint64_t moved = source.load();
        destination.moveFrom(source);
        EXPECT_EQ(source.load(), 0u);
        EXPECT_EQ(destination.load(), moved);
        EXPECT_EQ(frame.parent.load(), c.resident ? &destination : nullptr);
        EXPECT_EQ(destination.pageId(), pageid::make(4, 0));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
