/*
 * Runs compilePlan and dumpPlan on a scan that is refused during translation, so each call ends in
 * an exception after the output translator has been created. The acceptor's createOutputTranslator
 * is the window into the running compilation: it copies the inline mode, the exclusive flag and
 * the pipeline at that moment, and the tests look at these records once the exception has been
 * caught. The second test changes settings that are found by name and outlive a case, so it resets
 * them before the next one.
 */
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace compileplantest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An output translator that notes its destruction
struct NotingOutputTranslator : RecordingOutputTranslator {
    /// Set by the destructor
    bool* destroyed;
    /// Constructor
    NotingOutputTranslator(CompilationContext& context, Pipeline* pipeline, std::vector<std::string>* log, bool* destroyed) : RecordingOutputTranslator(context, pipeline, log), destroyed(destroyed) {}
    /// Destructor
    ~NotingOutputTranslator() override { *destroyed = true; }
};
//---------------------------------------------------------------------------
/// A result target that records what the compilation asked of it
struct TestAcceptor : ResultAcceptor {
    /// The log of the output translator
    std::vector<std::string> log;
    /// The root pipeline handed over
    Pipeline* rootPipeline = nullptr;
    /// Was the output translator destroyed?
    bool destroyed = false;
    /// The inline mode of the code generator
    CodeGen::InlineMode inlineMode = CodeGen::InlineMode::None;
    /// The context's exclusive flag
    uint8_t exclusiveFlag = 2;

    /// Creates the noting output translator
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* pipeline, QueryStatement&) override {
        // Kept only to be compared with null afterwards; it must not be dereferenced once the
        // compilation is over.
        rootPipeline = pipeline;
        inlineMode = context.codegen->getInlineMode();
        exclusiveFlag = context.exclusiveFlag;
        // The translator holds pointers to the acceptor's log and flag and writes the flag in its
        // destructor, so the acceptor has to outlive the compilation.
        return std::make_unique<NotingOutputTranslator>(context, pipeline, &log, &destroyed);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CompilePlan, AFailureBeforeCompilingKeepsThePreviousPlanAndFreesEverything) {
    TestAcceptor acceptor;
    QueryStatement statement;
    statement.planRoot = OperatorPtr(new ContinuousViewScan(nullptr, {}, TableObjectId{TableObjectKind::ContinuousView, 0}));
    // Stands for the result of an earlier compilation. The raw pointer is remembered to check
    // identity: a new but equally empty plan would not do.
    statement.plan = std::make_unique<ExecutionPlan>();
    ExecutionPlan* previous = statement.plan.get();
    // Both entry points get the same statement, so the second pass also shows that the failed
    // first one left it usable.
    for (bool dump : {false, true}) {
        // Without this, the true left by the first pass would satisfy the check of the second.
        acceptor.destroyed = false;
        try {
            if (dump)
                dumpPlan(acceptor, statement, false, OStreamOutputStream::standardError(), false);
            else
                compilePlan(acceptor, statement, true, nullptr, CompilationMode::Auto);
            // Reached only if neither call throws; it then ends the test at once.
            FAIL() << "a continuous view scan without its catalog view is refused";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::InternalError) << dump;
        }
        EXPECT_NE(acceptor.rootPipeline, nullptr) << dump;
        // The translator is destroyed while the exception unwinds the compilation, so the flag is
        // already set when control arrives here.
        EXPECT_TRUE(acceptor.destroyed) << dump;
        EXPECT_EQ(statement.plan.get(), previous) << dump;
    }
}
//---------------------------------------------------------------------------
TEST(CompilePlan, TheInterpreterInlinesNothingWhateverTheSetting) {
    // A null string leaves that setting at its default; argument is the mode passed to
    // compilePlan, which competes with the setting.
    struct Case {
        const char* name;
        const char* compilationMode;
        const char* inlineCode;
        CompilationMode argument;
        CodeGen::InlineMode inlineMode;
    };
    // Auto defers to the setting, so "i" turns inlining off even though "a" asks for all of it,
    // and an explicit Interpreted does the same against the setting "o". With "h" the mode is
    // still open when the code generator is created, so "a" takes effect.
    const Case cases[] = {
        {"defaults", nullptr, nullptr, CompilationMode::Auto, CodeGen::InlineMode::Cheap},
        {"setting interpreted", "i", "a", CompilationMode::Auto, CodeGen::InlineMode::None},
        {"argument interpreted", "o", "a", CompilationMode::Interpreted, CodeGen::InlineMode::None},
        {"heuristic decides later", "h", "a", CompilationMode::Auto, CodeGen::InlineMode::All},
        {"inline none", nullptr, "n", CompilationMode::Cheap, CodeGen::InlineMode::None},
    };
    for (auto& c : cases) {
        if (c.compilationMode) ASSERT_TRUE(findSetting("compilationmode")->set(c.compilationMode));
        if (c.inlineCode) ASSERT_TRUE(findSetting("inlinecode")->set(c.inlineCode));
        TestAcceptor acceptor;
        QueryStatement statement;
        statement.planRoot = OperatorPtr(new ContinuousViewScan(nullptr, {}, TableObjectId{TableObjectKind::ContinuousView, 0}));
        // The third argument is true only for the case that passes Cheap, so the flag recorded
        // below must be 1 there and 0 elsewhere.
        EXPECT_THROW(compilePlan(acceptor, statement, c.argument == CompilationMode::Cheap, nullptr, c.argument), RuntimeException) << c.name;
        EXPECT_EQ(acceptor.inlineMode, c.inlineMode) << c.name;
        // The acceptor starts with 2, which matches neither outcome, so the check fails as well if
        // the callback was not reached.
        EXPECT_EQ(acceptor.exclusiveFlag, c.argument == CompilationMode::Cheap) << c.name;
        // The next case may rely on the defaults: "inline none" sets no compilation mode and would
        // otherwise inherit the "h" of the case before.
        findSetting("compilationmode")->reset();
        findSetting("inlinecode")->reset();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
