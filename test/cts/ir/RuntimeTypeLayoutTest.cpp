#include "cts/ir/RuntimeTypeLayout.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimetypelayouttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
string layoutText(const IRType& type)
// "name type offset" per member
{
    string text;
    for (auto& member : type.members()) text += string(member.name) + ' ' + member.type.text() + ' ' + to_string(member.offset) + ';';
    return text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeTypeLayout, MembersArePaddedOrRefused) {
    struct Case {
        const char* name;
        vector<RuntimeTypeMember> members;
        // The member list, or empty when the layout is refused
        string expected;
    };
    const IRType int32(IRTypeKind::Int32), int64(IRTypeKind::Int64);
    const Case cases[] = {
        {"no members", {}, "padding 1 int8[16] 0;"},
        {"gaps on both sides", {{"a", int32, 4}}, "padding 1 int8[4] 0;a int32 4;padding 2 int8[8] 8;"},
        {"whole record", {{"a", int64, 0}, {"b", int64, 8}}, "a int64 0;b int64 8;"},
        {"overlap", {{"a", int64, 0}, {"b", int32, 4}}, ""},
        {"misaligned", {{"a", int64, 4}}, ""},
        {"beyond the size", {{"a", int64, 12}}, ""},
    };
    for (const Case& c : cases) {
        IRType type = IRType::makeObject("talvo::LayoutTestRecord", 16, 8);
        vector<RuntimeTypeMember> members = c.members;
        if (c.expected.empty()) {
            try {
                setRuntimeTypeLayout(type, std::move(members));
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "XX000") << c.name;
                EXPECT_NE(string(e.what()).find("invalid layout of run-time type talvo::LayoutTestRecord"), string::npos) << c.name << ": " << e.what();
            }
        } else {
            setRuntimeTypeLayout(type, std::move(members));
            EXPECT_EQ(layoutText(type), c.expected) << c.name;
        }
        type.setMembers({});
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A group of two types, the first pointing to itself and to the second
constexpr RuntimeTypeShape testShapes[] = {{"talvo::LayoutTestNode", 16, 8}, {"talvo::LayoutTestLeaf", 8, 8}};
/// The calls of attachTestMembers
int attachCalls = 0;
/// Makes the next call of attachTestMembers fail
bool failNextAttach = false;
RuntimeTypeGroup& testGroup();
//---------------------------------------------------------------------------
void attachTestMembers(std::span<const IRType> types, std::vector<RuntimeTypeMember>* members)
// Asks the group for its own types while they are built
{
    ++attachCalls;
    if (failNextAttach) {
        failNextAttach = false;
        throw RuntimeException(sqlstate::InternalError, "attach failed");
    }
    EXPECT_EQ(&testGroup()[0], &types[0]);
    members[0] = {{"next", testGroup()[0].pointerTo(), 0}, {"leaf", types[1].pointerTo(), 8}};
}
//---------------------------------------------------------------------------
RuntimeTypeGroup& testGroup()
// Built on first use
{
    static RuntimeTypeGroup group(testShapes, attachTestMembers);
    return group;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeTypeLayout, GroupIsBuiltOnceAndRetriedAfterAFailure) {
    failNextAttach = true;
    EXPECT_THROW(testGroup()[0], RuntimeException);
    EXPECT_EQ(attachCalls, 1);
    const IRType& node = testGroup()[0];
    EXPECT_EQ(attachCalls, 2);
    EXPECT_EQ(&testGroup()[0], &node);
    EXPECT_EQ(attachCalls, 2);
    EXPECT_STREQ(node.objectName(), "talvo::LayoutTestNode");
    EXPECT_EQ(node.aggregateSize(), 16u);
    // Members refer to the types of the group, itself included
    ASSERT_EQ(node.members().size(), 2u);
    EXPECT_EQ(node.members()[0].type, node.pointerTo());
    EXPECT_EQ(node.members()[1].type, testGroup()[1].pointerTo());
    EXPECT_EQ(layoutText(testGroup()[1]), "padding 1 int8[8] 0;");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
