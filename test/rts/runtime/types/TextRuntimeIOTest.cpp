/*
 * Exercises how text values are checked on input, written to an output target and collected into a
 * new string. The tests vary two things: whether a value is a persistent reference or a temporary
 * pool copy, and whether it is short enough to be inline or needs a block. Ownership is checked by
 * noting a block's address before the call and asking the fixture afterwards whether the pool has
 * it back. String targets follow a fixed order: initialise, prepare with the total length, write,
 * then finish, which yields the result.
 */
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeiotest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A text value of each class the functions treat differently
struct TextRuntimeIOTest : typetest::TypeRuntimeTest {
    /// A value over text: a persistent reference, or a temporary pool copy
    static RuntimeString make(const string& text, bool temporary) {
        // A copy too long to be inline owns a pool block, so the caller or the function under test
        // has to release it. The persistent value below only refers to text, which must outlive
        // it.
        if (temporary) return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
        return persistent(text);
    }
    /// Are two values bitwise equal?
    static bool same(const RuntimeString& a, const RuntimeString& b) { return a.word0 == b.word0 && a.word1 == b.word1; }
    /// The SQLSTATE and message of what call raises; empty when it returns
    template <typename F>
    static pair<string, string> raised(F call) {
        // Only RuntimeException is turned into a pair; an exception of another type leaves this
        // function and fails the test.
        try {
            call();
        } catch (const RuntimeException& error) {
            return {error.sqlState(), error.what()};
        }
        // Two empty strings match none of the expected states, so a call that wrongly returns is
        // caught by the caller's comparisons.
        return {};
    }
};
//---------------------------------------------------------------------------
/// An output target whose prepare raises
struct FailingTarget : OutputTarget {
    // Raises before a byte is written, which leaves the caller still holding its value.
    void prepare(uint64_t) override { throw runtime_error("target full"); }
    void write(const char*, uint64_t) override { ADD_FAILURE() << "write after a failed prepare"; }
};
//---------------------------------------------------------------------------
/// A string target in memory that generated code would reserve
struct TargetMemory {
    // Raw aligned storage: no StringTarget constructor runs here, so the bytes are not a usable
    // target until initialize has been called.
    alignas(StringTarget) unsigned char bytes[sizeof(StringTarget)];

