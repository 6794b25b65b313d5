#include "cts/codegen/algebra/expressions/InTableTranslator.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The two words of an inline string
using InlineText = std::array<uint64_t, 2>;
//---------------------------------------------------------------------------
/// What the table of one element type needs: the empty marker, the hash, the
/// header and the run-time probe
template <typename Element>
struct InTableElement;
//---------------------------------------------------------------------------
/// 32-bit numbers; the smallest value marks an empty slot
template <>
struct InTableElement<int32_t> {
    static constexpr int32_t empty = std::numeric_limits<int32_t>::min();
    static uint64_t hash(int32_t value) { return BigIntRuntime::probeHash(static_cast<uint32_t>(value)); }
    static int32_t fromValue(const Value& value) { return value.getInt32(); }
    /// u32 shift, u32 largest displacement
    static std::vector<int32_t> header(uint32_t shift, uint32_t displacement) { return {static_cast<int32_t>(shift), static_cast<int32_t>(displacement)}; }
    static const RuntimeFunctionDescriptor& probe() { return IntegerRuntime::Descriptors::probeInTable; }
};
//---------------------------------------------------------------------------
/// 64-bit numbers; the smallest value marks an empty slot
template <>
struct InTableElement<int64_t> {
    static constexpr int64_t empty = std::numeric_limits<int64_t>::min();
    static uint64_t hash(int64_t value) { return BigIntRuntime::probeHash(static_cast<uint64_t>(value)); }
    static int64_t fromValue(const Value& value) { return value.getInt64(); }
    /// The shift in bits 0-5, the largest displacement from bit 32
    static std::vector<int64_t> header(uint32_t shift, uint32_t displacement) { return {static_cast<int64_t>(shift | (uint64_t(displacement) << 32))}; }
    static const RuntimeFunctionDescriptor& probe() { return BigIntRuntime::Descriptors::probeInTable; }
};
//---------------------------------------------------------------------------
/// Inline texts; the NULL marker, a string no text has, marks an empty slot
template <>
struct InTableElement<InlineText> {
    static constexpr InlineText empty = {RuntimeString::nullMarker.word0, RuntimeString::nullMarker.word1};
    static uint64_t hash(const InlineText& value) { return TextRuntime::probeHash(RuntimeString{value[0], value[1]}); }
    static InlineText fromValue(const Value& value)
    {
        RuntimeString text = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
        return {text.word0, text.word1};
    }
    /// u64 shift, u64 largest displacement
    static std::vector<InlineText> header(uint32_t shift, uint32_t displacement) { return {InlineText{shift, displacement}}; }
    static const RuntimeFunctionDescriptor& probe() { return TextRuntime::Descriptors::probeInTable; }
};
//---------------------------------------------------------------------------
/// The slots of an open-addressing table and the largest displacement of a value
template <typename Element>
struct InTableSlots {
    /// The slots, empty ones holding the empty marker
    std::vector<Element> slots;
    /// The shift of the hash to the home slot
    uint32_t shift = 63;
    /// The largest displacement
    uint32_t displacement = 0;
};
//---------------------------------------------------------------------------
/// The values inserted by Robin Hood hashing with linear probing, each once
template <typename Element>
InTableSlots<Element> buildInTableSlots(const std::vector<Element>& values)
// Slots: the smallest power of two above n + n/8 (at least 4), or 2 for fewer than 2
{
    using Traits = InTableElement<Element>;
    InTableSlots<Element> result;
    uint64_t wanted = values.size() + values.size() / 8, count = 2;
    if (wanted >= 2)
        while (count <= wanted) count *= 2;
    result.shift = 64 - static_cast<uint32_t>(__builtin_ctzll(count));
    result.slots.assign(count, Traits::empty);
    for (Element value : values) {
        uint64_t slot = Traits::hash(value) >> result.shift;
        uint32_t distance = 0;
        while (true) {
            Element& occupant = result.slots[slot];
            if (occupant == Traits::empty || occupant == value) {
                if (occupant == Traits::empty) result.displacement = std::max(result.displacement, distance);
                occupant = value;
                break;
            }
            uint32_t occupantDistance = static_cast<uint32_t>((slot + count - (Traits::hash(occupant) >> result.shift)) % count);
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
std::vector<uint8_t> inTableBytes(const InTableSlots<Element>& table)
// Probes read up to the displacement past their home slot without wrapping around
{
    std::vector<Element> words = InTableElement<Element>::header(table.shift, table.displacement);
    words.insert(words.end(), table.slots.begin(), table.slots.end());
    words.insert(words.end(), table.slots.begin(), table.slots.begin() + table.displacement);
    std::vector<uint8_t> bytes(words.size() * sizeof(Element));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}
//---------------------------------------------------------------------------
/// The largest displacement of a number table that generated code probes itself
constexpr uint32_t inlineProbeDisplacement = 3;
//---------------------------------------------------------------------------
/// The run-time probe of a number table as generated code: the value is in
/// the table exactly when a slot from its home slot to the largest
/// displacement holds it, and the empty marker never is
template <typename Element>
IRBool emitNumberProbe(CodeGen& codegen, uint32_t table, uint32_t shift, uint32_t displacement, uint32_t value)
// Every slot is compared, without branches; the header takes the first 8 bytes
{
    constexpr bool narrow = sizeof(Element) == 4;
    using Handle = std::conditional_t<narrow, IRInt32, IRInt64>;
    const IRType slotType(narrow ? IRTypeKind::Int32 : IRTypeKind::Int64);
    constexpr uint64_t headerSlots = 8 / sizeof(Element);
    Handle probed(&codegen, value);
    IRUInt64 bits = narrow ? IRUInt64(IRUInt32(probed)) : IRUInt64(probed);
    // BigIntRuntime::probeHash
    IRUInt64 home = ((bits.byteSwap() * 0x9e3779b97f4a7c55ull) ^ (bits * 0x9e3779b97f4a7c15ull)) >> uint64_t(shift);
    IRPtr slots(&codegen, table);
    IRBool found;
    for (uint64_t step = 0; step <= displacement; ++step) found = found.orIfPresent(Handle(&codegen, slots.loadAtValue(home + (headerSlots + step), slotType)) == probed);
    return found.andIfPresent(probed != InTableElement<Element>::empty);
}
//---------------------------------------------------------------------------
/// TextRuntime::probePrefixInTable as generated code for a prefix of at most
/// four bytes, which the string's first word holds: the prefix's inline
/// string has that word alone (its second word is 0, as that of every value
/// of such a table), so its first word decides a slot
IRBool emitShortPrefixProbe(CodeGen& codegen, uint32_t table, uint32_t shift, uint32_t displacement, uint32_t length, uint32_t text)
// The slots from the home slot to the largest displacement, without branches
{
    IRUInt64 word = IRData128(&codegen, text).extract(0);
    uint64_t kept = (uint64_t(1) << (8 * length)) - 1;
    IRUInt64 prefix = (((word >> uint64_t(32)) & kept) << uint64_t(32)) | uint64_t(length);
    // TextRuntime::probeHash of {prefix, 0}
    IRUInt64 product = IRUInt64::longMulFold(prefix ^ 0xd6d018f5ull, IRUInt64(codegen, 0xa2aa033bull));
    IRUInt64 mixed = (product ^ (product >> uint64_t(37))) * 0x165667919e3779f9ull;
    IRUInt64 home = (mixed ^ (mixed >> uint64_t(32))) >> uint64_t(shift);
    // Word 2 * (slot + 1) is the first word of a slot behind the 16-byte header
    IRPtr words(&codegen, table);
    IRBool found;
    for (uint64_t step = 0; step <= displacement; ++step) found = found.orIfPresent(IRUInt64(&codegen, words.loadAtValue((home + (step + 1)) * uint64_t(2), IRType(IRTypeKind::Int64))) == prefix);
    return found.andIfPresent((word & uint64_t(0xFFFFFFFF)) >= uint64_t(length));
}
//---------------------------------------------------------------------------
/// The integer of a constant expression, if it is one
std::optional<int32_t> constantInteger(const Expression& expression)
// NULLs and other types have none
{
    if (expression.getKind() != ExpressionKind::Const) return std::nullopt;
    const Value& value = static_cast<const ConstExpression&>(expression).getValue();
    if (value.isNull || !isTypeId(value.type, SqlTypeId::Integer)) return std::nullopt;
    return value.getInt32();
}
//---------------------------------------------------------------------------
/// The string of an input substring(string from 1 for k) of a text or char
/// when every value of the list is k ASCII bytes above the space; its first
/// k bytes are then in the list exactly when the substring is: a string
/// with a multibyte character among its first k bytes or with fewer bytes
/// matches no value either way, and the padding of a char is spaces. Null
/// for any other input; k in length.
Expression* prefixProbeString(const InExpression& in, uint32_t& length)
// At most an inline string's bytes
{
    Expression* input = in.getInput(0);
    if (input->getKind() != ExpressionKind::Nary) return nullptr;
    const auto& call = static_cast<const NaryExpression&>(*input);
    const auto& arguments = call.getArguments();
    if (call.getOperation() != operation::Substring || arguments.size() != 3) return nullptr;
    TypeWord type = arguments[0]->getType();
    if (!isTypeId(type, SqlTypeId::Text) && !isTypeId(type, SqlTypeId::Char)) return nullptr;
    std::optional<int32_t> start = constantInteger(*arguments[1]), count = constantInteger(*arguments[2]);
    if (start != 1 || !count || *count < 1 || static_cast<uint32_t>(*count) > RuntimeString::inlineCapacity) return nullptr;
    for (const Value& value : in.getValues()) {
        std::string text = value.toText();
        if (text.size() != static_cast<uint32_t>(*count)) return nullptr;
        for (unsigned char byte : text)
            if (byte <= ' ' || byte >= 0x80) return nullptr;
    }
    length = static_cast<uint32_t>(*count);
    return arguments[0].get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename Element>
InTableTranslator<Element>::InTableTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The table becomes constant data of the program
{
    auto* in = static_cast<InExpression*>(expression);
    Expression* input = in->getInput(0);
    if constexpr (std::is_same_v<Element, InlineText>)
        if (Expression* string = prefixProbeString(*in, prefixLength)) input = string;
    context.createExpressionTranslator(input, pipeline);
    std::vector<Element> values;
    for (const Value& value : in->getValues()) values.push_back(InTableElement<Element>::fromValue(value));
    InTableSlots<Element> slots = buildInTableSlots(values);
    shift = slots.shift;
    displacement = slots.displacement;
    std::vector<uint8_t> bytes = inTableBytes(slots);
    table = context.codegen->globalData(bytes.data(), bytes.size(), 11, "lookupTable").id;
}
//---------------------------------------------------------------------------
template <typename Element>
SQLValue InTableTranslator<Element>::evaluate(ConsumerContext& consumer)
// The probe is skipped for a NULL input and for one the list's type cannot
// hold; a prefix probe takes the substring's string as it is, NULL exactly
// when the substring is
{
    constexpr bool isText = std::is_same_v<Element, InlineText>;
    auto* in = static_cast<InExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    TypeWord type = expression->getType();
    Expression* probed = prefixLength ? static_cast<NaryExpression*>(in->getInput(0))->getArguments()[0].get() : in->getInput(0);
    // A computed input string is released once, after the probe or its skip
    TransientValue input = consumer.evaluateOwned(probed);
    IRBool failure;
    SQLValue cast = prefixLength ? input.value : castValueChecked(input.value, typeword::withNullable(in->getValues().front().type, typeword::isNullable(type)), failure);
    IRBool isNull = (cast.isNull != SQLValue::noValue) ? IRBool(&codegen, cast.isNull) : IRBool();
    IRBool skip = isNull.orIfPresent(failure);
    auto probe = [&]() {
        // The text probes take the string first and release a long temporary themselves
        IRValue found;
        if (prefixLength && prefixLength <= 4 && displacement <= inlineProbeDisplacement) found = emitShortPrefixProbe(codegen, table, shift, displacement, prefixLength, cast.value);
        else if (prefixLength) found = emitRuntimeCall(codegen, TextRuntime::Descriptors::probePrefixInTable, {cast.value, IRUInt32(codegen, prefixLength).id, table});
        else if (isText) found = emitRuntimeCall(codegen, InTableElement<Element>::probe(), {cast.value, table});
        else if constexpr (!isText) {
            if (displacement <= inlineProbeDisplacement) found = emitNumberProbe<Element>(codegen, table, shift, displacement, cast.value);
            else found = emitRuntimeCall(codegen, InTableElement<Element>::probe(), {table, cast.value});
        }
        return SQLValue{&codegen, found.id, SQLValue::noValue, type, 0};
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
template class InTableTranslator<int32_t>;
template class InTableTranslator<int64_t>;
template class InTableTranslator<InlineText>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
