/*
 * Checks that verifyBTree reports structural damage in a leaf and judges neighbouring entries with
 * equal keys correctly. The first test builds a fresh tree of two leaves per case, damages the
 * leftmost leaf directly in memory and compares the reported fault with the expected text. The
 * second drives the tree only through the fixture's insert and remove.
 */
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include <cstring>
#include <functional>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreeverifytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
using talvo::btreetreetest::BTreeTreeTest;
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, CheckFindsDamagedNodes) {
    struct Case {
        const char* name;
        function<void(BTreeTreeNode&)> damage;
        const char* fault;
    };
    // Exchanging slots 1 and 2 leaves the order 0, 2, 1, 3, so the first slot smaller than its
    // predecessor is at position 2, the number in the expected fault.
    auto swapSlots = [](BTreeTreeNode& leaf) {
        vector<std::byte> slot(leaf.slotKeySize());
        memcpy(slot.data(), leaf.slot(1), slot.size());
        memcpy(leaf.slot(1), leaf.slot(2), slot.size());
        memcpy(leaf.slot(2), slot.data(), slot.size());
    };
    // Overwrites a 4-byte header field at a raw page offset, so the offsets in the cases must
    // follow the node header's layout.
    auto setField = [](BTreeTreeNode& leaf, uint32_t offset, uint32_t value) { memcpy(leaf.getPage() + offset, &value, 4); };
    const Case cases[] = {
        {"sound", [](BTreeTreeNode&) {}, ""},
        {"slots out of order", swapSlots, "slots out of order at 2"},
        {"heap bytes", [&](BTreeTreeNode& leaf) { setField(leaf, 32, 8); }, "heap bytes in use differ from the live strings"},
        {"removed count", [&](BTreeTreeNode& leaf) { setField(leaf, 40, 1); }, "marked or removed count differs from the entries"},
        {"slot size", [&](BTreeTreeNode& leaf) { setField(leaf, 20, 24); }, "wrong prefix or slot size"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        openIndex(TestKeys::int64Keys());
        for (int64_t n = 0; n < 5000; ++n) insert({n}, uint64_t(n) + 1);
        {
            // The leftmost leaf
            SharedGuard root = latchRoot();
            ExclusiveGuard leaf;
            // The root must be an inner node here, which the 5000 inserts ensure. Both guards end
            // with this block, so the verifier runs without latches held by the test.
            fixExclusive(BTreeTreeNode(root, testKeys->description()).child(0), leaf, &BTreeNodeOwner::instance);
            BTreeTreeNode view(leaf, testKeys->description());
            test.damage(view);
        }
        auto result = verifyBTree(*partition);
        if (!*test.fault) {
            EXPECT_TRUE(result.isSound()) << result.fault;
            EXPECT_EQ(result.liveEntries, 5000u);
            EXPECT_EQ(result.leaves, 2u);
        } else {
            EXPECT_NE(result.fault.find(test.fault), string::npos) << result.fault;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeTreeTest, EqualEntriesOfAKeyThatCameBackAreSoundWhileOneIsLive) {
    // A removed entry and the live one of the same key and tuple id lie side
    // by side; two live ones do not
    for (int64_t n = 0; n < 10; ++n) insert({n}, uint64_t(n) + 1);
    // Removal only marks the entry, so the next insert adds a second entry with key 4 and tid 5
    // while the live count returns to 10.
    remove({4}, 5);
    insert({4}, 5);
    EXPECT_EQ(expectSound(), 10u);
    insert({4}, 5);
    auto result = verifyBTree(*partition);
    EXPECT_NE(result.fault.find("slots out of order"), string::npos) << result.fault;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
