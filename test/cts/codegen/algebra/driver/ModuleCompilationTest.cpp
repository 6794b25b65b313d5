/*
 * Checks how a compilation mode is picked, how the dump and repetition settings behave, and what
 * compileModule leaves behind in the plan, the dump file and standard output. The fixture holds a
 * code generator, a context and a root pipeline; tests feed it stored cardinalities and plan
 * steps, then ask for a mode or compile. Settings are looked up by name and outlive a test, so the
 * teardown resets the ones used here. The concurrent tests build a separate generator and context
 * per compilation, which leaves the settings, the dump file and standard output as the shared
 * ground. Dump tests remove a leftover file, set the name, compile, reset the setting and then
 * read the file.
 */
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/codegen/algebra/driver/DumpModuleSetting.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "infra/util/Setting.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace modulecompilationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A context with translators over maps of given cardinalities; the settings
/// of this file are reset afterwards
struct ModuleCompilationTest : ::testing::Test {
    /// The code generator
    CodeGen codegen;
    /// The context
    CompilationContext context{codegen, nullptr, false};
    /// The root pipeline
    Pipeline root{nullptr, 0, nullptr};
    /// The translated operators
    std::vector<std::unique_ptr<Map>> operators;
    /// The log of the recording translators
    std::vector<std::string> log;

    /// Adds a translator over a map with a stored cardinality
    void addOperator(double cardinality) {
        // Held through a unique_ptr so that the map's address, which is handed to the context
        // below, stays valid when the vector grows.
        operators.push_back(std::make_unique<Map>());
        operators.back()->setCardinality(cardinality);
        context.registerTranslator(operators.back().get(), std::make_unique<RecordingTranslator>(context, operators.back().get(), &root, &log, ""));
    }
    /// Adds count steps of one block each
    void addSteps(uint32_t count) {
        // The loop begins steps without closing them one by one; the return and the reset below
        // are written once, for the step begun last. Callers therefore pass at least 1.
        for (uint32_t index = 0; index < count; ++index) context.beginPlanStep(context.addPlanStep(), {});
        context.emitReturn(0);
        context.currentStep.reset();
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT, so a test that stops halfway does not leave
        // its dump file or repetition count switched on for the tests that follow.
        for (const char* name : {"dumpmodule", "compilerepetitions", "inlinecode", "compilationmode"}) findSetting(name)->reset();
    }
};
//---------------------------------------------------------------------------
/// The contents of a file
std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error, so callers must check for
    // emptiness where that matters.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
