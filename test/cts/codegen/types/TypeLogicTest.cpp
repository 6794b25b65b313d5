#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/SelectionPrimitiveTable.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typelogictest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(TypeLogicTest, EveryTypeHandsOutTheSelectionTableOfItsRepresentation) {
    struct Case {
        SqlTypeId id;
        SelectionTableKind kind;
    };
    using K = SelectionTableKind;
    using T = SqlTypeId;
    // One entry per type id; the stand-ins of types without a unit must
    // tell apart the representations that share a physical class
    const Case cases[] = {{T::Unknown, K::Uniform}, {T::Void, K::Uniform}, {T::Bool, K::Bool}, {T::SmallInt, K::Signed16}, {T::Integer, K::Signed32}, {T::BigInt, K::Signed64}, {T::Numeric, K::Signed64}, {T::BigNumeric, K::Signed128}, {T::Double, K::Double}, {T::Char1, K::Unsigned32}, {T::Char, K::Text}, {T::Text, K::Text},
                          {T::Bit, K::Bit}, {T::BitVar, K::BitVarying}, {T::Date, K::Unsigned32}, {T::Time, K::Unsigned64}, {T::Timestamp, K::Unsigned64}, {T::TimestampTZ, K::Unsigned64}, {T::Interval, K::Interval}, {T::JSON, K::ByteString}, {T::JSONB, K::ByteString}, {T::Array, K::Uniform}, {T::ByteArray, K::ByteArray}};
    static_assert(std::size(cases) == maxSqlTypeId + 1);
    for (auto& c : cases) {
        for (bool nullable : {false, true}) {
            TypeWord type = typeword::make(c.id, 0, 0, nullable);
            SCOPED_TRACE(sqlTypeIdName(static_cast<uint8_t>(c.id)));
            const TypeLogic& logic = logicForType(type);
            EXPECT_EQ(&logic.selectionPrimitives(), &selectionPrimitiveTable(c.kind));
            EXPECT_EQ(&logic.selectionPrimitives(), &selectionPrimitivesForType(type));
            EXPECT_EQ(logic.physicalClass(), static_cast<uint8_t>(physicalClassOf(type)));
            // Arrays of every element type read no values
            const TypeLogic& array = logicForType(typeword::arrayOf(type));
            EXPECT_EQ(&array.selectionPrimitives(), &selectionPrimitiveTable(K::Uniform));
            EXPECT_EQ(array.physicalClass(), static_cast<uint8_t>(PhysicalClass::String));
            EXPECT_FALSE(array.isImplemented());
        }
    }
    // Ids beyond the last are held like unknown and have no unit
    TypeWord beyond = TypeWord(200) << 56;
    EXPECT_EQ(&logicForType(beyond).selectionPrimitives(), &selectionPrimitiveTable(K::Uniform));
    EXPECT_FALSE(logicForType(beyond).isImplemented());
    EXPECT_FALSE(hasComparableSelection(beyond));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
