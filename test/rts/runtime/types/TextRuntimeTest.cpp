/*
 * Checks how string values get into slots: which store copies the bytes, which merely refers to
 * them, which releases the slot's old content and which class the stored value gets. Several tests
 * run a table of functions against the four storage classes and the lengths around the inline
 * limit. make() builds a value, the function gets it, and class, address and release of the block
 * are then compared with the table. Blocks that a function does not take over have to be released
 * by the test itself. Further tests cover shared copies, unaligned slots, serialization and the
 * registered descriptors.
 */
#include "rts/runtime/types/TextRuntime.hpp"
#include "infra/util/HashBytes.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <list>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A slot function without a null flag
using StoreFunction = void (*)(RuntimeString*, RuntimeString);
/// A slot function with a null flag
using StoreNullFunction = void (*)(RuntimeString*, RuntimeString, bool);
//---------------------------------------------------------------------------
/// The lengths around the inline limit
const uint32_t lengths[] = {0, 12, 13, 100};
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the transient and temporary bytes
struct TextRuntimeTest : typetest::TypeRuntimeTest {
    /// The bytes that persistent and borrowed values refer to
    list<string> texts;

    /// A text of length bytes
    static string textOf(uint32_t length) {
        // The letters repeat after 26, so a text is fixed by its length, and a shorter one is a
        // prefix of a longer one. Tests can therefore rebuild the expected bytes from the length
        // alone.
        string text;
        for (uint32_t index = 0; index < length; ++index) text.push_back(static_cast<char>('a' + index % 26));
        return text;
    }
    /// A value of a class: persistent and borrowed values refer to bytes of
    /// the fixture, transient and temporary ones to a pool block
    RuntimeString make(uint32_t length, unsigned storageClass) {
        // A list does not move its elements when it grows. Values refer to bytes inside these
        // strings, and a container that moves them, such as a vector, would leave earlier values
        // dangling.
        const string& kept = texts.emplace_back(textOf(length));
        // The comparison relies on the order of the classes: Persistent 0, Borrowed 1, Transient 2
        // and Temporary 3, so the two whose bytes lie in a pool block come last.
        if (storageClass >= RuntimeString::Transient) return RuntimeString::createCopy(kept.data(), length, storageClass);
        return RuntimeString::create(kept.data(), length, storageClass);
    }
    /// Are two values bitwise equal?
    static bool same(const RuntimeString& a, const RuntimeString& b) { return a.word0 == b.word0 && a.word1 == b.word1; }
};
//---------------------------------------------------------------------------
/// A slot content that looks like a long transient string at an invalid
/// address: releasing or reading it would crash
const RuntimeString garbage = {100, 0x10 | (uint64_t(RuntimeString::Transient) << RuntimeString::classShift)};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, StoreIntoSlot) {
    struct Case {
        const char* name;
        StoreFunction function;
        /// Whether the slot's old content is released (then it starts empty)
        bool updates;
        /// The class stored for a long value of class 0 to 3
        unsigned storedClass[4];
        /// Whether a long value of class 0 to 3 is copied
        bool copied[4];
    };
    // The arrays are indexed by class number. storeOwning refers to persistent bytes, copies
    // borrowed and transient ones into persistent text and takes over a temporary's block as
    // transient, hence {0, 0, 0, 2}. The OwningPersistent functions treat borrowed and transient
    // bytes as persistent without a copy, while the storeTransient pair marks both as borrowed.
    // The wrappers that fix the null flag at false must behave like the plain functions.
    const Case cases[] = {
        {"storeOwning", &TextRuntime::storeOwning, false, {0, 0, 0, 2}, {false, true, true, false}},
        {"storeOwningHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::storeOwningHandlingNull(s, v, false); }, false, {0, 0, 0, 2}, {false, true, true, false}},
        {"storeOwningPersistent", &TextRuntime::storeOwningPersistent, false, {0, 0, 0, 2}, {false, false, false, false}},
        {"storeOwningPersistentHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::storeOwningPersistentHandlingNull(s, v, false); }, false, {0, 0, 0, 2}, {false, false, false, false}},
        {"storeTransient", &TextRuntime::storeTransient, false, {0, 1, 1, 2}, {false, false, false, false}},
        {"storeTransientHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::storeTransientHandlingNull(s, v, false); }, false, {0, 1, 1, 2}, {false, false, false, false}},
        {"updateOwning", &TextRuntime::updateOwning, true, {0, 0, 0, 2}, {false, true, true, false}},
        {"updateOwningHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::updateOwningHandlingNull(s, v, false); }, true, {0, 0, 0, 2}, {false, true, true, false}},
        {"updateOwningPersistent", &TextRuntime::updateOwningPersistent, true, {0, 0, 0, 2}, {false, false, false, false}},
        {"updateOwningPersistentHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::updateOwningPersistentHandlingNull(s, v, false); }, true, {0, 0, 0, 2}, {false, false, false, false}},
    };
    for (auto& c : cases) {
        for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
            for (uint32_t length : lengths) {
                SCOPED_TRACE(string(c.name) + " class " + to_string(storageClass) + " length " + to_string(length));
                RuntimeString value = make(length, storageClass);
                // A store overwrites the slot without looking at it
                RuntimeString slot = c.updates ? RuntimeString{0, 0} : garbage;
                c.function(&slot, value);
                EXPECT_EQ(slot.view(), textOf(length));
                // An inline value carries its bytes in the two words themselves, so they are
                // stored unchanged and the checks of class and address below do not apply.
                if (value.isInline()) {
                    EXPECT_TRUE(same(slot, value));
                    continue;
                }
                EXPECT_EQ(slot.storageClass(), c.storedClass[storageClass]);
                EXPECT_EQ(slot.data() != value.data(), c.copied[storageClass]);
                // word0 does not depend on the address, so it stays the same even when the bytes
                // were copied.
                EXPECT_EQ(slot.word0, value.word0);
                if (c.copied[storageClass]) {
                    // The copy stays until the transaction ends; the source is untouched
                    EXPECT_FALSE(isReleased(slot.data(), length));
                    EXPECT_FALSE(isReleased(value.data(), length));
                }
                if (storageClass == RuntimeString::Temporary) {
                    // Ownership moved into the slot: the block is alive until the slot is cleared
                    EXPECT_FALSE(isReleased(value.data(), length));
                    // The slot holds the former temporary as transient, so clearOwning gives the
                    // block back. value still names the address, which is why it can be checked
                    // afterwards.
                    TextRuntime::clearOwning(&slot);
                    EXPECT_TRUE(isReleased(value.data(), length));
                } else if (storageClass == RuntimeString::Transient) {
                    // The store took no ownership of a transient source, so its block still
                    // belongs to the test.
                    release(value);
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, SharedStoresShareOneCopyOfEqualStrings)
// Values of 13 to 32 bytes that are not temporary share a persistent copy;
// the others are stored as storeOwningHandlingNull stores them
{
    SharedStringCache cache;
    // The cache starts with arbitrary bytes, so the stores work only if initSharedStrings sets up
    // whatever they read.
    std::memset(static_cast<void*>(&cache), 0xAB, sizeof(cache));
    TextRuntime::initSharedStrings(reinterpret_cast<uint8_t*>(&cache), 1);
    auto store = [&](RuntimeString value, bool isNull = false) {
        RuntimeString slot = garbage;
        TextRuntime::storeOwningShared(reinterpret_cast<uint8_t*>(&cache), &slot, value, isNull);
        return slot;
    };
    struct Case {
        uint32_t length;
        unsigned storageClass;
        bool shared;
    };
    // The lengths lie on both sides of the limits: 13 and 32 are shared, 12 is inline and 33 is
    // too long. A temporary of 20 bytes would qualify by length, but it brings its own block,
    // which moves into the slot without a copy.
    const Case cases[] = {
        {13, RuntimeString::Persistent, true}, {13, RuntimeString::Borrowed, true}, {32, RuntimeString::Transient, true}, {32, RuntimeString::Persistent, true},
        {12, RuntimeString::Borrowed, false}, {33, RuntimeString::Borrowed, false}, {33, RuntimeString::Persistent, false}, {20, RuntimeString::Temporary, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("class " + to_string(c.storageClass) + " length " + to_string(c.length));
        // The two values have equal bytes at different addresses, so a common address after the
        // stores shows that they were matched by content.
        RuntimeString first = make(c.length, c.storageClass), second = make(c.length, c.storageClass);
        RuntimeString a = store(first), b = store(second);
        EXPECT_EQ(a.view(), textOf(c.length));
        EXPECT_EQ(b.view(), textOf(c.length));
        RuntimeString expected = garbage;
        // An ordinary store of the same value is the reference for the rows that are not shared.
        TextRuntime::storeOwningHandlingNull(&expected, first, false);
        if (c.shared) {
            // One copy for both, made in the pool, apart from the sources
            EXPECT_TRUE(same(a, b));
            EXPECT_EQ(a.storageClass(), RuntimeString::Persistent);
            EXPECT_NE(a.data(), first.data());
            EXPECT_NE(a.data(), second.data());
        } else if (!first.isInline()) {
            EXPECT_EQ(a.storageClass(), expected.storageClass());
            // This compares whether the source is referenced, not the addresses themselves. For a
            // borrowed value of 33 bytes each store makes its own copy, so a and expected differ
            // from each other, while both differ from first.
            EXPECT_EQ(a.data() == first.data(), expected.data() == first.data());
            EXPECT_NE(a.data(), b.data());
        }
        // The stored temporaries own their blocks through a and b. expected refers to the same
        // block as a, so clearing it too would release that block twice.
        if (c.storageClass == RuntimeString::Temporary) {
            TextRuntime::clearOwning(&a);
            TextRuntime::clearOwning(&b);
        }
        // Neither a shared nor an ordinary store consumes a transient source, so both are released
        // here.
        if (c.storageClass == RuntimeString::Transient) {
            release(first);
            release(second);
        }
    }
    // Strings of one length and prefix that meet in one set keep their own
    // bytes; as many as the set has ways keep sharing their copies, and one
    // more evicts the least recently used
    vector<string> candidates;
    // The texts run from "same prefix 1000" to "same prefix 4999". They have 16 bytes, inside the
    // shared range, and differ only in the last four.
    for (uint32_t index = 0; index < 4000; ++index) candidates.push_back("same prefix " + to_string(1000 + index));
    // This must choose the set as the cache does, or the collected texts would not meet in one
    // set. The mask with setCount - 1 acts as a modulo if setCount is a power of two.
    auto setOf = [](const string& text) { return hashBytes(text.data(), text.size(), 0) & (SharedStringCache::setCount - 1); };
    // Pointers into candidates stay valid because that vector no longer grows from here on.
    vector<const string*> colliding;
    for (const string& text : candidates)
        if (setOf(text) == setOf(candidates[0]) && colliding.size() <= SharedStringCache::ways) colliding.push_back(&text);
    // The steps below index up to colliding[ways], so the test has to stop here if the candidates
    // gave too few texts.
    ASSERT_EQ(colliding.size(), SharedStringCache::ways + 1);
    auto storeText = [&](const string* text) {
        RuntimeString stored = store(RuntimeString::create(text->data(), static_cast<uint32_t>(text->size()), RuntimeString::Persistent));
        EXPECT_EQ(stored.view(), *text);
        return stored;
    };
    vector<RuntimeString> copies;
    for (uint32_t way = 0; way < SharedStringCache::ways; ++way) copies.push_back(storeText(colliding[way]));
    // These stores should find their copies. They also fix the order of use: afterwards the text
    // of way 0 is the oldest and that of the last way the newest.
    for (int round = 0; round < 2; ++round)
        for (uint32_t way = 0; way < SharedStringCache::ways; ++way) EXPECT_TRUE(same(storeText(colliding[way]), copies[way])) << round << " " << way;
    // The first text is now the least recently used
    storeText(colliding.back());
    // Storing this text again needs a way and evicts the next oldest one. The check that follows
    // therefore uses the text of the last way, whose copy is still there.
    EXPECT_FALSE(same(storeText(colliding[0]), copies[0]));
    EXPECT_TRUE(same(storeText(colliding[SharedStringCache::ways - 1]), copies[SharedStringCache::ways - 1]));
    // SQL NULL stores the empty string
    EXPECT_TRUE(same(store(RuntimeString::create("a NULL value's bytes", 20, RuntimeString::Persistent), true), RuntimeString{0, 0}));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, SharedStoresStopWhenFewStringsRepeat)
// After a review interval of distinct strings the cache stores as
// storeOwningHandlingNull does: a persistent value is referenced again
{
    SharedStringCache cache;
    TextRuntime::initSharedStrings(reinterpret_cast<uint8_t*>(&cache), 1);
    vector<string> distinct;
    // The loop makes one text more than the interval has stores, so the last one is stored after
    // the decision. With at least 15 bytes the texts qualify for sharing by their length.
    for (uint32_t index = 0; index <= SharedStringCache::reviewInterval; ++index) distinct.push_back("distinct text " + to_string(index));
    auto store = [&](const string& text) {
        RuntimeString value = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
        RuntimeString slot = garbage;
        TextRuntime::storeOwningShared(reinterpret_cast<uint8_t*>(&cache), &slot, value, 0);
        EXPECT_EQ(slot.view(), text);
        // True means that the slot refers to the source's own bytes, false that it holds a copy.
        return slot.data() == text.data();
    };
    // Within the interval the cache still copies persistent texts, although none of them repeats.
    for (uint32_t index = 0; index < SharedStringCache::reviewInterval; ++index) EXPECT_FALSE(store(distinct[index])) << index;
    EXPECT_TRUE(store(distinct.back()));
    // Repeated strings share while at least a quarter of the lookups hit
    SharedStringCache repeating;
    TextRuntime::initSharedStrings(reinterpret_cast<uint8_t*>(&repeating), 1);
    string text = "a repeated text";
    // The first store misses and the later ones hit, so the share of hits is far above a quarter.
    // The loop also runs one store past the interval, where the distinct texts above were no
    // longer copied.
    for (uint32_t index = 0; index <= SharedStringCache::reviewInterval; ++index) {
        RuntimeString slot = garbage;
        TextRuntime::storeOwningShared(reinterpret_cast<uint8_t*>(&repeating), &slot, RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), 0);
        ASSERT_NE(slot.data(), text.data()) << index;
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, SlotsOfPackedRowsNeedNoAlignment) {
    // A packed row puts a string behind a 4-byte column
    alignas(8) std::byte row[4 + sizeof(RuntimeString)] = {};
    // The row starts at a multiple of 8, so the slot lies 4 bytes behind one. The test just hands
    // this pointer on and reads the slot through memcpy, which needs no alignment.
    auto* slot = reinterpret_cast<RuntimeString*>(row + 4);
    auto read = [&]() {
        RuntimeString value;
        std::memcpy(static_cast<void*>(&value), row + 4, sizeof(value));
        return value;
    };
    RuntimeString first = make(40, RuntimeString::Persistent);
    TextRuntime::storeOwning(slot, first);
    EXPECT_EQ(read().view(), textOf(40));
    RuntimeString second = make(30, RuntimeString::Persistent);
    TextRuntime::updateOwning(slot, second);
    EXPECT_EQ(read().view(), textOf(30));
    // The null flag outweighs the value passed with it: second has 30 bytes, yet the slot ends up
    // empty.
    TextRuntime::updateOwningHandlingNull(slot, second, true);
    EXPECT_EQ(read().length(), 0u);
    TextRuntime::clearOwning(slot);
    EXPECT_EQ(read().length(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, NullStoresEmptyString) {
    struct Case {
        const char* name;
        StoreNullFunction function;
        /// Whether an owned old content is released
        bool updates;
    };
    const Case cases[] = {
        {"storeOwningHandlingNull", &TextRuntime::storeOwningHandlingNull, false},
        {"storeOwningPersistentHandlingNull", &TextRuntime::storeOwningPersistentHandlingNull, false},
        {"storeTransientHandlingNull", &TextRuntime::storeTransientHandlingNull, false},
        {"updateOwningHandlingNull", &TextRuntime::updateOwningHandlingNull, true},
        {"updateOwningPersistentHandlingNull", &TextRuntime::updateOwningPersistentHandlingNull, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeString owned = make(100, RuntimeString::Transient);
        // Updates start with a slot that owns a block, stores with garbage that they must
        // overwrite without reading it.
        RuntimeString slot = c.updates ? owned : garbage;
        c.function(&slot, make(50, RuntimeString::Persistent), true);
        EXPECT_TRUE(same(slot, RuntimeString{0, 0}));
        EXPECT_EQ(isReleased(owned.data(), 100), c.updates);
        // A plain store had no contact with this block, so it is still allocated and the test has
        // to release it.
        if (!c.updates) release(owned);
    }
    // The call with a true flag leaves value alone, so the same block can go through the second
    // call. There it changes from temporary to transient, and freeTransient releases it.
    RuntimeString value = make(100, RuntimeString::Temporary);
    EXPECT_TRUE(same(TextRuntime::makeTemporaryTransientNull(value, true), RuntimeString{0, 0}));
    RuntimeString notNull = TextRuntime::makeTemporaryTransientNull(value, false);
    EXPECT_EQ(notNull.storageClass(), unsigned(RuntimeString::Transient));
    TextRuntime::freeTransient(notNull);
    EXPECT_TRUE(isReleased(value.data(), 100));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, ClearAndUpdateReleaseOnlyTransientSlots) {
    struct Case {
        const char* name;
        StoreFunction function;
    };
    const Case cases[] = {
        {"clearOwning", [](RuntimeString* s, RuntimeString) { TextRuntime::clearOwning(s); }},
        {"updateOwning", &TextRuntime::updateOwning},
        {"updateOwningHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::updateOwningHandlingNull(s, v, false); }},
        {"updateOwningPersistent", &TextRuntime::updateOwningPersistent},
        {"updateOwningPersistentHandlingNull", [](RuntimeString* s, RuntimeString v) { TextRuntime::updateOwningPersistentHandlingNull(s, v, false); }},
    };
    // Marks the row of clearOwning, which ignores the new value and so has expectations of its
    // own. It is reset after the first row, so clearOwning must stay first in the table.
    bool clears = true;
    for (auto& c : cases) {
        for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
            for (uint32_t length : lengths) {
                SCOPED_TRACE(string(c.name) + " slot class " + to_string(storageClass) + " length " + to_string(length));
                // The new value moves in without taking memory from the pool
                RuntimeString value = make(30, RuntimeString::Temporary);
                // The old block is the pool's latest, so a release hands it out next
                RuntimeString old = make(length, storageClass);
                // Slot and old now name the same bytes. old keeps the address and the former words
                // for the checks after the call.
                RuntimeString slot = old;
                c.function(&slot, value);
                // Here a slot owns its content only if the text is long and transient. Persistent
                // and borrowed bytes belong to someone else, and a temporary in the slot is left
                // alone as well.
                bool owned = !old.isInline() && storageClass == RuntimeString::Transient;
                if (!old.isInline()) {
                    EXPECT_EQ(isReleased(old.data(), length), owned);
                }
                if (clears) {
                    // A slot that owned nothing keeps its words, even those of a long reference;
                    // an owning one becomes the empty string.
                    EXPECT_TRUE(same(slot, owned ? RuntimeString{0, 0} : old));
                    // clearOwning did not take value, so its block is released here. In the other
                    // rows it moved into the slot, and clearing the slot releases it.
                    RuntimeString::releaseTemporary(value);
                } else {
                    EXPECT_EQ(slot.view(), textOf(30));
                    TextRuntime::clearOwning(&slot);
                }
                // Covers a temporary that the slot did not release. An owned block is excluded,
                // since it went back to the pool during the call.
                if (!owned && storageClass >= RuntimeString::Transient) release(old);
            }
        }
        clears = false;
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, UpdateWithValueBorrowedFromSlot) {
    // The slot's own bytes handed back as a borrowed or transient value are
    // copied before the slot releases them (a released block's first bytes
    // link it into the pool's free list)
    StoreFunction functions[] = {&TextRuntime::updateOwning, [](RuntimeString* s, RuntimeString v) { TextRuntime::updateOwningHandlingNull(s, v, false); }};
    for (auto function : functions) {
        for (unsigned storageClass : {RuntimeString::Borrowed, RuntimeString::Transient}) {
            SCOPED_TRACE(storageClass);
            RuntimeString slot = make(100, RuntimeString::Transient);
            // Keeps the slot's block from being the pool's latest one
            RuntimeString spacer = make(100, RuntimeString::Temporary);
            const char* old = slot.data();
            // makeTemporaryTransient turns the transient value into a borrowed one at the same
            // address, so in both variants the slot is handed its own block.
            RuntimeString value = (storageClass == RuntimeString::Borrowed) ? TextRuntime::makeTemporaryTransient(slot) : slot;
            function(&slot, value);
            EXPECT_EQ(slot.view(), textOf(100));
            // The copy has the class that updateOwning gives to copies of borrowed and transient
            // text. Like them it stays until the transaction ends, so the slot does not own it.
            EXPECT_EQ(slot.storageClass(), unsigned(RuntimeString::Persistent));
            EXPECT_NE(slot.data(), old);
            RuntimeString::releaseTemporary(spacer);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, ClassChanges) {
    struct Case {
        const char* name;
        RuntimeString (*function)(RuntimeString);
        /// The class a long value of class 0 to 3 gets
        unsigned resultClass[4];
    };
    // Index and entry are class numbers. makeTemporaryTransient turns a temporary (3) into a
    // transient (2) and a transient into a borrowed text (1). makeTransientTemporary turns 2 into
    // 3, and makePersistentTransient changes just 0 into 2.
    const Case cases[] = {
        {"makePersistentTransient", &TextRuntime::makePersistentTransient, {2, 1, 2, 3}},
        {"makeTemporaryTransient", &TextRuntime::makeTemporaryTransient, {0, 1, 1, 2}},
        {"makeTemporaryTransientNull", [](RuntimeString v) { return TextRuntime::makeTemporaryTransientNull(v, false); }, {0, 1, 1, 2}},
        {"makeTransientTemporary", &TextRuntime::makeTransientTemporary, {0, 1, 3, 3}},
    };
    for (auto& c : cases) {
        for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
            for (uint32_t length : lengths) {
                SCOPED_TRACE(string(c.name) + " class " + to_string(storageClass) + " length " + to_string(length));
                RuntimeString value = make(length, storageClass);
                RuntimeString result = c.function(value);
                if (value.isInline()) {
                    EXPECT_TRUE(same(result, value));
                    continue;
                }
                // Only the class bits change
                EXPECT_EQ(result.storageClass(), c.resultClass[storageClass]);
                EXPECT_EQ(result.word0, value.word0);
                // The class bits share word1 with the address, so the mask leaves them out of the
                // comparison.
                EXPECT_EQ(result.word1 & RuntimeString::addressMask, value.word1 & RuntimeString::addressMask);
                // value and result name one block, so it is released once, through the value whose
                // class is known from the loop.
                if (storageClass >= RuntimeString::Transient) release(value);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, FreeReleasesOnlyItsClass) {
    struct Case {
        const char* name;
        void (*function)(RuntimeString);
        unsigned releasedClass;
    };
    const Case cases[] = {
        {"freeTemporary", &TextRuntime::freeTemporary, RuntimeString::Temporary},
        {"freeTransient", &TextRuntime::freeTransient, RuntimeString::Transient},
    };
    for (auto& c : cases) {
        for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
            for (uint32_t length : lengths) {
                SCOPED_TRACE(string(c.name) + " class " + to_string(storageClass) + " length " + to_string(length));
                RuntimeString value = make(length, storageClass);
                c.function(value);
                // Inline values own no block, so there is nothing to check or to release.
                if (value.isInline()) continue;
                bool releases = storageClass == c.releasedClass;
                EXPECT_EQ(isReleased(value.data(), length), releases);
                // The function passed over this block because of its class, so the test returns it
                // to the pool.
                if (!releases && storageClass >= RuntimeString::Transient) release(value);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, SerializeRoundTrip) {
    for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
        for (uint32_t length : lengths) {
            SCOPED_TRACE("class " + to_string(storageClass) + " length " + to_string(length));
            RuntimeString value = make(length, storageClass);
            const char* block = value.data();
            // Four guard bytes on each side of the text would reveal a write in front of it or
            // behind it.
            vector<char> row(length + 8, '#');
            char* end = TextRuntime::serializeString(row.data() + 4, value, false);
            EXPECT_EQ(end, row.data() + 4 + length);
            // Exactly the bytes, no length and no terminator
            EXPECT_EQ(string(row.begin(), row.end()), "####" + textOf(length) + "####");
            if (!value.isInline()) {
                // Serializing uses up a temporary, while a transient stays with its owner and is
                // released by the next line.
                EXPECT_EQ(isReleased(block, length), storageClass == RuntimeString::Temporary);
                if (storageClass == RuntimeString::Transient) release(value);
            }

            // The row contains no length, so the caller has to supply it.
            RuntimeString read = TextRuntime::deserializeString(row.data() + 4, length);
            EXPECT_EQ(read.view(), textOf(length));
            if (length > RuntimeString::inlineCapacity) {
                // A persistent reference to the row's bytes
                EXPECT_EQ(read.data(), row.data() + 4);
                // Since the value refers to the row, the row must outlive it, and nothing is
                // released for it.
                EXPECT_EQ(read.storageClass(), unsigned(RuntimeString::Persistent));
            } else {
                // Up to 12 bytes are copied into the value itself, which then no longer depends on
                // the row.
                EXPECT_NE(read.data(), row.data() + 4);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeTest, SerializeNullWritesNothing) {
    // Seven marks and the terminator fill the array. Writing 5 bytes from index 2 covers indexes 2
    // to 6 and ends at row + 7, just in front of the terminator.
    char row[8] = "#######";
    EXPECT_EQ(TextRuntime::serializeString(row + 2, make(5, RuntimeString::Persistent), true), row + 2);
    EXPECT_EQ(string(row), "#######");
    EXPECT_EQ(TextRuntime::serializeString(row + 2, make(5, RuntimeString::Persistent), false), row + 7);
    EXPECT_EQ(string(row, 7), "##abcde");
}
//---------------------------------------------------------------------------
TEST(TextRuntimeDescriptors, RegisteredUnderTheirNames) {
    // This is a plain TEST without the fixture, because it stores no strings and so needs no
    // transaction or pool.
    typetest::expectRegistered("TextRuntime", {
        &TextRuntime::Descriptors::makePersistentTransient,
        &TextRuntime::Descriptors::makeTemporaryTransient,
        &TextRuntime::Descriptors::makeTemporaryTransientNull,
        &TextRuntime::Descriptors::makeTransientTemporary,
        &TextRuntime::Descriptors::freeTemporary,
        &TextRuntime::Descriptors::freeTransient,
        &TextRuntime::Descriptors::storeOwning,
        &TextRuntime::Descriptors::storeOwningHandlingNull,
        &TextRuntime::Descriptors::storeOwningPersistent,
        &TextRuntime::Descriptors::storeOwningPersistentHandlingNull,
        &TextRuntime::Descriptors::storeTransient,
        &TextRuntime::Descriptors::storeTransientHandlingNull,
        &TextRuntime::Descriptors::clearOwning,
        &TextRuntime::Descriptors::updateOwning,
        &TextRuntime::Descriptors::updateOwningHandlingNull,
        &TextRuntime::Descriptors::updateOwningPersistent,
        &TextRuntime::Descriptors::updateOwningPersistentHandlingNull,
        &TextRuntime::Descriptors::serializeString,
        &TextRuntime::Descriptors::deserializeString,
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
