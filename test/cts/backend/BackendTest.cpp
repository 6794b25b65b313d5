#include "cts/backend/Backend.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/cts/ir/IRTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace backendtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A backend that records what it was asked to compile and answers as told
class RecordingBackend final : public Backend {
    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override {
        compiled.assign(functionIds, functionIds + count);
        constantsCollected = program->isFinalized();
        programUsers = program.use_count();
        return result;
    }

    public:
    /// The answer of the compile
    bool result = true;
    /// The ids passed to the last compile
    std::vector<uint32_t> compiled;
    /// Were the constants collected before the compile?
    bool constantsCollected = false;
    /// The owners of the program during the compile
    long programUsers = 0;

    FunctionHandle& lookup(CallSignature, uint32_t functionId, FunctionHandle& handle) override {
        handle.entry = reinterpret_cast<void*>(&returnsHandle);
        handle.context = reinterpret_cast<void*>(uintptr_t(functionId));
        return handle;
    }
    /// The entry of every handle: returns the handle's context
    static uint64_t returnsHandle(FunctionHandle* handle, uint64_t offset) { return reinterpret_cast<uintptr_t>(handle->context) + offset; }
};
//---------------------------------------------------------------------------
/// A program whose "f" calls "g" and "h"; "g" calls "h"; "unused" stands apart
struct CallingProgram {
    std::shared_ptr<IRProgram> program = std::make_shared<IRProgram>(true);
    uint32_t f, g, h, unused;

    CallingProgram() {
        auto define = [&](const char* name) {
            uint32_t function = program->createFunction(name, IRType(), nullptr, 0, 1, nullptr, nullptr, 0);
            program->setInsertBlock(program->createBlock(function, "entry"));
            return function;
        };
        h = define("h");
        program->createReturnVoid();
        g = define("g");
        program->createCall(h, nullptr, 0);
        program->createReturnVoid();
        unused = define("unused");
        program->createReturnVoid();
        f = define("f");
        program->createCall(g, nullptr, 0);
        program->createCall(h, nullptr, 0);
        program->createReturnVoid();
        program->setInsertBlock(0);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Backend, CompileCollectsConstantsAndReleasesTheProgram) {
    CallingProgram calling;
    std::weak_ptr<IRProgram> watch = calling.program;
    RecordingBackend backend;
    uint32_t ids[] = {calling.g, calling.f};
    backend.compile(std::move(calling.program), ids, 2);
    EXPECT_EQ(backend.compiled, (std::vector<uint32_t>{calling.g, calling.f}));
    EXPECT_TRUE(backend.constantsCollected);
    EXPECT_EQ(backend.programUsers, 1);
    EXPECT_TRUE(watch.expired());
}
//---------------------------------------------------------------------------
TEST(Backend, CompileOneAddsReachableGeneratedFunctions) {
    CallingProgram calling;
    RecordingBackend backend;
    backend.compileOne(std::move(calling.program), calling.f);
    std::vector<uint32_t> compiled = backend.compiled;
    ASSERT_FALSE(compiled.empty());
    EXPECT_EQ(compiled.front(), calling.f);
    std::sort(compiled.begin(), compiled.end());
    std::vector<uint32_t> expected{calling.f, calling.g, calling.h};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(compiled, expected);
}
//---------------------------------------------------------------------------
TEST(Backend, FailureRaisesCompilationFailedOrTheCancellation) {
    Database database(nullptr);
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    uint32_t id = 0;
    for (bool canceled : {false, true}) {
        SCOPED_TRACE(canceled ? "canceled" : "not canceled");
        transaction.canceled = canceled;
        RecordingBackend backend;
        backend.result = false;
        try {
            backend.compile(std::make_shared<IRProgram>(false), &id, 0);
            FAIL() << "no error";
        } catch (const RuntimeException& e) {
            if (canceled) {
                EXPECT_EQ(e.getCode(), sqlstate::QueryCanceled);
            } else {
                EXPECT_EQ(e.getCode(), sqlstate::InternalError);
                EXPECT_STREQ(e.what(), "compilation failed");
            }
        }
        EXPECT_FALSE(backend.tryCompile(std::make_shared<IRProgram>(false), &id, 0));
    }
}
//---------------------------------------------------------------------------
TEST(Backend, BaseStepHooksDoNothing) {
    RecordingBackend backend;
    FunctionHandle step;
    EXPECT_FALSE(backend.beginStep(&step));
    backend.stopStep();
    backend.endStep(false);
    EXPECT_EQ(step.entry, nullptr);
}
//---------------------------------------------------------------------------
TEST(Backend, TypedLookupCallsThroughItsOwnHandle) {
    RecordingBackend backend;
    auto function = backend.lookupTyped<CallSignature::Unary64>(42);
    ASSERT_TRUE(function);
    EXPECT_EQ(function(uint64_t(8)), 50u);
    // A copy passes its own handle, which carries the same context
    auto copy = function;
    EXPECT_EQ(copy(uint64_t(1)), 43u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
