#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bits of the second half of a long string that hold its storage class
constexpr uint64_t stringAddressMask = 0x3FFFFFFFFFFFFFFFull;
/// The longest string whose bytes sit in the two halves
constexpr uint32_t inlineStringBytes = 12;
/// The longest constant compared inline against a long string
constexpr uint32_t inlineConstantBytes = 20;
//---------------------------------------------------------------------------
/// Half 0 (length and prefix) or 1 (bytes 4-11 or the address) of a string payload
IRUInt64 stringHalf(const SQLValue& value, uint32_t half)
// Extracts from the data128
{
    return IRData128(value.codegen, value.value).extract(half);
}
//---------------------------------------------------------------------------
/// The 8 bytes of the constant from offset, little-endian as a load gives them
uint64_t constantWord(const uint8_t* bytes, uint32_t offset)
// memcpy of the bytes
{
    uint64_t word;
    std::memcpy(&word, bytes + offset, sizeof(word));
    return word;
}
//---------------------------------------------------------------------------
/// Equality with a constant of 13 to 20 bytes: the first half, then the
/// bytes 4-11 and the last 8 bytes through the left's address
IRBool equalLongConstant(const SQLValue& l, const CodeGen::StringConstant& constant)
// Branches on the first half; the two windows cover bytes 4 to the end
{
    CodeGen& codegen = *l.codegen;
    auto length = static_cast<uint32_t>(constant[0]);
    // A copy of the bytes: they live in the program's buffers, which move as code is emitted
    uint8_t bytes[20] = {};
    std::memcpy(bytes, reinterpret_cast<const uint8_t*>(constant[1]), std::min<uint32_t>(length, sizeof(bytes)));
    IRBool head = stringHalf(l, 0) == IRUInt64(codegen, constant[0]);
    return conditionalValue(
        codegen, head,
        [&] {
            IRUInt64 address = stringHalf(l, 1);
            if (l.lifetime != 2) address = address & stringAddressMask;
            IRType word(IRTypeKind::Int64);
            IRUInt64 middle(&codegen, IRPtr::fromUInt64(address + IRUInt64(codegen, 4)).loadAt(0, word));
            IRUInt64 tail(&codegen, IRPtr::fromUInt64(address + IRUInt64(codegen, length - 8)).loadAt(0, word));
            // The constant's bytes 4-11 and its last 8 bytes
            return (middle == constantWord(bytes, 4)).andIfPresent(tail == constantWord(bytes, length - 8));
        },
        [&] { return IRBool(codegen, false); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRPtr emitCollateSpec(CodeGen& codegen, const PackingInfo& collation)
// Resolved at compile time into the global's bytes
{
    ResolvedCollation spec = resolveCollation(collation);
    static constexpr char name[] = "collate";
    return codegen.globalData(&spec, sizeof(spec), sizeof(name) - 1, name);
}
//---------------------------------------------------------------------------
std::string codePointText(uint32_t codePoint, const char* blank)
// The 1- to 6-byte form as the run time writes it; none from 2^31 on
{
    if (!codePoint) return blank;
    char bytes[6];
    return std::string(bytes, TextRuntime::utf8Encode(bytes, codePoint));
}
//---------------------------------------------------------------------------
int32_t compareTextBytes(std::string_view a, std::string_view b, bool ignoreBlanksOfA)
// memcmp over the common length, then the lengths
{
    size_t common = std::min(a.size(), b.size());
    if (int order = std::memcmp(a.data(), b.data(), common)) return order < 0 ? -1 : 1;
    if (a.size() <= b.size()) return a.size() < b.size() ? -1 : 0;
    if (ignoreBlanksOfA && a.find_first_not_of(' ', b.size()) == std::string_view::npos) return 0;
    return 1;
}
//---------------------------------------------------------------------------
std::string_view withoutTrailingBlanks(std::string_view text)
// Up to the last character that is not a blank
{
    return text.substr(0, text.find_last_not_of(' ') + 1);
}
//---------------------------------------------------------------------------
int32_t coerceStringConstant(Value& value, TypeWord target, bool intoChar)
// The text kept, trimmed into char; a code point encoded
{
    std::string text;
    if (isTypeId(value.type, SqlTypeId::Char) || isTypeId(value.type, SqlTypeId::Text))
        text = intoChar ? std::string(withoutTrailingBlanks(value.text)) : std::move(value.text);
    else if (isTypeId(value.type, SqlTypeId::Char1))
        text = codePointText(static_cast<uint32_t>(value.getInt32()), intoChar ? "" : " ");
    else
        return 0;
    value = Value::makeText(target, text);
    return 1;
}
//---------------------------------------------------------------------------
int32_t compareCollatedTexts(std::string_view a, std::string_view b, const PackingInfo& collation)
// TextCollation::compareCollate on borrowed strings
{
    ResolvedCollation spec = resolveCollation(collation);
    RuntimeString left = RuntimeString::create(a.data(), static_cast<uint32_t>(a.size()), RuntimeString::Borrowed);
    RuntimeString right = RuntimeString::create(b.data(), static_cast<uint32_t>(b.size()), RuntimeString::Borrowed);
    int32_t order = TextCollation::compareCollate(left, right, &spec);
    return (order > 0) - (order < 0);
}
//---------------------------------------------------------------------------
IRBool emitInlineStringEqual(const SQLValue& l, const SQLValue& r)
// A short constant by its halves; otherwise equal halves or the bytes
{
    CodeGen& codegen = *l.codegen;
    if (auto constant = codegen.constantString(IRValue(&codegen, r.value), inlineConstantBytes)) {
        if (static_cast<uint32_t>((*constant)[0]) <= inlineStringBytes) return (stringHalf(l, 0) == (*constant)[0]).andIfPresent(stringHalf(l, 1) == (*constant)[1]);
        return equalLongConstant(l, *constant);
    }
    IRBool head = stringHalf(l, 0) == stringHalf(r, 0);
    return conditionalValue(
        codegen, head,
        [&] {
            IRBool second = stringHalf(l, 1) == stringHalf(r, 1);
            return conditionalValue(codegen, second, [&] { return IRBool(codegen, true); }, [&] { return IRBool(&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::compareEqNonOwning, {l.value, r.value}).id); });
        },
        [&] { return IRBool(codegen, false); });
}
//---------------------------------------------------------------------------
IRBool emitStringHeadEqual(const SQLValue& l, const SQLValue& r)
// No branch and no load
{
    return stringHalf(l, 0) == stringHalf(r, 0);
}
//---------------------------------------------------------------------------
IRInt32 emitInlineStringCompare(const SQLValue& l, const SQLValue& r)
// The big-endian prefixes, then the big-endian second halves of short strings
{
    CodeGen& codegen = *l.codegen;
    IRUInt32 left(stringHalf(l, 0).byteSwap()), right(stringHalf(r, 0).byteSwap());
    auto prefixOrder = [&] { return (left < right).select(IRInt32(codegen, -1).id, IRInt32(codegen, 1).id); };
    auto equalPrefixes = [&] {
        IRBool shortStrings = ((stringHalf(l, 0) & 0xFFFFFFFFu) <= inlineStringBytes).andIfPresent((stringHalf(r, 0) & 0xFFFFFFFFu) <= inlineStringBytes);
        return conditionalValue(codegen, shortStrings, [&] {
            IRUInt64 a = stringHalf(l, 1).byteSwap(), b = stringHalf(r, 1).byteSwap();
            return (a != b).select((a < b).select(IRInt32(codegen, -1).id, IRInt32(codegen, 1).id), IRInt32(codegen, 0).id); }, [&] { return emitRuntimeCall(codegen, TextRuntime::Descriptors::compare, {l.value, r.value}).id; });
    };
    return IRInt32(&codegen, conditionalValue(codegen, left != right, prefixOrder, equalPrefixes));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
