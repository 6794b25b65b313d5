/*
 * Checks an array that can keep move-only objects under stable slot numbers, which serve as their
 * ids, and its JSON form. Allocating hands out a number and leaves the slot empty; placing an
 * object fills it, and placing beyond the end puts the skipped numbers on a free list that later
 * allocations take from the back. The JSON form stores occupied slots as key and value pairs, and
 * reading rebuilds the free list from the gaps between the keys. Helpers turn an array into slot
 * and name pairs, or into text and back, so that tests compare whole contents.
 */
#include "rts/database/SlotArray.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace slotarraytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A move-only object with a persisted name and size and an unpersisted token
struct Item {
    string name;
    uint32_t size = 0;
    /// Shows when the item is destroyed
    unique_ptr<int> token;

    // Leaves the token null; the other constructor allocates one, whose address identifies an item
    // even after a move.
    Item() = default;
    explicit Item(string name, uint32_t size = 0) : name(std::move(name)), size(size), token(make_unique<int>(0)) {}

    void visitJson(const JSONSerializer& serializer) {
        using enum JSONSerializer::Mode;
        // A set value means reading: the size is reset first because a document may leave it out,
        // as it does for 0. When writing, the size stays and picks the mode below.
        size = serializer.value ? 0 : size;
        JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, Required);
        // A size of 0 is not written, so an item "a" without a size gives {"name":"a"}, while a
        // size of 7 is written. Reading passes Omit too, as the size was just reset, and still
        // takes a size that the document holds.
        JSONSerializer::member(serializer, "size", &size, readJsonUInt32, writeJsonUInt32, size ? Optional : Omit);
    }
};
//---------------------------------------------------------------------------
/// The numbers of the occupied slots and their names
vector<pair<uint32_t, string>> occupied(const SlotArray<Item>& array) {
    vector<pair<uint32_t, string>> result;
    // Visits slots in ascending order and skips empty ones, which the comparisons with ordered
    // lists rely on.
    array.forEach([&](uint32_t slot, const Item& item) { result.emplace_back(slot, item.name); });
    return result;
}
//---------------------------------------------------------------------------
/// The JSON text of an array
string writeArray(const SlotArray<Item>& array) {
    return writeJson([&](JSONWriter& writer) { SlotArray<Item>::writeJson(writer, &array); });
}
//---------------------------------------------------------------------------
/// Reads an array from a text
void readArray(SlotArray<Item>& array, const string& text) {
    JSONDocument document;
    // A failed assertion leaves this helper but not the calling test, which then goes on with the
    // array unread.
    ASSERT_TRUE(parseJson(document, text)) << text;
    int context = 0;
    SlotArray<Item>::readJson(&context, document.root(), &array);
}
//---------------------------------------------------------------------------
TEST(SlotArray, ObjectsStayWhereTheyAreWhileTheArrayGrows) {
    // Plans keep pointers to catalog objects beyond the catalog latch, while
    // DDL adds objects
    SlotArray<Item> array;
    // The reference returned by placeAt is kept across 1000 further insertions, so growth must not
    // relocate the object itself.
    Item& first = array.placeAt(array.allocate(), Item("first", 7));
    const int* token = first.token.get();
    for (int index = 0; index < 1000; ++index) array.placeAt(array.allocate(), Item("more"));
    EXPECT_EQ(&array.at(0), &first);
    EXPECT_EQ(first.name, "first");
    EXPECT_EQ(first.size, 7u);
    EXPECT_EQ(first.token.get(), token);
}
//---------------------------------------------------------------------------
TEST(SlotArray, AllocateTakesFreeNumbersLastFirstThenGrows) {
    struct Case {
        const char* name;
        vector<uint32_t> placed;
        vector<uint32_t> freeAfterPlacing;
        vector<uint32_t> allocations;
        uint32_t slotsAfterAllocating;
    };
    // Skipped numbers join the free list in ascending order and are taken from the back. For {0,
    // 3}, placing 3 skips 1 and 2, so the list is {1, 2}; allocations give 2, then 1, and with the
    // list empty the array grows by 4 and 5 to 6 slots.
    Case cases[] = {
        {"empty array", {}, {}, {0, 1, 2}, 3},
        {"dense array", {0, 1}, {}, {2, 3}, 4},
        {"gap below the last slot", {0, 3}, {1, 2}, {2, 1, 4, 5}, 6},
        {"place past the end of an empty array", {3}, {0, 1, 2}, {2, 1, 0, 4}, 5},
        {"gaps filled in ascending order", {2, 5}, {0, 1, 3, 4}, {4, 3, 1, 0, 6}, 7},
        // Replay places objects on numbers the free list still holds: they leave it
        {"place on a free number", {0, 3, 1}, {2}, {2, 4}, 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotArray<Item> array;
        for (uint32_t slot : c.placed) array.placeAt(slot, Item("placed"));
        // For {0, 3, 1} the list is {1, 2} after placing 3 and loses 1 when that slot is filled,
        // so a later allocation can't hand out an occupied number.
        EXPECT_EQ(array.getFreeSlots(), c.freeAfterPlacing);
        for (uint32_t expected : c.allocations) {
            uint32_t slot = array.allocate();
            EXPECT_EQ(slot, expected);
            EXPECT_EQ(array.find(slot), nullptr) << "an allocated slot stays empty until placed";
        }
        EXPECT_EQ(array.getSlotCount(), c.slotsAfterAllocating);
        EXPECT_TRUE(array.getFreeSlots().empty());
        // Every number was handed out once, and the placed objects kept theirs
        EXPECT_EQ(occupied(array).size(), c.placed.size());
        for (uint32_t slot : c.placed) EXPECT_EQ(array.at(slot).name, "placed");
    }
}
//---------------------------------------------------------------------------
TEST(SlotArray, IdsStayValidWhileTheArrayGrows) {
    SlotArray<Item> array;
    vector<const int*> tokens;
    for (uint32_t id = 0; id < 300; ++id) {
        uint32_t slot = array.allocate();
        ASSERT_EQ(slot, id);
        Item& placed = array.placeAt(slot, Item("item" + to_string(id), id));
        EXPECT_EQ(placed.name, "item" + to_string(id));
        tokens.push_back(placed.token.get());
    }
    // The growth moved the objects, but each is still found under its id
    for (uint32_t id = 0; id < 300; ++id) {
        SCOPED_TRACE(id);
        const Item& item = array.at(id);
        EXPECT_EQ(item.name, "item" + to_string(id));
        EXPECT_EQ(item.size, id);
        // An equal address shows that the array holds the item that was placed, not a fresh one
        // with the same name and size.
        EXPECT_EQ(item.token.get(), tokens[id]);
    }
}
//---------------------------------------------------------------------------
TEST(SlotArray, PlacingAtAnOccupiedSlotDestroysThePreviousObject) {
    SlotArray<Item> array;
    auto shared = make_shared<int>(0);
    struct Holder {
        shared_ptr<int> held;
    };
    SlotArray<Holder> holders;
    holders.placeAt(holders.allocate(), Holder{shared});
    EXPECT_EQ(shared.use_count(), 2);
    Holder& replacement = holders.placeAt(0, Holder{});
    // The count is back to 1 once placeAt returns, so the old object is destroyed at the
    // replacement and not when the array goes.
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(replacement.held, nullptr);
    EXPECT_EQ(holders.getSlotCount(), 1u);

    array.placeAt(1, Item("first"));
    array.placeAt(1, Item("second"));
    EXPECT_EQ(occupied(array), (vector<pair<uint32_t, string>>{{1, "second"}}));
    // Number 0 went on the free list when 1 was first placed. The second placement adds nothing to
    // the list, since slot 1 already exists.
    EXPECT_EQ(array.getFreeSlots(), vector<uint32_t>{0});
}
//---------------------------------------------------------------------------
TEST(SlotArray, AccessToAnEmptySlotIsAnInternalFailure) {
    SlotArray<Item> array;
    array.placeAt(2, Item("two"));
    const SlotArray<Item>& constArray = array;
    // Slots 0 and 1 are gaps on the free list, 3 is the first number past the end, and 1000 lies
    // far beyond it. For each of them find answers null, while at fails with a message.
    for (uint32_t slot : {0u, 1u, 3u, 1000u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(array.find(slot), nullptr);
        EXPECT_EQ(internalErrorOf([&] { array.at(slot); }), "catalog slot " + to_string(slot) + " holds no object");
        EXPECT_EQ(internalErrorOf([&] { constArray.at(slot); }), "catalog slot " + to_string(slot) + " holds no object");
    }
    EXPECT_EQ(constArray.at(2).name, "two");
}
//---------------------------------------------------------------------------
TEST(SlotArray, ClearEmptiesSlotsAndFreeList) {
    SlotArray<Item> array;
    array.placeAt(3, Item("three"));
    array.clear();
    EXPECT_EQ(array.getSlotCount(), 0u);
    EXPECT_TRUE(array.getFreeSlots().empty());
    // Had clear kept the free list {0, 1, 2}, this would return 2, a number past the end of the
    // empty array.
    EXPECT_EQ(array.allocate(), 0u);
}
//---------------------------------------------------------------------------
TEST(SlotArrayJson, WritesOccupiedSlotsAndReadsThemBackUnderTheirIds) {
    SlotArray<Item> array;
    EXPECT_EQ(writeArray(array), "[]");
    array.placeAt(0, Item("a"));
    array.placeAt(3, Item("d", 7));
    string text = writeArray(array);
    EXPECT_EQ(text, R"([{"key":0, "value":{"name":"a"}}, {"key":3, "value":{"name":"d", "size":7}}])");

    SlotArray<Item> back;
    readArray(back, text);
    // The slot count isn't stored in the text: it follows from the last key, 3 + 1 = 4.
    EXPECT_EQ(back.getSlotCount(), 4u);
    EXPECT_EQ(back.getFreeSlots(), (vector<uint32_t>{1, 2}));
    EXPECT_EQ(occupied(back), (vector<pair<uint32_t, string>>{{0, "a"}, {3, "d"}}));
    EXPECT_EQ(back.at(3).size, 7u);
    EXPECT_EQ(writeArray(back), text);
    // The numbers between the keys are handed out before the array grows
    EXPECT_EQ(back.allocate(), 2u);
}
//---------------------------------------------------------------------------
TEST(SlotArrayJson, ReadingReplacesTheContents) {
    SlotArray<Item> array;
    for (int i = 0; i < 5; ++i) array.placeAt(array.allocate(), Item("old"));
    readArray(array, R"([{"key":2, "value":{"name":"new"}}])");
    // The last key sets the new count: of the five old slots, 3 and 4 vanish, 0 and 1 become free,
    // and 2 holds the new item.
    EXPECT_EQ(array.getSlotCount(), 3u);
    EXPECT_EQ(array.getFreeSlots(), (vector<uint32_t>{0, 1}));
    EXPECT_EQ(occupied(array), (vector<pair<uint32_t, string>>{{2, "new"}}));
    readArray(array, "[]");
    EXPECT_EQ(array.getSlotCount(), 0u);
}
//---------------------------------------------------------------------------
TEST(SlotArrayJson, KeysKeepTheirLow32Bits) {
    SlotArray<Item> array;
    readArray(array, R"([{"key":4294967297, "value":{"name":"one"}}])");
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
    EXPECT_EQ(occupied(array), (vector<pair<uint32_t, string>>{{1, "one"}}));
}
//---------------------------------------------------------------------------
TEST(SlotArrayJson, MalformedDocumentsFail) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Keys must strictly ascend. The highest 32-bit number, 4294967295, is refused as a key
    // because the slot count would have to be 4294967296, which 32 bits can't hold.
    Case cases[] = {
        {R"({"key":0, "value":{"name":"a"}})", "array expected"},
        {R"([[0]])", "object expected"},
        {R"([{"value":{"name":"a"}}])", "unknown entry"},
        {R"([{"key":"0", "value":{"name":"a"}}])", "number expected"},
        {R"([{"key":1.5, "value":{"name":"a"}}])", "invalid unsigned integer"},
        {R"([{"key":0}])", "unknown entry"},
        {R"([{"key":0, "value":"a"}])", "object expected"},
        {R"([{"key":0, "value":{}}])", "unknown entry"},
        // Keys out of order or repeated would drop objects read before them
        {R"([{"key":3, "value":{"name":"a"}}, {"key":1, "value":{"name":"b"}}])", "invalid catalog slot number 1"},
        {R"([{"key":1, "value":{"name":"a"}}, {"key":1, "value":{"name":"b"}}])", "invalid catalog slot number 1"},
        // A slot count must itself be an id
        {R"([{"key":4294967295, "value":{"name":"a"}}])", "invalid catalog slot number 4294967295"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        SlotArray<Item> array;
        JSONDocument document;
        ASSERT_TRUE(parseJson(document, c.text));
        EXPECT_EQ(internalErrorOf([&] { SlotArray<Item>::readJson(nullptr, document.root(), &array); }), c.error);
    }
}
//---------------------------------------------------------------------------
TEST(SlotArrayJson, ServesAsAMemberOfAVisitedRecord) {
    struct Record {
        SlotArray<Item> items;
        void visit(const JSONSerializer& serializer) {
            // The array's own functions serve as the member's reader and writer, so one visit
            // covers both directions; the serializer passed in decides which.
            JSONSerializer::member(serializer, "items", &items, SlotArray<Item>::readJson, SlotArray<Item>::writeJson, JSONSerializer::Required);
        }
    };
    Record record;
    record.items.placeAt(1, Item("b"));
    string text = writeJson([&](JSONWriter& writer) {
        JSONWriter::Object object(writer);
        // The second entry is the value to read from, the third the object to write to. With no
        // value set this visit writes; the one below sets the value and leaves the object null, so
        // it reads.
        record.visit({nullptr, nullptr, &object});
    });
    EXPECT_EQ(text, R"({"items":[{"key":1, "value":{"name":"b"}}]})");
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text));
    Record back;
    back.visit({nullptr, &document.root().asObject(), nullptr});
    EXPECT_EQ(occupied(back.items), (vector<pair<uint32_t, string>>{{1, "b"}}));
    EXPECT_EQ(back.items.getFreeSlots(), vector<uint32_t>{0});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
