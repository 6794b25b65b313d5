#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a long single-column IN list of 32-bit or 64-bit
/// numbers or of inline texts: an open-addressing table built at code
/// generation ("lookupTable") and probed by one run-time call, or for
/// numbers and short prefixes with short probe runs by generated code that
/// compares the slots
template <typename Element>
class InTableTranslator : public ExpressionTranslator {
    /// The "lookupTable" global
    uint32_t table;
    /// The shift of the hash to the home slot
    uint32_t shift = 63;
    /// The largest distance of a value from its home slot
    uint32_t displacement = 0;
    /// For texts, k when the first k bytes of the string of the input
    /// substring(string from 1 for k) are probed in its place; else 0
    uint32_t prefixLength = 0;

    public:
    /// Constructor; creates the input's translator and the table
    InTableTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// Is the input in the table? NULL for a NULL input when the result type is nullable
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
/// The table of integers and dates
using IntegerInTableTranslator = InTableTranslator<int32_t>;
/// The table of bigints, numerics, times and timestamps
using BigIntInTableTranslator = InTableTranslator<int64_t>;
/// The table of chars and texts of at most 12 bytes, each slot the two words of an inline string
using TextInTableTranslator = InTableTranslator<std::array<uint64_t, 2>>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
