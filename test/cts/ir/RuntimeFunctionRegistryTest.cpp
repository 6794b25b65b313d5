/*
 * Checks the process-wide map from function names to addresses: registration at start-up and
 * later, exact matching by length, duplicates, growth and parallel reads. The tests share this one
 * registry and nothing here removes an entry, so each test registers names of its own and several
 * check again that the start-up entries still resolve. Addresses come back as void pointers, and a
 * test that calls one casts it to the function's real signature first.
 */
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/util/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimefunctionregistrytest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void* lookup(string_view name) { return RuntimeFunctionRegistry::lookup(name.size(), name.data()); }
//---------------------------------------------------------------------------
// Distinct functions whose addresses the tests register
int64_t first() { return 1; }
// The functions return different numbers, so their bodies differ and a linker that folds identical
// functions can't give two of them one address.
int64_t second() { return 2; }
// Absent from the start-up table: it provides a distinguishable address for the duplicate tests,
// and its own name serves as a miss.
int64_t third() { return 3; }
//---------------------------------------------------------------------------
// Registered during static initialisation, as the run-time library does
const RuntimeFunctionRegistry::Entry startupTable[] = {
    RuntimeFunctionRegistry::entryOf(&first, "talvo::RegistryTest::first"),
    RuntimeFunctionRegistry::entryOf(&second, "talvo::RegistryTest::second"),
};
// The comma expression runs add for its effect and yields true, so initialising this constant
// registers the table before any test runs. The table is defined above it in the same file and is
// therefore ready. The count 2 has to follow the number of rows.
[[maybe_unused]] const bool startupRegistered = (RuntimeFunctionRegistry::add(startupTable, 2), true);
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, FindsEntriesRegisteredAtStartup) {
    EXPECT_EQ(lookup("talvo::RegistryTest::first"), reinterpret_cast<void*>(&first));
    EXPECT_EQ(lookup("talvo::RegistryTest::second"), reinterpret_cast<void*>(&second));
    auto function = reinterpret_cast<int64_t (*)()>(lookup("talvo::RegistryTest::second"));
    // Stops the test here, since the next line would otherwise call a null pointer.
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function(), 2);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, MatchesExactBytesOnly) {
    // Near misses on purpose: a character too few or too many, other case, a missing qualifier, a
    // trailing space, and a function that exists but is not registered under its name.
    const char* misses[] = {
        "",
        "talvo::RegistryTest::firs",
        "talvo::RegistryTest::first2",
        "talvo::RegistryTest::First",
        "first",
        "RegistryTest::first",
        "talvo::RegistryTest::first ",
        "talvo::RegistryTest::third",
    };
    for (const char* name : misses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lookup(name), nullptr);
    }
    // The length bounds the name: a prefix of a registered name is a different name
    const char* text = "talvo::RegistryTest::firstAndMore";
    // The registered name has 26 characters, 7 for the namespace, 14 for the class with its colons
    // and 5 for the function. Length 26 cuts the text right there; 25 ends in "firs" and must
    // miss.
    EXPECT_EQ(RuntimeFunctionRegistry::lookup(26, text), reinterpret_cast<void*>(&first));
    EXPECT_EQ(RuntimeFunctionRegistry::lookup(25, text), nullptr);
    EXPECT_EQ(RuntimeFunctionRegistry::lookup(0, text), nullptr);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, NamesNeedNoTerminator) {
    // Two names carved out of one text without terminators
    static const char text[] = {'t', 'a', 'l', 'v', 'o', ':', ':', 'R', 'e', 'g', 'T', 'e', 's', 't', ':', ':', 'a', 'b'};
    // Both entries start at the same byte and differ only in length: 17 characters end after 'a',
    // 18 include the 'b'. Reading up to a terminator would run past the array.
    const RuntimeFunctionRegistry::Entry entries[] = {
        {reinterpret_cast<void*>(&first), 17, text},
        {reinterpret_cast<void*>(&second), 18, text},
    };
    RuntimeFunctionRegistry::add(entries, 2);
    EXPECT_EQ(lookup("talvo::RegTest::a"), reinterpret_cast<void*>(&first));
    EXPECT_EQ(lookup("talvo::RegTest::ab"), reinterpret_cast<void*>(&second));
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, FirstRegistrationWins) {
    // Within one table and across tables, a repeated name keeps its first address
    static const RuntimeFunctionRegistry::Entry withinTable[] = {
        RuntimeFunctionRegistry::entryOf(&third, "talvo::RegistryTest::duplicate"),
        RuntimeFunctionRegistry::entryOf(&second, "talvo::RegistryTest::duplicate"),
        RuntimeFunctionRegistry::entryOf(&second, "talvo::RegistryTest::afterDuplicate"),
    };
    // The third entry shows that a rejected duplicate doesn't end the processing of its table.
    RuntimeFunctionRegistry::add(withinTable, 3);
    static const RuntimeFunctionRegistry::Entry laterTable[] = {
        RuntimeFunctionRegistry::entryOf(&third, "talvo::RegistryTest::first"),
        RuntimeFunctionRegistry::entryOf(&first, "talvo::RegistryTest::duplicate"),
    };
    // The start-up name is offered again with another address, as is the name from the table
    // above; both must keep what they had.
    RuntimeFunctionRegistry::add(laterTable, 2);
    EXPECT_EQ(lookup("talvo::RegistryTest::duplicate"), reinterpret_cast<void*>(&third));
    EXPECT_EQ(lookup("talvo::RegistryTest::afterDuplicate"), reinterpret_cast<void*>(&second));
    EXPECT_EQ(lookup("talvo::RegistryTest::first"), reinterpret_cast<void*>(&first));
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, AddingNothingChangesNothing) {
    // A null table is accepted as long as the count is 0.
    RuntimeFunctionRegistry::add(nullptr, 0);
    static const RuntimeFunctionRegistry::Entry ignored[] = {
        RuntimeFunctionRegistry::entryOf(&third, "talvo::RegistryTest::notAdded"),
    };
    // Here the table is valid and only the count is 0, so the count alone must decide how much is
    // read.
    RuntimeFunctionRegistry::add(ignored, 0);
    EXPECT_EQ(lookup("talvo::RegistryTest::notAdded"), nullptr);
    EXPECT_EQ(lookup("talvo::RegistryTest::first"), reinterpret_cast<void*>(&first));
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, ManyEntriesInOneTable) {
    // Enough names to grow the map well past its earlier size in one call; the texts stay alive for the process
    static int64_t (*const functions[])() = {&first, &second, &third};
    // Static and constant, so the strings neither move nor die after their addresses were handed
    // to the registry. This matters for short strings too, whose characters may lie inside the
    // string object.
    static const vector<string> names = [] {
        vector<string> result;
        for (unsigned i = 0; i < 1000; ++i) result.push_back("talvo::RegistryTest::bulk" + to_string(i));
        return result;
    }();
    vector<RuntimeFunctionRegistry::Entry> entries;
    // Neighbouring names get different functions, so an entry mixed up with the next one is
    // noticed.
    for (unsigned i = 0; i < names.size(); ++i) entries.push_back({reinterpret_cast<void*>(functions[i % 3]), names[i].size(), names[i].data()});
    RuntimeFunctionRegistry::add(entries.data(), entries.size());
    // ASSERT ends the test at the first wrong entry instead of reporting up to a thousand.
    for (unsigned i = 0; i < names.size(); ++i) ASSERT_EQ(lookup(names[i]), reinterpret_cast<void*>(functions[i % 3])) << names[i];
    // The names end at bulk999, so this is the first number that was not added.
    EXPECT_EQ(lookup("talvo::RegistryTest::bulk1000"), nullptr);
    // Entries from before the growth must survive it.
    EXPECT_EQ(lookup("talvo::RegistryTest::first"), reinterpret_cast<void*>(&first));
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, RaisersAreRegistered) {
    struct Case {
        const char* name;
        void (*function)();
        const char* sqlState;
        const char* message;
    };
    Case cases[] = {
        {"talvo::RuntimeFunctions::throwOverflow", &RuntimeFunctions::throwOverflow, "22003", "numeric overflow"},
        {"talvo::RuntimeFunctions::throwDiv0", &RuntimeFunctions::throwDiv0, "22012", "division by zero"},
        {"talvo::RuntimeFunctions::throwNotNullViolation", &RuntimeFunctions::throwNotNullViolation, "23502", "null value violates not-null constraint"},
        {"talvo::RuntimeFunctions::throwSingleJoinViolation", &RuntimeFunctions::throwSingleJoinViolation, "21000", "more than one row returned by a subquery used as an expression"},
    };
    // Each raiser is looked up, compared with the address known to the compiler and then called
    // through the looked-up pointer, so both the entry and its behaviour are covered.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* address = lookup(c.name);
        // A wrong or null address must not be called below, hence ASSERT.
        ASSERT_EQ(address, reinterpret_cast<void*>(c.function));
        try {
            reinterpret_cast<void (*)()>(address)();
            // Reached only if the function returns normally, which a raiser must not do.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), c.sqlState);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Neither the bare method name nor the name without its namespace is a key
    EXPECT_EQ(lookup("throwOverflow"), nullptr);
    EXPECT_EQ(lookup("RuntimeFunctions::throwOverflow"), nullptr);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, MathFunctionsAreRegistered) {
    // The C math functions are registered under their bare names, without a namespace. The casts
    // must match the real signatures, because a void pointer carries no type to check.
    auto fmodFunction = reinterpret_cast<double (*)(double, double)>(lookup("fmod"));
    auto powFunction = reinterpret_cast<double (*)(double, double)>(lookup("pow"));
    auto sincosFunction = reinterpret_cast<void (*)(double, double*, double*)>(lookup("sincos"));
    ASSERT_NE(fmodFunction, nullptr);
    ASSERT_NE(powFunction, nullptr);
    ASSERT_NE(sincosFunction, nullptr);
    // 7.5 - 3 * 2.0 = 1.5, exact in binary, so comparing for equality is fine.
    EXPECT_EQ(fmodFunction(7.5, 2.0), 1.5);
    EXPECT_EQ(powFunction(2.0, 10.0), 1024.0);
    // Set to the opposite of the expected 0 and 1, so a result that isn't written fails the
    // checks.
    double sine = 1, cosine = 0;
    sincosFunction(0.0, &sine, &cosine);
    EXPECT_EQ(sine, 0.0);
    EXPECT_EQ(cosine, 1.0);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionRegistry, ConcurrentLookups) {
    // After start-up the registry is read-only: lookups from many threads need no lock
    struct Case {
        string_view name;
        void* expected;
    };
    const Case cases[] = {
        {"talvo::RuntimeFunctions::throwOverflow", reinterpret_cast<void*>(&RuntimeFunctions::throwOverflow)},
        {"talvo::RuntimeFunctions::throwDiv0", reinterpret_cast<void*>(&RuntimeFunctions::throwDiv0)},
        {"talvo::RegistryTest::first", reinterpret_cast<void*>(&first)},
        {"talvo::RegistryTest::second", reinterpret_cast<void*>(&second)},
        {"talvo::RegistryTest::missing", nullptr},
    };
    // Together 8 * 20000 = 160000 lookups, with a missing name among them so that the miss path
    // runs in parallel too.
    constexpr unsigned threadCount = 8, rounds = 20000;
    atomic<unsigned> mismatches{0};
    vector<thread> threads;
    // t is captured by copy, because the loop changes it while the threads already run; the other
    // locals are shared by reference.
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (unsigned i = 0; i < rounds; ++i) {
                // Each thread starts at its own row, so neighbouring threads tend to look up
                // different names: thread 0 begins with row 0, thread 1 with row 1, and thread 5
                // is back at row 0.
                auto& c = cases[(i + t) % size(cases)];
                // Threads only count mismatches, and relaxed order is enough since the total is
                // read after the joins.
                if (lookup(c.name) != c.expected) mismatches.fetch_add(1, memory_order_relaxed);
            }
        });
    // The joins must come before the final check and before the captured locals go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
