#include "cts/codegen/algebra/NumberInTableTranslator.hpp"
#include "cts/algebra/InExpression.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/ValueChoice.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include <cstring>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The slots of an open-addressing table and the largest displacement of a value
template <typename Element>
struct NumberInSlots {
    /// The slots, empty ones holding the smallest value
    std::vector<Element> slots;
    /// The shift of the hash to the home slot
    uint32_t shift = 63;
    /// The largest displacement
    uint32_t displacement = 0;
};
//---------------------------------------------------------------------------
/// The home slot of a value
template <typename Element>
uint64_t numberInHome(Element value, uint32_t shift)
// The 64-bit hash of the zero-extended value
{
    using Unsigned = std::make_unsigned_t<Element>;
    return BigIntRuntime::probeHash(static_cast<Unsigned>(value)) >> shift;
}
//---------------------------------------------------------------------------
/// The values inserted by Robin Hood hashing with linear probing, each once
template <typename Element>
NumberInSlots<Element> buildNumberInSlots(const std::vector<Element>& values)
// Slots: the smallest power of two above n + n/8 (at least 4), or 2 for fewer than 2
{
    constexpr Element empty = std::numeric_limits<Element>::min();
    NumberInSlots<Element> result;
    uint64_t wanted = values.size() + values.size() / 8, count = 2;
    if (wanted >= 2)
        while (count <= wanted) count *= 2;
    result.shift = 64 - static_cast<uint32_t>(__builtin_ctzll(count));
    result.slots.assign(count, empty);
    for (Element value : values) {
        uint64_t slot = numberInHome(value, result.shift);
        uint32_t distance = 0;
        while (true) {
            Element& occupant = result.slots[slot];
            if (occupant == empty || occupant == value) {
                if (occupant == empty) result.displacement = std::max(result.displacement, distance);
                occupant = value;
                break;
            }
            uint32_t occupantDistance = static_cast<uint32_t>((slot + count - numberInHome(occupant, result.shift)) % count);
            if (occupantDistance < distance) {
                result.displacement = std::max(result.displacement, distance);
                std::swap(occupant, value);
                distance = occupantDistance;
            }
            slot = (slot + 1) % count;
            ++distance;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
/// The table bytes: the header, the slots, then a copy of the first displacement slots
template <typename Element>
std::vector<uint8_t> numberInTableBytes(const NumberInSlots<Element>& table)
// Integer: u32 shift, u32 displacement; BigInt: shift in bits 0-5, displacement from bit 32
{
    std::vector<Element> words;
    if constexpr (sizeof(Element) == 4) {
        words.push_back(static_cast<Element>(table.shift));
        words.push_back(static_cast<Element>(table.displacement));
    } else {
        words.push_back(static_cast<Element>(table.shift | (uint64_t(table.displacement) << 32)));
    }
    words.insert(words.end(), table.slots.begin(), table.slots.end());
    words.insert(words.end(), table.slots.begin(), table.slots.begin() + table.displacement);
    std::vector<uint8_t> bytes(words.size() * sizeof(Element));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename Element>
NumberInTableTranslator<Element>::NumberInTableTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The table becomes constant data of the program
{
    auto* in = static_cast<InExpression*>(expression);
    context.createExpressionTranslator(in->getInput(0), pipeline);
    std::vector<Element> values;
    for (const Value& value : in->getValues()) values.push_back(sizeof(Element) == 4 ? static_cast<Element>(value.getInt32()) : static_cast<Element>(value.getInt64()));
    NumberInSlots<Element> slots = buildNumberInSlots(values);
    shift = slots.shift;
    std::vector<uint8_t> bytes = numberInTableBytes(slots);
    table = context.codegen->globalData(bytes.data(), bytes.size(), 11, "lookupTable").id;
}
//---------------------------------------------------------------------------
template <typename Element>
SQLValue NumberInTableTranslator<Element>::evaluate(ConsumerContext& consumer)
// The probe is skipped for a NULL input and for one the list's type cannot hold
{
    auto* in = static_cast<InExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    TypeWord type = expression->getType();
    SQLValue input = consumer.evaluate(in->getInput(0));
    IRBool failure;
    SQLValue cast = castValueChecked(input, typeword::withNullable(in->getValues().front().type, typeword::isNullable(type)), failure);
    IRBool isNull = (cast.isNull != SQLValue::noValue) ? IRBool(&codegen, cast.isNull) : IRBool();
    IRBool skip = isNull.orIfPresent(failure);
    auto probe = [&]() {
        const RuntimeFunctionDescriptor& function = (sizeof(Element) == 4) ? IntegerRuntime::Descriptors::probeInTable : BigIntRuntime::Descriptors::probeInTable;
        return SQLValue{&codegen, emitRuntimeCall(codegen, function, {table, cast.value}).id, SQLValue::noValue, type, 0};
    };
    auto skipped = [&]() { return SQLValue{&codegen, IRBool(codegen, false).id, isNull.isPresent() ? isNull.id : SQLValue::noValue, type, 0}; };
    if (!skip.isPresent()) return probe();
    switch (skip.constantValue()) {
        case 1: return skipped();
        case 2: return probe();
        default: return chooseValue(codegen, skip, skipped, probe);
    }
}
//---------------------------------------------------------------------------
template class NumberInTableTranslator<int32_t>;
template class NumberInTableTranslator<int64_t>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
