/*
 * Exercises the run-time functions that generated code calls, both directly and through the
 * descriptors and the registry that make them reachable. Most tests walk a table of cases and
 * install what a function looks up implicitly, either a current transaction through
 * TransactionContextScope or output targets through Redirection, and undo it at the end of the
 * block. Failures come back as RuntimeException and are compared by SQLSTATE and message. The lock
 * tests share one byte with the values 0 for free, 1 for held and 2 for held with waiters; acquire
 * and release play the part of generated code, and ParkingLot's waiter count tells when a thread
 * sleeps on it.
 */
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimefunctionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Runs a function; the SQLSTATE and message of the RuntimeException it raised, or "none"
string raised(const function<void()>& body) {
    try {
        // Just RuntimeException is turned into text; another exception type passes through to the
        // caller, so it cannot be mistaken for "none" or for an expected state.
        body();
    } catch (const RuntimeException& e) {
        return e.sqlState() + " " + e.what();
    }
    return "none";
}
//---------------------------------------------------------------------------
/// Takes the lock byte as generated code does: exchange held in, call the run-time function when it was taken
void acquire(uint8_t* lock) {
    // The exchange writes 1 whatever was there, so it can wipe out a waiter mark of 2. The old
    // value is the caller's one record of that mark, which is why it is handed on. The acquire
    // order pairs with the release order in release, so the new holder sees what the previous one
    // wrote.
    uint8_t old = atomic_ref<uint8_t>(*lock).exchange(1, memory_order_acquire);
    if (old >= 1) RuntimeFunctions::lockSpinlock(lock, 1, old);
}
//---------------------------------------------------------------------------
/// Releases the lock byte as generated code does: exchange 0 in, wake waiters when they were marked
void release(uint8_t* lock) {
    // The byte is 0 before anyone is woken, so a woken thread can find the lock free. An old value
    // of 1 means that no waiter left a mark, and the call is skipped.
    uint8_t old = atomic_ref<uint8_t>(*lock).exchange(0, memory_order_release);
    if (old > 1) RuntimeFunctions::unlockedSpinlock(lock);
}
//---------------------------------------------------------------------------
/// An output target that logs every operation
struct RecordingTarget : OutputTarget {
    /// The operations so far, each ended by ';'; a line end is written as \n
    string log;

