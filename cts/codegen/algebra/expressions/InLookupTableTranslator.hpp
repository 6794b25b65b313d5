#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/types/ConstantRowTable.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class InExpression;
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of an IN list as a chained hash table of its rows, built
/// at code generation ("lookupTable": a directory of u32 chain heads, then
/// the entries {u32 next, the row, [i32 position]}) and probed by a loop
/// "InTable" in generated code. Serves any list: several inputs, NULLs
/// (which match NULL inputs where the comparison type is nullable), mixed
/// types, long strings, collations and the position form.
class InLookupTableTranslator : public ExpressionTranslator {
    /// The type in which each input is compared with its list column
    std::vector<TypeWord> comparisonTypes;
    /// The row form of the entries
    ConstantRowTable rows;
    /// The "lookupTable" global
    uint32_t table = 0;
    /// The shift of the hash to the directory slot
    uint32_t shift = 62;
    /// Per input: the shortest and longest text of its column (text comparisons without collation)
    std::vector<std::pair<uint32_t, uint32_t>> textLengths;

    public:
    /// Constructor; creates the inputs' translators and the table
    InLookupTableTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// Destructor
    ~InLookupTableTranslator() override;

    /// Does a list row equal the inputs? With the position flag the row's position, or -1
    SQLValue evaluate(ConsumerContext& consumer) override;

    /// The comparison type of each input (from its type and its list column)
    static std::vector<TypeWord> inComparisonTypes(const InExpression& in);
    /// The table bytes of a list for the comparison types: the directory, then the entries; the directory shift goes to shift
    static std::vector<uint8_t> buildTable(const InExpression& in, const std::vector<TypeWord>& types, const ConstantRowTable& rows, uint32_t& shift);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
