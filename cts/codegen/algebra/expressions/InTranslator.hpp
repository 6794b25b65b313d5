#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ExpressionTranslator;
class InExpression;
class Pipeline;
//---------------------------------------------------------------------------
/// The translators of an IN list
enum class InTranslatorClass : uint8_t {
    /// The comparison chain of short lists
    Small,
    /// The open-addressing table of 32-bit values
    IntegerTable,
    /// The open-addressing table of 64-bit values
    BigIntTable,
    /// The open-addressing table of inline strings
    TextTable,
    /// The chained table of rows
    LookupTable
};
//---------------------------------------------------------------------------
/// The setting "smallinexpr": the number of list rows still tested by the comparison chain
uint32_t smallInListLimit();
/// The translator an IN list takes with the given limit of small lists
InTranslatorClass chooseInTranslator(const InExpression& in, uint32_t smallLimit);
/// The translator of an IN list; creates the translators of its inputs
std::unique_ptr<ExpressionTranslator> makeInTranslator(CompilationContext& context, InExpression* in, Pipeline* pipeline);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
