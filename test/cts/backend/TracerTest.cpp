/*
 * Checks what execution traces contain and where they go. The print functions of Tracer append to
 * one current stream, which the fixture points at a string, and the "traceir" setting both
 * switches tracing and, when given a path, makes a new file the current stream. The tests cover
 * the text of each value type, the spellings and paths the setting takes or refuses, nested stream
 * swaps and parallel writers. The last test builds a small IR program, runs it on three backends
 * and requires identical traces. Since stream and settings outlive a test, whatever a test changes
 * has to be undone in TearDown.
 */
#include "cts/backend/Tracer.hpp"
#include "cts/backend/c/CBackend.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string_view>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tracertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Redirects the trace stream into a string for each test and puts back
/// the settings and the stream afterwards
class TracerTest : public ::testing::Test {
    protected:
    /// The in-memory directory of trace files; destroyed after TearDown closed the file
    unique_ptr<InMemoryDirectory> memory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
    /// The captured trace
    StringOutputStream captured;
    /// The stream that was current before
    OutputStream* saved = nullptr;

    /// The setting of a name
    static Setting& setting(const char* name) {
        // The name has to be that of a registered setting, as the pointer is dereferenced below.
        Setting* result = findSetting(name);
        EXPECT_NE(result, nullptr) << name;
        return *result;
    }

