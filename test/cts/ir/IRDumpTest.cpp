/*
 * Builds small IR programs in memory and compares their text, JSON, coloured and annotated dumps
 * with expected strings. DumpProgram is the shared sample: it stores ids from its create calls, so
 * the expected output can be composed both for programs that keep names and for those that print
 * ids instead. textOf and jsonOf turn a program into a string, and checkAnnotatedLines prints
 * through a LineAnnotator and checks the line numbers it was handed. The colour tests share the
 * global usecolor setting, so a test that needs a certain value sets it through UseColorScope,
 * which puts the default back.
 */
#include "IRTestSupport.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irdumptest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int32(IRTypeKind::Int32), int64(IRTypeKind::Int64);
//---------------------------------------------------------------------------
/// A run-time function for declarations
int64_t runtimeFoo(int32_t value) { return value; }
//---------------------------------------------------------------------------
/// A program with two globals, a declared run-time function and a function
/// f(int32 x, int32 x) with a variable and two blocks
struct DumpProgram {
    IRProgram program;
    uint32_t message, escaped, declared, parameter, x, x0, variable, sum, total, result, entry, exit;

    // The order of the calls fixes the expected output: instructions go into the block last given
    // to setInsertBlock, and a name that is already taken gets a number appended. The second
    // parameter x thus becomes x0 and the first add x1.
    explicit DumpProgram(bool keepNames) : program(keepNames) {
        message = program.createGlobal("msg", "a\n\"", 3);
        escaped = program.createGlobal("msg", "\\x\xc8", 3);
        IRFunction::Parameter runtimeParameters[] = {{int32, "p"}};
        // The mangled name is printed as talvo::foo() in both dumps. The function address makes
        // this a declaration, so the text dump gives it a single line and no body.
        declared = program.createFunction("_ZN5talvo3fooEv", int64, runtimeParameters, 1, 1, reinterpret_cast<const void*>(&runtimeFoo), nullptr, 0);
        parameter = program.function(declared).arguments[0];
        IRFunction::Parameter parameters[] = {{int32, "x"}, {int32, "x"}};
        uint32_t f = program.createFunction("f", int32, parameters, 2, 1, nullptr, nullptr, 0);
        x = program.function(f).arguments[0];
        x0 = program.function(f).arguments[1];
        variable = program.createFunctionVar(f, int64, "v");
        entry = program.createBlock(f, "entry");
        exit = program.createBlock(f, "exit");
        program.setInsertBlock(entry);
        sum = program.createAdd(x, x0, "x");
        // The requested name x0 already belongs to the second parameter, so a number is appended
        // to it in turn: x0 and 2 give x02.
        total = program.createAdd(sum, program.constInt32(5), "x0");
        program.createStore(int64, program.constInt64(7), variable, nullptr, 0);
        result = program.createCall(declared, &total, 1, "r");
        program.createBr(exit);
        program.setInsertBlock(exit);
        program.createReturn(total);
    }