    /// Initialises the target as generated code does
    StringTarget* initialize() {
        TextRuntime::initializeStringTarget(reinterpret_cast<StringTarget*>(bytes));
        // The cast pointer still refers to the byte array; launder yields one to the object that
        // now lives in it. Calling initialize again on the same bytes starts a new target.
        return std::launder(reinterpret_cast<StringTarget*>(bytes));
    }
};
//---------------------------------------------------------------------------
/// Repeats a UTF-8 character
string repeat(const string& character, unsigned count) {
    // Lets byte and character counts differ: three times a 2-byte character is 6 bytes but 3
    // characters.
    string result;
    for (unsigned index = 0; index < count; ++index) result += character;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeIOTest, InputChecksTheDeclaredLength) {
    const TypeWord varchar3 = typeword::make(SqlTypeId::Text, 3);
    const TypeWord varchar13 = typeword::make(SqlTypeId::Text, 13);
    struct Case {
        const char* name;
        TypeWord type;
        string text;
        bool tooLong;
    };
    // The declared length counts characters, not bytes: 13 4-byte characters are 52 bytes and
    // still fit varchar(13). Malformed bytes need a defined count too: "ab" plus a cut-off 2-byte
    // sequence is 4 bytes but 3 characters, so it fits varchar(3), while four stray continuation
    // bytes count as 4 and do not.
    vector<Case> cases = {
        {"text without a length takes any length", typeword::make(SqlTypeId::Text), string(1000, 'x'), false},
        {"varchar(3) over three letters", varchar3, "abc", false},
        {"varchar(3) over four letters", varchar3, "abcd", true},
        {"varchar(3) over three 2-byte characters", varchar3, repeat("\xC3\xA9", 3), false},
        {"varchar(3) over four 2-byte characters", varchar3, repeat("\xC3\xA9", 4), true},
        {"char(3) over four letters", typeword::make(SqlTypeId::Char, 3), "abcd", true},
        {"an array type is not checked", typeword::arrayOf(varchar3), "abcd", false},
        {"varchar(13) over 13 letters", varchar13, string(13, 'a'), false},
        {"varchar(13) over 14 letters", varchar13, string(14, 'a'), true},
        {"varchar(13) over 13 4-byte characters", varchar13, repeat("\xF0\x9F\x98\x80", 13), false},
        {"varchar(13) over 14 4-byte characters", varchar13, repeat("\xF0\x9F\x98\x80", 14), true},
        {"invalid UTF-8 is taken as it is", typeword::make(SqlTypeId::Text), "\xFF\xC3(\x80 not UTF-8", false},
        {"a cut-off sequence counts as one character", varchar3, "ab\xE2\x82", false},
        {"stray continuation bytes count one each", varchar3, "\x80\x80\x80\x80", true},
    };
    for (const Case& c : cases) {
        for (bool temporary : {false, true}) {
            for (bool withFlag : {false, true}) {
                SCOPED_TRACE(string(c.name) + (temporary ? ", temporary" : ", persistent") + (withFlag ? ", flag" : ", no flag"));
                RuntimeString value = make(c.text, temporary);
                // Noted before the call, since a rejected temporary's block is gone afterwards.
                // For an inline value there is no block, so the address is not used.
                const char* block = value.data();
                bool flag = false;
                bool* error = withFlag ? &flag : nullptr;
                if (!c.tooLong) {
                    // An accepted value comes back with identical words, so result and value share
                    // one block. It is released once, through result; releasing value as well
                    // would free it twice.
                    RuntimeString result = TextRuntime::input(value, c.type, error);
                    EXPECT_TRUE(same(result, value));
                    EXPECT_FALSE(flag);
                    if (temporary) release(result);
                    continue;
                }
                if (withFlag) {
                    // With a flag to report to, input raises nothing: it sets the flag and returns
                    // a value whose words are both zero.
                    RuntimeString result = TextRuntime::input(value, c.type, error);
                    EXPECT_TRUE(same(result, RuntimeString{0, 0}));
                    EXPECT_TRUE(flag);
                } else {
                    auto [state, message] = raised([&] { TextRuntime::input(value, c.type, error); });
                    EXPECT_EQ(state, "22P02");
                    EXPECT_EQ(message, "invalid text format: text longer than specified");
                }
                // Rejecting a temporary also consumes it, on the flag path and on the raising path
                // alike. The varchar(3) cases are too short to own a block, so the 14-character
                // ones are what reach this check.
                if (temporary && !value.isInline()) {
                    EXPECT_TRUE(isReleased(block, value.length()));
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeIOTest, OutputPreparesOnceAndReleasesTemporaries) {
    // Lengths of 0, 12, 13 and 80 bytes lie on both sides of the inline capacity.
    for (const string& text : {string(), string("twelve bytes"), string("thirteen byte"), repeat("\xC3\xA9", 40)}) {
        for (bool temporary : {false, true}) {
            SCOPED_TRACE(to_string(text.size()) + (temporary ? " bytes, temporary" : " bytes, persistent"));
            RuntimeString value = make(text, temporary);
            const char* block = value.data();
            typetest::RecordingTarget target;
            TextRuntime::output(&target, typeword::make(SqlTypeId::Text), value);
            // Comparing the whole call list fixes number and order: one prepare with the byte
            // length, then one write. The empty string makes both calls too.
            EXPECT_EQ(target.calls, (vector<string>{"prepare " + to_string(text.size()), "write " + text}));
            if (!value.isInline()) {
                // The equality works in both directions: a temporary's block must be back in the
                // pool, a persistent one's must not.
                EXPECT_EQ(isReleased(block, value.length()), temporary);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeIOTest, OutputReleasesATemporaryWhenTheTargetRaises) {
    // Forty bytes are too long for an inline value, so there is a block whose release can be
    // observed.
    RuntimeString value = make(string(40, 'q'), true);
    const char* block = value.data();
    FailingTarget target;
    // The target's own exception must come through output with its type unchanged, although the
    // value is released on the way.
    EXPECT_THROW(TextRuntime::output(&target, typeword::make(SqlTypeId::Text), value), runtime_error);
    EXPECT_TRUE(isReleased(block, 40));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeIOTest, FinishStringTarget) {
    /// The spec of finishStringTarget
    auto spec = [](uint32_t maximum, bool stripBlanks) { return (uint64_t(stripBlanks) << 32) | maximum; };
    struct Case {
        const char* name;
        string text;
        // The low 32 bits hold the maximum in characters, 0 for no limit, and bit 32 asks for
        // stripping. So spec(4, true) is 0x100000004.
        uint64_t spec;
        string expected;
    };
    // Cutting comes before stripping: "ab  cdef" with maximum 4 becomes "ab  " and then "ab". In
    // the other order the blanks would be inner ones and would survive.
    vector<Case> cases = {
        {"no limit and no stripping", "abcdef", 0, "abcdef"},
        {"maximum 3 over six letters", "abcdef", spec(3, false), "abc"},
        {"maximum above the length", "abc", spec(5, false), "abc"},
        {"blanks stripped", "ab  ", spec(0, true), "ab"},
        {"only blanks", "   ", spec(0, true), ""},
        {"blanks kept without the flag", "ab  ", spec(0, false), "ab  "},
        {"inner blanks stay", "a b", spec(0, true), "a b"},
        {"cut, then blanks stripped", "ab  cdef", spec(4, true), "ab"},
        {"cut behind whole 3-byte characters", repeat("\xE2\x82\xAC", 6), spec(4, false), repeat("\xE2\x82\xAC", 4)},
        {"maximum equal to the characters", repeat("\xE2\x82\xAC", 6), spec(6, false), repeat("\xE2\x82\xAC", 6)},
        {"empty", "", spec(3, true), ""},
        {"long, handed over", string(40, 'x'), 0, string(40, 'x')},
        {"long, maximum at the length", string(40, 'x'), spec(40, true), string(40, 'x')},
        {"long, cut to a long string", repeat("\xC3\xA9", 20), spec(7, false), repeat("\xC3\xA9", 7)},
        {"long, cut to an inline string", string(40, 'x'), spec(12, false), string(12, 'x')},
        {"long, blanks stripped to a long string", "a long text with blanks" + string(17, ' '), spec(0, true), "a long text with blanks"},
        {"long, only blanks", string(30, ' '), spec(0, true), ""},
    };
    TargetMemory memory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t length = static_cast<uint32_t>(c.text.size());
        // The pool hands the freed probe block to the target's prepare
        void* probe = transaction.memoryPool.allocate(length);
        // Freed right before the target is used, so that a prepare for the same length gets this
        // very block and its address can be recognised in the result.
        transaction.memoryPool.deallocate(probe, length);

        StringTarget* target = memory.initialize();
        // The source is persistent, so no pool copy of it can take the probe block ahead of the
        // target.
        TextRuntime::output(target, typeword::make(SqlTypeId::Text), persistent(c.text));
        RuntimeString result = TextRuntime::finishStringTarget(target, c.spec);
        EXPECT_EQ(result.view(), c.expected);
        if (!result.isInline()) {
            EXPECT_EQ(result.storageClass(), RuntimeString::Temporary);
            // The prefix kept in a long value must match its first four bytes, also after a cut or
            // a strip has produced a new string.
            EXPECT_EQ(result.prefix(), RuntimeString::create(c.expected.data(), 4, RuntimeString::Persistent).prefix());
        }
        if (length > RuntimeString::inlineCapacity) {
            // Handed over, the block is the result's; otherwise it went back to
            // the pool, which isReleased sees only while no long copy was made
            // behind it
            if (c.expected.size() == length) {
                // An unshortened long string keeps the target's block, so no bytes are copied.
                EXPECT_EQ(result.data(), probe);
            } else {
                // A shortened string must not keep the larger block. Twenty 2-byte characters cut
                // to 7 leave 14 bytes, still too long to be inline, so they move to another block.
                EXPECT_NE(result.data(), probe);
                if (result.isInline()) {
                    EXPECT_TRUE(isReleased(probe, length));
                }
            }
        }
        release(result);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeIOTest, StringTargetTakesDirectWrites) {
    TargetMemory memory;
    StringTarget* target = memory.initialize();
    // The total of the pieces that follow: 8 + 3 + 0 + 6 + 4 = 21 bytes. It is announced once,
    // before the first write, and the empty piece adds nothing.
    target->prepare(21);
    for (const char* piece : {"written ", "in ", "", "pieces", "!!!!"}) target->write(piece, strlen(piece));
    RuntimeString result = TextRuntime::finishStringTarget(target, 0);
    EXPECT_EQ(result.view(), "written in pieces!!!!");
    EXPECT_TRUE(result.isTemporary());
    release(result);
    // Initialised again, the target builds the next string
    target = memory.initialize();
    target->prepare(2);
    target->write("ok", 2);
    // Two bytes are stored inline, so this result owns no block and needs no release.
    EXPECT_EQ(TextRuntime::finishStringTarget(target, 0).view(), "ok");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeIOTest, StringTargetRejectsLengthsAboveTheValueLimit) {
    TargetMemory memory;
    // The first length is just one above the limit. The second would become 0 if it were narrowed
    // to 32 bits, so the check has to happen on the full 64-bit value.
    for (uint64_t length : {RuntimeString::maxLength + 1, uint64_t(1) << 32, ~uint64_t(0)}) {
        SCOPED_TRACE(length);
        // Each length gets a newly initialised target, as the previous one was left behind by a
        // prepare that raised.
        StringTarget* target = memory.initialize();
        auto [state, message] = raised([&] { target->prepare(length); });
        EXPECT_EQ(state, "54000");
        EXPECT_EQ(message, "value of " + std::to_string(length) + " bytes exceeds the limit of 1073741823 bytes");
    }
}
//---------------------------------------------------------------------------
TEST(TextRuntimeIODescriptors, RegisteredUnderTheirNames) {
    // Runs without the fixture, so the registration check cannot rely on its transaction or pool.
    typetest::expectRegistered("TextRuntime", {
        &TextRuntime::Descriptors::input,
        &TextRuntime::Descriptors::output,
        &TextRuntime::Descriptors::initializeStringTarget,
        &TextRuntime::Descriptors::finishStringTarget,
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
