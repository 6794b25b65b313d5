#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IU.hpp"
#include "cts/semana/ConditionalTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The table t of ConditionalTest and a table u: y bytea, z bytea, a
/// integer[], x text[] collated en_US
class ArrayTest : public ConditionalTest {
    protected:
    /// The column IUs of u
    IU y{typeword::make(SqlTypeId::ByteArray), "y"}, z{typeword::make(SqlTypeId::ByteArray), "z"}, a{typeword::arrayOf(typeword::make(SqlTypeId::Integer)), "a"}, x{typeword::arrayOf(typeword::make(SqlTypeId::Text)), "x"};

    /// Fills the scope
    void SetUp() override {
        ConditionalTest::SetUp();
        CollationInfo english{parseCollationName("en_US"), CollationDerivation::Implicit};
        scope.addTableWithColumns("u", {ColumnBinding{"y", &y, {}, false}, ColumnBinding{"z", &z, {}, false}, ColumnBinding{"a", &a, {}, false}, ColumnBinding{"x", &x, english, false}});
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
