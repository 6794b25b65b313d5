#include "cts/backend/BackendCorpus.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <exception>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgcorpustest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::backendtest::BackendCorpusTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The machine-code backend
std::unique_ptr<Backend> makeDDCGBackend() {
    return std::make_unique<DDCGBackend>();
}
//---------------------------------------------------------------------------
/// Runs every single-threaded case with a setting changed, restoring it
/// also when a case throws, so that later tests see the default
void runCorpusWith(const char* settingName, const char* value) {
    Setting* setting = findSetting(settingName);
    ASSERT_NE(setting, nullptr);
    struct Restore {
        Setting& setting;
        std::string before;
        ~Restore() { setting.set(before); }
    } restore{*setting, setting->valueText()};
    ASSERT_TRUE(setting->set(value));
    for (auto& corpusCase : backendtest::backendCorpus()) {
        if (corpusCase.threads > 1) continue;
        SCOPED_TRACE(corpusCase.name);
        DDCGBackend backend;
        try {
            backendtest::runCorpusCase(corpusCase, backend);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(DDCG, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeDDCGBackend)), talvo::backendtest::corpusParameterName);
//---------------------------------------------------------------------------
TEST(DDCGCorpus, EveryOptimizationLevelGivesTheSameResults) {
    // Base: no liveness, nothing freed; 1-3: registers without fusions
    for (const char* level : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(level);
        runCorpusWith("optlevel", level);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