    // Logged as its own entry, so a test sees both the announced length and whether it came before
    // the write.
    void prepare(uint64_t length) override { log += "prepare " + to_string(length) + ";"; }
    void write(const char* data, uint64_t length) override {
        // Built from the pointer and the length, so the data needs no terminating nul. A newline
        // is rewritten only when it is the whole text; inside a longer text it stays as it is.
        string text(data, length);
        log += "write " + (text == "\n" ? string("\\n") : text) + ";";
    }
    void finish() override { log += "finish;"; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, CheckForCancellation) {
    // A canceled flag of 1 matters only with a current transaction. With none installed the check
    // returns quietly, which lets code outside transactions call it.
    struct Case {
        const char* name;
        bool withTransaction;
        uint8_t canceled;
        string expected;
    };
    Case cases[] = {
        {"no transaction", false, 0, "none"},
        {"running", true, 0, "none"},
        {"canceled", true, 1, "57014 canceled"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the scope, so it is destroyed after it and outlives its time as the
        // current transaction.
        Transaction transaction(nullptr);
        transaction.canceled = c.canceled;
        TransactionContextScope scope(c.withTransaction ? &transaction : nullptr);
        EXPECT_EQ(raised(&RuntimeFunctions::checkForCancellation), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, ThrowException) {
    struct Case {
        const char* name;
        string message;
        unsigned storageClass;
        const char* sqlState;
    };
    // The first two texts sit on either side of the inline limit: 12 bytes fit into the value
    // itself, so the Temporary class has no effect, while 13 bytes need a block from the
    // transaction's pool.
    Case cases[] = {
        {"inline", "twelve bytes", RuntimeString::Temporary, "22023"},
        {"temporary", "thirteen byte", RuntimeString::Temporary, "XX000"},
        {"persistent", "a persistent message", RuntimeString::Persistent, "0A000"},
        {"empty", "", RuntimeString::Persistent, "42601"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction transaction(nullptr);
        TransactionContextScope scope(&transaction);
        RuntimeString message = RuntimeString::create(c.message.data(), static_cast<uint32_t>(c.message.size()), c.storageClass);
        // Kept for an address comparison after the throw. For an inline message this points into
        // the local variable, and the pool check below is skipped.
        const char* bytes = message.data();
        try {
            // The SQLSTATE travels as a packed integer and must come back as the same five
            // characters. If the call returned, ADD_FAILURE would report it, since the descriptor
            // promises generated code that control does not come back.
            RuntimeFunctions::throwException(packSqlState(c.sqlState), message);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), c.sqlState);
            EXPECT_EQ(string(e.what()), c.message);
        }
        // A temporary's block went back to the pool: the next block of its size is the same
        if (message.isTemporary()) {
            // Asking for the same length is what makes the pool offer the freed block again; a
            // block that was still in use would give a different address.
            void* again = transaction.memoryPool.allocate(message.length());
            EXPECT_EQ(again, bytes);
            transaction.memoryPool.deallocate(again, message.length());
        }
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, Descriptors) {
    using D = RuntimeFunctions::Descriptors;
    // A signature lists the return type first and then the parameters, with none standing for no
    // result. The extra text has one character for each of these entries, a blank where nothing is
    // noted: throwException has "  d" for {none, int32, data128}, so the 'd' belongs to the third
    // entry, the string.
    struct Case {
        // A reference, so the checks read the descriptor object itself and not a copy of it.
        const RuntimeFunctionDescriptor& descriptor;
        const char* extraText;
        uint32_t flags;
        vector<IRType> signature;
    };
    const IRType none, int8(IRTypeKind::Int8), int32(IRTypeKind::Int32), int64(IRTypeKind::Int64), real(IRTypeKind::Double), data128(IRTypeKind::Data128), pointer(IRTypeKind::Int8, 1);
    // The output target has its own IR type, while other addresses are passed as plain pointers to
    // Int8.
    const IRType target = irTypeOfOutputTarget().pointerTo();
    const uint32_t noReturn = RuntimeFunctionDescriptor::NoReturn;
    Case cases[] = {
        {D::throwOverflow, " ", noReturn, {none}},
        {D::throwDiv0, " ", noReturn, {none}},
        {D::throwNotNullViolation, " ", noReturn, {none}},
        {D::throwSingleJoinViolation, " ", noReturn, {none}},
        {D::throwException, "  d", noReturn, {none, int32, data128}},
        {D::checkForCancellation, " ", 0, {none}},
        {D::explicitOutputPrepare, "   ", 0, {none, target, int64}},
        {D::outputNull, "  ", 0, {none, target}},
        {D::bumpResultValue, "  ", 0, {none, pointer}},
        {D::recordClock, " ", 0, {data128}},
        {D::diffClock, " dd", 0, {real, data128, data128}},
        {D::getThreadId, " ", 0, {int32}},
        {D::printNl, " ", 0, {none}},
        {D::printInt64, "  ", 0, {none, int64}},
        {D::printUInt64, "  ", 0, {none, int64}},
        {D::printDouble, "  ", 0, {none, real}},
        {D::printPtr, "  ", 0, {none, pointer}},
        {D::printString, "   ", 0, {none, pointer, int32}},
        {D::printNlResult, " ", 0, {none}},
        {D::printInt64Result, "  ", 0, {none, int64}},
        {D::printUInt64Result, "  ", 0, {none, int64}},
        {D::printDoubleResult, "  ", 0, {none, real}},
        {D::printPtrResult, "  ", 0, {none, pointer}},
        {D::printStringResult, "   ", 0, {none, pointer, int32}},
        {D::debugBreak, " ", 0, {none}},
        {D::buildAnalyzePlan, "   ", 0, {data128, pointer, pointer}},
        {D::lockSpinlock, "  zz", 0, {none, pointer, int8, int8}},
        {D::unlockedSpinlock, "  ", 0, {none, pointer}},
    };
    for (auto& c : cases) {
        const RuntimeFunctionDescriptor& d = c.descriptor;
        string name(d.methodName());
        SCOPED_TRACE(name);
        // The length is stored beside the name, so the two can drift apart when a function is
        // renamed.
        EXPECT_EQ(d.nameLength, strlen(d.name));
        EXPECT_STREQ(d.extraText, c.extraText);
        // One character per signature entry. Adding a parameter without extending the text would
        // shift or cut off what it says about the later ones.
        EXPECT_EQ(strlen(d.extraText), d.signature.size());
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.signature, c.signature);
        // No emitter is set for these functions, so the address in the descriptor is what a call
        // has to use.
        EXPECT_EQ(d.inlineEmitter, nullptr);
        // The registry knows the same address under the qualified name
        string key = "talvo::RuntimeFunctions::" + name;
        // Checked before the lookup, because two zero addresses would otherwise compare equal and
        // hide a function that is missing in both places.
        EXPECT_NE(d.function, 0u);
        // The length goes first and the bytes second. The lookup depends on
        // registerRuntimeFunctions having run, which the static initializer in
        // irruntimeregistration does for tests that never enter a code generator.
        EXPECT_EQ(reinterpret_cast<uint64_t>(RuntimeFunctionRegistry::lookup(key.size(), key.data())), d.function);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, PrintToSlots) {
    using R = RuntimeFunctions;
    struct Case {
        const char* name;
        function<void()> print;
        RuntimeFunctions::Slot slot;
        string expected;
    };
    // Each case names the one slot that may receive text. Pointers are printed in upper-case
    // hexadecimal with whole bytes: 5 gives 05, 255 gives FF and 256 gives 0100, but null gives a
    // single 0. The last case carries a nul byte, so its expected string needs an explicit length,
    // and the output must go by the length as well.
    Case cases[] = {
        {"newline", &R::printNl, R::Slot::Print, "\n"},
        {"newline result", &R::printNlResult, R::Slot::Result, "\n"},
        {"int64 minimum", [] { R::printInt64(numeric_limits<int64_t>::min()); }, R::Slot::Print, "-9223372036854775808"},
        {"int64 result", [] { R::printInt64Result(-42); }, R::Slot::Result, "-42"},
        {"uint64 maximum", [] { R::printUInt64(numeric_limits<uint64_t>::max()); }, R::Slot::Print, "18446744073709551615"},
        {"uint64 result", [] { R::printUInt64Result(7); }, R::Slot::Result, "7"},
        {"double", [] { R::printDouble(0.1); }, R::Slot::Print, "0.1"},
        {"double NaN", [] { R::printDouble(NAN); }, R::Slot::Print, "NaN"},
        {"double negative infinity", [] { R::printDoubleResult(-INFINITY); }, R::Slot::Result, "-Infinity"},
        {"double result", [] { R::printDoubleResult(1e100); }, R::Slot::Result, "1e+100"},
        {"null pointer", [] { R::printPtr(nullptr); }, R::Slot::Print, "0"},
        {"pointer 255", [] { R::printPtr(reinterpret_cast<void*>(255)); }, R::Slot::Print, "FF"},
        {"pointer 256", [] { R::printPtr(reinterpret_cast<void*>(256)); }, R::Slot::Print, "0100"},
        {"pointer 5", [] { R::printPtrResult(reinterpret_cast<void*>(5)); }, R::Slot::Result, "05"},
        {"pointer result", [] { R::printPtrResult(reinterpret_cast<void*>(0x1234abcdULL)); }, R::Slot::Result, "1234ABCD"},
        {"string", [] { R::printString("hello world", 5); }, R::Slot::Print, "hello"},
        {"string result", [] { R::printStringResult("a\0b", 3); }, R::Slot::Result, string("a\0b", 3)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One stream per slot, so text that went to the wrong one shows up there instead of
        // getting lost.
        StringOutputStream print, result;
        {
            // Both slots are redirected for each case, and the inner block ends the redirections
            // before the streams are read.
            RuntimeFunctions::Redirection toPrint(RuntimeFunctions::Slot::Print, print);
            RuntimeFunctions::Redirection toResult(RuntimeFunctions::Slot::Result, result);
            c.print();
        }
        EXPECT_EQ(c.slot == R::Slot::Print ? print.str() : result.str(), c.expected);
        // The other slot must stay empty; without this a function that wrote to both would pass.
        EXPECT_EQ(c.slot == R::Slot::Print ? result.str() : print.str(), "");
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, RedirectionsNest) {
    // The streams are declared outside the blocks, so they outlive the redirections that point to
    // them and can be read afterwards.
    StringOutputStream outer, inner;
    {
        RuntimeFunctions::Redirection first(RuntimeFunctions::Slot::Print, outer);
        RuntimeFunctions::printString("a", 1);
        {
            // Hides the first redirection until the block ends, then puts it back instead of the
            // default. So "b" goes to inner, and "c" lands in outer behind "a".
            RuntimeFunctions::Redirection second(RuntimeFunctions::Slot::Print, inner);
            RuntimeFunctions::printString("b", 1);
        }
        RuntimeFunctions::printString("c", 1);
    }
    EXPECT_EQ(outer.str(), "ac");
    EXPECT_EQ(inner.str(), "b");
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, Clock) {
    // Start first, end second, nanoseconds in, milliseconds out: 2,500,000 - 1,000,000 = 1,500,000
    // ns, which is 1.5.
    EXPECT_EQ(RuntimeFunctions::diffClock({1'000'000, 0}, {2'500'000, 0}), 1.5);
    EXPECT_EQ(RuntimeFunctions::diffClock({5, 0}, {5, 0}), 0.0);
    // A later start gives a negative difference, not a wrapped one
    EXPECT_EQ(RuntimeFunctions::diffClock({3'000'000, 0}, {1'000'000, 0}), -2.0);
    ClockValue first = RuntimeFunctions::recordClock();
    ClockValue second = RuntimeFunctions::recordClock();
    EXPECT_EQ(first.reserved, 0u);
    EXPECT_EQ(second.reserved, 0u);
    // Not strictly greater, because two readings in quick succession may return the same time.
    EXPECT_GE(second.nanoseconds, first.nanoseconds);
    EXPECT_GE(RuntimeFunctions::diffClock(first, second), 0.0);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, OutputNull) {
    RecordingTarget target;
    // Both functions work on the target they are given, so no redirection is installed here.
    RuntimeFunctions::explicitOutputPrepare(&target, 7);
    RuntimeFunctions::outputNull(&target);
    // The 7 is passed through unchanged, and outputNull announces the four bytes of NULL itself
    // before it writes them. Neither one calls finish.
    EXPECT_EQ(target.log, "prepare 7;prepare 4;write NULL;");
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, PrintPreparesExactLength) {
    using R = RuntimeFunctions;
    struct Case {
        const char* name;
        function<void()> print;
        string expected;
    };
    // The announced length has to match the bytes that follow: -12 takes 3, and 0xABC takes 4
    // because it is padded to 0ABC. An empty string still makes both calls, with length 0. The
    // newline for the result slot is the one case that ends with finish; the newline for the print
    // slot does not.
    Case cases[] = {
        {"newline", &R::printNl, "prepare 1;write \\n;"},
        {"newline result finishes", &R::printNlResult, "prepare 1;write \\n;finish;"},
        {"int64", [] { R::printInt64(-12); }, "prepare 3;write -12;"},
        {"uint64", [] { R::printUInt64Result(0); }, "prepare 1;write 0;"},
        {"pointer", [] { R::printPtr(reinterpret_cast<void*>(0xABC)); }, "prepare 4;write 0ABC;"},
        {"string", [] { R::printStringResult("xy", 2); }, "prepare 2;write xy;"},
        {"empty string", [] { R::printString("", 0); }, "prepare 0;write ;"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        {
            // Both slots lead to the same target, so a case need not say which one its function
            // uses.
            R::Redirection print(R::Slot::Print, target), result(R::Slot::Result, target);
            c.print();
        }
        // Compared after the redirections have ended, so an operation made while taking them down
        // would show up in the log too.
        EXPECT_EQ(target.log, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, ForwardingTargetsFollowTheSlot) {
    // Fetched before any redirection exists. The pointers are kept and used through all the
    // changes below, as generated code might hold on to a target.
    OutputTarget* print = RuntimeFunctions::currentPrintTarget();
    OutputTarget* result = RuntimeFunctions::currentResultTarget();
    ASSERT_NE(print, result);
    // The same objects whatever is installed
    StringOutputStream outer, inner, results;
    RuntimeFunctions::Redirection first(RuntimeFunctions::Slot::Print, outer);
    RuntimeFunctions::Redirection toResult(RuntimeFunctions::Slot::Result, results);
    EXPECT_EQ(RuntimeFunctions::currentPrintTarget(), print);
    // The object looks up the installed stream at each call, so the same pointer reaches outer
    // here, inner in the block below and outer again after it.
    print->write("a", 1);
    {
        RuntimeFunctions::Redirection second(RuntimeFunctions::Slot::Print, inner);
        // Prepare and finish are forwarded as well, and add no bytes of their own to what inner
        // holds.
        print->prepare(1);
        print->write("b", 1);
        print->finish();
    }
    print->write("c", 1);
    result->write("r", 1);
    EXPECT_EQ(outer.str(), "ac");
    EXPECT_EQ(inner.str(), "b");
    EXPECT_EQ(results.str(), "r");
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, BumpResultValue) {
    // Enough parallel increments for a non-atomic addition to lose some of them: 4 * 10000 =
    // 40000.
    constexpr unsigned threadCount = 4, iterations = 10000;
    // The plan's global state; only the counter at byte 64 may change
    alignas(8) uint8_t state[80];
    // The pattern fills the bytes before and after the counter, so a write at a wrong offset or of
    // a wrong width becomes visible.
    memset(state, 0xEE, sizeof(state));
    uint64_t start = 5;
    // A start other than zero proves that the function adds to the counter and does not set it up
    // itself.
    memcpy(state + 64, &start, 8);
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (unsigned i = 0; i < iterations; ++i) RuntimeFunctions::bumpResultValue(state);
        });
    // The counter is read with a plain copy below, which is allowed once no thread can still
    // change it.
    for (auto& t : threads) t.join();
    uint64_t counter;
    memcpy(&counter, state + 64, 8);
    // Expected is 5 + 40000 = 40005; a lost update would leave less.
    EXPECT_EQ(counter, start + uint64_t(threadCount) * iterations);
    for (unsigned index = 0; index < sizeof(state); ++index) {
        // Skips the eight counter bytes, 64 to 71. The bytes from 72 to 79 are still checked.
        if (index >= 64 && index < 72) continue;
        EXPECT_EQ(state[index], 0xEE) << index;
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, GetThreadIdOutsideWorkers) {
    // Neither -1 nor a possible thread number, so the expected -1 must have come from the call.
    int32_t id = -2;
    // A newly started thread, because the one that runs the test might have been given an id.
    thread outside([&] { id = RuntimeFunctions::getThreadId(); });
    outside.join();
    EXPECT_EQ(id, -1);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, LockSpinlockWithoutWaiting) {
    // Calls the function directly with states that acquire would meet only by a race. The byte is
    // what the lock holds at the time of the call, and observed is what the caller's exchange is
    // said to have returned before. The two may differ, since other threads can act in between.
    struct Case {
        const char* name;
        uint8_t byte;
        uint8_t observed;
        bool canceled;
        string expected;
        uint8_t after;
    };
    Case cases[] = {
        // Released between the caller's exchange and the call: taken in the spin rounds
        {"free, held before", 0, 1, false, "none", 1},
        // The caller overwrote a waiter mark and the lock was released meanwhile: taken with the mark
        {"free, marked before", 0, 2, false, "none", 2},
        // A free lock is taken even when the transaction is canceled
        {"free, canceled", 0, 1, true, "none", 1},
        // Held: the waiting loop sees the cancellation first, after marking nothing
        {"held, canceled", 1, 1, true, "57014 canceled", 1},
        // Held with waiters: the caller's exchange is undone, then the cancellation ends the wait
        {"marked, canceled", 1, 2, true, "57014 canceled", 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction transaction(nullptr);
        // Set before the call, so the two held cases end at their first look at the flag. Nobody
        // releases the lock here, and without the flag they would wait forever.
        transaction.canceled = c.canceled;
        TransactionContextScope scope(&transaction);
        uint8_t lock = c.byte;
        EXPECT_EQ(raised([&] { RuntimeFunctions::lockSpinlock(&lock, 1, c.observed); }), c.expected);
        // A mark of 2 has to survive in the byte on success and on cancellation alike. If it fell
        // back to 1, the holder's release would skip the wake-up and leave sleeping threads
        // behind.
        EXPECT_EQ(lock, c.after);
    }
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, LockSpinlockContention) {
    constexpr unsigned threadCount = 4, iterations = 5000;
    uint8_t lock = 0;
    // Protected by lock
    uint64_t counter = 0;
    vector<thread> threads;
    // These threads install no transaction, so waiting for the lock also has to work without one.
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (unsigned i = 0; i < iterations; ++i) {
                acquire(&lock);
                // A plain read and a separate write, with nothing atomic about them. If two
                // threads were ever inside together, one increment would be lost and the sum would
                // miss 4 * 5000 = 20000.
                uint64_t value = counter;
                counter = value + 1;
                release(&lock);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, uint64_t(threadCount) * iterations);
    EXPECT_EQ(lock, 0);
    // A thread still parked would have kept the join from returning; this checks that no queue
    // entry stays behind for the byte either.
    EXPECT_EQ(ParkingLot::waiterCount(&lock), 0u);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, LockSpinlockCanceledWhileWaiting) {
    uint8_t lock = 0;
    // The lock is free, so the exchange returns 0 and the run-time function is not entered. This
    // thread then holds the lock until the end of the test.
    acquire(&lock);
    Transaction transaction(nullptr);
    // Written by the waiter before it ends; read after the join
    string outcome;
    // Lets the loop below end if the waiter gives up early, so that a failure shows as a wrong
    // outcome and not as a hang.
    atomic<bool> finished{false};
    thread waiter([&] {
        // The current transaction belongs to a thread, so the waiter installs it itself.
        TransactionContextScope scope(&transaction);
        outcome = raised([&] { acquire(&lock); });
        finished = true;
    });
    // Cancel once the waiter is parked on the lock byte; it sees the flag when its park time limit ends
    while (!finished && ParkingLot::waiterCount(&lock) == 0) this_thread::yield();
    transaction.canceled = 1;
    waiter.join();
    EXPECT_EQ(outcome, "57014 canceled");
    // The lock is still held by this thread, marked as contended
    EXPECT_EQ(lock, 2);
    // The exchange returns 2, so the wake-up is called although the waiter has gone. It has to
    // cope with an empty queue and leave the byte at 0.
    release(&lock);
    EXPECT_EQ(lock, 0);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, LockSpinlockWaiterGetsReleasedLock) {
    uint8_t lock = 0;
    acquire(&lock);
    Transaction transaction(nullptr);
    // Written by the waiter while it holds the lock; read after the join
    bool acquired = false;
    thread waiter([&] {
        TransactionContextScope scope(&transaction);
        acquire(&lock);
        acquired = true;
        release(&lock);
    });
    while (ParkingLot::waiterCount(&lock) == 0) this_thread::yield();
    // The waiter marks the byte before it parks. Without that, the release below would see 1 and
    // wake nobody.
    EXPECT_EQ(lock, 2);
    release(&lock);
    // Returns only if the wake-up reached the waiter or it looked again by itself, and if it could
    // then take the lock.
    waiter.join();
    EXPECT_TRUE(acquired);
    // The waiter took the lock and gave it back, so its own release has cleared the byte, mark
    // included.
    EXPECT_EQ(lock, 0);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctions, DebugBreakTrapsOnlyWhenArmed) {
    // Builds with assertions always stop; a release build only while the
    // current session's debug_break is on
    Session session, other;
    // Two transactions with a session each. The setting is found through the current transaction's
    // session, so switching the scope is enough to switch the setting.
    Transaction transaction(nullptr, &session), otherTransaction(nullptr, &other);
    SessionSettings& settings = session.settings;
    TransactionContextScope scope(&transaction);
#ifdef NDEBUG
    EXPECT_FALSE(RuntimeFunctions::isDebugBreakArmed());
    // Disarmed, a breakpoint left in generated code returns
    RuntimeFunctions::debugBreak();
    settings.set("debug_break", {"on"});
    EXPECT_TRUE(RuntimeFunctions::isDebugBreakArmed());
    {
        // Another session's code is not armed
        TransactionContextScope otherScope(&otherTransaction);
        EXPECT_FALSE(RuntimeFunctions::isDebugBreakArmed());
    }
    // Reset goes back to the default, which is off, and not to some earlier value.
    settings.reset("debug_break");
    EXPECT_FALSE(RuntimeFunctions::isDebugBreakArmed());
#else
    // Only the query is tested in this branch. Calling debugBreak here would stop the test
    // program, because turning the setting off does not disarm it.
    EXPECT_TRUE(RuntimeFunctions::isDebugBreakArmed());
    settings.set("debug_break", {"off"});
    EXPECT_TRUE(RuntimeFunctions::isDebugBreakArmed());
#endif
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
