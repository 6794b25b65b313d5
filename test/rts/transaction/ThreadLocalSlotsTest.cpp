#include "rts/transaction/ThreadLocalSlots.hpp"
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace threadlocalslotstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A kind that no other code of the test process uses meanwhile
ThreadLocalSlots& slots() { return ThreadLocalSlots::of(ThreadLocalSlots::TransactionLists); }
//---------------------------------------------------------------------------
/// Gives an id back under the kind's mutex
void giveBack(uint32_t id) {
    lock_guard lock(slots().mutex);
    slots().giveBackId(id);
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotsTest, IdsAreReusedLastFreedFirst) {
    uint32_t used = slots().usedIds();
    uint32_t a = slots().takeId(), b = slots().takeId(), c = slots().takeId();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    giveBack(a);
    giveBack(b);
    EXPECT_EQ(slots().takeId(), b);
    EXPECT_EQ(slots().takeId(), a);
    // The highest id lowers the counter instead of entering the free list
    giveBack(c);
    EXPECT_EQ(slots().takeId(), c);
    for (uint32_t id : {a, b, c}) giveBack(id);
    EXPECT_EQ(slots().usedIds(), used);
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotsTest, EntriesArePerThreadAndClearedAtThreadExit) {
    uint32_t id = slots().takeId();
    ThreadLocalObject mine, theirs;
    slots().install(id, mine);
    EXPECT_EQ(slots().find(id), &mine);
    EXPECT_NE(mine.slot.load(), nullptr);
    ThreadLocalObject* seen = &mine;
    thread other([&] {
        seen = slots().find(id);
        slots().install(id, theirs);
    });
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(theirs.slot.load(), nullptr) << "the exited thread forgot its object";
    EXPECT_EQ(slots().find(id), &mine);
    // An owner detaches the objects whose threads live
    {
        lock_guard lock(slots().mutex);
        ThreadLocalSlots::detach(mine);
        slots().giveBackId(id);
    }
    EXPECT_EQ(mine.slot.load(), nullptr);
    EXPECT_EQ(slots().find(id), nullptr);
}
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotsTest, LargeIdsGrowTheTable) {
    // Ids in later buckets: 16 << k entries per bucket
    for (uint32_t id : {15u, 16u, 47u, 48u, 1000u, 100000u}) {
        SCOPED_TRACE(id);
        ThreadLocalObject object;
        ThreadLocalEntry& entry = slots().entry(id);
        EXPECT_EQ(entry.load(), nullptr);
        slots().install(id, object);
        EXPECT_EQ(&slots().entry(id), &entry);
        EXPECT_EQ(slots().find(id), &object);
        lock_guard lock(slots().mutex);
        ThreadLocalSlots::detach(object);
    }
}
//---------------------------------------------------------------------------
/// A sub-object of a push list
struct Listed {
    /// Its name
    char name;
    /// Does its thread still live?
    bool live;
    /// The next sub-object
    Listed* next = nullptr;
};
//---------------------------------------------------------------------------
TEST(ThreadLocalSlotsTest, EraseFromPushListKeepsTheLiveInOrder) {
    // Lists head first; the sub-objects of ended threads go wherever they
    // stand, including runs at the head and at the end
    struct Case {
        const char* list;
        const char* live;
    };
    const Case cases[] = {
        {"", ""},
        {"A", "A"},
        {"a", ""},
        {"abC", "C"},
        {"AbC", "AC"},
        {"ABcd", "AB"},
        {"aBcDe", "BD"},
        {"abcd", ""},
    };
    for (const Case& c : cases) {
        atomic<Listed*> head{nullptr};
        // Pushed at the head, so push the list back to front
        for (size_t i = strlen(c.list); i > 0; --i) {
            char name = c.list[i - 1];
            head.store(new Listed{name, bool(isupper(static_cast<unsigned char>(name))), head.load()});
        }
        eraseFromPushList(head, [](Listed& object) { return !object.live; });
        string remaining;
        for (Listed* object = head.load(); object;) {
            remaining += object->name;
            Listed* next = object->next;
            delete object;
            object = next;
        }
        EXPECT_EQ(remaining, c.live) << c.list;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
