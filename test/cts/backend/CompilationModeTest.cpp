#include "cts/backend/CompilationMode.hpp"
#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "cts/backend/c/CBackend.hpp"
#include "cts/backend/adaptive/BackendFactory.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace compilationmodetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Restores compilationmode to its default after a test
struct CompilationModeTest : ::testing::Test {
    Setting& setting = *findSetting("compilationmode");
    void TearDown() override { setting.reset(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CompilationModeTest, TextsSelectByTheirNameOrFirstCharacter) {
    struct Case {
        const char* text;
        bool parses;
        CompilationMode mode;
        const char* key;
    };
    const Case cases[] = {
        {"i", true, CompilationMode::Interpreted, "i"},
        {"interpreted", true, CompilationMode::Interpreted, "i"},
        {"d", true, CompilationMode::DestinationDriven, "d"},
        {"adaptive", true, CompilationMode::Adaptive, "a"},
        {"Adaptive", true, CompilationMode::Adaptive, "a"},
        {"DestinationDriven", true, CompilationMode::DestinationDriven, "d"},
        {"Automatic", true, CompilationMode::Auto, "A"}, // no name: upper-case A is Auto
        {"C", true, CompilationMode::C, "C"},
        {"cheap", true, CompilationMode::Cheap, "c"},
        {"h", true, CompilationMode::Heuristic, "h"},
        {"o", true, CompilationMode::Optimized, "o"},
        {"Optimized", true, CompilationMode::Optimized, "o"},
        {"Optimised", false, CompilationMode::Auto, "A"},
        {"", false, CompilationMode::Auto, "A"},
        {"x", false, CompilationMode::Auto, "A"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        setting.reset();
        EXPECT_EQ(setting.set(c.text), c.parses);
        EXPECT_EQ(getCompilationMode(), c.mode);
        EXPECT_EQ(setting.valueText(), c.key);
    }
}
//---------------------------------------------------------------------------
TEST_F(CompilationModeTest, TypeNameListsEveryModeWithItsKey) {
    EXPECT_EQ(setting.typeName(), "Auto:'A', Heuristic:'h', Interpreted:'i', C:'C', DestinationDriven:'d', Adaptive:'a', Cheap:'c', Optimized:'o'");
    EXPECT_EQ(setting.getHelp(), "The default compilation mode");
}
//---------------------------------------------------------------------------
TEST_F(CompilationModeTest, AutoResolvesThroughTheSetting) {
    EXPECT_EQ(resolveCompilationMode(CompilationMode::Auto), CompilationMode::Adaptive);
    EXPECT_EQ(resolveCompilationMode(CompilationMode::Cheap), CompilationMode::Cheap);
    ASSERT_TRUE(setting.set("d"));
    EXPECT_EQ(resolveCompilationMode(CompilationMode::Auto), CompilationMode::DestinationDriven);
    EXPECT_EQ(resolveCompilationMode(CompilationMode::Interpreted), CompilationMode::Interpreted);
}
//---------------------------------------------------------------------------
TEST_F(CompilationModeTest, EveryModeHasABackendAndLargerNumbersAreRefused) {
    for (uint32_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        auto backend = createBackend(static_cast<CompilationMode>(mode));
        ASSERT_NE(backend, nullptr);
        // DestinationDriven runs the machine code, Adaptive starts on it;
        // modes whose backend does not exist yet run on the VM
        auto* llvmBackend = dynamic_cast<LLVMBackend*>(backend.get());
        if (static_cast<CompilationMode>(mode) == CompilationMode::DestinationDriven)
            EXPECT_NE(dynamic_cast<DDCGBackend*>(backend.get()), nullptr);
        else if (static_cast<CompilationMode>(mode) == CompilationMode::C)
            EXPECT_NE(dynamic_cast<CBackend*>(backend.get()), nullptr);
        else if (static_cast<CompilationMode>(mode) == CompilationMode::Adaptive)
            EXPECT_NE(dynamic_cast<AdaptiveBackend*>(backend.get()), nullptr);
        else if (static_cast<CompilationMode>(mode) == CompilationMode::Cheap || static_cast<CompilationMode>(mode) == CompilationMode::Optimized)
            EXPECT_TRUE(llvmBackend && llvmBackend->isCheap() == (static_cast<CompilationMode>(mode) == CompilationMode::Cheap));
        else
            EXPECT_NE(dynamic_cast<VMBackend*>(backend.get()), nullptr);
    }
    try {
        createBackend(static_cast<CompilationMode>(8));
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::InternalError);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
