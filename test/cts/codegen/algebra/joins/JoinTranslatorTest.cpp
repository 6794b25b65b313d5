/*
 * Checks four static predicates of the join translator against a table with one row per join type.
 * No plan is built or run: the loop passes the type of a row to the predicates and compares each
 * answer with the row's flag. The rows share no state, so their order has no meaning.
 */
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jointranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(JoinTranslator, JoinTypesDecideMarkersScansAndPadding) {
    // The structure every join method builds follows from these sets
    struct Case {
        JoinType type;
        bool buildMarker;
        bool probeMarker;
        bool buildScan;
        bool padded;
    };
    // Two rules hold across the rows: a type with a build scan also has a build marker, and a
    // padded type also has a probe marker. The reverse fails: LeftSemi marks build tuples without
    // a later scan, and RightAnti has a probe marker but pads nothing.
    const Case cases[] = {
        {JoinType::Inner, false, false, false, false},
        {JoinType::LeftOuter, true, true, true, true},
        {JoinType::RightOuter, false, true, false, true},
        {JoinType::FullOuter, true, true, true, true},
        {JoinType::LeftSemi, true, false, false, false},
        {JoinType::RightSemi, false, false, false, false},
        {JoinType::LeftAnti, true, false, true, false},
        {JoinType::RightAnti, false, true, false, false},
        {JoinType::LeftMark, true, false, true, false},
        {JoinType::RightMark, false, true, false, false},
        {JoinType::LeftSingle, true, true, true, true},
        {JoinType::RightSingle, false, true, false, true},
        {JoinType::LeftSingleInner, true, false, false, false},
        {JoinType::RightSingleInner, false, true, false, false},
    };
    for (auto& c : cases) {
        // The rows share the same four checks, so only this trace tells which join type failed.
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        EXPECT_EQ(JoinTranslator::needsBuildMarker(c.type), c.buildMarker);
        EXPECT_EQ(JoinTranslator::needsProbeMarker(c.type), c.probeMarker);
        EXPECT_EQ(JoinTranslator::needsBuildScan(c.type), c.buildScan);
        EXPECT_EQ(JoinTranslator::padsWithNulls(c.type), c.padded);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
