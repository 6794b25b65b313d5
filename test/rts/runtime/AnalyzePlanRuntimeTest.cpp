/*
 * Checks how the counters and clocks of a finished query are merged into the JSON text of its
 * plan. A test lays out a descriptor with makeDescriptor, puts values into a State at the byte
 * offsets the descriptor names, and compares the text that mergeJson or buildAnalyzePlan produces.
 * The renderer is shared by the whole process, so the fixture takes it out before a test and puts
 * it back afterwards.
 */
#include "rts/runtime/AnalyzePlanRuntime.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace analyzeplanruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An operator entry of a descriptor
struct OperatorSpec {
    /// Where its members go
    uint32_t textOffset;
    /// Its counter's slot, 0 for none
    uint32_t cardinalitySlot;
};
//---------------------------------------------------------------------------
/// A pipeline entry of a descriptor
struct PipelineSpec {
    /// The slots of its clocks
    uint32_t startSlot, stopSlot;
    /// Did it run multi-threaded?
    bool parallel;
    /// Its operators
    vector<uint32_t> operators;
};
//---------------------------------------------------------------------------
/// The descriptor bytes as the code generator lays them out
vector<char> makeDescriptor(const vector<OperatorSpec>& operators, uint32_t queryStartSlot, const vector<PipelineSpec>& pipelines, bool keepJson, const string& text) {
    // The braces make a vector of one word that holds the number of operators, not a vector of
    // that many words.
    vector<uint32_t> words{static_cast<uint32_t>(operators.size())};
    for (auto& op : operators) words.insert(words.end(), {op.textOffset, op.cardinalitySlot});
    words.insert(words.end(), {queryStartSlot, static_cast<uint32_t>(pipelines.size())});
    for (auto& pipeline : pipelines) {
        // Each pipeline is four fixed words followed by its operators, so entries differ in length
        // and a reader has to go through them in order.
        words.insert(words.end(), {pipeline.startSlot, pipeline.stopSlot, pipeline.parallel ? 1u : 0u, static_cast<uint32_t>(pipeline.operators.size())});
        words.insert(words.end(), pipeline.operators.begin(), pipeline.operators.end());
    }
    words.insert(words.end(), {keepJson ? 1u : 0u, static_cast<uint32_t>(text.size())});
    // The text follows the words directly and without a terminator; its length is the last word.
    // Without operators and pipelines there are 5 words, so the text starts at byte 20.
    vector<char> bytes(words.size() * 4 + text.size());
    memcpy(bytes.data(), words.data(), words.size() * 4);
    memcpy(bytes.data() + words.size() * 4, text.data(), text.size());
    return bytes;
}
//---------------------------------------------------------------------------
/// A query state of 64-bit slots; slot offsets are byte offsets
struct State {
    /// The words
    uint64_t words[8] = {};
    /// Sets the word at a byte offset
    void set(uint32_t slot, uint64_t value) { words[slot / 8] = value; }
};
//---------------------------------------------------------------------------
/// Does the text parse as one JSON value?
bool isJson(const string& text) {
    // The descriptor's text is edited as plain characters, so a parse shows whether commas and
    // braces still match.
    StringInputStream in(text);
    JSONDocument document;
    return document.parse(in);
}
//---------------------------------------------------------------------------
/// A renderer for the tests
string renderForTest(string_view json) { return "rendered " + to_string(json.size()); }
//---------------------------------------------------------------------------
/// Tests that make temporaries run inside a transaction, without the
/// renderer start-up installed, which they get back at the end
struct AnalyzePlanTest : ::testing::Test {
    Transaction transaction{nullptr};
    // Declared after the transaction it points to, so it is destroyed first.
    TransactionContextScope scope{&transaction};
    AnalyzePlanRuntime::Renderer installed = nullptr;
    // Setting a renderer returns the one before it, which is kept for TearDown.
    void SetUp() override { installed = AnalyzePlanRuntime::setRenderer(nullptr); }
    void TearDown() override { AnalyzePlanRuntime::setRenderer(installed); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(AnalyzePlanRuntime, MergesOperatorsAndPipelines) {
    // Counters at 8 and 16, the query start clock at 24, pipeline clocks from 32
    State state;
    state.set(8, 1234567);
    // A counter of 0 still has to be printed: an operator without output differs from one without
    // a counter, whose slot is 0.
    state.set(16, 0);
    state.set(24, 1'000'000);
    state.set(32, 3'500'000);
    // The 999 extra nanoseconds check the rounding: (10,000,999 - 1,000,000) / 1,000 is cut to
    // 9,000 microseconds, and the duration to 6,500.
    state.set(40, 10'000'999);
    // Lies before the query start at 1,000,000. A pipeline with this slot as both start and stop
    // has to give zeros, and not a difference that wraps around below 0.
    state.set(48, 777);
    const string text = "{\"a\":{\"b\":1},\"c\":{\"d\":2},\"e\":{\"f\":3}}\n";
    // Each offset is that of an object's closing brace, so the new members go in behind the
    // existing ones. Offsets count from the start of the original text, although earlier
    // insertions shift the later ones in the result.
    size_t first = text.find("1}") + 1, second = text.find("2}") + 1, third = text.find("3}") + 1;

    struct Case {
        const char* name;
        vector<OperatorSpec> operators;
        vector<PipelineSpec> pipelines;
        string expected;
    };
    const Case cases[] = {
        {"no operators, no pipelines", {}, {}, "{\"a\":{\"b\":1},\"c\":{\"d\":2},\"e\":{\"f\":3},\n \"analyzePlanPipelines\":[]\n}\n"},
        {"ids by position, counters only where a slot is given",
         {{uint32_t(first), 0}, {uint32_t(second), 8}, {uint32_t(third), 16}},
         {},
         "{\"a\":{\"b\":1,\"analyzePlanId\":0},\"c\":{\"d\":2,\"analyzePlanId\":1,\"analyzePlanCardinality\":1234567},\"e\":{\"f\":3,\"analyzePlanId\":2,\"analyzePlanCardinality\":0},\n \"analyzePlanPipelines\":[]\n}\n"},
        {"pipelines in microseconds since the query start; equal clocks never ran",
         {},
         {{32, 40, true, {0, 1}}, {48, 48, false, {2}}, {24, 32, false, {}}},
         "{\"a\":{\"b\":1},\"c\":{\"d\":2},\"e\":{\"f\":3},\n \"analyzePlanPipelines\":["
         "{\"start\":2500,\"stop\":9000,\"duration\":6500,\"parallelism\":\"multi-threaded\",\"operators\":[0,1]},"
         "{\"start\":0,\"stop\":0,\"duration\":0,\"parallelism\":\"single-threaded\",\"operators\":[2]},"
         "{\"start\":0,\"stop\":2500,\"duration\":2500,\"parallelism\":\"single-threaded\",\"operators\":[]}]\n}\n"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto descriptor = makeDescriptor(test.operators, 24, test.pipelines, true, text);
        // Starts as the opposite of the descriptor's flag, so the check below fails if mergeJson
        // does not write it.
        bool keepJson = false;
        string result = AnalyzePlanRuntime::mergeJson(&state, descriptor.data(), keepJson);
        EXPECT_TRUE(keepJson);
        EXPECT_EQ(result, test.expected);
    }
    // A plan with real members stays valid JSON
    auto descriptor = makeDescriptor({{uint32_t(first), 0}, {uint32_t(second), 8}}, 24, {{32, 40, false, {0, 1}}}, true, text);
    bool keepJson = false;
    EXPECT_TRUE(isJson(AnalyzePlanRuntime::mergeJson(&state, descriptor.data(), keepJson)));
}
//---------------------------------------------------------------------------
TEST(AnalyzePlanRuntime, TextWithoutClosingBraceGetsNoPipelines) {
    State state;
    struct Case {
        const char* name;
        string text;
        string expected;
    };
    // Trailing newlines go first, then a closing brace is looked for at the end. An array has
    // none, so it loses its newline and gets no pipelines.
    const Case cases[] = {
        {"empty", "", ""},
        {"newlines only", "\n\n", ""},
        {"array", "[1,2]\n", "[1,2]"},
        {"newlines before the brace are dropped", "{\"a\":1\n\n}\n\n", "{\"a\":1,\n \"analyzePlanPipelines\":[]\n}\n"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto descriptor = makeDescriptor({}, 0, {}, true, test.text);
        bool keepJson = false;
        EXPECT_EQ(AnalyzePlanRuntime::mergeJson(&state, descriptor.data(), keepJson), test.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(AnalyzePlanTest, BuildsATemporaryStringOrTheRendering) {
    State state;
    const string text = "{\"operator\":\"tablescan\",\"cardinality\":12.5}\n";
    // The operator's members go in front of the only closing brace, the same one before which the
    // pipelines are added; the expected text shows the operator's members first.
    auto kept = makeDescriptor({{uint32_t(text.find('}')), 8}}, 0, {}, true, text);
    state.set(8, 42);
    RuntimeString result = RuntimeFunctions::buildAnalyzePlan(&state, kept.data());
    EXPECT_TRUE(result.isTemporary());
    EXPECT_EQ(result.view(), "{\"operator\":\"tablescan\",\"cardinality\":12.5,\"analyzePlanId\":0,\"analyzePlanCardinality\":42,\n \"analyzePlanPipelines\":[]\n}\n");
    // The temporary is released by hand, and not before its view has been compared, since the view
    // refers to its characters.
    RuntimeString::releaseTemporary(result);

    // Without the JSON, the installed renderer's text; without a renderer an error, never the JSON
    auto rendered = makeDescriptor({}, 0, {}, false, text);
    try {
        RuntimeFunctions::buildAnalyzePlan(&state, rendered.data());
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        // The SQLSTATE for a feature that is not supported.
        EXPECT_EQ(e.sqlState(), "0A000");
    }
    AnalyzePlanRuntime::setRenderer(renderForTest);
    result = RuntimeFunctions::buildAnalyzePlan(&state, rendered.data());
    // Starts as true because this descriptor holds false, so the check below proves that the flag
    // was written.
    bool keepJson = true;
    // The test renderer returns the length of its input, so equal texts mean that it was given
    // JSON as long as the merged one.
    EXPECT_EQ(result.view(), renderForTest(AnalyzePlanRuntime::mergeJson(&state, rendered.data(), keepJson)));
    EXPECT_FALSE(keepJson);
    RuntimeString::releaseTemporary(result);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
