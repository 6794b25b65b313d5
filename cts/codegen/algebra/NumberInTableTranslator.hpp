#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/ExpressionTranslator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a long single-column IN list of 32-bit or 64-bit
/// numbers: an open-addressing table built at code generation ("lookupTable")
/// and probed by one run-time call
template <typename Element>
class NumberInTableTranslator : public ExpressionTranslator {
    /// The "lookupTable" global
    uint32_t table;
    /// The shift of the hash to the home slot
    uint32_t shift = 63;

    public:
    /// Constructor; creates the input's translator and the table
    NumberInTableTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// Is the input in the table? NULL for a NULL input when the result type is nullable
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
/// The table of integers and dates
using IntegerInTableTranslator = NumberInTableTranslator<int32_t>;
/// The table of bigints, numerics, times and timestamps
using BigIntInTableTranslator = NumberInTableTranslator<int64_t>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