/// A dump file name of this process
std::string dumpName(const char* suffix) {
    // The process id keeps test processes running side by side from claiming the same file; the
    // suffix separates the tests within one process. Process 4711 with ".json" gives
    // "moduletest4711.json".
    return "moduletest" + std::to_string(::getpid()) + suffix;
}
//---------------------------------------------------------------------------
/// Compiles programs of the given number of steps on several threads at once
void compileConcurrently(unsigned threads, unsigned compilations, unsigned steps) {
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < threads; ++worker)
        workers.emplace_back([=] {
            // The counts are captured by value, and everything a compilation builds is local to
            // the round, so the workers need no lock of their own.
            for (unsigned index = 0; index < compilations; ++index) {
                CodeGen codegen;
                CompilationContext context{codegen, nullptr, false};
                for (unsigned step = 0; step < steps; ++step) context.beginPlanStep(context.addPlanStep(), {});
                context.emitReturn(0);
                context.currentStep.reset();
                std::unique_ptr<ExecutionPlan> plan;
                // The plan is dropped at the end of the round; callers look at the dump file or
                // the report instead.
                compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);
            }
        });
    // Joining here guarantees that all compilations have ended before the caller resets a setting
    // or reads the output.
    for (auto& worker : workers) worker.join();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, TheHeuristicChoosesByEstimatedTuples) {
    EXPECT_EQ(chooseModeHeuristically(context), CompilationMode::Interpreted) << "no translators";
    struct Case {
        const char* name;
        std::vector<double> cardinalities;
        CompilationMode mode;
    };
    // The first two cases pin the lower limit on the sum of the cardinalities: 10001 - 1 = 10000
    // is still interpreted, 10002 - 1 = 10001 is not. A lone -1 must not pass for a tiny plan, and
    // NaN must land in the optimized mode.
    const Case cases[] = {
        {"10,001 and the output's -1", {10001, -1}, CompilationMode::Interpreted},
        {"10,002 and the output's -1", {10002, -1}, CompilationMode::Cheap},
        {"negative", {-1}, CompilationMode::Cheap},
        {"a million", {1000000}, CompilationMode::Cheap},
        {"two million, small program", {2000000}, CompilationMode::Optimized},
        {"not a number", {NAN}, CompilationMode::Optimized},
    };
    for (auto& c : cases) {
        // A fresh context per case keeps the cardinalities of earlier cases out of the sum; the
        // root pipeline and the log are still the fixture's.
        CodeGen localCodegen;
        CompilationContext localContext(localCodegen, nullptr, false);
        std::vector<std::unique_ptr<Map>> maps;
        for (double cardinality : c.cardinalities) {
            maps.push_back(std::make_unique<Map>());
            maps.back()->setCardinality(cardinality);
            localContext.registerTranslator(maps.back().get(), std::make_unique<RecordingTranslator>(localContext, maps.back().get(), &root, &log, ""));
        }
        EXPECT_EQ(chooseModeHeuristically(localContext), c.mode) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, LargePlansWithLargeProgramsCompileCheaply) {
    addOperator(2000000);
    addSteps(198); // complexity 2 + 198
    // Two million tuples alone ask for the optimized mode, so the outcome here hangs on program
    // size. An estimate of exactly 200 still allows it, and the further step added below tips the
    // choice to the cheap mode.
    EXPECT_EQ(codegen.complexityEstimate(), 200u);
    EXPECT_EQ(chooseModeHeuristically(context), CompilationMode::Optimized);
    addSteps(1);
    EXPECT_EQ(chooseModeHeuristically(context), CompilationMode::Cheap);
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, ModesResolveThroughTheSettingAndTheHeuristic) {
    addOperator(5);
    // With the setting at its default, Auto becomes Adaptive and the cardinality of 5 plays no
    // part.
    EXPECT_EQ(resolveModuleCompilationMode(context, CompilationMode::Auto), CompilationMode::Adaptive);
    ASSERT_TRUE(findSetting("compilationmode")->set("h"));
    // Now Auto follows the heuristic, which picks interpretation for 5 tuples. Asking for
    // Heuristic directly gives the same answer, while an explicit mode such as Optimized passes
    // through whatever the setting says.
    EXPECT_EQ(resolveModuleCompilationMode(context, CompilationMode::Auto), CompilationMode::Interpreted);
    EXPECT_EQ(resolveModuleCompilationMode(context, CompilationMode::Heuristic), CompilationMode::Interpreted);
    EXPECT_EQ(resolveModuleCompilationMode(context, CompilationMode::Optimized), CompilationMode::Optimized);
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, SettingsHaveTheirTypesAndDefaults) {
    Setting& inlineCode = *findSetting("inlinecode");
    EXPECT_EQ(inlineCode.typeName(), "None:'n', Cheap:'c', All:'a'");
    EXPECT_EQ(getInlineCode(), CodeGen::InlineMode::Cheap);
    // The full word is accepted in lower case although the type name spells it "All".
    ASSERT_TRUE(inlineCode.set("all"));
    EXPECT_EQ(getInlineCode(), CodeGen::InlineMode::All);
    EXPECT_EQ(getCompilerRepetitions(), 0u);
    EXPECT_EQ(findSetting("dumpmodule")->typeName(), "on/off/filename");
    EXPECT_EQ(findSetting("dumpmodule")->valueText(), "off");
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, DumpFilesArePlainNewFilesInTheDumpDirectory) {
    Setting& dump = *findSetting("dumpmodule");
    // The refused texts cover the empty name, a step to the parent, a subdirectory, an absolute
    // path and the two special directory entries. After each of them the setting must still read
    // "off".
    const char* refused[] = {"", "../escape.json", "sub/dir.json", "/tmp/abs.json", "..", "."};
    for (const char* text : refused) {
        EXPECT_FALSE(dump.set(text)) << text;
        EXPECT_EQ(dump.valueText(), "off") << text;
    }
    ASSERT_TRUE(dump.set("on"));
    EXPECT_EQ(dump.valueText(), "on");
    EXPECT_TRUE(getDumpModule().enabled);
    // Plain "on" enables dumping without opening a stream of its own; a stream belongs to the file
    // name form.
    EXPECT_FALSE(getDumpModule().stream);
    ASSERT_TRUE(dump.set("off"));
    EXPECT_FALSE(getDumpModule().enabled);

    std::string name = dumpName(".json");
    // The path is needed to remove a leftover first: a process id can recur, and set refuses a
    // name whose file exists.
    std::string path = std::string(dumpModuleDirectory) + "/" + name;
    ::unlink(path.c_str());
    ASSERT_TRUE(dump.set(name));
    EXPECT_TRUE(getDumpModule().json);
    struct stat info;
    // Nothing has been compiled yet, so finding the file shows that set itself creates it.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask strips the file type bits from st_mode; 0600 leaves reading and writing to the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The first set created the file, so the same name is now taken and the second attempt must
    // fail.
    EXPECT_FALSE(dump.set(name)) << "an existing file is never reused";
    EXPECT_TRUE(getDumpModule().enabled) << "a refused text keeps the value";

    std::string textName = dumpName(".txt");
    std::string textPath = std::string(dumpModuleDirectory) + "/" + textName;
    ::unlink(textPath.c_str());
    // Moving straight from one file to another needs no reset in between. The ending decides the
    // format: ".json" turned JSON on above, ".txt" turns it off.
    ASSERT_TRUE(dump.set(textName));
    EXPECT_FALSE(getDumpModule().json);
    ::unlink(textPath.c_str());
    ::unlink(path.c_str());
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, CompilingDumpsTheProgramIntoTheFile) {
    std::string name = dumpName("compiled.json");
    std::string path = std::string(dumpModuleDirectory) + "/" + name;
    ::unlink(path.c_str());
    ASSERT_TRUE(findSetting("dumpmodule")->set(name));
    addSteps(1);
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);
    ASSERT_EQ(plan->steps.size(), 1u);
    EXPECT_TRUE(plan->steps[0].entry);
    // The dump is ended before reading, since text still buffered in an open stream would be
    // invisible to readFile.
    findSetting("dumpmodule")->reset();
    std::string text = readFile(path);
    ASSERT_FALSE(text.empty());
    // The first character that is neither blank nor newline must open a JSON object or array, so
    // no plain text may precede the program.
    EXPECT_EQ(text.find_first_not_of(" \n"), text.find_first_of("{["));
    EXPECT_NE(text.find("planStep"), std::string::npos);
    ::unlink(path.c_str());
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, ConcurrentCompilationsDumpWholePrograms) {
    // Sessions compile at once into one dump file; each program stays in one piece
    std::string name = dumpName("concurrent.txt");
    std::string path = std::string(dumpModuleDirectory) + "/" + name;
    ::unlink(path.c_str());
    ASSERT_TRUE(findSetting("dumpmodule")->set(name));
    // One function is expected per step, so the dump must hold 4 * 25 * 20 = 2000 definitions.
    constexpr unsigned threads = 4, compilations = 25, steps = 20;
    compileConcurrently(threads, compilations, steps);
    findSetting("dumpmodule")->reset();
    std::string text = readFile(path);
    ::unlink(path.c_str());
    uint64_t defines = 0, atLineStart = 0;
    for (size_t at = text.find("define "); at != std::string::npos; at = text.find("define ", at + 1)) {
        ++defines;
        // If two programs were mixed, a definition could begin in the middle of another's line.
        // Counting the matches at a line start and comparing with the total exposes that, while
        // the total itself exposes lost text.
        if (at == 0 || text[at - 1] == '\n') ++atLineStart;
    }
    EXPECT_EQ(defines, uint64_t(threads) * compilations * steps);
    EXPECT_EQ(atLineStart, defines);
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, RepeatedCompilationReportsOneLine) {
    ASSERT_TRUE(findSetting("compilerepetitions")->set("3"));
    addSteps(2);
    std::unique_ptr<ExecutionPlan> plan;
    ::testing::internal::CaptureStdout();
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0.5);
    std::string report = ::testing::internal::GetCapturedStdout();
    // Calling rfind with position 0 tests for a prefix: it returns 0 on a match at the start and
    // npos otherwise.
    EXPECT_EQ(report.rfind("Backend time: (", 0), 0u) << report;
    EXPECT_NE(report.find("IR generation, "), std::string::npos) << report;
    // Three repetitions over two steps still report 2 functions, not 6.
    EXPECT_NE(report.find(") nr. of functions: 2\n"), std::string::npos) << report;
    // The first newline is also the last character, so the report is exactly one line.
    EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
    ASSERT_EQ(plan->steps.size(), 2u);
    // The plan must remain callable after the repetitions. A zeroed buffer serves as global state,
    // aligned to 64 bytes because it is accessed as a GlobalStateHeader.
    alignas(64) uint8_t state[256] = {};
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[0], reinterpret_cast<GlobalStateHeader*>(state), nullptr), 1u);
}
//---------------------------------------------------------------------------
TEST_F(ModuleCompilationTest, ConcurrentRepeatedCompilationsReportWholeLines) {
    // The default of 0 would not do here; a single repetition is enough to get a report per
    // compilation.
    ASSERT_TRUE(findSetting("compilerepetitions")->set("1"));
    constexpr unsigned threads = 4, compilations = 100;
    ::testing::internal::CaptureStdout();
    compileConcurrently(threads, compilations, 1);
    std::string report = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(report);
    unsigned count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_EQ(line.rfind("Backend time: (", 0), 0u) << line;
        // The search starts at 1 to skip the expected header, so a hit means two reports were
        // glued into one line.
        EXPECT_EQ(line.find("Backend time: (", 1), std::string::npos) << line;
        EXPECT_NE(line.find(") nr. of functions: 1"), std::string::npos) << line;
    }
    // 4 * 100 = 400 lines; a missing or split report changes the count.
    EXPECT_EQ(count, threads * compilations);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------

