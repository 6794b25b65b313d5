/*
 * Decides which code a list membership test compiles to and creates the matching translator.
 * makeInTranslator reads the current limit for small lists and passes it to chooseInTranslator,
 * which settles short lists itself and leaves the others to chooseInTable. The open-addressing
 * tables have strict conditions on column count, value types, reserved values and collation, and a
 * list failing one of them takes the chained lookup table. The choice depends only on the
 * expression and the limit, so it can be queried without creating a translator.
 */
#include "cts/codegen/algebra/expressions/InTranslator.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/codegen/algebra/expressions/InLookupTableTranslator.hpp"
#include "cts/codegen/algebra/expressions/InTableTranslator.hpp"
#include "cts/codegen/algebra/expressions/SmallInTranslator.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/Value.hpp"
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of list rows still tested by the comparison chain
TypedSetting<uint32_t> smallInExprSetting("smallinexpr", "The number of values matched in an InExpression still considered small", 4);
/// The longest string of the open-addressing text table (inline strings)
constexpr size_t inTableTextLimit = 12;
//---------------------------------------------------------------------------
/// Is a value a string longer than an inline string?
bool isLongInString(const Value& value)
// NULLs have no text
{
    // The NULL test comes first because toText must not run on a value without text. The limit is
    // inclusive: 12 bytes still count as inline, 13 do not.
    return !value.isNull && isStringRepresentation(value.type) && value.toText().size() > inTableTextLimit;
}
//---------------------------------------------------------------------------
/// The open-addressing table a long single-column list takes, or the chained table
InTranslatorClass chooseInTable(const InExpression& in)
// By the values' common type; the empty markers of the number tables cannot be stored
{
    const std::vector<Value>& values = in.getValues();
    // The emptiness test also protects the front() call below, which is undefined on an empty
    // vector.
    if (in.getInputCount() != 1 || in.isMatch() || values.empty()) return InTranslatorClass::LookupTable;
    // Nullability is dropped on both sides of the comparison, so a nullable and a non-nullable
    // integer still share a table. Lists that mix other types, such as Integer with BigInt, do
    // not.
    TypeWord type = typeword::withNullable(values.front().type, false);
    if (typeword::isArray(type)) return InTranslatorClass::LookupTable;
    for (const Value& value : values)
        if (value.isNull || typeword::withNullable(value.type, false) != type) return InTranslatorClass::LookupTable;
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Integer:
        case SqlTypeId::Date:
            // 0x80000000 is the bit pattern of -2147483648. A single such value sends the whole
            // list to the chained table, because a stored key with that pattern would look like a
            // free slot.
            for (const Value& value : values)
                if (static_cast<uint32_t>(value.getInt32()) == 0x80000000u) return InTranslatorClass::LookupTable;
            return InTranslatorClass::IntegerTable;
        case SqlTypeId::BigInt:
        case SqlTypeId::Numeric:
        case SqlTypeId::Time:
        case SqlTypeId::Timestamp:
            // The same rule at 64 bits: the smallest signed value is the reserved pattern.
            for (const Value& value : values)
                if (static_cast<uint64_t>(value.getInt64()) == 0x8000000000000000ull) return InTranslatorClass::LookupTable;
            return InTranslatorClass::BigIntTable;
        case SqlTypeId::Char:
        case SqlTypeId::Text: {
            uint64_t collationWord = 0;
            // One input column means that only the first collation matters. Its leading eight
            // bytes are copied out with memcpy, which needs no alignment, and a nonzero word rules
            // out the text table.
            if (!in.getCollations().empty()) std::memcpy(&collationWord, in.getCollations().front().data(), sizeof(collationWord));
            if (collationWord) return InTranslatorClass::LookupTable;
            for (const Value& value : values)
                if (isLongInString(value)) return InTranslatorClass::LookupTable;
            return InTranslatorClass::TextTable;
        }
        default: return InTranslatorClass::LookupTable;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t smallInListLimit()
// Read on first use
{
    return smallInExprSetting.get();
}
//---------------------------------------------------------------------------
InTranslatorClass chooseInTranslator(const InExpression& in, uint32_t smallLimit)
// A small list with a long string goes the way of a long list
{
    // Rows are counted, not values. With the default limit of 4, a list of four rows can take the
    // comparison chain and one of five cannot. An empty list without a long string also ends up
    // there unless isMatch is set.
    if (in.getRowCount() <= smallLimit) {
        if (in.isMatch()) return InTranslatorClass::LookupTable;
        bool longString = false;
        for (const Value& value : in.getValues()) longString |= isLongInString(value);
        if (!longString) return InTranslatorClass::Small;
    }
    return chooseInTable(in);
}
//---------------------------------------------------------------------------
std::unique_ptr<ExpressionTranslator> makeInTranslator(CompilationContext& context, InExpression* in, Pipeline* pipeline)
// By the list's length, its values' types and the input's collation
{
    switch (chooseInTranslator(*in, smallInListLimit())) {
        case InTranslatorClass::Small: return std::make_unique<SmallInTranslator>(context, in, pipeline);
        case InTranslatorClass::TextTable: return std::make_unique<TextInTableTranslator>(context, in, pipeline);
        case InTranslatorClass::IntegerTable: return std::make_unique<IntegerInTableTranslator>(context, in, pipeline);
        case InTranslatorClass::BigIntTable: return std::make_unique<BigIntInTableTranslator>(context, in, pipeline);
        // Leaves the switch for the return below, which gives the function a result on every path.
        case InTranslatorClass::LookupTable: break;
    }
    return std::make_unique<InLookupTableTranslator>(context, in, pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
