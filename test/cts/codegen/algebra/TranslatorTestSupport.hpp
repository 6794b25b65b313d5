#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <functional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::translatortest {
//---------------------------------------------------------------------------
/// The SQLSTATE and message of the RuntimeException that body throws
inline std::pair<int32_t, std::string> caught(const std::function<void()>& body) {
    try {
        body();
    } catch (const RuntimeException& e) {
        return {e.getCode(), e.what()};
    }
    return {0, "nothing thrown"};
}
//---------------------------------------------------------------------------
/// What a recording translator saw of produce
struct ProduceCall {
    /// The deferred pipelines
    std::vector<Pipeline*>* deferred;
    /// The stream pipelines
    std::vector<Pipeline*>* streamPipelines;
    /// The stream init steps
    std::vector<uint32_t>* streamInitSteps;
    /// The dependsOnStream flag
    bool* dependsOnStream;
};
//---------------------------------------------------------------------------
/// An operator translator that logs the calls of the init and cleanup
/// steps under its name and runs optional code in setupGlobalState and
/// cleanupGlobalState
class RecordingTranslator : public OperatorTranslator {
    public:
    /// The shared log
    std::vector<std::string>* log;
    /// The name in the log
    std::string name;
    /// Emitted in setupGlobalState
    std::function<void()> setupCode;
    /// Emitted in cleanupGlobalState
    std::function<void()> cleanupCode;
    /// The produce calls
    std::vector<ProduceCall> produced;

    /// Constructor
    RecordingTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, std::vector<std::string>* log, std::string name)
        : OperatorTranslator(context, op, pipeline), log(log), name(std::move(name)) {}

    void declareFunctions() override { log->push_back("declare " + name); }
    void generateFunctions() override { log->push_back("generate " + name); }
    void setupGlobalState() override {
        log->push_back("setup " + name);
        if (setupCode) setupCode();
    }
    void cleanupGlobalState() override {
        log->push_back("cleanup " + name);
        if (cleanupCode) cleanupCode();
    }
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override {
        produced.push_back({&deferred, &streamPipelines, &streamInitSteps, dependsOnStream});
    }
    void consume(ConsumerContext&) override {}
};
//---------------------------------------------------------------------------
/// An output translator that logs like RecordingTranslator
class RecordingOutputTranslator : public OutputTranslator {
    public:
    /// The shared log
    std::vector<std::string>* log;

    /// Constructor
    RecordingOutputTranslator(CompilationContext& context, Pipeline* pipeline, std::vector<std::string>* log) : OutputTranslator(context, pipeline), log(log) {}
    /// Constructor with output columns
    RecordingOutputTranslator(CompilationContext& context, Pipeline* pipeline, std::vector<std::string>* log, const std::vector<Expression*>& columns) : OutputTranslator(context, pipeline, columns), log(log) {}

    void setupGlobalState() override { log->push_back("setup output"); }
    void cleanupGlobalState() override { log->push_back("cleanup output"); }
    void consume(ConsumerContext&) override {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
