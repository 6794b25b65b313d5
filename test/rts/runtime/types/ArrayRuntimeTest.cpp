#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/execution/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace arrayruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
/// Array values are built in the pool of a transaction
struct ArrayRuntimeTest : typetest::TypeRuntimeTest {};
//---------------------------------------------------------------------------
const TypeWord intArray = typeword::arrayOf(typeword::make(SqlTypeId::Integer));
const TypeWord textArray = typeword::arrayOf(typeword::make(SqlTypeId::Text));
//---------------------------------------------------------------------------
/// Bytes of an array value kept alive by the test
struct ArrayBytes {
    /// The bytes
    string bytes;
    /// A persistent view of them
    RuntimeString value() const { return RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent); }
};
//---------------------------------------------------------------------------
/// Parses a text into owned bytes
ArrayBytes parse(const string& text, TypeWord type) {
    RuntimeString result = ArrayRuntime::input(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), type, nullptr);
    ArrayBytes bytes{string(result.view())};
    RuntimeString::releaseTemporary(result);
    return bytes;
}
//---------------------------------------------------------------------------
/// The text form of array bytes
string print(const ArrayBytes& array, TypeWord type) {
    StringOutputTarget target;
    ArrayRuntime::output(&target, type, array.value());
    return target.take();
}
//---------------------------------------------------------------------------
/// Element i of a text array; "<null>" for NULL
string textAt(const ArrayBytes& array, uint32_t position) {
    alignas(16) uint8_t slot[16] = {};
    if (ArrayRuntime::accessArrayStringByPosition(array.value(), typeword::make(SqlTypeId::Text), position, slot)) return "<null>";
    RuntimeString element;
    memcpy(&element, slot, sizeof(element));
    string result(element.view());
    RuntimeString::releaseTemporary(element);
    return result;
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, IntegerTextRoundTrip) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"  {1,2,3}  ", "{1,2,3}"},
        {"[0:2]={1,2,3}", "[0:2]={1,2,3}"},
        {"[-2:-1]={ 7 , 8 }", "[-2:-1]={7,8}"},
        {"{{1,2},{3,4}}", "{{1,2},{3,4}}"},
        {"{{{1},{2}},{{3},{4}}}", "{{{1},{2}},{{3},{4}}}"},
        {"{1,NULL,null}", "{1,NULL,NULL}"},
        {"{}", "{}"},
        {"{{}}", "{}"},
        {"[1:2][3:4]={{1,2},{3,4}}", "[1:2][3:4]={{1,2},{3,4}}"},
    };
    for (const Case& c : cases) EXPECT_EQ(print(parse(c.input, intArray), intArray), c.output) << c.input;
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, TextElementsQuotedAndEscaped) {
    struct Case {
        const char* input;
        vector<string> elements;
        const char* output;
    };
    const Case cases[] = {
        {R"({"a,b",c})", {"a,b", "c"}, R"({"a,b",c})"},
        {R"({"",x})", {"", "x"}, R"({"",x})"},
        {R"({NULL,"NULL",null,"null",NULLx})", {"<null>", "NULL", "<null>", "null", "NULLx"}, R"({NULL,"NULL",NULL,"null",NULLx})"},
        {R"({"back\\slash","say \"hi\""})", {"back\\slash", "say \"hi\""}, R"({"back\\slash","say \"hi\""})"},
        {R"({a\,b,c\\d})", {"a,b", "c\\d"}, R"({"a,b","c\\d"})"},
        {R"({"{x}","a b","tab	x"})", {"{x}", "a b", "tab\tx"}, R"({"{x}","a b","tab	x"})"},
        {R"({{"1,1",b},{c,"}"}})", {"1,1", "b", "c", "}"}, R"({{"1,1",b},{c,"}"}})"},
    };
    for (const Case& c : cases) {
        ArrayBytes array = parse(c.input, textArray);
        ASSERT_EQ(ArrayRuntime::cardinality(array.value()), c.elements.size()) << c.input;
        for (uint32_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(textAt(array, i), c.elements[i]) << c.input << " element " << i;
        string printed = print(array, textArray);
        EXPECT_EQ(printed, c.output) << c.input;
        EXPECT_EQ(print(parse(printed, textArray), textArray), printed) << c.input;
    }
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, SyntaxErrors) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"[1:3]={1,2}", "array dimensions do not match"},
        {"{{1,2},{3}}", "array dimensions do not match"},
        {"{1,,2}", "invalid array input"},
        {"{1,}", "invalid array input"},
        {"{1}}", "invalid array input"},
        {"{1},2", "invalid array input"},
        {"{1,{2,3}}", "invalid array input"},
        {"[1:2][1:2]={1,2}", "invalid array input"},
        {"[1:2]=", "invalid array input"},
        {"{1", "array parantheses were not closed"},
        {"x", "array input starts incorrectly"},
        {"[1:x]={1}", "invalid array header input"},
        {"[1:1]x{1}", "invalid array header input"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.input, intArray);
            ADD_FAILURE() << c.input << " accepted";
        } catch (const RuntimeException& e) {
            EXPECT_NE(string(e.what()).find(c.message), string::npos) << c.input << ": " << e.what();
        }
        bool error = false;
        RuntimeString result = ArrayRuntime::input(RuntimeString::create(c.input, static_cast<uint32_t>(strlen(c.input)), RuntimeString::Persistent), intArray, &error);
        EXPECT_TRUE(error) << c.input;
        EXPECT_EQ(result.length(), 0u) << c.input;
    }
    // Element input errors propagate also in error-flag mode
    bool error = false;
    EXPECT_THROW(ArrayRuntime::input(RuntimeString::create("{abc}", 5, RuntimeString::Persistent), intArray, &error), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, LayoutAndAccessors) {
    // "{}" is 12 bytes: ndims 1, dims [0], lbounds [1]
    ArrayBytes empty = parse("{}", intArray);
    EXPECT_EQ(empty.bytes, string("\x01\0\0\0\0\0\0\0\x01\0\0\0", 12));
    EXPECT_EQ(ArrayRuntime::ndims(empty.value()), 1u);
    EXPECT_EQ(ArrayRuntime::cardinality(empty.value()), 0u);

    // Layout of a text array with a NULL: header, end offsets, bitmap, bytes
    ArrayBytes texts = parse("{ab,NULL,c}", textArray);
    string expected("\x01\0\0\0\x03\0\0\0\x01\0\0\0" "\x02\0\0\0\x02\0\0\0\x03\0\0\0" "\x02" "abc", 28);
    EXPECT_EQ(texts.bytes, expected);

    ArrayBytes shifted = parse("[0:2]={1,2,3}", intArray);
    int32_t out = 0;
    EXPECT_FALSE(ArrayRuntime::upperbound(shifted.value(), 1, &out));
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(ArrayRuntime::lowerbound(shifted.value(), 1, &out));
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(ArrayRuntime::length(shifted.value(), 1, &out));
    EXPECT_EQ(out, 3);
    EXPECT_TRUE(ArrayRuntime::length(shifted.value(), 2, &out));
    RuntimeString dims = ArrayRuntime::dims(shifted.value());
    EXPECT_EQ(dims.view(), "[0:2]");
    alignas(16) uint8_t slot[16] = {};
    int32_t subscripts[2] = {0, 0};
    EXPECT_FALSE(ArrayRuntime::accessArray(shifted.value(), typeword::make(SqlTypeId::Integer), subscripts, 1, slot));
    int32_t value;
    memcpy(&value, slot, 4);
    EXPECT_EQ(value, 1);
    subscripts[0] = 3;
    EXPECT_TRUE(ArrayRuntime::accessArray(shifted.value(), typeword::make(SqlTypeId::Integer), subscripts, 1, slot));
    subscripts[0] = 1;
    EXPECT_TRUE(ArrayRuntime::accessArray(shifted.value(), typeword::make(SqlTypeId::Integer), subscripts, 2, slot));

    ArrayBytes square = parse("{{1,2},{3,4}}", intArray);
    int32_t at[2] = {2, 1};
    EXPECT_FALSE(ArrayRuntime::accessArray(square.value(), typeword::make(SqlTypeId::Integer), at, 2, slot));
    memcpy(&value, slot, 4);
    EXPECT_EQ(value, 3);
    at[0] = 1;
    EXPECT_TRUE(ArrayRuntime::accessArray(square.value(), typeword::make(SqlTypeId::Integer), at, 1, slot));

    // A length-0 value has no dimensions and no elements
    ArrayBytes none;
    EXPECT_EQ(ArrayRuntime::ndims(none.value()), 0u);
    EXPECT_EQ(ArrayRuntime::cardinality(none.value()), 0u);
    EXPECT_TRUE(ArrayRuntime::lowerbound(none.value(), 1, &out));
    EXPECT_EQ(ArrayRuntime::dims(none.value()).length(), 0u);
    EXPECT_EQ(print(none, intArray), "{}");
    EXPECT_EQ(textAt(none, 0), "<null>");
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, AppendTextArrayValue) {
    string buffer;
    ArrayRuntime::appendTextArrayValue({}, buffer);
    EXPECT_EQ(buffer, string(4, '\0'));
    buffer.clear();
    ArrayRuntime::appendTextArrayValue({"ab", "", "c"}, buffer);
    ArrayBytes array{buffer.substr(4)};
    uint32_t length;
    memcpy(&length, buffer.data(), 4);
    EXPECT_EQ(length, array.bytes.size());
    EXPECT_EQ(print(array, textArray), R"({ab,"",c})");
}
//---------------------------------------------------------------------------
/// The text of a built array, releasing it
string printBuilt(RuntimeString built, TypeWord type) {
    ArrayBytes bytes{string(built.view())};
    RuntimeString::releaseTemporary(built);
    return print(bytes, type);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, Concatenation) {
    struct Case {
        const char* a;
        const char* b;
        const char* expected;
    };
    const Case cases[] = {
        {"{1,2}", "{3}", "{1,2,3}"},
        {"{{1,2}}", "{3,4}", "{{1,2},{3,4}}"},
        {"{1,2}", "{{3,4}}", "{{1,2},{3,4}}"},
        {"{{1,2}}", "{{3,4},{5,6}}", "{{1,2},{3,4},{5,6}}"},
        {"[0:1]={1,NULL}", "{NULL,4}", "[0:3]={1,NULL,NULL,4}"},
        {"{1,2}", "", "{1,2}"},
        {"", "{1,2}", "{1,2}"},
        {"", "", "{}"},
        {"{}", "{1}", "{1}"},
    };
    for (const Case& c : cases) {
        ArrayBytes a = *c.a ? parse(c.a, intArray) : ArrayBytes{}, b = *c.b ? parse(c.b, intArray) : ArrayBytes{};
        EXPECT_EQ(printBuilt(ArrayRuntime::concatSwitch(a.value(), b.value(), typeword::make(SqlTypeId::Integer)), intArray), c.expected) << c.a << " || " << c.b;
    }
    const Case errors[] = {
        {"{{1,2}}", "{3}", "invalid array dimensions"},
        {"{{1,2}}", "", "invalid array dimensions"},
        {"{3}", "{{1,2}}", "invalid array dimensions"},
        {"{1}", "{{{1}}}", "invalid number of array dimensions"},
        {"{{1,2}}", "{{3}}", "invalid array dimensions"},
    };
    for (const Case& c : errors) {
        ArrayBytes a = parse(c.a, intArray), b = *c.b ? parse(c.b, intArray) : ArrayBytes{};
        try {
            ArrayRuntime::concatSwitch(a.value(), b.value(), typeword::make(SqlTypeId::Integer));
            ADD_FAILURE() << c.a << " || " << c.b << " accepted";
        } catch (const RuntimeException& e) {
            EXPECT_NE(string(e.what()).find(c.expected), string::npos) << e.what();
        }
    }
    // Text arrays keep their element texts across the join
    ArrayBytes left = parse(R"({"a,b",NULL})", textArray), right = parse(R"({"",cd})", textArray);
    EXPECT_EQ(printBuilt(ArrayRuntime::concatSwitch(left.value(), right.value(), typeword::make(SqlTypeId::Text)), textArray), R"({"a,b",NULL,"",cd})");
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, AddElement) {
    TypeWord text = typeword::make(SqlTypeId::Text);
    ArrayBytes ab = parse("[5:6]={a,b}", textArray);
    alignas(16) uint8_t slot[16] = {};
    RuntimeString x = RuntimeString::create("x", 1, RuntimeString::Persistent);
    memcpy(slot, &x, sizeof(x));
    EXPECT_EQ(printBuilt(ArrayRuntime::prependElement(ab.value(), 0, text, slot), textArray), "[5:7]={x,a,b}");
    EXPECT_EQ(slot[0] | slot[4], 0);
    memset(slot, 0, sizeof(slot));
    EXPECT_EQ(printBuilt(ArrayRuntime::appendElement(ab.value(), 1, text, slot), textArray), "[5:7]={a,b,NULL}");

    TypeWord integer = typeword::make(SqlTypeId::Integer);
    int32_t seven = 7;
    memcpy(slot, &seven, 4);
    ArrayBytes eight = parse("{NULL,1,2,3,4,5,6,NULL}", intArray);
    RuntimeString grown = ArrayRuntime::prependElement(eight.value(), 1, integer, slot);
    ArrayBytes grownBytes{string(grown.view())};
    RuntimeString::releaseTemporary(grown);
    size_t bitmap = 12 + 9 * 4;
    EXPECT_EQ(static_cast<uint8_t>(grownBytes.bytes[bitmap]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(grownBytes.bytes[bitmap + 1]), 0x01);
    EXPECT_EQ(printBuilt(ArrayRuntime::appendElement(ArrayBytes{}.value(), 0, integer, slot), intArray), "{7}");
    EXPECT_EQ(printBuilt(ArrayRuntime::appendElement(parse("[3:2]={}", intArray).value(), 0, integer, slot), intArray), "[3:3]={7}");
    EXPECT_THROW(ArrayRuntime::appendElement(parse("{{1}}", intArray).value(), 0, integer, slot), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, Fill) {
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    alignas(16) uint8_t slot[16] = {};
    int32_t seven = 7;
    memcpy(slot, &seven, 4);
    EXPECT_EQ(printBuilt(ArrayRuntime::fill(slot, parse("{2,3}", intArray).value(), parse("{0,1}", intArray).value(), 0, integer), intArray), "[0:1][1:3]={{7,7,7},{7,7,7}}");
    EXPECT_EQ(printBuilt(ArrayRuntime::fill(slot, parse("{2}", intArray).value(), ArrayBytes{}.value(), 1, integer), intArray), "{NULL,NULL}");
    RuntimeString ab = RuntimeString::create("ab", 2, RuntimeString::Persistent);
    memcpy(slot, &ab, sizeof(ab));
    EXPECT_EQ(printBuilt(ArrayRuntime::fill(slot, parse("{3}", intArray).value(), ArrayBytes{}.value(), 0, typeword::make(SqlTypeId::Text)), textArray), "{ab,ab,ab}");
    memcpy(slot, &seven, 4);
    EXPECT_THROW(ArrayRuntime::fill(slot, parse("{-1}", intArray).value(), ArrayBytes{}.value(), 0, integer), RuntimeException);
    EXPECT_THROW(ArrayRuntime::fill(slot, parse("{{1}}", intArray).value(), ArrayBytes{}.value(), 0, integer), RuntimeException);
    EXPECT_THROW(ArrayRuntime::fill(slot, parse("{1,2}", intArray).value(), parse("{1}", intArray).value(), 0, integer), RuntimeException);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
