/*
 * Checks how IRType computes layouts, sizes, element offsets, order and text, and how copies share
 * one reference-counted detail. The table-driven tests run their rows through one loop and put
 * each row's label into SCOPED_TRACE, so a failure names its row. Output parameters start at a
 * value that no row expects, which exposes a call that leaves them unwritten. The last two tests
 * instead follow a single detail through copies, moves and members that arrive after a copy was
 * made.
 */
#include "cts/ir/IRType.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <sstream>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irtypetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8(IRTypeKind::Int8), int16(IRTypeKind::Int16), int32(IRTypeKind::Int32), int64(IRTypeKind::Int64), data128(IRTypeKind::Data128);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRType, StructLayout) {
    struct Case {
        const char* name;
        std::vector<IRType> members;
        bool packed;
        std::vector<uint64_t> offsets;
        uint64_t size;
        uint32_t alignment;
    };
    // In the padded row, int8 sits at 0, int64 is rounded up from 1 to 8, and the last int8 at 16
    // ends at 17, which tail padding rounds up to 24. Packed drops all of that: offsets 0, 1 and
    // 9, size 10, alignment 1. A data128 takes 16 bytes but asks for an alignment of 8 only. The
    // empty struct has size 0 and still alignment 1, so rounding by the alignment stays defined.
    const Case cases[] = {
        {"padded", {int8, int64, int8}, false, {0, 8, 16}, 24, 8},
        {"packed", {int8, int64, int8}, true, {0, 1, 9}, 10, 1},
        {"tail padding", {int32, int8}, false, {0, 4}, 8, 4},
        {"data128 aligns to 8", {data128, int8}, false, {0, 16}, 24, 8},
        {"pointer member", {int8, IRType(IRTypeKind::Int8, 1)}, false, {0, 8}, 16, 8},
        {"empty", {}, false, {}, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        IRType type = IRType::makeStruct(c.members.data(), c.members.size(), c.packed);
        uint32_t alignment = 0;
        EXPECT_EQ(type.sizeAndAlignment(&alignment), c.size);
        EXPECT_EQ(alignment, c.alignment);
        // This has to be an ASSERT: the loop below indexes members() by the expected count and
        // would read past the end of a shorter list.
        ASSERT_EQ(type.members().size(), c.offsets.size());
        for (size_t index = 0; index < c.offsets.size(); ++index) {
            EXPECT_EQ(type.members()[index].offset, c.offsets[index]);
            // makeStruct receives types only, so its members carry a null name; code that prints
            // or compares member names has to expect that.
            EXPECT_EQ(type.members()[index].name, nullptr);
            // All ones rather than 0, because 0 is the right offset of a first member and would
            // hide a missing write.
            uint64_t offset = ~uint64_t(0);
            // For a struct, elementAt must agree with members(): the same type and the same byte
            // offset, including the padding before the member.
            EXPECT_EQ(type.elementAt(index, &offset), c.members[index]);
            EXPECT_EQ(offset, c.offsets[index]);
        }
    }
}
//---------------------------------------------------------------------------
TEST(IRType, SizesAndTypeCodes) {
    struct Case {
        const char* name;
        IRType type;
        uint64_t size;
        uint32_t alignment;
        IRTypeCode code;
    };
    // Void has size 0 but alignment 1. An array takes its alignment from the element (4 int32 give
    // 16 bytes aligned to 4), while an object reports the numbers passed to makeObject. Arrays,
    // objects and structs all map to the code Ptr although their sizes are not those of a pointer,
    // so a size can't be derived from the type code.
    const Case cases[] = {
        {"void", IRType(), 0, 1, IRTypeCode::Void},
        {"bool", IRType(IRTypeKind::Bool), 1, 1, IRTypeCode::Bool},
        {"int8", int8, 1, 1, IRTypeCode::Int8},
        {"int16", int16, 2, 2, IRTypeCode::Int16},
        {"int32", int32, 4, 4, IRTypeCode::Int32},
        {"int64", int64, 8, 8, IRTypeCode::Int64},
        {"data128", data128, 16, 8, IRTypeCode::Data128},
        {"double", IRType(IRTypeKind::Double), 8, 8, IRTypeCode::Double},
        {"pointer to void", IRType(IRTypeKind::Void, 1), 8, 8, IRTypeCode::Ptr},
        {"array of 4 int32", IRType::makeArray(int32, 4), 16, 4, IRTypeCode::Ptr},
        {"object", IRType::makeObject("talvo::Thing", 40, 16), 40, 16, IRTypeCode::Ptr},
        {"struct", IRType::makeStruct(&int16, 1, false), 2, 2, IRTypeCode::Ptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t alignment = 0;
        EXPECT_EQ(c.type.sizeAndAlignment(&alignment), c.size);
        EXPECT_EQ(alignment, c.alignment);
        EXPECT_EQ(c.type.typeCode(), c.code);
    }
}
//---------------------------------------------------------------------------
TEST(IRType, ElementAt) {
    struct Case {
        const char* name;
        IRType type;
        uint64_t index;
        IRType expected;
        uint64_t offset;
    };
    // The offset is the index times the element size: 3 * 4 = 12 for the array and 2 * 2 = 4 for
    // the int16 pointer. A pointer loses one level per step, so int32** yields int32* elements of
    // 8 bytes and index 2 lies at 16. Void has size 0, so any index into a void pointer stays at
    // offset 0.
    const Case cases[] = {
        {"array element", IRType::makeArray(int32, 4), 3, int32, 12},
        {"pointer to int16", IRType(IRTypeKind::Int16, 1), 2, int16, 4},
        {"pointer to pointer", IRType(IRTypeKind::Int32, 2), 2, IRType(IRTypeKind::Int32, 1), 16},
        {"pointer to void", IRType(IRTypeKind::Void, 1), 5, IRType(), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t offset = ~uint64_t(0);
        EXPECT_EQ(c.type.elementAt(c.index, &offset), c.expected);
        EXPECT_EQ(offset, c.offset);
    }
}
//---------------------------------------------------------------------------
TEST(IRType, Order) {
    // Same name, size and alignment, but two calls and therefore two details; the rows below rely
    // on these being different types.
    IRType objectA = IRType::makeObject("talvo::Same", 8, 8);
    IRType objectB = IRType::makeObject("talvo::Same", 8, 8);
    IRType pair[2] = {int32, int8};
    IRType triple[3] = {int32, int8, int8};
    IRType other[2] = {int32, int16};
    struct Case {
        const char* name;
        IRType a, b;
        // Exactly -1, 0 or 1, since the loop compares the value and not just its sign.
        int expected;
    };
    // The kind weighs more than the pointer depth: int32* comes after int32 and still before
    // int64. Structs compare by their members, not by identity or layout, so the packed and the
    // padded pair are equal although one takes 5 bytes and the other 8. Objects compare by detail,
    // so a copy is equal and a namesake is not; which namesake comes first depends on the
    // addresses, so that expectation is computed at run time.
    const Case cases[] = {
        {"int32 pointer after int32", IRType(IRTypeKind::Int32, 1), int32, 1},
        {"int32 pointer before int64", IRType(IRTypeKind::Int32, 1), int64, -1},
        {"arrays by count", IRType::makeArray(int8, 4), IRType::makeArray(int8, 5), -1},
        {"arrays by element", IRType::makeArray(int16, 4), IRType::makeArray(int8, 4), 1},
        {"nested arrays", IRType::makeArray(IRType::makeArray(int8, 2), 4), IRType::makeArray(IRType::makeArray(int8, 3), 4), -1},
        {"structs made separately", IRType::makeStruct(pair, 2, false), IRType::makeStruct(pair, 2, true), 0},
        {"structs by member count", IRType::makeStruct(pair, 2, false), IRType::makeStruct(triple, 3, false), -1},
        {"structs by member type", IRType::makeStruct(other, 2, false), IRType::makeStruct(pair, 2, false), 1},
        {"object copies", objectA, IRType(objectA), 0},
        {"objects with one name", objectA, objectB, (objectA.getDetail() < objectB.getDetail()) ? -1 : 1},
        {"struct before object", IRType::makeStruct(pair, 2, false), objectA, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IRType::compare(c.a, c.b), c.expected);
        // Swapping the operands must flip the sign; without that, sorting and ordered containers
        // would misbehave.
        EXPECT_EQ(IRType::compare(c.b, c.a), -c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(IRType, Text) {
    IRType members[2] = {int64, int8};
    IRType object = IRType::makeObject("talvo::TempOperator", 64, 8);
    struct Case {
        IRType type;
        const char* text;
    };
    // Suffixes read from left to right: int8[16]* is a pointer to an array, int32*[2] an array of
    // two pointers. Struct members are separated by spaces without commas, and an empty struct has
    // no space between its braces.
    const Case cases[] = {
        {IRType(), "void"},
        {IRType(IRTypeKind::Bool), "bool"},
        {data128, "data128"},
        {IRType(IRTypeKind::Double), "double"},
        {IRType::makeArray(int8, 16).pointerTo(), "int8[16]*"},
        {object.pointerTo().pointerTo(), "object talvo::TempOperator**"},
        {IRType::makeStruct(members, 2, false), "{ int64 int8 }"},
        {IRType::makeStruct(nullptr, 0, false), "{}"},
        {IRType::makeArray(IRType(IRTypeKind::Int32, 1), 2), "int32*[2]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.type.text(), c.text);
        // text(), the standard stream and the project's own stream must all give the same
        // characters.
        std::ostringstream standard;
        standard << c.type;
        EXPECT_EQ(standard.str(), c.text);
        StringOutputStream stream;
        stream << c.type;
        EXPECT_EQ(stream.str(), c.text);
    }
    // Unlike the stream operators, print ends the text with a newline.
    std::ostringstream printed;
    int32.print(printed);
    EXPECT_EQ(printed.str(), "int32\n");
}
//---------------------------------------------------------------------------
TEST(IRType, CopiesShareAndMovesEmpty) {
    IRType array = IRType::makeArray(int32, 3);
    // A raw pointer that adds no reference. It stays valid because at least one IRType below owns
    // the detail at each point where it is read.
    const IRType::Detail* detail = array.getDetail();
    EXPECT_EQ(detail->referenceCount.load(), 1u);
    {
        IRType copy = array;
        IRType assigned;
        assigned = copy;
        EXPECT_EQ(copy.getDetail(), detail);
        // One reference each for array, copy and assigned.
        EXPECT_EQ(detail->referenceCount.load(), 3u);
        // Self-assignment must leave the count alone; dropping the old reference before taking the
        // new one could free a detail with a single owner.
        assigned = assigned;
        EXPECT_EQ(detail->referenceCount.load(), 3u);
    }
    EXPECT_EQ(detail->referenceCount.load(), 1u);

    // A move hands over the reference without counting, so the total stays 1 and the source turns
    // into plain void with depth 0.
    IRType moved = std::move(array);
    EXPECT_EQ(moved.getDetail(), detail);
    EXPECT_EQ(array.getDetail(), nullptr);
    EXPECT_EQ(array.kind(), IRTypeKind::Void);
    EXPECT_EQ(array.pointerDepth(), 0u);
    EXPECT_EQ(detail->referenceCount.load(), 1u);

    // The target owns a detail of its own here, so the move assignment has to replace one and not
    // just fill an empty type.
    IRType target = IRType::makeArray(int8, 1);
    target = std::move(moved);
    EXPECT_EQ(target.getDetail(), detail);
    EXPECT_EQ(moved.getDetail(), nullptr);
}
//---------------------------------------------------------------------------
TEST(IRType, SetMembersKeepsSizeAndAlignment) {
    IRType transaction = IRType::makeObject("talvo::Transaction", 35408, 16);
    // Copied before the members are set. It must see them later, because setMembers changes the
    // shared detail and not just the one handle.
    IRType handout = transaction;
    // The members cover the object without gaps, paddings included: 35056 + 8 = 35064, + 96 =
    // 35160, + 1 = 35161, + 247 = 35408, the size given above.
    std::vector<IRType::Member> members = {
        {IRType::makeArray(int8, 35056), "padding 1", 0}, {IRType(IRTypeKind::Int8, 1), "database", 35056}, {IRType::makeArray(int8, 96), "padding 2", 35064},
        {int8, "canceled", 35160},                        {IRType::makeArray(int8, 247), "padding 3", 35161},
    };
    transaction.setMembers(std::move(members));
    ASSERT_EQ(handout.members().size(), 5u);
    uint64_t offset = 0;
    EXPECT_EQ(handout.elementAt(3, &offset), int8);
    EXPECT_EQ(offset, 35160u);
    EXPECT_STREQ(handout.members()[3].name, "canceled");
    uint32_t alignment = 0;
    // Size and alignment remain those of makeObject. Derived from the members, the alignment would
    // be only 8, that of the pointer.
    EXPECT_EQ(handout.sizeAndAlignment(&alignment), 35408u);
    EXPECT_EQ(alignment, 16u);
    EXPECT_EQ(handout.aggregateSize(), 35408u);
    EXPECT_STREQ(handout.objectName(), "talvo::Transaction");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
