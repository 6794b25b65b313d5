/*
 * Checks the generated code of the SQL pattern functions by running it on literal values and
 * comparing results, result types and error states. The helper call looks up the function for the
 * argument types, packs a CallState and hands emitCall to evaluateValueOperation as the callback
 * that emits the code. Its marks decide which arguments the generator sees as constants, so one
 * text and pattern can take both the compile-time and the per-row path. The naming test goes
 * around call: it builds a function by hand and searches its dump.
 */
#include "cts/codegen/types/TextPatterns.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textpatternstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A generated n-ary call as the expression translator makes it
struct CallState {
    /// The function
    const NaryFunction* function;
    /// The result type
    TypeWord resultType;
    /// The literals of the constant arguments, empty values for the others
    vector<Value> constants;
    /// The collation, null for none
    const Collation* collation;
    /// The program's text dump, when asked for
    string* dump = nullptr;
};
//---------------------------------------------------------------------------
/// Emits the function with its state: reserved, initialised, used and destroyed
void emitCall(void* state, SQLValue* arguments, SQLValue& output) {
    auto* s = static_cast<CallState*>(state);
    CodeGen& codegen = *output.codegen;
    auto count = static_cast<uint32_t>(s->constants.size());
    // The size may depend on the constants, so the same constants and count go to every step
    // below. Zero means that the function keeps no state.
    uint32_t size = s->function->stateSize(s->constants.data(), count);
    optional<IRVariable> variable;
    IRPtr pointer;
    // The state is a byte array in the generated program, initialised before generate emits its
    // use. The optional keeps the variable alive until after the cleanup has been emitted.
    if (size) {
        variable.emplace(codegen, IRType::makeArray(IRType(IRTypeKind::Int8), size), "state");
        pointer = variable->pointer();
        s->function->initState(codegen, pointer, s->constants.data(), count);
    }
    // Without state a null pointer is passed, since pointer was then never set.
    s->function->generate(output, codegen, arguments, count, s->resultType, s->constants.data(), count, variable ? &pointer : nullptr, 0, 2, s->collation);
    // Emitted after the use and under the same condition as initState, so the two stay paired.
    if (variable) s->function->finishState(codegen, pointer, s->constants.data(), count);
    if (s->dump) {
        StringOutputStream stream;
        codegen.dumpProgramTo(&stream, false);
        *s->dump = stream.str();
    }
}
//---------------------------------------------------------------------------
/// A borrowed run-time string of a text
RuntimeString runtimeString(const string& text) {
    // The bytes stay with text, so the string passed in must outlive the result.
    return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Borrowed);
}
//---------------------------------------------------------------------------
/// Runs generated pattern functions inside a transaction
class TextPatternsTest : public ::testing::Test {
    protected:
    // Declared before scope, which points to it: members are destroyed in reverse order, so the
    // scope ends while the transaction still exists.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// The generated operation on the arguments; constant marks the arguments passed as literals
    static Value call(uint32_t operation, vector<Value> arguments, vector<bool> constant, const Collation* collation = nullptr, string* dump = nullptr) {
        vector<TypeWord> types, parameters;
        for (const Value& argument : arguments) types.push_back(argument.type);
        const NaryFunction& function = requireNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
        CallState state{&function, function.resultType(parameters.data(), static_cast<uint32_t>(parameters.size())), {}, collation, dump};
        // An empty Value marks an argument as not constant. Surplus marks are ignored and missing
        // ones count as variable, so {} makes every argument variable and {false, true, true} also
        // fits a two-argument call.
        for (size_t i = 0; i < arguments.size(); ++i) state.constants.push_back(i < constant.size() && constant[i] ? arguments[i] : Value());
        return evaluateValueOperation(state.resultType, static_cast<uint32_t>(arguments.size()), arguments.data(), &emitCall, &state, 0);
    }
};
//---------------------------------------------------------------------------
/// Texts to match: empty, short, long, Unicode
vector<string> textGrid() {
    // The literal with the umlaut is split because a hex escape swallows all hex digits that
    // follow, and b and c are hex digits.
    return {"", "a", "abc", "aXc", "ac", "abbc", "a%c", "a\\bc", "\xC3\xA4" "bc", "xabcx", string(40, 'a') + "bc", "ABC"};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TextPatternsSegments, CutAtEveryPercent) {
    struct Case {
        const char* pattern;
        vector<string> segments;
        bool underscore;
    };
    // A run of percent signs cuts once, so there is one segment more than there are runs: %abc%
    // has two runs and gives three segments, a%%b has one and gives two. Empty segments at the
    // ends are kept, and the empty pattern still gives one.
    Case cases[] = {{"%abc%", {"", "abc", ""}, false}, {"a%%b", {"a", "b"}, false}, {"%%a", {"", "a"}, false}, {"a%%", {"a", ""}, false}, {"%", {"", ""}, false}, {"abc", {"abc"}, false}, {"a_%", {"a_", ""}, true}, {"", {""}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Starts as true, so the cases expecting false prove that likeSegments also clears the
        // flag.
        bool underscore = true;
        vector<string_view> segments = likeSegments(c.pattern, underscore);
        EXPECT_EQ(vector<string>(segments.begin(), segments.end()), c.segments);
        EXPECT_EQ(underscore, c.underscore);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextPatternsTest, LikeAgreesWithTheRunTimeMatcher) {
    // Constant patterns take the compile-time forms, the others TextRuntime::like
    vector<string> patterns = {"", "abc", "a_c", "a%c", "a_%", "%", "%%", "%b%", "_", "__", "a\\bc", "%c", "a%", "_bc", "%a%a%", "a%b%c"};
    for (const string& text : textGrid())
        for (const string& pattern : patterns) {
            SCOPED_TRACE("'" + text + "' LIKE '" + pattern + "'");
            // The run-time matcher supplies the expected value, so this loop proves agreement
            // between the two and nothing beyond it.
            bool expected = TextRuntime::like(runtimeString(text), runtimeString(pattern), RuntimeString{});
            for (bool constant : {false, true}) EXPECT_EQ(call(operation::Like, {Value::makeText(nullableText, text), Value::makeText(textType, pattern)}, {false, constant}).getBool(), expected) << constant;
            // The escape ! occurs in no text or pattern of this test, so naming it must not change
            // the result.
            EXPECT_EQ(call(operation::Like, {Value::makeText(nullableText, text), Value::makeText(textType, pattern), Value::makeText(textType, "!")}, {false, true, true}).getBool(), expected);
        }
    for (const string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        EXPECT_TRUE(call(operation::Like, {Value::makeNull(nullableText), Value::makeText(textType, pattern)}, {false, true}).isNull);
        EXPECT_TRUE(call(operation::Like, {Value::makeText(nullableText, "a"), Value::makeNull(nullableText)}, {false, false}).isNull);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextPatternsTest, LikeProgramsAreNamedApartFromTheirPattern) {
    // The pattern is user text; the program's global has a fixed name of its own
    auto dumpOf = [](const char* pattern) {
        CodeGen codegen(true);
        IRValue text;
        FunctionBuilder::Parameter parameters[] = {{"text", IRType(IRTypeKind::Data128), &text}};
        FunctionBuilder builder(codegen, FunctionName("match", 1), IRType(IRTypeKind::Bool), parameters, 1, FunctionKind::Plain);
        TypeWord types[2] = {textType, textType};
        vector<TypeWord> parameterTypes;
        const NaryFunction& like = requireNaryFunction(operation::Like, types, 2, parameterTypes);
        Value constants[2] = {Value(), Value::makeText(textType, pattern)};
        // The pattern is given twice: as a generated value among the arguments and as a literal in
        // constants, where the function can read it while generating. The text has an empty Value
        // there.
        SQLValue arguments[2] = {SQLValue{&codegen, text.id, SQLValue::noValue, textType, 1}, sqlConstant(codegen, constants[1])};
        SQLValue result;
        like.generate(result, codegen, arguments, 2, boolType, constants, 2, nullptr, 0, 2, nullptr);
        codegen.returnValue(IRValue(&codegen, result.value));
        StringOutputStream stream;
        codegen.dumpProgramTo(&stream, false);
        return stream.str();
    };
    string dump = dumpOf("x%y \"quoted\" name%z");
    EXPECT_NE(dump.find("likeprogram"), string::npos) << dump;
    // An equals sign right after this piece of the pattern would show that user text had become
    // the name of a definition.
    EXPECT_EQ(dump.find("quoted\" name ="), string::npos) << dump;
    EXPECT_NE(dump.find("likeProgram"), string::npos) << dump;
    // Without a percent sign the pattern is a single segment, so one comparison that knows
    // underscores is enough and no program may appear.
    dump = dumpOf("a_c");
    EXPECT_NE(dump.find("compareEqWithUnderscore"), string::npos) << dump;
    EXPECT_EQ(dump.find("likeprogram"), string::npos) << dump;
    dump = dumpOf("a_%c");
    EXPECT_NE(dump.find("likeProgramWithUnderscore"), string::npos) << dump;
    // The empty pattern matches just the empty text, so the length alone can decide.
    dump = dumpOf("");
    EXPECT_NE(dump.find("byteLength"), string::npos) << dump;
}
//---------------------------------------------------------------------------
TEST_F(TextPatternsTest, EscapesAndCollations) {
    Value text = Value::makeText(textType, "a%c"), other = Value::makeText(textType, "abc");
    // The pattern asks for a real percent sign: a%c fits, while abc would fit only if the escaped
    // sign still acted as a wildcard.
    Value pattern = Value::makeText(textType, "a!%c"), escape = Value::makeText(textType, "!");
    EXPECT_TRUE(call(operation::Like, {text, pattern, escape}, {false, true, true}).getBool());
    EXPECT_FALSE(call(operation::Like, {other, pattern, escape}, {false, false, false}).getBool());
    try {
        call(operation::Like, {text, pattern, Value::makeText(textType, "!!")}, {false, false, false});
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "22019");
    }
    // The same text and pattern run with and without this collation below, so a different result
    // can come from nothing else.
    Collation caseInsensitive = parseCollationName("en_US_CI");
    EXPECT_TRUE(call(operation::Like, {Value::makeText(textType, "ABC"), Value::makeText(textType, "a%c")}, {false, true}, &caseInsensitive).getBool());
    EXPECT_FALSE(call(operation::Like, {Value::makeText(textType, "ABC"), Value::makeText(textType, "a%c")}, {false, true}).getBool());
    EXPECT_TRUE(call(operation::ILike, {Value::makeText(textType, "ABC"), Value::makeText(textType, "a%c")}, {false, true}).getBool());
    EXPECT_TRUE(call(operation::StartsWith, {Value::makeText(textType, "ABCdef"), Value::makeText(textType, "abc")}, {false, true}, &caseInsensitive).getBool());
    EXPECT_FALSE(call(operation::StartsWith, {Value::makeText(textType, "ABCdef"), Value::makeText(textType, "abc")}, {false, true}).getBool());
    EXPECT_TRUE(call(operation::StartsWith, {Value::makeText(textType, "abcdef"), Value::makeText(textType, "abc")}, {false, false}).getBool());
    EXPECT_TRUE(call(operation::StartsWith, {Value::makeNull(nullableText), Value::makeText(textType, "abc")}, {false, false}).isNull);
}
//---------------------------------------------------------------------------
TEST_F(TextPatternsTest, SimilarAndRegularExpressions) {
    struct Case {
        uint32_t operation;
        const char* text;
        const char* pattern;
        const char* escape;
        bool match;
    };
    // SIMILAR has to cover the whole text, so a+ rejects aab, while the regular expressions
    // search: b. is found inside xxabcxx. The escape makes the plus sign literal, so a!+ matches
    // a+ and not aa. The text of the last case has three bytes but two characters, and ^.b$ fits
    // because the dot takes a whole character.
    Case cases[] = {
        {operation::Similar, "aaa", "a+", nullptr, true},
        {operation::Similar, "aab", "a+", nullptr, false},
        {operation::Similar, "abc", "(a|x)%", nullptr, true},
        {operation::Similar, "a+", "a!+", "!", true},
        {operation::Similar, "aa", "a!+", "!", false},
        {operation::Regex, "xxabcxx", "b.", nullptr, true},
        {operation::Regex, "xxABCxx", "b.", nullptr, false},
        {operation::RegexCaseInsensitive, "xxABCxx", "b.", nullptr, true},
        {operation::Regex, "", "^$", nullptr, true},
        {operation::Regex, "\xC3\xA4" "b", "^.b$", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.text) + " ~ " + c.pattern);
        vector<Value> arguments = {Value::makeText(nullableText, c.text), Value::makeText(textType, c.pattern)};
        // Without an escape there are two arguments, and the third mark of the calls below is
        // ignored.
        if (c.escape) arguments.push_back(Value::makeText(textType, c.escape));
        // Compiled once into the state, with a variable escape per row, and per row
        EXPECT_EQ(call(c.operation, arguments, {false, true, true}).getBool(), c.match);
        if (c.escape) EXPECT_EQ(call(c.operation, arguments, {false, true, false}).getBool(), c.match);
        EXPECT_EQ(call(c.operation, arguments, {false, false, false}).getBool(), c.match);
        arguments[0] = Value::makeNull(nullableText);
        EXPECT_TRUE(call(c.operation, arguments, {false, true, true}).isNull);
    }
    // The unclosed group cannot be compiled, and the error has to reach the caller as an exception
    // with this state.
    try {
        call(operation::Regex, {Value::makeText(textType, "a"), Value::makeText(textType, "(")}, {false, true});
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "2201B");
    }
}
//---------------------------------------------------------------------------
TEST_F(TextPatternsTest, RegexpFunctions) {
    Value text = Value::makeText(textType, "one two three"), pattern = Value::makeText(textType, "t(w)o");
    // The pattern matches two and its first group holds w, so the replacement, <\1> once C++ has
    // read it, becomes <w>.
    Value replaced = call(operation::RegexpReplace, {text, pattern, Value::makeText(textType, "<\\1>")}, {false, false, false});
    EXPECT_EQ(replaced.text, "one <w> three");
    EXPECT_EQ(call(operation::RegexpReplace, {text, Value::makeText(textType, "e"), Value::makeText(textType, "E"), Value::makeText(textType, "g")}, {}).text, "onE two thrEE");
    EXPECT_TRUE(call(operation::RegexpReplace, {Value::makeNull(nullableText), pattern, Value::makeText(textType, "x")}, {}).isNull);
    EXPECT_FALSE(call(operation::RegexpMatch, {text, pattern}, {}).isNull);
    EXPECT_TRUE(call(operation::RegexpMatch, {text, Value::makeText(textType, "four")}, {}).isNull);
    // RegexpMatch refuses the g flag that RegexpReplace accepts above.
    try {
        call(operation::RegexpMatch, {text, pattern, Value::makeText(textType, "g")}, {});
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "42601");
    }
    vector<TypeWord> parameters;
    TypeWord types[2] = {nullableText, textType};
    const NaryFunction& split = requireNaryFunction(operation::RegexpSplitToArray, types, 2, parameters);
    // The elements of the array are as nullable as the text being split.
    EXPECT_EQ(split.resultType(parameters.data(), 2), typeword::arrayOf(nullableText));
    types[0] = textType;
    // Repeated for its effect on parameters, which it fills for the new types; split is still the
    // function asked.
    requireNaryFunction(operation::RegexpSplitToArray, types, 2, parameters);
    EXPECT_EQ(split.resultType(parameters.data(), 2), typeword::arrayOf(textType));
    // The elements are nullable even for a text that is not. The lookup fills parameters before
    // parameters.data() is read, as C++17 evaluates the object before the arguments.
    EXPECT_EQ(requireNaryFunction(operation::RegexpMatch, types, 2, parameters).resultType(parameters.data(), 2), typeword::arrayOf(nullableText));
    // One argument is too few, which findNaryFunction reports with a null pointer and not an
    // exception.
    EXPECT_EQ(findNaryFunction(operation::Regex, types, 1, parameters), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