    /// The expected text dump; values and blocks by name when kept, else by id
    std::string expectedText() const {
        bool named = program.keepsNames();
        auto ref = [named](const char* name, uint32_t id) { return "%" + (named ? std::string(name) : std::to_string(id)); };
        auto label = [named](const char* name, uint32_t id) { return named ? std::string(name) : std::to_string(id); };
        // Function names are spelled out in both modes; globals, values and blocks go through ref
        // and label. Backslashes are doubled for C++, so the dump itself has one backslash before
        // 012 and one before the quote.
        return "const " + ref("msg", message) + "[3] = \"a\\012\\\"\"\n"
               "\n"
               "const " + ref("msg0", escaped) + "[3] = \"\\\\x\\310\"\n"
               "\n"
               "declare int64 @talvo::foo()(int32 " + ref("p", parameter) + ")\n"
               "\n"
               "define int32 @f(int32 " + ref("x", x) + ", int32 " + ref("x0", x0) + ") [\n"
               "  int64 " + ref("v", variable) + "\n"
               "] {\n" +
               label("entry", entry) + ":\n"
               "  " + ref("x1", sum) + " = add i32 " + ref("x", x) + ", " + ref("x0", x0) + "\n"
               "  " + ref("x02", total) + " = add i32 " + ref("x1", sum) + ", 5\n"
               "  store int64 i64 7, " + ref("v", variable) + "\n"
               "  " + ref("r", result) + " = call i64 talvo::foo() (" + ref("x02", total) + ")\n"
               "  br " + ref("exit", exit) + "\n"
               "\n" +
               label("exit", exit) + ":\n"
               "  return " + ref("x02", total) + "\n"
               "}\n";
    }
};
//---------------------------------------------------------------------------
/// The text dump of a program
std::string textOf(const IRProgram& program, bool color = false) {
    StringOutputStream out;
    program.print(out, color);
    return out.take();
}
//---------------------------------------------------------------------------
/// The JSON dump of a program
std::string jsonOf(const IRProgram& program) {
    StringOutputStream out;
    program.writeJson(out);
    return out.take();
}
//---------------------------------------------------------------------------
/// Sets `usecolor` for a scope and restores the default
class UseColorScope {
    public:
    explicit UseColorScope(const char* value) { EXPECT_TRUE(useColorSetting.set(value)); }
    // The setting outlives the test, so without this reset a chosen colour mode would leak into
    // the tests that follow. It returns to the default, not to the value before the scope, so an
    // inner scope would not restore an outer one.
    ~UseColorScope() { useColorSetting.reset(); }
};
//---------------------------------------------------------------------------
/// The escape sequence of a colour, and the reset
const std::string red = "\x1b[31m", yellow = "\x1b[33m", blue = "\x1b[34m", reset = "\x1b[0m";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRDump, TextWithNamesAndWithout) {
    for (bool keepNames : {true, false}) {
        SCOPED_TRACE(keepNames);
        DumpProgram p(keepNames);
        EXPECT_EQ(textOf(p.program), p.expectedText());
    }
}
//---------------------------------------------------------------------------
TEST(IRDump, Json) {
    DumpProgram p(true);
    // The raw string needs the delimiter j because the text itself contains a closing parenthesis
    // followed by a quote, after talvo::foo. The comparison is exact, so line breaks and the
    // indentation of one space per level count too.
    EXPECT_EQ(jsonOf(p.program), R"j({
 "globals":[{
  "isConst":true,
  "name":"msg",
  "size":3,
  "data":"a\u000A\""
 }, {
  "isConst":true,
  "name":"msg0",
  "size":3,
  "data":"\\x\u00C8"
 }],
 "functions":[{
  "name":"talvo::foo()",
  "returnType":"int64",
  "args":[{"var":"p", "type":"int32"}]
 }, {
  "name":"f",
  "returnType":"int32",
  "args":[{"var":"x", "type":"int32"}, {"var":"x0", "type":"int32"}],
  "variables":[{"var":"v", "type":"int64"}],
  "blocks":[{
   "label":"entry",
   "instructions":[{
    "dst":"x1",
    "opcode":"add",
    "type":"i32",
    "src":[{"global":false, "var":"x"}, {"global":false, "var":"x0"}]
   }, {
    "dst":"x02",
    "opcode":"add",
    "type":"i32",
    "src":[{"global":false, "var":"x1"}, {"type":"i32", "const":5}]
   }, {
    "opcode":"store",
    "type":"int64",
    "value":{"type":"i64", "const":7},
    "pointer":{"var":"v"},
    "offsets":[]
   }, {
    "dst":"r",
    "opcode":"call",
    "type":"i64",
    "fun":"talvo::foo()",
    "args":[{"global":false, "var":"x02"}]
   }, {
    "opcode":"br",
    "target":"exit"
   }]
  }, {
   "label":"exit",
   "instructions":[{
    "opcode":"return",
    "value":{"var":"x02"}
   }]
  }]
 }]
})j");
}
//---------------------------------------------------------------------------
TEST(IRDump, JsonWithoutNames) {
    DumpProgram p(false);
    std::string json = jsonOf(p.program);
    auto contains = [&json](const std::string& part) { return json.find(part) != std::string::npos; };
    // Ids are written as bare numbers without quotes. The comma after the number matters: without
    // it, id 1 would also be found in 12.
    EXPECT_TRUE(contains("\"name\":" + std::to_string(p.message) + ",")) << json;
    // The fragment runs from the opening to the closing bracket and so pins the whole list; the
    // one-element list of the declared function cannot match.
    EXPECT_TRUE(contains(R"j("args":[{"var":)j" + std::to_string(p.x) + R"j(, "type":"int32"}, {"var":)j" + std::to_string(p.x0) + R"j(, "type":"int32"}])j")) << json;
    EXPECT_TRUE(contains(R"j("variables":[{"var":)j" + std::to_string(p.variable) + R"j(, "type":"int64"}])j")) << json;
    EXPECT_TRUE(contains("\"label\":" + std::to_string(p.entry) + ",")) << json;
    EXPECT_TRUE(contains("\"dst\":" + std::to_string(p.sum) + ",")) << json;
    EXPECT_TRUE(contains("\"target\":" + std::to_string(p.exit) + "\n")) << json;
    // Function names are always kept
    EXPECT_TRUE(contains(R"j("name":"f")j")) << json;
}
//---------------------------------------------------------------------------
TEST(IRDump, EmptyAndPartialPrograms) {
    IRProgram empty(true);
    EXPECT_EQ(textOf(empty), "");
    EXPECT_EQ(jsonOf(empty), "{\n \"globals\":[],\n \"functions\":[]\n}");

    // Without globals the first header comes first; a declaration is one line
    IRProgram program(false);
    // IRType() prints as void. Only the address of runtimeFoo counts here: the declaration differs
    // from its real signature, and the test never runs the program.
    program.createFunction("rt", IRType(), nullptr, 0, 1, reinterpret_cast<const void*>(&runtimeFoo), nullptr, 0);
    uint32_t g = program.createFunction("g", IRType(), nullptr, 0, 0, nullptr, nullptr, 0);
    uint32_t variable = program.createFunctionVar(g, int64);
    EXPECT_EQ(textOf(program), "declare void @rt()\n"
                               "\n"
                               "define void @g() [\n"
                               "  int64 %" + std::to_string(variable) + "\n"
                               "] {\n"
                               "}\n");
}
//---------------------------------------------------------------------------
TEST(IRDump, GlobalDataEscapes) {
    IRProgram program(true);
    // Space and ~ are the first and last printable ASCII characters and stay as they are; 0x7F,
    // right after ~, is escaped.
    std::string data = "\x01 ~\x7f\\\"";
    // The zero byte is appended separately, because a string built from a plain literal ends at
    // the first one. That makes seven bytes, the [7] in the dump.
    data.push_back('\0');
    program.createGlobal("all", data.data(), data.size());
    EXPECT_EQ(textOf(program), "const %all[7] = \"\\001 ~\\177\\\\\\\"\\000\"\n");
    EXPECT_NE(jsonOf(program).find(R"j("data":"\u0001 ~\u007F\\\"\u0000")j"), std::string::npos) << jsonOf(program);
}
//---------------------------------------------------------------------------
TEST(IRDump, NamesFromUserTextAreQuoted) {
    // A name that is not a plain identifier cannot pass for dump syntax
    struct Case {
        const char* name;
        const char* text;
    };
    // Letters, digits and the characters _ . $ - need no quotes. A space, a line break, a
    // backslash or a byte outside ASCII puts the whole name in quotes, with the same octal escapes
    // as global data: the UTF-8 bytes C3 A4 become 303 and 244.
    Case cases[] = {{"plain_name.1$-x", "plain_name.1$-x"}, {"a b", "\"a b\""}, {"x%y = \"q\"", "\"x%y = \\\"q\\\"\""}, {"line\nbreak", "\"line\\012break\""}, {"\xC3\xA4", "\"\\303\\244\""}, {"back\\slash", "\"back\\\\slash\""}};
    for (const Case& c : cases) EXPECT_EQ(irNameText(c.name), c.text) << c.name;
    IRProgram program(true);
    IRFunction::Parameter parameters[] = {{int32, "p q"}};
    uint32_t f = program.createFunction("f", int32, parameters, 1, 1, nullptr, nullptr, 0);
    uint32_t block = program.createBlock(f, "entry\n1:");
    program.setInsertBlock(block);
    program.createGlobal("a%b\n", "x", 1);
    program.createReturn(program.function(f).arguments[0]);
    std::string text = textOf(program);
    EXPECT_NE(text.find("const %\"a%b\\012\"[1] = \"x\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"entry\\0121:\":\n"), std::string::npos) << text;
    EXPECT_NE(text.find("return %\"p q\""), std::string::npos) << text;
}
//---------------------------------------------------------------------------
TEST(IRDump, Colors) {
    ProgramWithFunction f({int32});
    f.program.createReturnVoid();
    // The name %a is wrapped in reset codes on both sides, so the space before it stands between
    // two resets. The words "return void" form one red piece.
    EXPECT_EQ(textOf(f.program, true), red + "define " + reset + yellow + "void" + reset + " @" + blue + "f" + reset + "(" + yellow + "int32" + reset + " " + reset + "%a" + reset + ") [\n"
                                           "] {\n" +
                                           blue + "entry" + reset + ":\n"
                                           "  " + red + "return void" + reset + "\n"
                                           "}\n");
}
//---------------------------------------------------------------------------
/// Appends the value id and the line number, and records them
class LineAnnotator : public IRAnnotator {
    public:
    std::vector<std::pair<uint32_t, uint64_t>> calls;
    // Writes no line break of its own, since the annotation belongs in front of the one that ends
    // the instruction's line.
    void annotate(OutputStream& out, uint32_t value, uint64_t line) override {
        calls.emplace_back(value, line);
        out.write(" ; ").writeUInt32(value).write(" @ ").writeUInt64(line);
    }
};
//---------------------------------------------------------------------------
/// Checks that the annotated dump calls the annotator once per instruction, in
/// this order, each time with the number of the line the annotation ends
std::vector<std::pair<uint32_t, uint64_t>> checkAnnotatedLines(const IRProgram& program, const std::vector<uint32_t>& instructions) {
    LineAnnotator annotator;
    StringOutputStream out;
    program.printAnnotated(out, annotator, false);
    // Not an ASSERT, as that needs a function returning void. The loop below therefore stops at
    // the shorter of the two lists.
    EXPECT_EQ(annotator.calls.size(), instructions.size());
    std::vector<std::string> lines;
    std::string text = out.str();
    // Cuts the text at its line breaks. Blank lines stay as empty strings, so line n of the dump
    // is lines[n - 1].
    for (size_t start = 0, end; start < text.size(); start = end + 1) lines.push_back(text.substr(start, (end = text.find('\n', start)) - start));
    for (size_t index = 0; index < std::min(instructions.size(), annotator.calls.size()); ++index) {
        auto [value, line] = annotator.calls[index];
        EXPECT_EQ(value, instructions[index]);
        // Lines count from 1. A 0 or a number past the end would index outside lines, so it is
        // reported and skipped.
        if (!line || line > lines.size()) {
            ADD_FAILURE() << "line " << line << " of " << lines.size();
            continue;
        }
        std::string suffix = " ; " + std::to_string(value) + " @ " + std::to_string(line);
        EXPECT_TRUE(lines[line - 1].ends_with(suffix)) << lines[line - 1];
    }
    return annotator.calls;
}
//---------------------------------------------------------------------------
TEST(IRDump, AnnotatedLinesCountEveryLine) {
    DumpProgram p(true);
    std::vector<uint32_t> instructions;
    for (uint32_t block : {p.entry, p.exit})
        for (uint32_t id : p.program.block(block).instructions) instructions.push_back(id);
    // Every annotation stands at the end of the line it names, blank lines counted
    auto calls = checkAnnotatedLines(p.program, instructions);
    ASSERT_EQ(calls.size(), instructions.size());
    EXPECT_EQ(calls.front().second, 11u);
    EXPECT_EQ(calls.back().second, 18u);
}
//---------------------------------------------------------------------------
TEST(IRDump, AnnotatedLinesCountLineBreaksInFunctionNames) {
    // Function names come from table names, which may hold line breaks; the
    // header and every call of such a function then span two lines
    IRProgram program(true);
    // Function names are printed without escapes, unlike the names of values and blocks.
    uint32_t scan = program.createFunction("scan \"t\nx\"", int32, nullptr, 0, 1, nullptr, nullptr, 0);
    uint32_t main = program.createFunction("main", int32, nullptr, 0, 1, nullptr, nullptr, 0);
    program.setInsertBlock(program.createBlock(scan, "body"));
    uint32_t first = program.createReturn(program.constInt32(1));
    program.setInsertBlock(program.createBlock(main, "body"));
    uint32_t call = program.createCall(scan, nullptr, 0, "r");
    uint32_t sum = program.createAdd(call, program.constInt32(2), "s");
    uint32_t last = program.createReturn(sum);
    auto calls = checkAnnotatedLines(program, {first, call, sum, last});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].second, 5u);
    EXPECT_EQ(calls[1].second, 12u);
    EXPECT_EQ(calls[3].second, 14u);
}
//---------------------------------------------------------------------------
TEST(IRDump, DumpToFollowsUseColor) {
    ProgramWithFunction f;
    f.program.createReturnVoid();
    std::string plain = textOf(f.program), colored = textOf(f.program, true);
    // If both texts were equal, the cases below could not tell coloured output from plain.
    ASSERT_NE(plain, colored);
    struct Case {
        const char* setting;
        bool json;
        bool colored;
    };
    // A given stream is coloured only when the setting is on; JSON never
    const Case cases[] = {{"0", false, false}, {"1", false, true}, {"2", false, false}, {"3", false, false}, {"1", true, false}};
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.setting + std::string(testCase.json ? " json" : " text"));
        UseColorScope scope(testCase.setting);
        StringOutputStream out;
        f.program.dumpTo(&out, testCase.json);
        EXPECT_EQ(out.str(), testCase.json ? jsonOf(f.program) : testCase.colored ? colored : plain);
    }
}
//---------------------------------------------------------------------------
TEST(IRDump, DumpToStandardError) {
    ProgramWithFunction f;
    f.program.createReturnVoid();
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        UseColorScope scope(on ? "1" : "0");
        // Capturing has to start before dump writes, and GetCapturedStderr ends it, so the pair is
        // needed once per pass.
        testing::internal::CaptureStderr();
        f.program.dump(false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), textOf(f.program, on));
    }
}
//---------------------------------------------------------------------------
TEST(IRDump, UseColorSetting) {
    Setting* setting = findSetting("usecolor");
    // The lookup must yield the very same object, not just an equal one. The ASSERT also keeps a
    // null result from being used below.
    ASSERT_EQ(setting, &useColorSetting);
    EXPECT_EQ(setting->getHelp(), "Colors for TIR dump and boxes in explain statement.");
    EXPECT_EQ(setting->typeName(), "off:'0', on:'1', auto:'2', sql:'3'");
    useColorSetting.reset();
    EXPECT_EQ(useColorSetting.get(), UseColor::Auto);
    // Without standard error in the picture only on colours
    EXPECT_FALSE(useColorForDump(false));
    UseColorScope on("1");
    EXPECT_TRUE(useColorForDump(false));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
