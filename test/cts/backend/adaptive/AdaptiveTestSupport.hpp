#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/BackendCorpusBuilders.hpp"
#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/RuntimeException.hpp"
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
// A small step program and an upgrade backend that tests can steer, for
// the adaptive backend's tests
//---------------------------------------------------------------------------
namespace talvo::adaptivetest {
//---------------------------------------------------------------------------
/// A program with the plan step step(a, b) = 1 + ... + a + twice(b), cut
/// to 32 bits, where twice is a generated function of its own
struct StepProgram {
    /// The program
    std::shared_ptr<IRProgram> program;
    /// The step function
    uint32_t step = 0;
    /// The function it calls
    uint32_t twice = 0;

    /// The expected result of a call
    static uint32_t expected(uint64_t a, uint64_t b) { return static_cast<uint32_t>(a * (a + 1) / 2 + 2 * b); }
};
//---------------------------------------------------------------------------
/// Builds the step program
inline StepProgram buildStepProgram() {
    using namespace backendtest;
    uint64_t resultCell = 0;
    CodeGen codegen(true);
    CorpusBuild build{codegen, &resultCell};
    StepProgram result;
    {
        CorpusFunction g(codegen, "twice", int64Type, {int64Type});
        g.codegen().returnValue(IRValue(&g.codegen(), g.program().createAdd(g.argument(0).id, g.argument(0).id)));
        result.twice = g.id();
    }
    {
        EntryFunction f(build, CallSignature::PlanStep);
        IRProgram& program = f.program();
        uint32_t sum = emitSumLoop(f, f.argument(0).id);
        uint32_t doubled = callFunction(program, result.twice, {f.argument(1).id});
        f.returnResult(program.createAdd(sum, doubled));
        result.step = f.id();
    }
    result.program = codegen.finish();
    return result;
}
//---------------------------------------------------------------------------
/// What the upgrade backends of a test did and what they are to do next
struct UpgradeScript {
    /// What the next compile does
    enum class Action { Compile, Fail, Throw, StopThenFail, WaitForStop };

    /// The action of every compile
    Action action = Action::Compile;
    /// Run first by every compile (on the compiling thread), or null
    std::function<void()> beforeCompile;
    /// The backend whose stopStep StopThenFail calls
    AdaptiveBackend* adaptive = nullptr;
    /// Compiles started
    std::atomic<uint32_t> compiles{0};
    /// Did the WaitForStop compile see its stop flag set?
    std::atomic<bool> stopSeen{false};
    /// Guards ids
    std::mutex latch;
    /// The ids of the last compile
    std::vector<uint32_t> ids;
};
//---------------------------------------------------------------------------
/// An upgrade tier that compiles with a second machine-code backend (other
/// code, the same results) or fails as its script says
class ScriptedUpgradeBackend final : public Backend {
    /// The script
    UpgradeScript& script;
    /// The code
    DDCGBackend code;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override {
        ++script.compiles;
        {
            std::lock_guard guard(script.latch);
            script.ids.assign(functionIds, functionIds + count);
        }
        if (script.beforeCompile) script.beforeCompile();
        switch (script.action) {
            case UpgradeScript::Action::Compile: return code.tryCompile(program, functionIds, count);
            case UpgradeScript::Action::Fail: return false;
            case UpgradeScript::Action::Throw: throw RuntimeException(sqlstate::InternalError, "upgrade failed");
            case UpgradeScript::Action::StopThenFail:
                // As the plan executor does when no morsel is left; the
                // compile sees it through its stop flag and gives up
                script.adaptive->stopStep();
                return !isStopRequested() && code.tryCompile(program, functionIds, count);
            case UpgradeScript::Action::WaitForStop: {
                // A long compile of the first watched step that the end of
                // its morsels abandons; later steps fail at once, since a
                // step of a single morsel has no other worker to end it
                if (script.compiles.load() > 1) return false;
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (stopFlag && !isStopRequested() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                script.stopSeen = isStopRequested();
                return false;
            }
        }
        return false;
    }

    public:
    /// Constructor
    explicit ScriptedUpgradeBackend(UpgradeScript& script) : script(script) {}

    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override { return code.lookup(signature, functionId, handle); }
};
//---------------------------------------------------------------------------
/// Hooks whose upgrades follow the script and learn gains of their own
inline AdaptiveHooks scriptedHooks(UpgradeScript& script) {
    AdaptiveHooks hooks;
    hooks.makeUpgradeBackend = [&script]() -> std::unique_ptr<Backend> { return std::make_unique<ScriptedUpgradeBackend>(script); };
    // The gains of scripted upgrades stay out of the process's memory
    hooks.gains = std::make_shared<StepGainMemory>();
    return hooks;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
