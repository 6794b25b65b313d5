#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/SelectionPrimitiveTable.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Bool with bool: false before true
class BoolComparison final : public ComparisonOperation {
    public:
    /// Constructor
    constexpr BoolComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRBool(l.codegen, l.value) == IRBool(r.codegen, r.value); }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRBool(l.codegen, l.value) < IRBool(r.codegen, r.value); }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRBool(l.codegen, l.value) <= IRBool(r.codegen, r.value); }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        IRBool left(l.codegen, l.value), right(r.codegen, r.value);
        return threeWay(right < left, left < right);
    }
};
//---------------------------------------------------------------------------
constinit const BoolComparison boolComparison;
constexpr ComparisonEntry boolComparisons[] = {{&boolComparison, tableId(SqlTypeId::Bool), 0}};
//---------------------------------------------------------------------------
/// The logic of boolean: no casts (text goes through the generic casts), the comparison with itself
class BoolLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr BoolLogic() : TypeLogic(PhysicalClass::Byte, SelectionTableKind::Bool, {{}, {}, boolComparisons}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &BoolRuntime::Descriptors::output : &BoolRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const override {
        if (!isTypeId(b.type, SqlTypeId::Bool)) return -2;
        return a.getBool() - b.getBool();
    }
};
//---------------------------------------------------------------------------
constinit const BoolLogic boolLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& boolLogic()
// The unit's object
{
    return boolLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
