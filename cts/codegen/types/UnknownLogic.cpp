/*
 * Provides the type logics of unknown and void, two types whose values carry no information.
 * Comparing unknown with unknown therefore yields constants, and no operand's payload is ever
 * loaded or tested. Lookups reach the comparison through the table given to the unknown logic,
 * while void passes no table. Both logics are stateless static objects, handed out by reference
 * through the two functions at the end.
 */
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Unknown with unknown: values without information are all equal
class UnknownComparison final : public ComparisonOperation {
    public:
    /// Constructor
    constexpr UnknownComparison() : ComparisonOperation(true) {}

    // The four answers must agree: equal and less-or-equal hold, less does not, and the three-way
    // result is 0. The left operand serves only to reach the code generator.
    IRBool equalRaw(const SQLValue& l, const SQLValue& /*r*/, const PackingInfo* /*collation*/) const override { return IRBool(*l.codegen, true); }
    IRBool lessRaw(const SQLValue& l, const SQLValue& /*r*/, const PackingInfo* /*collation*/) const override { return IRBool(*l.codegen, false); }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& /*r*/, const PackingInfo* /*collation*/) const override { return IRBool(*l.codegen, true); }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& /*r*/, const PackingInfo* /*collation*/) const override { return IRInt32(*l.codegen, 0); }
};
//---------------------------------------------------------------------------
constinit const UnknownComparison unknownComparison;
// One entry with direction 0 is enough, because findBinaryOperation searches the left type's table
// first and both sides are unknown here. With integer on the right, otherType does not match and
// the search moves on to integer's own table.
constexpr ComparisonEntry unknownComparisons[] = {{&unknownComparison, tableId(SqlTypeId::Unknown), 0}};
//---------------------------------------------------------------------------
/// The type of an untyped literal: its text functions and the comparison with itself
class UnknownLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr UnknownLogic() : TypeLogic(PhysicalClass::Bool, SelectionTableKind::Uniform, {{}, unknownComparisons}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &UnknownRuntime::Descriptors::output : &UnknownRuntime::Descriptors::input; }
    // Only b is checked, since the logic was already chosen by a's type. Two unknowns give 0
    // whatever they hold; any other type of b gives -2.
    int32_t compareConstants(const Value& /*a*/, const Value& b, const PackingInfo* /*collation*/) const override { return isTypeId(b.type, SqlTypeId::Unknown) ? 0 : -2; }
};
//---------------------------------------------------------------------------
/// The type of statements without a value: only its text functions
class VoidLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr VoidLogic() : TypeLogic(PhysicalClass::Bool, SelectionTableKind::Uniform) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &VoidRuntime::Descriptors::output : &VoidRuntime::Descriptors::input; }
    // Two void literals compare as 0 here, although this logic registers no comparison for
    // generated code.
    int32_t compareConstants(const Value& /*a*/, const Value& b, const PackingInfo* /*collation*/) const override { return isTypeId(b.type, SqlTypeId::Void) ? 0 : -2; }
};
//---------------------------------------------------------------------------
constinit const UnknownLogic unknownLogicObject;
// constinit makes the compiler reject an initialiser that would have to run at start-up, so the
// references returned below are valid even during other static initialisation.
constinit const VoidLogic voidLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& unknownLogic()
// The unit's object
{
    return unknownLogicObject;
}
//---------------------------------------------------------------------------
const TypeLogic& voidLogic()
// The unit's object
{
    return voidLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
