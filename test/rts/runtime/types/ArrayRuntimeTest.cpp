/*
 * Exercises ArrayRuntime largely through text: array literals are parsed into bytes, one operation
 * runs on them, and the printed result is compared, often also byte for byte with a parsed
 * expectation. ArrayBytes owns the bytes and hands out persistent views; results built by a call
 * are copied and then released. Single elements travel through 16-byte slots, and a call may move
 * a string out of its slot, so slots are filled anew before reuse. The length-0 value, "" in the
 * case tables, is kept apart from '{}', a header with one empty dimension. Other tests limit
 * memory or check that temporary arguments are released.
 */
#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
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
    // The null last argument asks for errors as exceptions. With a pointer to a flag, input sets
    // the flag and returns an empty string instead.
    RuntimeString result = ArrayRuntime::input(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), type, nullptr);
    ArrayBytes bytes{string(result.view())};
    // The bytes were copied above, so the result can be given back if it is a temporary. Releasing
    // it earlier would leave the copy reading freed memory.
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
    // A true result stands for NULL, also where there is no such element: the length-0 value gives
    // "<null>" for position 0.
    if (ArrayRuntime::accessArrayStringByPosition(array.value(), typeword::make(SqlTypeId::Text), position, slot)) return "<null>";
    RuntimeString element;
    memcpy(&element, slot, sizeof(element));
    string result(element.view());
    // The element may be a temporary, so it is released once its text is in result.
    RuntimeString::releaseTemporary(element);
    return result;
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, IntegerTextRoundTrip) {
    struct Case {
        const char* input;
        const char* output;
    };
    // Blanks outside the braces and around elements vanish, NULL is read in upper or lower case,
    // and '{{}}' collapses to '{}'. The bounds are printed for every dimension as soon as one
    // lower bound is not 1, so [1:2][3:4] keeps both ranges.
    const Case cases[] = {
        {"  {1,2,3}  ", "{1,2,3}"},
        {"\t\n{1,2,3}\r\n", "{1,2,3}"},
        {"\n[0:1]={1,2}", "[0:1]={1,2}"},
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
    // Output quotes an element that is empty, holds a comma, brace, blank, quote or backslash, or
    // spells NULL in upper or lower case; NULLx needs no quotes. On input, one backslash is enough
    // to make \NULL a text instead of a NULL, and an escaped blank at the end of an element
    // survives the trimming.
    const Case cases[] = {
        {R"({"a,b",c})", {"a,b", "c"}, R"({"a,b",c})"},
        {R"({"",x})", {"", "x"}, R"({"",x})"},
        {R"({NULL,"NULL",null,"null",NULLx})", {"<null>", "NULL", "<null>", "null", "NULLx"}, R"({NULL,"NULL",NULL,"null",NULLx})"},
        {R"({"back\\slash","say \"hi\""})", {"back\\slash", "say \"hi\""}, R"({"back\\slash","say \"hi\""})"},
        {R"({a\,b,c\\d})", {"a,b", "c\\d"}, R"({"a,b","c\\d"})"},
        {R"({"{x}","a b","tab	x"})", {"{x}", "a b", "tab\tx"}, R"({"{x}","a b","tab	x"})"},
        {R"({{"1,1",b},{c,"}"}})", {"1,1", "b", "c", "}"}, R"({{"1,1",b},{c,"}"}})"},
        // Blanks around unquoted elements go, blanks quoted, escaped or between words stay
        {"{ a , b }", {"a", "b"}, "{a,b}"},
        {"{\ta\n,\r b\f\v}", {"a", "b"}, "{a,b}"},
        {"{ two words  , x }", {"two words", "x"}, R"({"two words",x})"},
        {R"({ " a " , "" })", {" a ", ""}, R"({" a ",""})"},
        {R"({a\ , \ b})", {"a ", " b"}, R"({"a "," b"})"},
        {R"({ NULL , null ,"NULL", \NULL, NULL\  })", {"<null>", "<null>", "NULL", "NULL", "NULL "}, R"({NULL,NULL,"NULL","NULL","NULL "})"},
        {"{{ a , b },{ c ,d}}", {"a", "b", "c", "d"}, "{{a,b},{c,d}}"},
    };
    for (const Case& c : cases) {
        ArrayBytes array = parse(c.input, textArray);
        ASSERT_EQ(ArrayRuntime::cardinality(array.value()), c.elements.size()) << c.input;
        for (uint32_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(textAt(array, i), c.elements[i]) << c.input << " element " << i;
        string printed = print(array, textArray);
        EXPECT_EQ(printed, c.output) << c.input;
        // Reparsing the output must give identical bytes. A text NULL printed without its quotes
        // would come back as a NULL element and differ here.
        EXPECT_EQ(parse(printed, textArray).bytes, array.bytes) << c.input;
    }
}
//---------------------------------------------------------------------------
/// Records what an output function announces and writes
struct AnnouncingTarget final : OutputTarget {
    /// The lengths given to prepare, in order
    vector<uint64_t> announced;
    /// The bytes written
    string text;
    /// Were bytes written before the first prepare?
    bool wroteFirst = false;

