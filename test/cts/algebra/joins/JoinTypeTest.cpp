/*
 * Pins the names of join types and join methods to their numeric codes, and checks that mirroring
 * a join type swaps left and right and undoes itself when done twice.
 */
#include "cts/algebra/joins/JoinType.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jointypetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(JoinType, NamesAndMirrors) {
    struct Case {
        const char* name;
        const char* mirror;
    };
    // A row's position is the code it describes, so the rows must stay in the order of the enum
    // values. Types without a side, inner and fullouter, mirror to themselves.
    const Case cases[] = {{"inner", "inner"},
                          {"leftouter", "rightouter"},
                          {"rightouter", "leftouter"},
                          {"fullouter", "fullouter"},
                          {"leftsemi", "rightsemi"},
                          {"rightsemi", "leftsemi"},
                          {"leftanti", "rightanti"},
                          {"rightanti", "leftanti"},
                          {"leftmark", "rightmark"},
                          {"rightmark", "leftmark"},
                          {"leftsingle", "rightsingle"},
                          {"rightsingle", "leftsingle"},
                          {"leftsingleinner", "rightsingleinner"},
                          {"rightsingleinner", "leftsingleinner"}};
    // A changed number of join types stops the build here instead of letting the loop below read
    // past the table.
    static_assert(std::size(cases) == joinTypeCount);
    for (uint32_t code = 0; code < joinTypeCount; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(string(joinTypeName(code)), cases[code].name);
        auto mirror = mirrorJoinType(static_cast<JoinType>(code));
        EXPECT_EQ(string(joinTypeName(static_cast<uint32_t>(mirror))), cases[code].mirror);
        // Code 1, leftouter, mirrors to rightouter, and mirroring that must lead back to code 1.
        EXPECT_EQ(mirrorJoinType(mirror), static_cast<JoinType>(code));
    }
    // The count is the first code past the end and has no name, so the result is compared as a
    // pointer and not turned into a string.
    EXPECT_EQ(joinTypeName(joinTypeCount), nullptr);
}
//---------------------------------------------------------------------------
TEST(JoinMethod, Names) {
    // Indexed by method code as well: a new method needs its name at the matching position.
    const char* names[] = {"auto", "bnl", "hash", "indexnl", "band", "kd-band"};
    for (uint32_t code = 0; code < joinMethodCount; ++code) EXPECT_EQ(string(joinMethodName(code)), names[code]);
    EXPECT_EQ(joinMethodName(joinMethodCount), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