    // The swap returns the stream that was current, and TearDown needs that pointer to put it
    // back.
    void SetUp() override { saved = swapTraceStream(&captured); }
    void TearDown() override {
        // The previous stream comes back first, so that no trace can reach captured once the
        // fixture is destroyed. The file is closed next, while memory still exists, and the
        // settings go back to their defaults for the tests that follow.
        restoreTraceStream(saved);
        closeTraceFile();
        setting("traceir").reset();
        setting("maskpointers").reset();
    }
};
//---------------------------------------------------------------------------
TEST_F(TracerTest, ValueTexts) {
    // A string longer than the inline capacity refers to these bytes
    static const char longText[] = "a text longer than twelve bytes";
    RuntimeString shortString = RuntimeString::create("abc", 3, RuntimeString::Persistent);
    // The size leaves out the terminating zero, which gives 31 bytes.
    RuntimeString longString = RuntimeString::create(longText, sizeof(longText) - 1, RuntimeString::Persistent);
    struct Case {
        const char* name;
        // Deferred, so that the loop below runs one print at a time and can compare its text
        // alone. The string cases capture by reference, which works because both strings live
        // until the test ends.
        function<void()> print;
        string expected;
    };
    // Numbers, booleans and pointers end in ", ", while C strings and runtime strings are written
    // bare and can serve as labels or line ends. A 128-bit value shows its low word before its
    // high word, both unsigned: 2 << 64 | 1 becomes {1,2}. A null pointer is "0", without the 0x
    // prefix.
    const Case cases[] = {
        {"bool true", [] { Tracer::printTraceBool(true); }, "1, "},
        {"bool false", [] { Tracer::printTraceBool(false); }, "0, "},
        {"int8 0xFF", [] { Tracer::printTraceInt8(static_cast<int8_t>(0xFF)); }, "-1, "},
        {"int16 min", [] { Tracer::printTraceInt16(numeric_limits<int16_t>::min()); }, "-32768, "},
        {"int32", [] { Tracer::printTraceInt32(2147483647); }, "2147483647, "},
        {"int64 min", [] { Tracer::printTraceInt64(numeric_limits<int64_t>::min()); }, "-9223372036854775808, "},
        {"d128", [] { Tracer::printTraceD128(uint128(2) << 64 | 1); }, "{1,2}, "},
        {"d128 unsigned words", [] { Tracer::printTraceD128(~uint64_t(0)); }, "{18446744073709551615,0}, "},
        {"double", [] { Tracer::printTraceDouble(0.1); }, "0.1, "},
        {"double large", [] { Tracer::printTraceDouble(1e20); }, "1e+20, "},
        {"pointer", [] { Tracer::printTracePtr(reinterpret_cast<const void*>(0xabc0)); }, "0xabc0, "},
        {"null pointer", [] { Tracer::printTracePtr(nullptr); }, "0, "},
        {"c string", [] { Tracer::printTraceCString("x = "); }, "x = "},
        {"inline string", [&] { Tracer::printTraceStringPtr(&shortString); }, "abc"},
        {"long string", [&] { Tracer::printTraceStringPtr(&longString); }, longText},
        {"a line of values", [] {
             Tracer::printTraceCString("v: ");
             Tracer::printTraceInt32(1);
             Tracer::printTraceBool(true);
             Tracer::printTraceCString("\n");
         },
         "v: 1, 1, \n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.print();
        // Taking the text also empties the stream. Otherwise the second case would see "1, 0, "
        // instead of "0, ".
        EXPECT_EQ(captured.take(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, MaskedPointersCompareEqualAcrossRuns) {
    // With masking on, null becomes PTR like any other pointer, so a masked trace does not show
    // which pointers were null.
    ASSERT_TRUE(setting("maskpointers").set("on"));
    Tracer::printTracePtr(reinterpret_cast<const void*>(0x7fff0000));
    Tracer::printTracePtr(nullptr);
    EXPECT_EQ(captured.take(), "PTR, PTR, ");
    // The setting is read at every call
    ASSERT_TRUE(setting("maskpointers").set("off"));
    Tracer::printTracePtr(reinterpret_cast<const void*>(0x10));
    EXPECT_EQ(captured.take(), "0x10, ");
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, ParseTraceSetting) {
    bool value = false;
    // Empty text is refused and must leave the value as it was.
    EXPECT_FALSE(parseTraceSetting(value, ""));
    EXPECT_FALSE(value);
    // Every boolean spelling of SET sets the value and keeps the stream
    struct Case {
        std::string_view text;
        bool value;
    };
    // Case does not matter, and the shortened "of" counts as off. These texts have to be
    // recognised before a text is taken as a path, or "on" would name a trace file.
    const Case cases[] = {{"1", true}, {"on", true}, {"TRUE", true}, {"yes", true}, {"0", false}, {"off", false}, {"False", false}, {"no", false}, {"of", false}};
    for (auto& test : cases)
        for (bool before : {false, true}) {
            // Starting from both values exposes a parser that reports success without writing:
            // "on" would then fail when started from false, and "off" when started from true.
            value = before;
            EXPECT_TRUE(parseTraceSetting(value, test.text)) << test.text;
            EXPECT_EQ(value, test.value) << test.text;
            EXPECT_EQ(&traceStream(), &captured) << test.text;
        }
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, TraceIRSettingKeepsTheBoolForm) {
    Setting& traceIR = setting("traceir");
    EXPECT_EQ(traceIR.getHelp(), "Setting to generate a trace of immediate representation on execution");
    // The setting presents itself as a plain switch and shows "on" or "off", although it also
    // accepts a path.
    EXPECT_EQ(traceIR.typeName(), "on/off");
    EXPECT_FALSE(isIRTracing());
    EXPECT_EQ(traceIR.valueText(), "off");
    // The refused empty text must not switch tracing on.
    EXPECT_FALSE(traceIR.set(""));
    EXPECT_FALSE(isIRTracing());
    EXPECT_TRUE(traceIR.set("1"));
    EXPECT_TRUE(isIRTracing());
    EXPECT_EQ(traceIR.valueText(), "on");
    EXPECT_TRUE(traceIR.set("off"));
    EXPECT_FALSE(isIRTracing());
    EXPECT_EQ(traceIR.valueText(), "off");
    EXPECT_EQ(setting("maskpointers").getHelp(), "Mask pointers when tracing");
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, OneTracesToStandardError) {
    // Takes the fixture's string out again, so that the test sees the default target. It relies on
    // standard error having been current when the test began, which the next check asserts.
    restoreTraceStream(saved);
    ASSERT_EQ(&traceStream(), &OStreamOutputStream::standardError());
    ASSERT_TRUE(setting("traceir").set("1"));
    EXPECT_EQ(&traceStream(), &OStreamOutputStream::standardError());
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, PathTracesToThatFileUntilAnotherPath) {
    // The path lies in the in-memory directory, so the trace can be read back through the registry
    // instead of from disk.
    ASSERT_TRUE(setting("traceir").set("talvoinmem/trace1"));
    EXPECT_TRUE(isIRTracing());
    Tracer::printTraceInt32(7);
    // "1" afterwards keeps the file
    ASSERT_TRUE(setting("traceir").set("1"));
    Tracer::printTraceInt64(-8);
    // Text may still sit in the stream's buffer, so it is flushed before the contents are
    // compared.
    traceStream().flush();
    auto* first = InMemoryFileRegistry::lookup("talvoinmem/trace1", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->contents, "7, -8, ");
    // Opening the file replaced the fixture's string as the current stream, so nothing may have
    // arrived there.
    EXPECT_EQ(captured.str(), "");

    // Another path replaces the owned file
    ASSERT_TRUE(setting("traceir").set("talvoinmem/trace2"));
    Tracer::printTraceBool(false);
    traceStream().flush();
    // The entry found earlier is read again after its stream was replaced: it has to stay alive
    // and must not receive the "0, " meant for the second file.
    EXPECT_EQ(first->contents, "7, -8, ");
    auto* second = InMemoryFileRegistry::lookup("talvoinmem/trace2", false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->contents, "0, ");

    // Closing the file makes standard error current again
    closeTraceFile();
    EXPECT_EQ(&traceStream(), &OStreamOutputStream::standardError());
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, PathMustNameANewFileInTheWorkingDirectory) {
    ASSERT_TRUE(setting("traceir").set("talvoinmem/kept"));
    Tracer::printTraceInt32(1);
    traceStream().flush();
    // Tracing is switched off first, so that the checks in the loop can tell whether a refused
    // path turned it on.
    ASSERT_TRUE(setting("traceir").set("off"));
    // A client chooses the text: no other directory, no existing file
    for (const char* path : {"talvoinmem/kept", "/tmp/talvo-trace-refused", "../talvo-trace-refused", "sub/dir", "."}) {
        // The paths cover an existing file, an absolute path, a parent directory, a subdirectory
        // and the directory itself. A refusal returns false and leaves tracing off.
        EXPECT_FALSE(setting("traceir").set(path)) << path;
        EXPECT_FALSE(isIRTracing()) << path;
    }
    // The refused attempt to reuse this name must not have emptied or extended the file.
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/kept", false)->contents, "1, ");
    // access returns 0 for an existing file, so any other result shows that the refused path was
    // not created. A leftover file of that name from elsewhere would make this check fail.
    EXPECT_NE(::access("/tmp/talvo-trace-refused", F_OK), 0);
    // TearDown closes again, so closing has to work without an open file as well.
    closeTraceFile();
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, SwapAndRestoreNest) {
    StringOutputStream inner;
    // The swap hands back the fixture's string, which is what makes nesting possible: each level
    // keeps the pointer it received and restores it before its own stream goes out of scope.
    OutputStream* outer = swapTraceStream(&inner);
    EXPECT_EQ(outer, &captured);
    Tracer::printTraceInt8(5);
    restoreTraceStream(outer);
    Tracer::printTraceInt8(6);
    EXPECT_EQ(inner.str(), "5, ");
    EXPECT_EQ(captured.str(), "6, ");
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, ParallelWritersToTheTraceFileLoseNothing) {
    // Parallel workers trace into one file at the same time
    ASSERT_TRUE(setting("traceir").set("talvoinmem/parallel"));
    // Both are constexpr, so the thread's lambda can read callCount without capturing it.
    constexpr unsigned threadCount = 8, callCount = 20000;
    vector<thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([] {
            for (unsigned call = 0; call < callCount; ++call) {
                // The value and the text are two calls, so output of other threads may come
                // between them.
                Tracer::printTraceInt8(7);
                Tracer::printTraceCString("x");
            }
        });
    // All writers have to finish before the flush, or the contents would be read while text is
    // still being added.
    for (auto& worker : threads) worker.join();
    traceStream().flush();
    auto* file = InMemoryFileRegistry::lookup("talvoinmem/parallel", false);
    ASSERT_NE(file, nullptr);
    // Whole values and texts in any order
    string values;
    // The letter x does not occur in "7, ", so texts and values can be separated again however the
    // threads interleaved.
    uint64_t texts = 0;
    for (char c : file->contents)
        if (c == 'x')
            ++texts;
        else
            values += c;
    EXPECT_EQ(texts, threadCount * callCount);
    // 8 threads with 20000 calls write 160000 values of three characters, 480000 in all. The
    // length is asserted first, so that the steps of three below cover the values exactly. Two
    // values mixed into "77, , " would keep the length but fail there.
    ASSERT_EQ(values.size(), threadCount * callCount * 3);
    for (uint64_t at = 0; at < values.size(); at += 3) ASSERT_EQ(string_view(values).substr(at, 3), "7, ") << at;
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, RegisteredUnderTheTracerClass) {
    // Registration runs before the check that looks for the descriptors. The list names those of
    // the ten print functions that ValueTexts calls.
    registerRuntimeFunctions();
    typetest::expectRegistered("Tracer", {&Tracer::Descriptors::printTraceBool, &Tracer::Descriptors::printTraceInt8, &Tracer::Descriptors::printTraceInt16, &Tracer::Descriptors::printTraceInt32,
                                          &Tracer::Descriptors::printTraceInt64, &Tracer::Descriptors::printTraceD128, &Tracer::Descriptors::printTraceDouble, &Tracer::Descriptors::printTracePtr,
                                          &Tracer::Descriptors::printTraceCString, &Tracer::Descriptors::printTraceStringPtr});
}
//---------------------------------------------------------------------------
/// The trace of a function with a checked addition of every width (its sum
/// is the argument plus the four doubled narrowings, or -1 on an overflow),
/// run on a backend for each argument in turn
string traceCheckedAdditions(unique_ptr<Backend> backend, const vector<uint64_t>& arguments) {
    const IRType int64Type(IRTypeKind::Int64), pointerType(IRTypeKind::Int8, 1);
    auto program = make_shared<IRProgram>(true);
    IRProgram& p = *program;
    const IRFunction::Parameter parameters[] = {{pointerType, "trampoline"}, {int64Type, {}}};
    uint32_t function = p.createFunction("checked", int64Type, parameters, 2, 1, nullptr, nullptr, 0);
    // Index 0 is the trampoline pointer, so the 64-bit argument is at 1. The calls through Unary64
    // below pass this one value.
    uint32_t argument = p.function(function).arguments[1];
    p.setInsertBlock(p.createBlock(function, {}));
    // Created before the blocks that follow the checks, so that the block
    // order puts it between two of them: not every success edge falls through
    uint32_t overflow = p.createBlock(function, {});
    uint32_t sum = argument;
    for (IRTypeCode code : {IRTypeCode::Int8, IRTypeCode::Int16, IRTypeCode::Int32, IRTypeCode::Int64}) {
        // A checked addition ends its block with two successors, so each width needs a fresh block
        // in which the code goes on. All four overflow edges share one block.
        uint32_t next = p.createBlock(function, {});
        uint32_t narrow = code == IRTypeCode::Int64 ? argument : p.createTrunc(argument, code);
        uint32_t checked = p.createCheckedSAdd(narrow, narrow, next, overflow);
        p.setInsertBlock(next);
        // Narrow results are sign-extended before they join the 64-bit sum. For the argument 3
        // each width adds 6, so the function returns 3 + 4 * 6 = 27.
        sum = p.createAdd(sum, code == IRTypeCode::Int64 ? checked : p.createSExt(checked, IRTypeCode::Int64));
    }
    p.createReturn(sum);
    p.setInsertBlock(overflow);
    p.createReturn(p.constInt64(~uint64_t(0)));

    StringOutputStream trace;
    // Compilation and calls both run with the local stream current. The stream saved here is the
    // fixture's, and it has to be back before trace is destroyed.
    OutputStream* saved = swapTraceStream(&trace);
    // The program is handed over here, so p must not be used afterwards. The function number is a
    // plain integer and stays usable for the lookup.
    backend->compile(std::move(program), &function, 1);
    auto entryPoint = backend->lookupTyped<CallSignature::Unary64>(function);
    // A failed lookup is reported but does not leave the function, since the stream still has to
    // be restored below.
    EXPECT_TRUE(entryPoint);
    if (entryPoint)
        for (uint64_t value : arguments) entryPoint(value);
    restoreTraceStream(saved);
    return trace.take();
}
//---------------------------------------------------------------------------
TEST_F(TracerTest, CheckedArithmeticEndsItsLineInEveryBackend) {
    // A checked addition that does not overflow ends its line with the sum it
    // passes on, also where its success block does not follow it in the
    // code; an overflowing one leaves its line open, as it jumps away. The
    // VM, the C and the machine-code backends print the same trace.
    ASSERT_TRUE(setting("traceir").set("1"));
    // The function has a pointer parameter, and pointer values may differ between backends, which
    // would break the comparison of whole traces.
    ASSERT_TRUE(setting("maskpointers").set("1"));
    // 3 passes all four checks. 100 overflows as i8 with 200, and 40000 has the low byte 64, whose
    // double 128 overflows i8 too. 2^62 narrows to 0 in the three smaller widths and overflows in
    // i64.
    const vector<uint64_t> arguments = {3, 100, 40000, uint64_t(1) << 62};
    string vm = traceCheckedAdditions(make_unique<VMBackend>(), arguments);
    for (const char* width : {"i8", "i16", "i32", "i64"}) {
        // The first match of a width belongs to the argument 3, which runs first and reaches all
        // four additions. Its line therefore has to end in 3 + 3 = 6, and the nine characters
        // compared include the line break.
        size_t at = vm.find(string("checkedsadd ") + width + " ");
        ASSERT_NE(at, string::npos) << width;
        EXPECT_EQ(vm.substr(vm.find("] -> ", at), 9), "] -> 6, \n") << width << " in\n" << vm;
    }
    // The VM's trace is the reference for the other two backends, and it is compared as a whole,
    // including the lines that overflows leave open.
    EXPECT_EQ(traceCheckedAdditions(make_unique<CBackend>(), arguments), vm) << "C";
    EXPECT_EQ(traceCheckedAdditions(make_unique<DDCGBackend>(), arguments), vm) << "DDCG";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
