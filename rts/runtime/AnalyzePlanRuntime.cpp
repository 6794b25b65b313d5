/*
 * Merges the run-time counters of a finished query into its plan JSON and hands back either that
 * JSON or a text rendering of it. Generated code enters through buildAnalyzePlan, which calls
 * build, which calls mergeJson and then, if needed, the installed renderer. The merge reads two
 * inputs side by side: the descriptor gives the layout and the text, the state gives the 64-bit
 * values at the offsets the descriptor names. The renderer pointer is the one piece of shared
 * state; it is atomic, so it can be exchanged while other threads build plans.
 */
#include "rts/runtime/AnalyzePlanRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONWriter.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char analyzePlanSource[] = "rts/runtime/AnalyzePlanRuntime";
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The installed renderer; set once at start-up by the statements layer
std::atomic<AnalyzePlanRuntime::Renderer> analyzePlanRenderer{nullptr};
//---------------------------------------------------------------------------
/// Reads the descriptor's words in order
class AnalyzePlanWords {
    /// The next word
    const unsigned char* position;

    public:
    /// Constructor
    explicit AnalyzePlanWords(const void* descriptor) : position(static_cast<const unsigned char*>(descriptor)) {}

    /// The next word
    uint32_t next() {
        uint32_t word;
        // Copying the bytes makes the read valid at any alignment; the word is taken in the byte
        // order of the host.
        std::memcpy(&word, position, sizeof(word));
        position += sizeof(word);
        return word;
    }
    /// The bytes after the words read so far
    const char* bytes() const { return reinterpret_cast<const char*>(position); }
};
//---------------------------------------------------------------------------
uint64_t analyzePlanStateWord(const void* state, uint32_t slot)
// An unaligned 64-bit load at a byte offset of the state
{
    uint64_t value;
    std::memcpy(&value, static_cast<const char*>(state) + slot, sizeof(value));
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
AnalyzePlanRuntime::Renderer AnalyzePlanRuntime::setRenderer(Renderer renderer)
// Exchanges the pointer
{
    // The release half publishes what the caller wrote before installing; it pairs with the
    // acquire load in build.
    return analyzePlanRenderer.exchange(renderer, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
std::string AnalyzePlanRuntime::mergeJson(const void* state, const void* descriptor, bool& keepJson)
// Reads the operator entries first and the pipelines after the text, which follows all words
{
    // The reads below must follow the descriptor's word order exactly, as the reader has no way
    // back and the text is found only by having consumed every word before it.
    AnalyzePlanWords words(descriptor);
    uint32_t operatorCount = words.next();
    /// One operator: where its members go, where its counter lives
    struct OperatorEntry {
        uint32_t textOffset, cardinalitySlot;
    };
    std::vector<OperatorEntry> operators(operatorCount);
    // A braced list evaluates left to right, so the text offset is read before the slot. As
    // arguments of an ordinary call the two reads would have no fixed order.
    for (auto& entry : operators) entry = {words.next(), words.next()};
    uint64_t queryStart = analyzePlanStateWord(state, words.next());
    uint32_t pipelineCount = words.next();
    /// One pipeline: its clock readings, its mode and its operators
    struct PipelineEntry {
        uint64_t start, stop;
        bool parallel;
        std::vector<uint32_t> operatorIds;
    };
    std::vector<PipelineEntry> pipelines(pipelineCount);
    for (auto& pipeline : pipelines) {
        pipeline.start = analyzePlanStateWord(state, words.next());
        pipeline.stop = analyzePlanStateWord(state, words.next());
        pipeline.parallel = words.next() != 0;
        // The count word sizes the list, and the loop then reads exactly that many ids.
        pipeline.operatorIds.resize(words.next());
        for (auto& id : pipeline.operatorIds) id = words.next();
    }
    keepJson = words.next() != 0;
    uint32_t textLength = words.next();
    // A view into the descriptor, not a copy, so the descriptor must stay alive until the merge is
    // done.
    std::string_view text(words.bytes(), textLength);

    // The operators' members go at their offsets
    std::string result;
    // An estimate to save reallocations; the string still grows if the members need more.
    result.reserve(textLength + 64 * operatorCount + 128 * pipelineCount + 64);
    uint32_t copied = 0;
    for (uint32_t index = 0; index < operatorCount; ++index) {
        auto& entry = operators[index];
        // Offsets must not decrease, because the length is an unsigned difference. With offsets 10
        // and 25, bytes 0 to 9 go out, then the members of operator 0, bytes 10 to 24, the members
        // of operator 1, and the rest after the loop.
        result.append(text.substr(copied, entry.textOffset - copied));
        copied = entry.textOffset;
        // The leading comma requires the offset to lie behind an existing member of the operator's
        // object. The id is the operator's position in the descriptor.
        result += ",\"analyzePlanId\":";
        result += std::to_string(index);
        // An operator without a counter gets no cardinality member at all, which keeps it distinct
        // from one that counted 0 tuples.
        if (entry.cardinalitySlot) {
            result += ",\"analyzePlanCardinality\":";
            result += formatJsonDouble(static_cast<double>(analyzePlanStateWord(state, entry.cardinalitySlot)));
        }
    }
    result.append(text.substr(copied));

    // The pipelines replace the closing brace
    while (!result.empty() && result.back() == '\n') result.pop_back();
    // Text that does not end in an object is returned without pipelines, its trailing newlines
    // already removed.
    if (result.empty() || result.back() != '}') return result;
    result.pop_back();
    while (!result.empty() && result.back() == '\n') result.pop_back();
    result += ",\n \"analyzePlanPipelines\":[";
    for (uint32_t index = 0; index < pipelineCount; ++index) {
        auto& pipeline = pipelines[index];
        uint64_t start = 0, stop = 0;
        // Equal readings, such as two zeros, report 0 for all three numbers. Subtracting the query
        // start from a zero reading would wrap around to a huge value.
        if (pipeline.start != pipeline.stop) {
            // Both ends are cut to whole units before the duration is taken, so start plus
            // duration always equals stop. With a query start of 5000, readings 6999 and 8000 give
            // start 1, stop 3 and duration 2, although they lie only 1001 apart.
            start = (pipeline.start - queryStart) / 1000;
            stop = (pipeline.stop - queryStart) / 1000;
        }
        if (index) result += ',';
        result += "{\"start\":" + std::to_string(start) + ",\"stop\":" + std::to_string(stop) + ",\"duration\":" + std::to_string(stop - start);
        result += pipeline.parallel ? ",\"parallelism\":\"multi-threaded\"" : ",\"parallelism\":\"single-threaded\"";
        result += ",\"operators\":[";
        for (size_t id = 0; id < pipeline.operatorIds.size(); ++id) {
            if (id) result += ',';
            result += std::to_string(pipeline.operatorIds[id]);
        }
        result += "]}";
    }
    // Puts back the closing brace removed above.
    result += "]\n}\n";
    return result;
}
//---------------------------------------------------------------------------
std::string AnalyzePlanRuntime::build(const void* state, const void* descriptor)
// Merges, then renders unless the JSON is kept
{
    bool keepJson = false;
    std::string json = mergeJson(state, descriptor, keepJson);
    if (keepJson) return json;
    // Loaded once into a local, so the null test and the call see the same pointer even if
    // setRenderer runs in between.
    Renderer renderer = analyzePlanRenderer.load(std::memory_order_acquire);
    // Tested only after the keep-JSON return, so plans kept as JSON need no renderer.
    if (!renderer) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(analyzePlanSource, "the text rendering of analysed plans is not available"));
    return renderer(json);
}
//---------------------------------------------------------------------------
RuntimeString RuntimeFunctions::buildAnalyzePlan(void* state, const void* descriptor)
// Builds the text, then copies it into a temporary
{
    std::string text = AnalyzePlanRuntime::build(state, descriptor);
    // Must precede the cast below, which would silently drop the upper bits of a 64-bit size.
    RuntimeString::checkLength(text.size());
    return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
