/*
 * Tests the 16-byte string value and the helpers that own its memory. A value holds its length and
 * up to 12 bytes of text in itself; a longer one keeps a four-byte prefix next to the length, and
 * its second word combines an address with a storage class. The fixture provides a current
 * transaction, whose pool supplies the blocks of temporaries, and a list that keeps the other long
 * texts alive. Several tests find out whether a block was freed by allocating the same size again
 * and comparing addresses, so an extra allocation in between would upset them.
 */
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimestringtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the temporaries
struct RuntimeStringTest : ::testing::Test {
    // Must come before the scope that refers to it: members are built in this order and destroyed
    // in reverse, so the pool is there for as long as the transaction is current.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// The 16 bytes of a value
    static vector<uint8_t> bytesOf(const RuntimeString& value) {
        // Compared as raw bytes, because two values can show the same text and still differ in
        // padding or in their address word.
        vector<uint8_t> bytes(16);
        memcpy(bytes.data(), &value, 16);
        return bytes;
    }
    /// The bytes that long non-temporary values refer to
    list<string> texts;

    /// A value of the given text; the bytes live as long as the fixture
    RuntimeString make(const string& text, unsigned storageClass = RuntimeString::Persistent) {
        // A list does not move its elements when it grows, so the addresses stored in earlier
        // values stay valid. In a vector, growing could relocate the strings and leave those
        // values dangling.
        const string& kept = texts.emplace_back(text);
        return RuntimeString::create(kept.data(), static_cast<uint32_t>(kept.size()), storageClass);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, InlineByteLayouts) {
    struct Case {
        const char* text;
        vector<uint8_t> bytes;
    };
    // The length takes the first four bytes, lowest byte first, and the text follows directly.
    // Unused bytes are zero, so equal short texts have equal bytes: "abc" is 3, 0, 0, 0, then the
    // letters, then nine zeros.
    Case cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"abcdefgh", {8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0, 0, 0}},
        {"abcdefghijkl", {12, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The class is ignored for inline strings
        for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
            RuntimeString value = make(c.text, storageClass);
            EXPECT_EQ(bytesOf(value), c.bytes);
            EXPECT_TRUE(value.isInline());
            EXPECT_EQ(value.view(), c.text);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, OutOfLineLayoutAndStorageClasses) {
    // 13 bytes, one more than fits inline.
    const string text = "abcdefghijklm";
    for (unsigned storageClass = 0; storageClass < 4; ++storageClass) {
        SCOPED_TRACE(storageClass);
        // Created directly and not through make, so that the value's address can be compared with
        // that of the text.
        RuntimeString value = RuntimeString::create(text.data(), 13, storageClass);
        vector<uint8_t> bytes = bytesOf(value);
        // The first word holds the length and a copy of the first four bytes, which lets many
        // comparisons finish without following the address.
        EXPECT_EQ(vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (vector<uint8_t>{13, 0, 0, 0, 'a', 'b', 'c', 'd'}));
        EXPECT_FALSE(value.isInline());
        // The class sits in the top two bits of the second word, above the address, which is why
        // code that wants the address has to mask it.
        EXPECT_EQ(value.word1 >> 62, storageClass);
        EXPECT_EQ(value.storageClass(), storageClass);
        EXPECT_EQ(value.view(), text);
        // Only a temporary copies the bytes into the pool
        if (storageClass == RuntimeString::Temporary) {
            EXPECT_NE(value.data(), text.data());
            // The copy belongs to this value and goes back to the pool here. For the other classes
            // the value merely refers to the text, so there is nothing to give back.
            RuntimeString::releaseTemporary(value);
        } else {
            EXPECT_EQ(value.data(), text.data());
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, CreateCopyAlwaysCopiesLongStrings) {
    const string text = "a string of twenty b";
    RuntimeString copy = RuntimeString::createCopy(text.data(), 20, RuntimeString::Persistent);
    // create would keep the address for a Persistent value, as the test above shows; createCopy
    // must not, so the result does not depend on the source staying alive.
    EXPECT_NE(copy.data(), text.data());
    EXPECT_EQ(copy.storageClass(), RuntimeString::Persistent);
    EXPECT_EQ(copy.view(), text);
    EXPECT_EQ(copy.word0, make(text).word0);
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, ShortLoadsAtEveryBlockOffset) {
    // The bytes at every offset of a 64-byte block, the block's end included, give the same value
    alignas(64) char block[128] = {};
    for (uint32_t length = 1; length <= 12; ++length) {
        // The offsets lie close to the places where a wider load would cross the end of the block.
        // An eight-byte load at 56 just fits and one at 57 does not, while 64 - length puts the
        // last byte of the text at the very end.
        for (unsigned offset : {0u, 1u, 55u, 56u, 57u, 60u, 64u - length}) {
            // Skips texts that would run past the block, such as 5 bytes at offset 60.
            if (offset + length > 64) continue;
            SCOPED_TRACE(to_string(length) + " bytes at " + to_string(offset));
            // The bytes around the text are not zero, so a load that takes in too much and fails
            // to clear the rest leaves 0x7f in the value.
            memset(block, 0x7f, sizeof(block));
            for (uint32_t i = 0; i < length; ++i) block[offset + i] = static_cast<char>('a' + i);
            RuntimeString value = RuntimeString::create(block + offset, length, 0);
            string expected(block + offset, length);
            expected.resize(12, '\0');
            EXPECT_EQ(value.length(), length);
            // Compares the 12 bytes behind the length, padding included. The text alone would not
            // reveal leftovers from neighboring bytes.
            EXPECT_EQ(string(reinterpret_cast<const char*>(&value) + 4, 12), expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, ReleaseTemporaryOnlyTouchesTemporaries) {
    const string longText = "abcdefghijklmnop";
    struct Case {
        const char* name;
        string text;
        unsigned storageClass;
        bool zeroed;
    };
    Case cases[] = {
        {"inline temporary", "abc", RuntimeString::Temporary, false},
        {"persistent", longText, RuntimeString::Persistent, false},
        {"borrowed", longText, RuntimeString::Borrowed, false},
        {"transient", longText, RuntimeString::Transient, false},
        {"temporary", longText, RuntimeString::Temporary, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeString value = make(c.text, c.storageClass);
        // Releasing changes its argument, so the old address and bytes are needed from a copy. The
        // copy is not released itself, as it names the same block.
        RuntimeString before = value;
        RuntimeString::releaseTemporary(value);
        if (c.zeroed) {
            // Both words become zero, which is the empty inline string. Releasing the variable a
            // second time therefore does nothing and cannot free the block twice.
            EXPECT_EQ(value.word0, 0u);
            EXPECT_EQ(value.word1, 0u);
            // The block went back: the next block of that size is the same
            void* again = transaction.memoryPool.allocate(c.text.size());
            // The mask removes the storage class from the second word and leaves the plain
            // address.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(again), before.word1 & RuntimeString::addressMask);
            transaction.memoryPool.deallocate(again, c.text.size());
        } else {
            EXPECT_EQ(bytesOf(value), bytesOf(before));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, CompareAndEquals) {
    const string twenty = "twenty bytes of text";
    struct Case {
        const char* name;
        RuntimeString a;
        RuntimeString b;
        int expected;
    };
    // Order goes by unsigned bytes first and by length after that. "abd" is greater than the much
    // longer "abc..." because of its third byte. "ab" with a nul behind it has the same padded
    // bytes as "ab", so the length alone makes it greater. With signed bytes, 0xff would count as
    // -1 and sort before 0x01.
    Case cases[] = {
        {"equal inline", make("abc"), make("abc"), 0},
        {"last byte unsigned", make("ab\x01"), make("ab\xff"), -1},
        {"later inline byte", make("abcdefghij"), make("abcdefghiz"), -1},
        {"prefix decides", make("abd"), make("abcdefghijklmnopq"), 1},
        {"shorter inline first", make("abcdef"), make("abcdefg"), -1},
        {"trailing nul", make(string("ab\0", 3)), make("ab"), 1},
        {"trailing nul after prefix", make(string("abcdef\0", 7)), make("abcdef"), 1},
        {"long against its own head", make(twenty), make(twenty.substr(0, 13)), 1},
        {"long against inline head", make(twenty), make(twenty.substr(0, 12)), 1},
        {"equal long of different classes", make(twenty, RuntimeString::Persistent), make(twenty, RuntimeString::Borrowed), 0},
        {"long differing after prefix", make("abcdefghijklmA"), make("abcdefghijklmB"), -1},
        {"empty first", make(""), make("a"), -1},
    };
    // Reduces a result to -1, 0 or 1, so the test relies on the sign and not on a particular
    // magnitude.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(RuntimeString::compare(c.a, c.b)), c.expected);
        // Swapping the arguments has to reverse the sign; an ordering that failed this could not
        // be used for sorting.
        EXPECT_EQ(sign(RuntimeString::compare(c.b, c.a)), -c.expected);
        // equals has to agree with compare in each case, also for equal texts whose storage
        // classes and addresses differ.
        EXPECT_EQ(RuntimeString::equals(c.a, c.b), c.expected == 0);
        EXPECT_EQ(RuntimeString::equals(c.b, c.a), c.expected == 0);
    }
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, BuilderMakesInlineAndTemporaryValues) {
    // 12 and 13 lie on either side of the inline limit, so the builder writes once into the value
    // itself and once into a pool block.
    for (uint32_t length : {0u, 5u, 12u, 13u, 100u}) {
        SCOPED_TRACE(length);
        string text;
        for (uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
        RuntimeStringBuilder builder(length);
        ASSERT_EQ(builder.length(), length);
        if (length) memcpy(builder.data(), text.data(), length);
        // The text was written through the pointer, so the prefix in the first word of a long
        // value does not know about it yet. It has to be refreshed before the value is compared or
        // handed out.
        builder.refreshPrefix();
        // Ownership passes to the value. From here on the builder no longer frees the block, and
        // the release at the end of the loop has to do it.
        RuntimeString value = builder.release();
        RuntimeString expected = make(text);
        EXPECT_EQ(value.word0, expected.word0);
        EXPECT_TRUE(RuntimeString::equals(value, expected));
        EXPECT_EQ(value.isTemporary(), length > 12);
        if (length == 0) {
            // Also the unused bytes must be zero, so a built empty string is identical to a
            // created one.
            EXPECT_EQ(bytesOf(value), vector<uint8_t>(16, 0));
        }
        RuntimeString::releaseTemporary(value);
    }
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, BuilderReleasesAnUnclaimedBlock) {
    // Kept as a number, since the block is gone when it is compared.
    uintptr_t address;
    {
        // Never released into a value, so the builder's destructor has to return the block.
        RuntimeStringBuilder builder(13);
        address = reinterpret_cast<uintptr_t>(builder.data());
    }
    void* again = transaction.memoryPool.allocate(13);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again), address);
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, ValuesAboveTheLimitAreRefusedBeforeAnythingIsAllocated) {
    // The builder and the copying creators; the bytes are never read, the pool never grows
    uint64_t heldBefore = transaction.memoryPool.getHeld();
    // Far shorter than the lengths claimed below, so the check must come before any copying.
    const char* bytes = "never read";
    // The builder is given the full 64-bit length. Cut to 32 bits, 2^32 would become 0 and pass as
    // an empty string. The two creators take 32 bits, and their lengths, 2^30 and 2^31, fit
    // without loss, so the message can still name the number from the table.
    const struct {
        const char* name;
        uint64_t length;
        std::function<void(uint64_t)> make;
    } cases[] = {
        {"builder one byte past the limit", RuntimeString::maxLength + 1, [](uint64_t n) { RuntimeStringBuilder builder(n); }},
        {"builder at 2^31, past a DataRow's length", uint64_t(1) << 31, [](uint64_t n) { RuntimeStringBuilder builder(n); }},
        {"builder at 2^32", uint64_t(1) << 32, [](uint64_t n) { RuntimeStringBuilder builder(n); }},
        {"builder at the largest length", ~uint64_t(0), [](uint64_t n) { RuntimeStringBuilder builder(n); }},
        {"createCopy", RuntimeString::maxLength + 1, [&](uint64_t n) { RuntimeString::createCopy(bytes, static_cast<uint32_t>(n), RuntimeString::Persistent); }},
        {"create of a temporary", uint64_t(1) << 31, [&](uint64_t n) { RuntimeString::create(bytes, static_cast<uint32_t>(n), RuntimeString::Temporary); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.make(c.length);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "54000");
            EXPECT_EQ(string(e.what()), "value of " + to_string(c.length) + " bytes exceeds the limit of 1073741823 bytes");
        }
    }
    // An allocation made before the check would have raised what the pool holds, even if it had
    // been given back to the pool afterwards.
    EXPECT_EQ(transaction.memoryPool.getHeld(), heldBefore);
    // The limit itself is a value
    EXPECT_NO_THROW(RuntimeString::checkLength(RuntimeString::maxLength));
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, NullMarker) {
    // The length is 0 but the last prefix byte is 1. A real empty string has zeros there, so no
    // text can produce this pattern.
    EXPECT_EQ(bytesOf(RuntimeString::nullMarker), (vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(RuntimeString::nullMarker.length(), 0u);
    EXPECT_TRUE(RuntimeString::nullMarker.isNullMarker());
    EXPECT_FALSE(make("").isNullMarker());
    // Both have length 0, so equals must look at the whole first word and not just at the length.
    EXPECT_FALSE(RuntimeString::equals(RuntimeString::nullMarker, make("")));
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, TakeFromAndSwap) {
    RuntimeString target = make("the target's own long bytes", RuntimeString::Temporary);
    // Noted now, because takeFrom overwrites the word that holds the address.
    uintptr_t targetBlock = target.word1 & RuntimeString::addressMask;
    RuntimeString source = make("abc");
    // Frees the block that the target owned, moves the value over and empties the source, so a
    // single variable owns the text afterwards.
    target.takeFrom(source);
    EXPECT_EQ(target.view(), "abc");
    EXPECT_EQ(bytesOf(source), vector<uint8_t>(16, 0));
    // The target's temporary went back to the pool
    void* again = transaction.memoryPool.allocate(27);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again), targetBlock);
    // Taking from itself must leave the value alone. Releasing the target first and then clearing
    // the source would destroy the text.
    target.takeFrom(target);
    EXPECT_EQ(target.view(), "abc");

    const string persistent = "a long persistent string";
    RuntimeString other = make(persistent);
    // Exchanges the two values without a copy or a release, so each block keeps exactly one owner.
    target.swap(other);
    EXPECT_EQ(target.view(), persistent);
    EXPECT_EQ(other.view(), "abc");
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, RefreshPrefixAndStreamOutput) {
    char bytes[] = "xxxxefghijklmnop";
    // A Borrowed value keeps pointing to the array, so later changes to the array change its text
    // as well.
    RuntimeString value = RuntimeString::create(bytes, 16, RuntimeString::Borrowed);
    memcpy(bytes, "abcd", 4);
    // Until this call the first word still says "xxxx", while the array already starts with
    // "abcd". Comparisons that stop at the prefix would go wrong.
    RuntimeString::refreshPrefix(value);
    EXPECT_EQ(value.word0, make("abcdefghijklmnop").word0);
    ostringstream out;
    out << value << '|' << make("abc") << '|' << RuntimeString::nullMarker << '|';
    // The null marker prints as nothing, just like an empty string.
    EXPECT_EQ(out.str(), "abcdefghijklmnop|abc||");
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, TemporaryReleaseSeesTheVariablesAtTheEnd) {
    const vector<uint8_t> released(16, 0);
    RuntimeString persistent = make("a long persistent string");
    // Two zero words are the empty string, a starting state that can be released without effect.
    RuntimeString assigned{0, 0};
    RuntimeString handed = make("a temporary handed over", RuntimeString::Temporary);
    RuntimeString result{0, 0};
    {
        // Refers to the variables and not to the values they have now. What counts is the content
        // at the end of the block: the persistent string is left alone and the later assignment is
        // released.
        TemporaryRelease release{persistent, assigned, handed};
        assigned = make("a temporary assigned later", RuntimeString::Temporary);
        // Leaves an empty string behind in handed, so the release finds nothing there and the text
        // survives in result.
        result = exchange(handed, RuntimeString{0, 0});
    }
    EXPECT_EQ(persistent.view(), "a long persistent string");
    EXPECT_EQ(bytesOf(assigned), released);
    EXPECT_EQ(result.view(), "a temporary handed over");
    // result was not listed in the release, so its block is given back by hand.
    RuntimeString::releaseTemporary(result);

    RuntimeString thrown = make("a temporary of a failing scope", RuntimeString::Temporary);
    try {
        TemporaryRelease release{thrown};
        // Leaves the block by an exception; unwinding runs the same destructor as a normal end.
        throw RuntimeException(sqlstate::ProgramLimitExceeded, "failure");
    } catch (const RuntimeException&) {
    }
    EXPECT_EQ(bytesOf(thrown), released);
}
//---------------------------------------------------------------------------
TEST_F(RuntimeStringTest, TemporaryReleaseOfAnArray) {
    // The array form takes a count. With 2 it covers the first two elements, frees the temporary,
    // keeps the persistent string and does not touch the third.
    RuntimeString values[3] = {make("the first long temporary", RuntimeString::Temporary), make("a long persistent string"), make("a temporary past the count", RuntimeString::Temporary)};
    { TemporaryRelease release{values, 2}; }
    EXPECT_EQ(bytesOf(values[0]), vector<uint8_t>(16, 0));
    EXPECT_EQ(values[1].view(), "a long persistent string");
    EXPECT_EQ(values[2].view(), "a temporary past the count");
    // Beyond the count, so this temporary still owns its block and has to be released separately.
    RuntimeString::releaseTemporary(values[2]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
