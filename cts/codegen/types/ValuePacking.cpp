#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeString.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The start value of the hash, before the mode is mixed in
constexpr uint64_t startValue = 0x2545F4914F6CDD1DULL;
/// The multiplier of one mixing step
constexpr uint64_t mixMultiplier = 0x9E3779B97F4A7C15ULL;
/// The word that a NULL contributes
constexpr uint64_t nullWord = 0xA0761D6478BD642FULL;
//---------------------------------------------------------------------------
/// One mixing step of a word into the hash
IRUInt64 mix(IRUInt64 hash, IRUInt64 word)
// The folded 128-bit product spreads every input bit over the low bits
{
    return IRUInt64::longMulFold(hash ^ word, IRUInt64(*hash.codegen, mixMultiplier));
}
//---------------------------------------------------------------------------
/// The words of a value that equal values share: one, or two for 16-byte values
uint32_t wordsOf(CodeGen& codegen, const SQLValue& value, IRUInt64 words[2])
// Integers widened by their signedness, doubles by their bits with -0.0 as 0.0
{
    CodeGen* cg = &codegen;
    switch (static_cast<PhysicalClass>(logicForType(value.type).physicalClass())) {
        case PhysicalClass::Byte: words[0] = IRUInt64(IRBool(cg, value.value)); return 1;
        case PhysicalClass::Int16: words[0] = IRUInt64(IRInt16(cg, value.value)); return 1;
        case PhysicalClass::Int32: words[0] = IRUInt64(IRInt32(cg, value.value)); return 1;
        case PhysicalClass::Bits32: words[0] = IRUInt64(IRUInt32(cg, value.value)); return 1;
        case PhysicalClass::Int64:
        case PhysicalClass::Bits64: words[0] = IRUInt64(cg, value.value); return 1;
        case PhysicalClass::Double: words[0] = IRUInt64(IRDouble(cg, value.value) + IRDouble(codegen, 0.0)); return 1;
        case PhysicalClass::Bits128:
            words[0] = IRData128(cg, value.value).extract(0);
            words[1] = IRData128(cg, value.value).extract(1);
            return 2;
        case PhysicalClass::String: {
            // Word 1 of an out-of-line string is an address: only inline bytes count
            IRData128 string(cg, value.value);
            words[0] = string.extract(0);
            IRBool isInline = IRUInt32(words[0]) <= RuntimeString::inlineCapacity;
            words[1] = IRUInt64(cg, isInline.select(string.extract(1).id, IRUInt64(codegen, uint64_t(0)).id));
            return 2;
        }
    }
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRValue generateValuePacking(CodeGen& codegen, const PackedValue* values, uint32_t count, uint32_t mode)
// Mixes the words of every value in order; a NULL contributes fixed words
{
    IRUInt64 hash(codegen, startValue ^ mode);
    for (uint32_t index = 0; index < count; ++index) {
        const SQLValue& value = values[index].value;
        IRUInt64 words[2];
        uint32_t wordCount = wordsOf(codegen, value, words);
        for (uint32_t word = 0; word < wordCount; ++word) {
            if (value.nullIndicator != SQLValue::noValue) {
                uint64_t whenNull = word ? 0 : nullWord;
                words[word] = IRUInt64(&codegen, IRBool(&codegen, value.nullIndicator).select(IRUInt64(codegen, whenNull).id, words[word].id));
            }
            hash = mix(hash, words[word]);
        }
    }
    return hash;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
