/*
 * Times text matching and jsonb access over 65536 generated inputs each. The text benchmarks
 * differ only in the predicate they hand to scanTexts, which runs it over one shared set of lines
 * and reports throughput. Compiled and interpreted LIKE take the same pattern list, so equal
 * arguments can be compared. The jsonb benchmarks share documents encoded once in a transaction
 * that must stay alive, and enter its context before they look anything up. Inputs are built on
 * first use, outside the timed loops.
 */
#include "rts/runtime/Regex.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of texts of a column; with lines of about 60 bytes a few MB
constexpr uint32_t textRows = 65536;
//---------------------------------------------------------------------------
/// Words drawn for the generated lines, a few of them with non-ASCII letters
const char* const benchWords[] = {"carefully", "final", "requests", "special", "deposits", "sleep", "furiously", "pending", "accounts", "haggle", "blithely", "ironic", "packages", "wake", "quickly", "express", "théodolites", "naïve", "foxes", "regular"};
//---------------------------------------------------------------------------
/// Lines of seven to twelve random words, like comment columns
const std::vector<std::string>& benchLines() {
    // Never changed after this, since the strings of benchTexts refer to these buffers.
    static const std::vector<std::string> lines = [] {
        std::mt19937_64 random(7);
        std::vector<std::string> result(textRows);
        for (auto& line : result) {
            // The remainder is 0 to 5, which gives 7 to 12 words.
            unsigned words = 7 + random() % 6;
            for (unsigned w = 0; w < words; ++w) {
                if (w) line += ' ';
                line += benchWords[random() % std::size(benchWords)];
            }
        }
        return result;
    }();
    return lines;
}
//---------------------------------------------------------------------------
/// The lines as persistent strings
const std::vector<RuntimeString>& benchTexts() {
    static const std::vector<RuntimeString> texts = [] {
        std::vector<RuntimeString> result;
        // line has to be a reference: a copy would die at the end of the pass and leave the string
        // pointing to freed memory. benchLines is complete before texts is, so it is also
        // destroyed after it.
        for (auto& line : benchLines()) result.push_back(RuntimeString::create(line.data(), static_cast<uint32_t>(line.size()), RuntimeString::Persistent));
        return result;
    }();
    return texts;
}
//---------------------------------------------------------------------------
/// A persistent string of a text that outlives it
RuntimeString benchString(std::string_view text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent); }
//---------------------------------------------------------------------------
/// Counts the texts that pass a predicate, reporting bytes per second
template <typename Predicate>
void scanTexts(benchmark::State& state, Predicate&& predicate) {
    const auto& texts = benchTexts();
    uint64_t bytes = 0;
    // The bytes of one pass are summed before the timing starts and multiplied by the iterations
    // at the end.
    for (auto text : texts) bytes += text.length();
    for (auto _ : state) {
        uint64_t hits = 0;
        // A predicate's true counts as 1. The sum goes to DoNotOptimize, which keeps the calls
        // from being removed.
        for (auto text : texts) hits += predicate(text);
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
//---------------------------------------------------------------------------
/// The LIKE patterns measured, by the benchmark's argument
const char* const likePatterns[] = {"%special%requests%", "carefully%", "%pending_accounts%", "%final%", "%naïve%foxes"};
//---------------------------------------------------------------------------
/// LIKE through a compiled program of the constant pattern
void BM_LikeProgram(benchmark::State& state) {
    std::string pattern = likePatterns[state.range(0)];
    std::vector<std::string> segments;
    size_t start = 0;
    // Splits at each percent sign, so n signs give n + 1 segments, empty ones included.
    // "%special%requests%" becomes "", "special", "requests" and "", while "carefully%" becomes
    // "carefully" and "". An empty first or last segment means that end of the text is free.
    // Escapes aren't handled here, so the patterns must not contain any.
    for (size_t percent; (percent = pattern.find('%', start)) != std::string::npos; start = percent + 1) segments.push_back(pattern.substr(start, percent - start));
    segments.push_back(pattern.substr(start));
    // True only for "%pending_accounts%" among the present patterns.
    bool underscore = pattern.find('_') != std::string::npos;
    // The views point into segments, which must stay unchanged until the program is built.
    std::vector<std::string_view> views(segments.begin(), segments.end());
    // The flag picks the builder here and the matcher below. The two must agree, because the
    // program is handed over as plain bytes.
    std::vector<char> program = underscore ? TextRuntime::buildLikeProgramWithUnderscore(views) : TextRuntime::buildLikeProgram(views);
    state.SetLabel(pattern);
    scanTexts(state, [&](RuntimeString text) { return underscore ? TextRuntime::likeProgramWithUnderscore(text, program.data()) : TextRuntime::likeProgram(text, program.data()); });
}
// DenseRange includes its upper end, hence the - 1. A pattern added to the array is measured
// without a change here.
BENCHMARK(BM_LikeProgram)->DenseRange(0, std::size(likePatterns) - 1);
//---------------------------------------------------------------------------
/// LIKE with the pattern interpreted at run time
void BM_LikeGeneral(benchmark::State& state) {
    // Both strings refer to literals, which live as long as the program. The pattern is passed as
    // text in every call, so its interpretation is part of the time, unlike in BM_LikeProgram.
    RuntimeString pattern = benchString(likePatterns[state.range(0)]), escape = benchString("\\");
    state.SetLabel(likePatterns[state.range(0)]);
    scanTexts(state, [&](RuntimeString text) { return TextRuntime::like(text, pattern, escape); });
}
BENCHMARK(BM_LikeGeneral)->DenseRange(0, std::size(likePatterns) - 1);
//---------------------------------------------------------------------------
/// ILIKE with the pattern interpreted at run time
void BM_ILike(benchmark::State& state) {
    // The generated lines are in lower case, so this pattern matches only by ignoring case. It
    // selects the same lines as the first LIKE pattern.
    RuntimeString pattern = benchString("%SPECIAL%REQUESTS%"), escape = benchString("\\");
    scanTexts(state, [&](RuntimeString text) { return TextRuntime::ilike(text, pattern, escape); });
}
BENCHMARK(BM_ILike);
//---------------------------------------------------------------------------
/// The regular expressions measured, by the benchmark's argument
const char* const regexPatterns[] = {"special.*requests", "^carefully", "(pending|express) (accounts|packages)", "\\mna.ve\\M", "[aeiou]{3}"};
//---------------------------------------------------------------------------
/// The ~ operator through a pattern compiled once
void BM_RegexSearch(benchmark::State& state) {
    Regex regex;
    // Compiled before scanTexts, so only matching is timed. The patterns differ in how often they
    // hit: "[aeiou]{3}" finds only the "iou" of "furiously" among the words, and in "na.ve" the
    // dot must cover ï, which takes two bytes in UTF-8.
    Regex::init(&regex, benchString(regexPatterns[state.range(0)]), 0);
    state.SetLabel(regexPatterns[state.range(0)]);
    scanTexts(state, [&](RuntimeString text) { return Regex::anyMatchRaw(&regex, text); });
    // Pairs with init and has to wait until the scan is over, as the predicate uses the regex
    // through its address.
    Regex::destroy(&regex);
}
BENCHMARK(BM_RegexSearch)->DenseRange(0, std::size(regexPatterns) - 1);
//---------------------------------------------------------------------------
/// SIMILAR TO through a pattern compiled once
void BM_SimilarTo(benchmark::State& state) {
    Regex regex;
    // SIMILAR TO has to match the whole text, so the pattern opens and closes with a percent sign
    // and the predicate calls fullMatchRaw instead of anyMatchRaw.
    Regex::initSimilar(&regex, benchString("%(special|final)%requests%"), benchString("\\"));
    scanTexts(state, [&](RuntimeString text) { return Regex::fullMatchRaw(&regex, text); });
    Regex::destroy(&regex);
}
BENCHMARK(BM_SimilarTo);
//---------------------------------------------------------------------------
/// jsonb documents of ten members, one of them a small array, encoded once
struct JsonbDocuments {
    /// The transaction that owns the encodings' memory
    Transaction transaction{nullptr};
    /// The encodings
    std::vector<RuntimeString> values;
    /// The total of their lengths
    uint64_t bytes = 0;

    /// Constructor; encodes the documents
    JsonbDocuments() {
        // The transaction has to be current while the documents are encoded, since it owns their
        // memory. It is declared before values and is therefore destroyed after them.
        TransactionContextScope scope(&transaction);
        std::mt19937_64 random(11);
        for (uint32_t row = 0; row < textRows; ++row) {
            std::string text = "{\"id\": " + std::to_string(row) + ", \"name\": \"" + benchWords[random() % std::size(benchWords)] + "\", \"price\": " + std::to_string(random() % 100000) + ".25";
            // Adds attribute0 to attribute5 to id, name and price; tags then makes ten members.
            // Each document has the same keys in the same order.
            for (unsigned k = 0; k < 6; ++k) text += ", \"attribute" + std::to_string(k) + "\": \"" + benchWords[random() % std::size(benchWords)] + "\"";
            text += ", \"tags\": [1, 2, " + std::to_string(random() % 1000) + "]}";
            RuntimeString value = JSONBRuntime::input(benchString(text), 0, nullptr);
            // Counts the encoded length, not that of the JSON text.
            bytes += value.length();
            values.push_back(value);
        }
    }
};
//---------------------------------------------------------------------------
/// The shared documents
JsonbDocuments& benchDocuments() {
    // Encoded by whichever jsonb benchmark runs first, before its timed loop, and reused by the
    // others.
    static JsonbDocuments documents;
    return documents;
}
//---------------------------------------------------------------------------
/// value -> 'key' with the caller's hint, then ->> of the member
void BM_JsonbObjectLookup(benchmark::State& state) {
    auto& documents = benchDocuments();
    TransactionContextScope scope(&documents.transaction);
    // Argument 0 looks up the first member written, argument 1 the last attribute before tags.
    RuntimeString key = benchString(state.range(0) ? "attribute5" : "id");
    state.SetLabel(state.range(0) ? "attribute5" : "id");
    for (auto _ : state) {
        // Starts at 0 in every pass and is then carried from document to document through the
        // pointer, so a lookup can start from what the previous one left there.
        uint32_t hint = 0;
        uint64_t found = 0;
        for (auto value : documents.values) {
            RuntimeString member = JSONBRuntime::lookupInObject(value, key, &hint);
            found += member.length();
        }
        benchmark::DoNotOptimize(found);
    }
    // Counts whole documents, although a lookup asks for a single member, so the byte rate depends
    // on the document size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documents.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * documents.values.size()));
}
BENCHMARK(BM_JsonbObjectLookup)->Arg(0)->Arg(1);
//---------------------------------------------------------------------------
/// value -> 'tags' -> 2, then the integer extraction
void BM_JsonbPathExtract(benchmark::State& state) {
    auto& documents = benchDocuments();
    TransactionContextScope scope(&documents.transaction);
    RuntimeString key = benchString("tags");
    for (auto _ : state) {
        uint32_t hint = 0;
        int64_t sum = 0;
        for (auto value : documents.values) {
            // The index counts from 0: for "tags": [1, 2, 417] the element is 417, the only random
            // one. The inner lookup's result goes straight into the array lookup.
            RuntimeString element = JSONBRuntime::lookupInArray(JSONBRuntime::lookupInObject(value, key, &hint), 2);
            uint8_t status = 0;
            // The values stay below 1000, so a pass sums to less than 65536 * 1000, far within
            // int64_t.
            sum += JSONBRuntime::extractInt(element, &status);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * documents.values.size()));
}
BENCHMARK(BM_JsonbPathExtract);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