    // Only recorded, with nothing reserved, so that a second or a late announcement shows up in
    // the test.
    void prepare(uint64_t length) override { announced.push_back(length); }
    void write(const char* data, uint64_t length) override {
        wroteFirst |= announced.empty();
        text.append(data, length);
    }
};
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, OutputAnnouncesItsLengthOnceBeforeWriting) {
    // The destination learns the whole length first, so a growable one
    // reserves once; decorations, quoting and NULLs all count
    struct Case {
        const char* input;
        TypeWord type;
        const char* output;
    };
    const Case cases[] = {
        {"{}", intArray, "{}"},
        {"{1,NULL,3}", intArray, "{1,NULL,3}"},
        {"[0:1][2:3]={{1,2},{3,4}}", intArray, "[0:1][2:3]={{1,2},{3,4}}"},
        {R"({"a b","c\"d",NULL,""})", textArray, R"({"a b","c\"d",NULL,""})"},
    };
    for (const Case& c : cases) {
        AnnouncingTarget target;
        // The temporary from parse lives until the end of this statement, so the view that value()
        // hands out stays valid during the output.
        ArrayRuntime::output(&target, c.type, parse(c.input, c.type).value());
        EXPECT_EQ(target.text, c.output) << c.input;
        EXPECT_FALSE(target.wroteFirst) << c.input;
        // One announcement with the exact length is expected: 10 bytes for '{1,NULL,3}'. The
        // ASSERT guards the index on the next line.
        ASSERT_EQ(target.announced.size(), 1u) << c.input;
        EXPECT_EQ(target.announced[0], target.text.size()) << c.input;
    }
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, SyntaxErrors) {
    struct Case {
        const char* input;
        const char* message;
    };
    // The messages are searched as substrings. A header that counts 3 against 2 elements is a
    // mismatch of dimensions, as are rows of different length. A header with more dimensions than
    // the braces have levels, [1:2][1:2] for {1,2}, is reported as invalid input instead.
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
        // The same input in error-flag mode: no exception may leave the call, the flag is set and
        // the result has length 0.
        RuntimeString result = ArrayRuntime::input(RuntimeString::create(c.input, static_cast<uint32_t>(strlen(c.input)), RuntimeString::Persistent), intArray, &error);
        EXPECT_TRUE(error) << c.input;
        EXPECT_EQ(result.length(), 0u) << c.input;
    }
    // An element that its type refuses raises its own error, and sets the
    // flag in error-flag mode
    EXPECT_THROW(parse("{abc}", intArray), RuntimeException);
    bool error = false;
    // The valid element 1 before abc must not lead to a partial array: the result has length 0.
    RuntimeString refused = ArrayRuntime::input(RuntimeString::create("{1,abc}", 7, RuntimeString::Persistent), intArray, &error);
    EXPECT_TRUE(error);
    EXPECT_EQ(refused.length(), 0u);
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
    // 12 bytes of header, 3 * 4 of end offsets, one bitmap byte and 3 text bytes make 28. The NULL
    // ends where ab ends, so the offsets are 2, 2 and 3, and bit 1 of the bitmap is set, giving 2.
    // The literal is split before abc because these letters are hexadecimal digits and would join
    // the escape.
    string expected("\x01\0\0\0\x03\0\0\0\x01\0\0\0" "\x02\0\0\0\x02\0\0\0\x03\0\0\0" "\x02" "abc", 28);
    EXPECT_EQ(texts.bytes, expected);

    ArrayBytes shifted = parse("[0:2]={1,2,3}", intArray);
    int32_t out = 0;
    // False means that a value was stored, true means NULL. With lower bound 0 and 3 elements the
    // upper bound is 0 + 3 - 1 = 2.
    EXPECT_FALSE(ArrayRuntime::upperbound(shifted.value(), 1, &out));
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(ArrayRuntime::lowerbound(shifted.value(), 1, &out));
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(ArrayRuntime::length(shifted.value(), 1, &out));
    EXPECT_EQ(out, 3);
    // A one-dimensional array has no second dimension, so its length there is NULL.
    EXPECT_TRUE(ArrayRuntime::length(shifted.value(), 2, &out));
    RuntimeString dims = ArrayRuntime::dims(shifted.value());
    EXPECT_EQ(dims.view(), "[0:2]");
    alignas(16) uint8_t slot[16] = {};
    int32_t subscripts[2] = {0, 0};
    EXPECT_FALSE(ArrayRuntime::accessArray(shifted.value(), typeword::make(SqlTypeId::Integer), subscripts, 1, slot));
    int32_t value;
    memcpy(&value, slot, 4);
    EXPECT_EQ(value, 1);
    // Subscripts count from the lower bound, so 0 was the first element above. 3 lies past the
    // upper bound 2, and further down two subscripts meet one dimension; both give NULL rather
    // than an error.
    subscripts[0] = 3;
    EXPECT_TRUE(ArrayRuntime::accessArray(shifted.value(), typeword::make(SqlTypeId::Integer), subscripts, 1, slot));
    subscripts[0] = 1;
    EXPECT_TRUE(ArrayRuntime::accessArray(shifted.value(), typeword::make(SqlTypeId::Integer), subscripts, 2, slot));

    ArrayBytes square = parse("{{1,2},{3,4}}", intArray);
    // Elements are stored row by row: subscripts 2 and 1 lead to (2 - 1) * 2 + (1 - 1) = 2, the
    // third element, which is 3.
    int32_t at[2] = {2, 1};
    EXPECT_FALSE(ArrayRuntime::accessArray(square.value(), typeword::make(SqlTypeId::Integer), at, 2, slot));
    memcpy(&value, slot, 4);
    EXPECT_EQ(value, 3);
    at[0] = 1;
    // One subscript for two dimensions selects no single element and gives NULL.
    EXPECT_TRUE(ArrayRuntime::accessArray(square.value(), typeword::make(SqlTypeId::Integer), at, 1, slot));

    // A length-0 value has no dimensions and no elements
    ArrayBytes none;
    EXPECT_EQ(ArrayRuntime::ndims(none.value()), 0u);
    EXPECT_EQ(ArrayRuntime::cardinality(none.value()), 0u);
    // Without a first dimension there is no bound to report, so the result is NULL, although print
    // still writes '{}'.
    EXPECT_TRUE(ArrayRuntime::lowerbound(none.value(), 1, &out));
    EXPECT_EQ(ArrayRuntime::dims(none.value()).length(), 0u);
    EXPECT_EQ(print(none, intArray), "{}");
    EXPECT_EQ(textAt(none, 0), "<null>");
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, AppendTextArrayValue) {
    string buffer;
    ArrayRuntime::appendTextArrayValue({}, buffer);
    // An empty list is written as a length of 0 with nothing after it, four zero bytes, and not as
    // the 12 bytes of '{}'.
    EXPECT_EQ(buffer, string(4, '\0'));
    buffer.clear();
    ArrayRuntime::appendTextArrayValue({"ab", "", "c"}, buffer);
    // The first four bytes are the length prefix, and the array value starts after it. The buffer
    // was cleared before because the function appends.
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
    // Arrays with the same number of dimensions join along the first one; an array with one
    // dimension less becomes a row at its own side. The left lower bound stays, so [0:1] and two
    // more elements give [0:3]. The length-0 value adds nothing, and two of them print as '{}'.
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
    // The third field holds part of the message here. A row has to match the inner length: {3} has
    // 1 element, but the rows of {{1,2}} have 2. The numbers of dimensions may differ by one at
    // most, and {1} with {{{1}}} gets a message of its own.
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
    // The end offsets of the right side have to be shifted by the text bytes of the left: a,b
    // takes 3 bytes, so the empty text ends at 3 and cd at 5.
    EXPECT_EQ(printBuilt(ArrayRuntime::concatSwitch(left.value(), right.value(), typeword::make(SqlTypeId::Text)), textArray), R"({"a,b",NULL,"",cd})");
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, AddElement) {
    TypeWord text = typeword::make(SqlTypeId::Text);
    ArrayBytes ab = parse("[5:6]={a,b}", textArray);
    alignas(16) uint8_t slot[16] = {};
    RuntimeString x = RuntimeString::create("x", 1, RuntimeString::Persistent);
    memcpy(slot, &x, sizeof(x));
    // The second argument is the NULL flag. Prepending keeps the lower bound 5 and moves the upper
    // one from 6 to 7, so the old elements get new subscripts.
    EXPECT_EQ(printBuilt(ArrayRuntime::prependElement(ab.value(), 0, text, slot), textArray), "[5:7]={x,a,b}");
    // The call moves the string out of the slot and leaves zeros in these bytes.
    EXPECT_EQ(slot[0] | slot[4], 0);
    memset(slot, 0, sizeof(slot));
    EXPECT_EQ(printBuilt(ArrayRuntime::appendElement(ab.value(), 1, text, slot), textArray), "[5:7]={a,b,NULL}");

    TypeWord integer = typeword::make(SqlTypeId::Integer);
    int32_t seven = 7;
    memcpy(slot, &seven, 4);
    ArrayBytes eight = parse("{NULL,1,2,3,4,5,6,NULL}", intArray);
    // The ninth element needs a second bitmap byte, and the old bits move up by one: the NULLs at
    // 0 and 7 go to 1 and 8, and the new one takes 0. The flag is 1, so the 7 in the slot is
    // ignored.
    RuntimeString grown = ArrayRuntime::prependElement(eight.value(), 1, integer, slot);
    ArrayBytes grownBytes{string(grown.view())};
    RuntimeString::releaseTemporary(grown);
    // The bitmap follows the 12-byte header and nine integers of 4 bytes, at byte 48. Bits 0 and 1
    // give 0x03, and bit 8 is the lowest bit of the next byte.
    size_t bitmap = 12 + 9 * 4;
    EXPECT_EQ(static_cast<uint8_t>(grownBytes.bytes[bitmap]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(grownBytes.bytes[bitmap + 1]), 0x01);
    EXPECT_EQ(printBuilt(ArrayRuntime::appendElement(ArrayBytes{}.value(), 0, integer, slot), intArray), "{7}");
    // An empty array brings its lower bound along: [3:2] holds no element, and one more makes it
    // [3:3]. The length-0 value above has no bound, so its result starts at 1.
    EXPECT_EQ(printBuilt(ArrayRuntime::appendElement(parse("[3:2]={}", intArray).value(), 0, integer, slot), intArray), "[3:3]={7}");
    EXPECT_THROW(ArrayRuntime::appendElement(parse("{{1}}", intArray).value(), 0, integer, slot), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, Fill) {
    TypeWord integer = typeword::make(SqlTypeId::Integer);
    alignas(16) uint8_t slot[16] = {};
    int32_t seven = 7;
    memcpy(slot, &seven, 4);
    // The second argument holds the sizes and the third the lower bounds: 2 from 0 and 3 from 1
    // give [0:1][1:3] with 2 * 3 = 6 copies.
    EXPECT_EQ(printBuilt(ArrayRuntime::fill(slot, parse("{2,3}", intArray).value(), parse("{0,1}", intArray).value(), 0, integer), intArray), "[0:1][1:3]={{7,7,7},{7,7,7}}");
    // Without lower bounds, passed as the length-0 value, the ranges start at 1. The NULL flag
    // outweighs the 7 in the slot.
    EXPECT_EQ(printBuilt(ArrayRuntime::fill(slot, parse("{2}", intArray).value(), ArrayBytes{}.value(), 1, integer), intArray), "{NULL,NULL}");
    RuntimeString ab = RuntimeString::create("ab", 2, RuntimeString::Persistent);
    memcpy(slot, &ab, sizeof(ab));
    EXPECT_EQ(printBuilt(ArrayRuntime::fill(slot, parse("{3}", intArray).value(), ArrayBytes{}.value(), 0, typeword::make(SqlTypeId::Text)), textArray), "{ab,ab,ab}");
    // The slot held a string for the previous call and is made an integer again, so that the
    // errors below come from the sizes and bounds alone.
    memcpy(slot, &seven, 4);
    // Refused are a negative size, sizes given in two dimensions, and a number of lower bounds
    // that differs from the number of sizes.
    EXPECT_THROW(ArrayRuntime::fill(slot, parse("{-1}", intArray).value(), ArrayBytes{}.value(), 0, integer), RuntimeException);
    EXPECT_THROW(ArrayRuntime::fill(slot, parse("{{1}}", intArray).value(), ArrayBytes{}.value(), 0, integer), RuntimeException);
    EXPECT_THROW(ArrayRuntime::fill(slot, parse("{1,2}", intArray).value(), parse("{1}", intArray).value(), 0, integer), RuntimeException);
}
//---------------------------------------------------------------------------
/// A 16-byte element slot
struct Slot {
    /// The bytes
    alignas(16) uint8_t bytes[16] = {};

    /// A fixed-width element
    template <typename T>
    static Slot of(T value) {
        Slot slot;
        // T has to be a trivially copyable type of at most 16 bytes; the bytes behind it stay
        // zero.
        memcpy(slot.bytes, &value, sizeof(T));
        return slot;
    }
    /// A string element referring to text
    static Slot text(const string& text) {
        // A text over 12 bytes is referred to and not copied, so the string passed in has to
        // outlive the slot.
        RuntimeString value = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
        Slot slot;
        memcpy(slot.bytes, &value, sizeof(value));
        return slot;
    }
};
//---------------------------------------------------------------------------
/// The bytes of a built value, releasing it
ArrayBytes taken(RuntimeString built) {
    ArrayBytes bytes{string(built.view())};
    RuntimeString::releaseTemporary(built);
    return bytes;
}
//---------------------------------------------------------------------------
/// The SQLSTATE and message that f raised; empty when it returned
template <typename F>
pair<string, string> raisedBy(F f) {
    try {
        f();
    } catch (const RuntimeException& e) {
        // Exceptions of other types pass through, so they are not mistaken for a runtime error.
        return {e.sqlState(), e.what()};
    }
    return {};
}
//---------------------------------------------------------------------------
const TypeWord integerElement = typeword::make(SqlTypeId::Integer);
const TypeWord textElement = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, Slice) {
    struct Case {
        const char* array;
        TypeWord type;
        // A lower and an upper bound for each sliced dimension, in turn.
        vector<int32_t> bounds;
        // "" for the length-0 value
        const char* expected;
        // The bounds after the call, as slice writes the range it used back into its argument.
        vector<int32_t> clamped;
    };
    // Bounds are cut to the array: 0 to 10 becomes 1 to 4. For 5 to 6 only the upper one is cut,
    // to 4, and as 5 > 4 the result is empty; -5 to 0 is left as it is. Dimensions without bounds
    // are taken whole, more bounds than dimensions give the length-0 value, and a result is
    // numbered from 1.
    const Case cases[] = {
        {"{1,2,3,4}", intArray, {2, 3}, "{2,3}", {2, 3}},
        {"{1,2,3,4}", intArray, {0, 10}, "{1,2,3,4}", {1, 4}},
        {"{1,2,3,4}", intArray, {3, 2}, "", {3, 2}},
        {"{1,2,3,4}", intArray, {5, 6}, "", {5, 4}},
        {"{1,2,3,4}", intArray, {-5, 0}, "", {-5, 0}},
        {"[0:3]={a,b,c,d}", textArray, {1, 2}, "{b,c}", {1, 2}},
        {"[-1:2]={1,2,3,4}", intArray, {-9, 0}, "{1,2}", {-1, 0}},
        {"{a,NULL,ccc,dd}", textArray, {2, 4}, "{NULL,ccc,dd}", {2, 4}},
        {"{{1,2,3},{4,5,6},{7,8,9}}", intArray, {2, 3, 2, 3}, "{{5,6},{8,9}}", {2, 3, 2, 3}},
        {"{{a,b,c},{d,e,f}}", textArray, {1, 2, 3, 3}, "{{c},{f}}", {1, 2, 3, 3}},
        {"{{1,2},{3,4}}", intArray, {1, 1}, "{{1,2}}", {1, 1}},
        {"{{1,2},{3,4}}", intArray, {2, 5}, "{{3,4}}", {2, 2}},
        {"{{{1,2},{3,4}},{{5,6},{7,8}}}", intArray, {2, 2, 2, 2}, "{{{7,8}}}", {2, 2, 2, 2}},
        {"{1,2,3}", intArray, {1, 2, 1, 2}, "", {1, 2, 1, 2}},
        {"{}", intArray, {1, 1}, "", {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        ArrayBytes array = parse(c.array, c.type);
        vector<int32_t> bounds = c.bounds;
        // The count passed is that of the bounds, 2 per dimension. slice changes them, so it gets
        // a copy of the vector in the case.
        ArrayBytes result = taken(ArrayRuntime::slice(array.value(), typeword::elementOf(c.type), bounds.data(), static_cast<uint32_t>(bounds.size())));
        if (*c.expected) {
            EXPECT_EQ(print(result, c.type), c.expected);
            EXPECT_EQ(result.bytes, parse(c.expected, c.type).bytes);
        } else {
            EXPECT_EQ(result.bytes.size(), 0u);
        }
        EXPECT_EQ(bounds, c.clamped);
    }
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, Trim) {
    struct Case {
        const char* array;
        int32_t n;
        // "" for the length-0 value
        const char* expected;
    };
    // Elements go from the end of the first dimension, so trimming 2 of three rows leaves {{1,2}}.
    // The shifted arrays come back numbered from 1, and trimming everything gives the length-0
    // value and not '{}'.
    const Case cases[] = {
        {"{1,2,3}", 0, "{1,2,3}"},
        {"{1,2,3}", 1, "{1,2}"},
        {"{1,2,3}", 3, ""},
        {"[0:2]={1,2,3}", 1, "{1,2}"},
        {"{{1,2},{3,4},{5,6}}", 2, "{{1,2}}"},
        {"[2:3][0:1]={{1,2},{3,4}}", 1, "{{1,2}}"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        ArrayBytes array = *c.array ? parse(c.array, intArray) : ArrayBytes{};
        ArrayBytes result = taken(ArrayRuntime::trim(array.value(), integerElement, c.n));
        EXPECT_EQ(*c.expected ? print(result, intArray) : result.bytes, c.expected);
    }
    // One above the size 3 and one below 0, just outside both ends of the allowed range.
    for (int32_t n : {4, -1}) {
        auto [state, message] = raisedBy([&] { ArrayRuntime::trim(parse("{1,2,3}", intArray).value(), integerElement, n); });
        EXPECT_EQ(state, "22027");
        EXPECT_NE(message.find("number of elements to trim must be between 0 and 3"), string::npos) << message;
    }
    // The length-0 value counts as 0 elements, which leaves n = 0 as the only choice.
    auto [state, message] = raisedBy([&] { ArrayRuntime::trim(ArrayBytes{}.value(), integerElement, 1); });
    EXPECT_NE(message.find("between 0 and 0"), string::npos) << message;
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, RemoveAndReplace) {
    struct Case {
        const char* array;
        TypeWord type;
        // nullopt stands for NULL, which as a search value matches the NULL elements.
        optional<string> search;
        optional<string> replacement;
        const char* removed;
        const char* replaced;
    };
    // Removing keeps the lower bound, so [3:5] less two elements is [3:3], and it gives '{}' when
    // nothing is left, where trim gives the length-0 value. The 14-byte texts are too long to be
    // kept inline, so finding them takes a comparison of the bytes they point to.
    const Case cases[] = {
        {"{1,NULL,2,1}", intArray, "1", "7", "{NULL,2}", "{7,NULL,2,7}"},
        {"{1,NULL,2,1}", intArray, nullopt, "7", "{1,2,1}", "{1,7,2,1}"},
        {"{1,2,1}", intArray, "1", nullopt, "{2}", "{NULL,2,NULL}"},
        {"[3:5]={1,2,1}", intArray, "1", "0", "[3:3]={2}", "[3:5]={0,2,0}"},
        {"{1,2}", intArray, "5", "0", "{1,2}", "{1,2}"},
        {"{1,1}", intArray, "1", "1", "{}", "{1,1}"},
        {"{a,NULL,b}", textArray, nullopt, "x", "{a,b}", "{a,x,b}"},
        {"{a,bb,a}", textArray, "a", "ccc", "{bb}", "{ccc,bb,ccc}"},
        {"{a,bb,a,\"\"}", textArray, "", "e", "{a,bb,a}", "{a,bb,a,e}"},
        {"{abcdefghijklmn,x,abcdefghijklmn}", textArray, "abcdefghijklmn", "", "{x}", "{\"\",x,\"\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        TypeWord element = typeword::elementOf(c.type);
        bool strings = c.type == textArray;
        auto slotOf = [&](const optional<string>& text) { return !text ? Slot{} : strings ? Slot::text(*text) : Slot::of(int32_t(stoi(*text))); };
        ArrayBytes array = parse(c.array, c.type);
        Slot search = slotOf(c.search);
        EXPECT_EQ(print(taken(ArrayRuntime::remove(array.value(), !c.search, element, search.bytes)), c.type), c.removed);
        // New slots are made because the calls may take strings out of theirs.
        Slot searchAgain = slotOf(c.search), replacement = slotOf(c.replacement);
        EXPECT_EQ(print(taken(ArrayRuntime::replace(array.value(), !c.search, !c.replacement, element, searchAgain.bytes, replacement.bytes)), c.type), c.replaced);
    }
    // Replacing in more dimensions keeps the shape
    Slot two = Slot::of(int32_t(2)), nine = Slot::of(int32_t(9));
    EXPECT_EQ(print(taken(ArrayRuntime::replace(parse("[0:1][1:2]={{1,2},{2,1}}", intArray).value(), false, false, integerElement, two.bytes, nine.bytes)), intArray), "[0:1][1:2]={{1,9},{9,1}}");
    // Removing works on one dimension only; no elements give no elements
    auto [state, message] = raisedBy([&] { ArrayRuntime::remove(parse("{{1}}", intArray).value(), false, integerElement, two.bytes); });
    EXPECT_EQ(state, "XX000");
    EXPECT_NE(message.find("not implemented yet"), string::npos);
    EXPECT_EQ(taken(ArrayRuntime::remove(ArrayBytes{}.value(), false, integerElement, two.bytes)).bytes, "");
    EXPECT_EQ(taken(ArrayRuntime::replace(ArrayBytes{}.value(), false, false, integerElement, two.bytes, nine.bytes)).bytes, "");
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, TemporaryArgumentsAreReleased) {
    // One long temporary argument per call, given back also when an error is
    // raised; calls without a result, as a result may take the freed block
    ArrayBytes texts = parse("{abcdefghijklmnop,b,abcdefghijklmnop}", textArray), ints = parse("{1,2,3,4,5}", intArray), square = parse("{{1,2},{3,4}}", intArray);
    // Runs a call on a temporary copy of the bytes and checks that its block was given back.
    // Swallowing the exception lets one check cover calls that return and calls that raise; the
    // error itself is not examined here.
    auto expectReleased = [&](const string& bytes, auto call) {
        RuntimeString value = RuntimeString::createCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Temporary);
        // Noted before the call, which takes the value over and frees its block.
        const void* block = value.data();
        try {
            call(value);
        } catch (const RuntimeException&) {
        }
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(bytes.size())));
    };
    // The text b has one byte and is kept inline, so its slot does not depend on the std::string
    // that ends with this line.
    Slot one = Slot::of(int32_t(1)), b = Slot::text("b");
    int32_t out = 0;
    expectReleased(texts.bytes, [&](RuntimeString v) { EXPECT_FALSE(ArrayRuntime::position(v, false, textElement, b.bytes, 1, &out)); });
    // compare gets the temporary once on each side, as both arguments have to be released.
    expectReleased(ints.bytes, [&](RuntimeString v) { EXPECT_EQ(ArrayRuntime::compare(ints.value(), v, integerElement), 0); });
    expectReleased(ints.bytes, [&](RuntimeString v) { EXPECT_EQ(ArrayRuntime::compare(v, ints.value(), integerElement), 0); });
    expectReleased(ints.bytes, [&](RuntimeString v) { EXPECT_TRUE(ArrayRuntime::contains(ints.value(), v, integerElement)); });
    expectReleased(ints.bytes, [&](RuntimeString v) { EXPECT_TRUE(ArrayRuntime::overlaps(v, ints.value(), integerElement)); });
    // 9 exceeds the 5 elements, so the release has to happen on the way out of an error. The two
    // calls on square raise as well, because of its two dimensions.
    expectReleased(ints.bytes, [&](RuntimeString v) { ArrayRuntime::trim(v, integerElement, 9); });
    expectReleased(square.bytes, [&](RuntimeString v) { ArrayRuntime::positions(v, false, integerElement, one.bytes); });
    expectReleased(square.bytes, [&](RuntimeString v) { ArrayRuntime::remove(v, false, integerElement, one.bytes); });
    // A string search value is moved out of its slot
    string search = "abcdefghijklmnop";
    // The search starts at subscript 2 and so finds the text at 3. The text has 16 bytes and thus
    // a block of its own, which position has to free, leaving zeros in the slot.
    expectReleased(search, [&](RuntimeString v) {
        Slot slot;
        memcpy(slot.bytes, &v, sizeof(v));
        EXPECT_FALSE(ArrayRuntime::position(texts.value(), false, textElement, slot.bytes, 2, &out));
        EXPECT_EQ(out, 3);
        EXPECT_EQ(slot.bytes[0] | slot.bytes[15], 0);
    });
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, ArrayToString) {
    struct Case {
        const char* array;
        TypeWord type;
        const char* delimiter;
        const char* nullText;
        const char* expected;
    };
    const TypeWord doubleArray = typeword::arrayOf(typeword::make(SqlTypeId::Double));
    const TypeWord numericArray = typeword::arrayOf(typeword::make(SqlTypeId::Numeric, 10, 2));
    // An empty null text still takes part and gives "1,,3", while a null pointer leaves the
    // element out together with its delimiter and gives "1,3". Dimensions are flattened in storage
    // order. The numeric type with scale 2 prints 1.5 as 1.50.
    const Case cases[] = {
        {"{1,NULL,3}", intArray, ",", "*", "1,*,3"},
        {"{1,NULL,3}", intArray, ",", "", "1,,3"},
        {"{{1,2},{3,4}}", intArray, " - ", "", "1 - 2 - 3 - 4"},
        {R"({"a b",NULL,"",c})", textArray, "|", "N", "a b|N||c"},
        {"{1.5,-2,1e20}", doubleArray, ";", "", "1.5;-2;1e+20"},
        {"{1.5,-2}", numericArray, ",", "", "1.50,-2.00"},
        {"{}", intArray, ",", "x", ""},
        {"", intArray, ",", "x", ""},
        // Without a null text NULL elements are left out, delimiters too
        {"{1,NULL,3}", intArray, ",", nullptr, "1,3"},
        {"{NULL,NULL,3,NULL}", intArray, ",", nullptr, "3"},
        {"{NULL}", intArray, ",", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        ArrayBytes array = *c.array ? parse(c.array, c.type) : ArrayBytes{};
        // nullMarker stands for an SQL NULL, which has to be told from an empty text.
        RuntimeString nullText = c.nullText ? persistent(c.nullText) : RuntimeString::nullMarker;
        RuntimeString text = ArrayRuntime::arrayToString(array.value(), persistent(c.delimiter), nullText, typeword::elementOf(c.type));
        EXPECT_EQ(text.view(), c.expected);
        RuntimeString::releaseTemporary(text);
    }
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, ArrayToStringGrowsInThePool)
// Memory for a long text that the system refuses raises 53200
{
    if (!operatortest::memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    string text = "{1";
    for (int i = 1; i < 65536; ++i) text += ",1";
    text += "}";
    ArrayBytes array = parse(text, intArray);
    // 64 Ki elements between delimiters of 1,000 bytes: 64 MiB of text, under 48 MiB
    auto join = [&](size_t delimiter) {
        // The limit is 48 * 2^20 bytes. 65,535 delimiters of 1,000 bytes exceed it, while with 100
        // bytes each the text is about 6.6 million bytes long and fits.
        return operatortest::runUnderMemoryLimit(uint64_t(48) << 20, [&] { ArrayRuntime::arrayToString(array.value(), persistent(string(delimiter, ';')), RuntimeString::nullMarker, typeword::elementOf(intArray)); });
    };
    EXPECT_EQ(join(1000), operatortest::LimitedOutcome::OutOfMemory);
    EXPECT_EQ(join(100), operatortest::LimitedOutcome::Returned);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, StringToArray) {
    struct Case {
        const char* text;
        // nullopt for the character split
        optional<string> delimiter;
        const char* nullText;
        const char* expected;
    };
    // Delimiters are matched from the left without overlap: "aaa" split at "aa" gives "" and "a".
    // An empty null text turns no field into NULL, and an empty delimiter keeps the whole text as
    // one element, even if it equals the null text. The character split goes by UTF-8 characters,
    // so the bytes C3 A9 form one element. An empty text gives '{}' there, but one empty element
    // with a delimiter.
    const Case cases[] = {
        {"a,b,,c", ",", "", R"({a,b,"",c})"},
        {"a,b,,c", ",", "b", R"({a,NULL,"",c})"},
        {"a||b", "||", "", "{a,b}"},
        {"aaa", "aa", "", R"({"",a})"},
        {",", ",", "", R"({"",""})"},
        {"", ",", "", R"({""})"},
        {"abc", "", "abc", "{abc}"},
        {"a b", "", "", R"({"a b"})"},
        {"abc", nullopt, "b", "{a,NULL,c}"},
        {"h\xC3\xA9!", nullopt, "\xC3\xA9", "{h,NULL,!}"},
        {"\xE6\x97\xA5x", nullopt, "", "{\xE6\x97\xA5,x}"},
        {"", nullopt, "", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RuntimeString built = c.delimiter ? ArrayRuntime::stringToArray(persistent(c.text), persistent(*c.delimiter), persistent(c.nullText)) : ArrayRuntime::charsToArray(persistent(c.text), persistent(c.nullText));
        ArrayBytes array = taken(built);
        EXPECT_EQ(print(array, textArray), c.expected);
        EXPECT_EQ(array.bytes, parse(c.expected, textArray).bytes);
    }
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, StringToArrayCostsItsResultOnly)
// Many short fields are counted first and written in place: no copy of
// them outside the pool beside the result
{
    if (!operatortest::memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    // 8 Mi + 1 empty fields: a 33 MiB array
    const string commas(size_t(8) << 20, ','), characters(size_t(8) << 20, 'x');
    // For each field the array holds a 4-byte end offset and one bitmap bit, 32 MiB and 1 MiB in
    // total. The character split adds 8 MiB of text, about 41 MiB together. Both fit under the
    // limit of 56 MiB, but a second set of offsets would not.
    auto split = [&](bool byCharacter) {
        return operatortest::runUnderMemoryLimit(uint64_t(56) << 20, [&] {
            RuntimeString array = byCharacter ? ArrayRuntime::charsToArray(persistent(characters), persistent("")) : ArrayRuntime::stringToArray(persistent(commas), persistent(","), persistent(""));
            // 8 Mi commas separate one field more than there are commas, which !byCharacter adds
            // as 1. A wrong count ends the process through _exit, so Returned also vouches for the
            // number of elements.
            if (ArrayRuntime::cardinality(array) != (uint32_t(8) << 20) + !byCharacter) _exit(3);
        });
    };
    EXPECT_EQ(split(false), operatortest::LimitedOutcome::Returned);
    EXPECT_EQ(split(true), operatortest::LimitedOutcome::Returned);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, EditedArraysCostTheirResultOnly)
// Removing, replacing, finding and slicing count the result first and write
// it in place: no copy of the elements outside the pool beside it
{
    if (!operatortest::memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    // 4 Mi integers 1: a 16 MiB array
    string text = "{1";
    for (uint32_t i = 1; i < (uint32_t(4) << 20); ++i) text += ",1";
    text += "}";
    ArrayBytes array = parse(text, intArray);
    // 2 does not occur in the array, so removing it keeps every element, while replace and
    // positions look for 1 and meet it everywhere.
    Slot one = Slot::of(int32_t(1)), two = Slot::of(int32_t(2));
    const uint32_t total = uint32_t(4) << 20;
    auto cardinalityOf = [](RuntimeString value) { return ArrayRuntime::cardinality(value); };
    std::function<uint32_t()> edits[] = {
        [&] { return cardinalityOf(ArrayRuntime::remove(array.value(), false, integerElement, two.bytes)); },
        [&] { return cardinalityOf(ArrayRuntime::replace(array.value(), false, false, integerElement, one.bytes, two.bytes)); },
        [&] { return cardinalityOf(ArrayRuntime::positions(array.value(), false, integerElement, one.bytes)); },
        [&] {
            // One element less than the array has, so that there is something to cut. The 1 added
            // to the count brings it back to total for the common check below.
            int32_t bounds[2] = {1, int32_t(total - 1)};
            return cardinalityOf(ArrayRuntime::slice(array.value(), integerElement, bounds, 2)) + 1;
        },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(i);
        // A result holds about 4 Mi integers of 4 bytes and a bitmap bit for each, some 16.5 MiB,
        // under a limit of 40 MiB.
        EXPECT_EQ(operatortest::runUnderMemoryLimit(uint64_t(40) << 20, [&] {
            if (edits[i]() != total) _exit(3);
        }),
                  operatortest::LimitedOutcome::Returned);
    }
}
//---------------------------------------------------------------------------
/// The sign of a number
int signOf(int64_t value) { return (value > 0) - (value < 0); }
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, Compare) {
    struct Case {
        const char* a;
        const char* b;
        TypeWord type;
        int sign;
    };
    const TypeWord doubleArray = typeword::arrayOf(typeword::make(SqlTypeId::Double));
    // Integers compare as numbers and not as text: 2 is below 10. NULL is above a value and equal
    // to NULL. If the elements are equal up to the shorter end, more dimensions win over more
    // elements, so {{1}} is above {1,2}; with the same elements, two rows are above one. Lower
    // bounds do not count. Texts compare by unsigned bytes, C3 being above the 7A of z.
    const Case cases[] = {
        {"{1,2}", "{1,2,3}", intArray, -1},
        {"{1,2,3}", "{1,2}", intArray, 1},
        {"{{1}}", "{1,2}", intArray, 1},
        {"{NULL}", "{1}", intArray, 1},
        {"{1}", "{NULL}", intArray, -1},
        {"{1,NULL}", "{1,NULL}", intArray, 0},
        {"[0:1]={1,2}", "{1,2}", intArray, 0},
        {"{-1}", "{1}", intArray, -1},
        {"{2,1}", "{10,0}", intArray, -1},
        {"{{1,2},{3,4}}", "{{1,2,3,4}}", intArray, 1},
        {"{}", "{1}", intArray, -1},
        {"{a}", "{ab}", textArray, -1},
        {"{b}", "{ab}", textArray, 1},
        {"{\xC3\xA9}", "{z}", textArray, 1},
        {"{x,\"\"}", "{x,NULL}", textArray, -1},
        // Equal values with different bytes go on to the next element
        {"{-0,1}", "{0,2}", doubleArray, -1},
        {"{0,1}", "{-0,1}", doubleArray, 0},
        {"{-0.5}", "{0.25}", doubleArray, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.a) + " vs " + c.b);
        ArrayBytes a = parse(c.a, c.type), b = parse(c.b, c.type);
        // Only the sign is checked, as the cases state an order and not a distance.
        EXPECT_EQ(signOf(ArrayRuntime::compare(a.value(), b.value(), typeword::elementOf(c.type))), c.sign);
    }
    // The length-0 value and '{}' (one empty dimension) are the same empty array
    EXPECT_EQ(ArrayRuntime::compare(ArrayBytes{}.value(), parse("{}", intArray).value(), integerElement), 0);
    EXPECT_EQ(signOf(ArrayRuntime::compare(parse("{}", intArray).value(), parse("{1}", intArray).value(), integerElement)), -1);
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, ContainsAndOverlaps) {
    struct Case {
        const char* a;
        const char* b;
        TypeWord type;
        bool contains;
        bool overlaps;
    };
    // Order, duplicates and dimensions play no part: {4,1,1} is contained in a 2 by 2 array. NULL
    // matches nothing, not even NULL, so {NULL,1} does not contain itself but overlaps itself
    // through the 1. It must not be taken for 0 or an empty text either. An empty second array is
    // contained but overlaps nothing.
    const Case cases[] = {
        {"{1,2,3}", "{3,1}", intArray, true, true},
        {"{1,2,3}", "{3,4}", intArray, false, true},
        {"{1,2}", "{5}", intArray, false, false},
        {"{x,y}", "{y,x}", textArray, true, true},
        {"{x,y}", "{y}", textArray, true, true},
        {"{{1,2},{3,4}}", "{4,1,1}", intArray, true, true},
        {"{1}", "{}", intArray, true, false},
        {"{}", "{1}", intArray, false, false},
        {"{0,1}", "{NULL}", intArray, false, false},
        {"{NULL,1}", "{NULL,1}", intArray, false, true},
        {"{NULL}", "{0}", intArray, false, false},
        {R"({"",a})", "{NULL}", textArray, false, false},
        {"{NULL,a}", R"({""})", textArray, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.a) + " and " + c.b);
        ArrayBytes a = parse(c.a, c.type), b = parse(c.b, c.type);
        EXPECT_EQ(ArrayRuntime::contains(a.value(), b.value(), typeword::elementOf(c.type)), c.contains);
        EXPECT_EQ(ArrayRuntime::overlaps(a.value(), b.value(), typeword::elementOf(c.type)), c.overlaps);
    }
    EXPECT_TRUE(ArrayRuntime::contains(ArrayBytes{}.value(), ArrayBytes{}.value(), integerElement));
}
//---------------------------------------------------------------------------
TEST_F(ArrayRuntimeTest, PositionAndPositions) {
    struct Case {
        const char* array;
        TypeWord type;
        optional<string> search;
        int32_t start;
        // nullopt for NULL
        optional<int32_t> position;
        const char* positions;
    };
    // The start and the results are subscripts and not offsets: in [0:3]={1,2,1,1} the search for
    // 1 from subscript 1 gives 2. A start below the lower bound begins at the first element, and
    // one past the end finds nothing. Unlike in contains, a NULL search value finds NULL elements,
    // while an empty text does not. positions takes no start and gives '{}' without a match.
    const Case cases[] = {
        {"{a,b,a}", textArray, "a", 2, 3, "{1,3}"},
        {"{a,b,a}", textArray, "a", 4, nullopt, "{1,3}"},
        {"{a,b,a}", textArray, "a", -7, 1, "{1,3}"},
        {"{a,NULL,\"\"}", textArray, "", 1, 3, "{3}"},
        {"{a,NULL}", textArray, "", 1, nullopt, "{}"},
        {"{1,NULL}", intArray, nullopt, 1, 2, "{2}"},
        {"{0,NULL}", intArray, "0", 1, 1, "{1}"},
        {"[0:3]={1,2,1,1}", intArray, "1", 1, 2, "{0,2,3}"},
        {"[0:3]={1,2,1,1}", intArray, "1", 0, 0, "{0,2,3}"},
        {"{5,6}", intArray, "7", 1, nullopt, "{}"},
        {"", intArray, "7", 1, nullopt, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        TypeWord element = typeword::elementOf(c.type);
        auto slotOf = [&] { return !c.search ? Slot{} : c.type == textArray ? Slot::text(*c.search) : Slot::of(int32_t(stoi(*c.search))); };
        ArrayBytes array = *c.array ? parse(c.array, c.type) : ArrayBytes{};
        Slot search = slotOf();
        // A value that no case expects, so a call that reports a position without storing it is
        // noticed.
        int32_t out = -99;
        bool isNull = ArrayRuntime::position(array.value(), !c.search, element, search.bytes, c.start, &out);
        EXPECT_EQ(isNull ? nullopt : optional<int32_t>(out), c.position);
        Slot again = slotOf();
        ArrayBytes found = taken(ArrayRuntime::positions(array.value(), !c.search, element, again.bytes));
        EXPECT_EQ(print(found, intArray), c.positions);
        // The list of positions is itself numbered from 1, also when the searched array starts at
        // 0.
        EXPECT_EQ(found.bytes, parse(c.positions, intArray).bytes);
    }
    // The search value 1 occurs in both arrays, so it is the number of dimensions that is refused
    // and not a missing match.
    for (const char* shape : {"{{1}}", "{{{1,2}}}"}) {
        Slot one = Slot::of(int32_t(1));
        int32_t out;
        EXPECT_EQ(raisedBy([&] { ArrayRuntime::position(parse(shape, intArray).value(), false, integerElement, one.bytes, 1, &out); }).first, "0A000");
        EXPECT_EQ(raisedBy([&] { ArrayRuntime::positions(parse(shape, intArray).value(), false, integerElement, one.bytes); }).first, "0A000");
    }
}
//---------------------------------------------------------------------------
TEST(ArrayRuntimeDescriptors, RegisteredUnderTheirKeys) {
    using D = ArrayRuntime::Descriptors;
    // The descriptors are passed by address and no array function is called through them here; the
    // check concerns their registration under the name ArrayRuntime.
    typetest::expectRegistered("ArrayRuntime", {&D::input, &D::output, &D::accessArray, &D::accessArrayStringByPosition, &D::appendArray, &D::appendElement, &D::arrayToString, &D::cardinality, &D::compare, &D::concatSwitch, &D::contains, &D::dims, &D::fill, &D::length, &D::lowerbound, &D::ndims, &D::overlaps, &D::position, &D::positions, &D::prependArray, &D::prependElement, &D::remove, &D::replace, &D::slice, &D::stringToArray, &D::trim, &D::charsToArray, &D::upperbound});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
