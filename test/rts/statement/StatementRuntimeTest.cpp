#include "rts/statement/StatementRuntime.hpp"
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/AnalyzePlanRuntime.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The plan of one map operator over an inline table
const string statementRuntimePlan = R"({"plan":{"operator":"map","operatorId":1,"cardinality":5,"input":{"operator":"inlinetable","operatorId":2,"cardinality":5,"attributes":[],"restrictions":[]}},"output":[]})";
//---------------------------------------------------------------------------
/// A descriptor of the plan: the map counted in state slot 8, one pipeline
/// of both operators clocked in slots 16 and 24, the query start in slot 0
vector<uint32_t> analyzeDescriptor(bool keepJson) {
    string text = statementRuntimePlan;
    uint32_t mapOffset = static_cast<uint32_t>(text.find(R"("operatorId":1)") + 14);
    uint32_t tableOffset = static_cast<uint32_t>(text.find(R"("operatorId":2)") + 14);
    vector<uint32_t> words = {2, mapOffset, 8, tableOffset, 0, 0, 1, 16, 24, 0, 2, 0, 1, keepJson ? 1u : 0u, static_cast<uint32_t>(text.size())};
    vector<uint32_t> bytes((text.size() + 3) / 4);
    memcpy(bytes.data(), text.data(), text.size());
    words.insert(words.end(), bytes.begin(), bytes.end());
    return words;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(StatementRuntimeTest, AnalysedPlansAreDrawnOnceInstalled) {
    const uint64_t state[] = {1000000, 3, 1000000, 5000000};
    auto descriptor = analyzeDescriptor(false);
    AnalyzePlanRuntime::setRenderer(nullptr);
    try {
        AnalyzePlanRuntime::build(state, descriptor.data());
        ADD_FAILURE() << "rendered without a renderer";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "0A000");
    }
    installStatementRuntime();
    installStatementRuntime();
    bool keep = true;
    string json = AnalyzePlanRuntime::mergeJson(state, descriptor.data(), keep);
    EXPECT_FALSE(keep);
    string drawing = AnalyzePlanRuntime::build(state, descriptor.data());
    EXPECT_EQ(drawing, formatAnalyzePlan(json));
    // The measured count, the estimate and the whole time share of the map
    EXPECT_NE(drawing.find("card     3"), string::npos) << drawing;
    EXPECT_NE(drawing.find("estimate 5"), string::npos) << drawing;
    EXPECT_NE(drawing.find("time 100 ***"), string::npos) << drawing;
    EXPECT_NE(drawing.find("inlinetable"), string::npos) << drawing;
    // VERBOSE keeps the JSON
    auto verbose = analyzeDescriptor(true);
    EXPECT_EQ(AnalyzePlanRuntime::build(state, verbose.data()), json);
    AnalyzePlanRuntime::setRenderer(nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
