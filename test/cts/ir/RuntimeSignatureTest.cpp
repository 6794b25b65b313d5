#include "cts/ir/RuntimeSignature.hpp"
#include "cts/backend/CoroutineState.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimesignaturetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An enum passed as its underlying integer
enum class SignedByte : int8_t { Zero };
enum UnsignedShort : uint16_t { ShortZero };
/// A class without a declared run-time type
struct Undeclared {
    int64_t word;
};
//---------------------------------------------------------------------------
/// The letters of a function type
template <typename Function>
constexpr string_view lettersOf() {
    return string_view(RuntimeSignature<Function>::letters.data());
}
//---------------------------------------------------------------------------
// Narrow integers are extended by their signedness, bool always by zeros
static_assert(lettersOf<void(bool, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint64_t, double)>() == " zszsz   ");
static_assert(lettersOf<void(SignedByte, UnsignedShort, char)>() == " szs");
// Every result slot is blank, whatever its type
static_assert(lettersOf<bool()>() == " ");
static_assert(lettersOf<RuntimeString(RuntimeString)>() == " d");
// A 16-byte value takes two of the six integer registers; without two it goes to memory
static_assert(lettersOf<RuntimeString(RuntimeString, RuntimeString, RuntimeString, RuntimeString)>() == " dddi");
static_assert(lettersOf<void(int64_t, int64_t, int64_t, int64_t, int64_t, __int128, int64_t)>() == "      i ");
static_assert(lettersOf<void(void*, RuntimeString, RuntimeString, bool, RuntimeString)>() == "  ddzi");
// Doubles use vector registers, a value in memory uses none
static_assert(lettersOf<void(double, double, RuntimeString, RuntimeString, RuntimeString)>() == "   ddd");
static_assert(lettersOf<void(int64_t, int64_t, int64_t, int64_t, int64_t, RuntimeString, RuntimeString)>() == "      ii");
static_assert(lettersOf<void(int64_t, int64_t, int64_t, int64_t, RuntimeString, RuntimeString)>() == "     di");
// Untyped pointers are plain pointers
static_assert(lettersOf<void*(void*, const void*, void**)>() == "    ");
// noexcept functions derive alike
static_assert(lettersOf<void(bool) noexcept>() == " z");
//---------------------------------------------------------------------------
/// The texts of a signature's IR types, result first
template <typename Function>
vector<string> typeTexts() {
    vector<string> texts;
    for (const IRType& type : RuntimeSignature<Function>::irTypes()) texts.push_back(type.text());
    return texts;
}
//---------------------------------------------------------------------------
// Functions whose address a descriptor takes
int32_t sampleFunction(RuntimeString, bool, int16_t) { return 0; }
void otherFunction() {}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeSignature, SlotTypes) {
    struct Case {
        const char* name;
        vector<string> texts;
        vector<string> expected;
    };
    const Case cases[] = {
        {"scalars by size", typeTexts<void(bool, int8_t, uint16_t, uint32_t, int64_t, double)>(), {"void", "bool", "int8", "int16", "int32", "int64", "double"}},
        {"enums as their underlying type", typeTexts<SignedByte(UnsignedShort)>(), {"int8", "int16"}},
        {"16-byte values", typeTexts<RuntimeString(__int128, unsigned __int128, ClockValue)>(), {"data128", "data128", "data128", "data128"}},
        {"typed pointees", typeTexts<bool*(uint32_t*, const int64_t*, RuntimeString*, __int128*)>(), {"bool*", "int32*", "int64*", "data128*", "data128*"}},
        {"untyped pointees", typeTexts<void*(const char*, uint8_t*, int16_t*, double*, Undeclared*, void (*)())>(), {"int8*", "int8*", "int8*", "int8*", "int8*", "int8*", "int8*"}},
        {"untyped memory as bytes", typeTexts<void*(void*, const void*, volatile void*)>(), {"int8*", "int8*", "int8*", "int8*"}},
        {"pointers to pointers", typeTexts<char**(void**, int64_t**, const void* const*)>(), {"int8**", "int8**", "int64**", "int8**"}},
        {"declared run-time classes", typeTexts<OutputTarget*(Backend::CoroutineState**, const TupleMaterializationChunked*)>(),
         {"object talvo::OutputTarget*", "object talvo::Backend::CoroutineState**", "object talvo::TupleMaterializationChunked*"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.texts, c.expected);
    }
    // The object types are the declared ones, not equal-named copies
    EXPECT_EQ(RuntimeSignature<void(OutputTarget*)>::irTypes()[1].getDetail(), irTypeOfOutputTarget().getDetail());
}
//---------------------------------------------------------------------------
TEST(RuntimeSignature, FieldTypes) {
    struct Case {
        const char* name;
        IRType type;
        string expected;
    };
    const Case cases[] = {
        {"array", irTypeOfField<uint64_t[2]>(), "int64[2]"},
        {"array of pointers", irTypeOfField<TupleMaterializationChunked::Chunk* [3]>(), "object talvo::TupleMaterializationChunked::Chunk*[3]"},
        {"atomic byte", irTypeOfField<atomic<uint8_t>>(), "int8"},
        {"atomic pointer", irTypeOfField<atomic<TupleMaterializationChunked::Chunk*>>(), "object talvo::TupleMaterializationChunked::Chunk*"},
        {"embedded run-time object", irTypeOfField<TupleMaterializationChunked>(), "object talvo::TupleMaterializationChunked"},
        {"bool", irTypeOfField<bool>(), "bool"},
        {"untyped pointer", irTypeOfField<void*>(), "int8*"},
        {"atomic untyped pointer", irTypeOfField<atomic<const void*>>(), "int8*"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type.text(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeSignature, DescribeDerivesSignatureAndLetters) {
    const RuntimeFunctionDescriptor descriptor = RuntimeFunctionDescriptor::describe("sampleFunction", &sampleFunction, RuntimeFunctionDescriptor::ReadOnly);
    EXPECT_EQ(descriptor.methodName(), "sampleFunction");
    EXPECT_STREQ(descriptor.extraText, " dzs");
    EXPECT_EQ(descriptor.function, reinterpret_cast<uint64_t>(&sampleFunction));
    EXPECT_EQ(descriptor.flags, RuntimeFunctionDescriptor::ReadOnly);
    EXPECT_EQ(descriptor.inlineEmitter, nullptr);
    ASSERT_EQ(descriptor.signature.size(), 4u);
    EXPECT_EQ(descriptor.signature[0], IRType(IRTypeKind::Int32));
    EXPECT_EQ(descriptor.signature[1], IRType(IRTypeKind::Data128));
    EXPECT_EQ(descriptor.signature[2], IRType(IRTypeKind::Bool));
    EXPECT_EQ(descriptor.signature[3], IRType(IRTypeKind::Int16));
    // A function without parameters has the result slot alone
    const RuntimeFunctionDescriptor empty = RuntimeFunctionDescriptor::describe("otherFunction", &otherFunction, 0);
    EXPECT_STREQ(empty.extraText, " ");
    ASSERT_EQ(empty.signature.size(), 1u);
    EXPECT_EQ(empty.signature[0], IRType());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
