/*
 * Emits the choice between two SQL values at run time. Value and null indicator are selected by
 * the same condition, so they stay matched.
 */
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRValue.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SQLValue SQLValue::select(CodeGen& codegen, IRBool condition, const SQLValue& a, const SQLValue& b)
// An indicator is selected only when either side has one
{
    // The type comes from a alone, so b must share it. The smaller marker wins: a literal's 2 with
    // a 0 gives 0.
    SQLValue result{&codegen, condition.select(a.value, b.value), noValue, a.type, std::min(a.marker, b.marker)};
    if (a.nullIndicator != noValue || b.nullIndicator != noValue) {
        // A side without an indicator is not NULL, so constant false stands in.
        uint32_t notNull = codegen.getProgram().constBool(false);
        result.nullIndicator = condition.select(a.nullIndicator != noValue ? a.nullIndicator : notNull, b.nullIndicator != noValue ? b.nullIndicator : notNull);
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
