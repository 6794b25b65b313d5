/*
 * Checks an account of memory use in bytes. A charge past the limit is refused with an exception
 * and books nothing, while an unchecked add books in any case; both can raise the peak, which a
 * release leaves alone. A refusal also sets a flag that is cleared by reading it. Accounts can
 * share a further account, whose limit then bounds their sum. The last test charges one account
 * from several threads.
 */
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace memorybudgettest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The SQLSTATE a charge raises; empty when it succeeds
std::string chargeOutcome(MemoryBudget& budget, uint64_t bytes) {
    // Only a RuntimeException becomes a result; other exceptions pass on to the caller.
    try {
        budget.charge(bytes);
        return "";
    } catch (const RuntimeException& error) {
        return error.sqlState();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MemoryBudgetTest, ChargesUpToTheLimitAndRefusesBeyond) {
    struct Step {
        const char* name;
        uint64_t charge;
        const char* sqlState;
        uint64_t used;
    };
    // The used bytes carry over between steps: 600 + 401 is refused and leaves 600, then 600 + 400
    // just fits. The last charge is 2^64 - 11, and adding it to 1000 wraps to 989. A check of the
    // plain sum against the limit would let it through.
    const Step steps[] = {
        {"below", 600, "", 600},
        {"past the limit", 401, "53200", 600},
        {"exactly to the limit", 400, "", 1000},
        {"one byte more", 1, "53200", 1000},
        {"a charge that wraps", ~uint64_t(0) - 10, "53200", 1000},
    };
    MemoryBudget budget;
    budget.startStatement(1000);
    EXPECT_EQ(budget.getLimit(), 1000u);
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(chargeOutcome(budget, step.charge), step.sqlState);
        EXPECT_EQ(budget.getUsed(), step.used);
        // The first character is zero only for the empty string, which stands for success.
        EXPECT_EQ(budget.takeExhausted(), *step.sqlState != 0);
        // The first call took the flag, so it stays false until another charge is refused.
        EXPECT_FALSE(budget.takeExhausted());
    }
    EXPECT_EQ(budget.getPeak(), 1000u);
    budget.release(1000);
    EXPECT_EQ(budget.getUsed(), 0u);
    EXPECT_EQ(budget.getPeak(), 1000u);

    // The message names the limit and the setting
    try {
        // Nothing is held at this point, so the request alone exceeds the limit.
        budget.charge(2000);
        FAIL() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.what(), "out of memory: the statement needs more than its memory limit of 1000B (statementmemorylimit)");
    }
}
//---------------------------------------------------------------------------
TEST(MemoryBudgetTest, AStatementStartsItsPeakAtWhatIsHeld) {
    MemoryBudget budget;
    // A limit of 0 means unlimited, which is why the charge of 2^50 bytes passes.
    budget.startStatement(0);
    EXPECT_EQ(budget.getLimit(), MemoryBudget::unlimited);
    budget.charge(uint64_t(1) << 50);
    budget.release(uint64_t(1) << 50);
    budget.charge(100);
    budget.add(20);
    EXPECT_EQ(budget.getPeak(), uint64_t(1) << 50);
    // 100 + 20 = 120 bytes are still held. The new statement keeps them as used and starts its
    // peak there, dropping the 2^50 of the statement before.
    budget.startStatement(500);
    EXPECT_EQ(budget.getPeak(), 120u);
    // Adding ignores the limit of 500: 120 + 1000 = 1120 is booked without an exception.
    budget.add(1000);
    EXPECT_EQ(budget.getUsed(), 1120u);
    EXPECT_EQ(budget.getPeak(), 1120u);
}
//---------------------------------------------------------------------------
TEST(MemoryBudgetTest, SharedAccountBoundsWhatItsAccountsHoldTogether) {
    // Two statements' accounts share one of 1000 bytes; the first has a
    // limit of its own. A refused charge leaves every account as it was.
    MemoryBudget total("together more than {0}");
    // A refusal by this account uses the text given above, with the limit in place of {0}:
    // "together more than 1000B".
    total.setLimit(1000);
    // Both get a pointer to the shared account, which is declared first and so outlives them.
    MemoryBudget first, second;
    first.shareWith(&total);
    second.shareWith(&total);
    first.startStatement(800);
    // Without a limit of its own, this account can be refused only by the shared one.
    second.startStatement(0);
    struct Step {
        const char* name;
        MemoryBudget& account;
        /// The bytes the action charges, adds unchecked or releases
        uint64_t bytes;
        enum { Charge, Add, Release } action;
        /// The error's message; empty when it succeeds
        const char* error;
        uint64_t firstUsed, secondUsed, totalUsed;
    };
    // Each step starts from what the last one left. Charging 250 to the first account would break
    // both limits, 600 + 250 = 850 against 800 and 900 + 250 = 1150 against 1000, and the message
    // shows that its own limit is reported. The unchecked 150 then lifts the total to 1050, past
    // its limit. Once the first account gives back 600, the total is 450 and a charge of 500 fits
    // again.
    Step steps[] = {
        {"first charges", first, 600, Step::Charge, "", 600, 0, 600},
        {"second charges", second, 300, Step::Charge, "", 600, 300, 900},
        {"second past the shared limit", second, 200, Step::Charge, "together more than 1000B", 600, 300, 900},
        {"first past its own limit", first, 250, Step::Charge, "out of memory: the statement needs more than its memory limit of 800B (statementmemorylimit)", 600, 300, 900},
        {"rounding added unchecked", second, 150, Step::Add, "", 600, 450, 1050},
        {"first gives back", first, 600, Step::Release, "", 0, 450, 450},
        {"second charges what first gave back", second, 500, Step::Charge, "", 0, 950, 950},
        {"second gives back", second, 950, Step::Release, "", 0, 0, 0},
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::string error;
        try {
            switch (step.action) {
                case Step::Charge: step.account.charge(step.bytes); break;
                case Step::Add: step.account.add(step.bytes); break;
                case Step::Release: step.account.release(step.bytes); break;
            }
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "53200");
            error = e.what();
        }
        EXPECT_EQ(error, step.error);
        EXPECT_EQ(first.getUsed(), step.firstUsed);
        EXPECT_EQ(second.getUsed(), step.secondUsed);
        EXPECT_EQ(total.getUsed(), step.totalUsed);
        // The refused statement learns that memory ran short
        EXPECT_EQ(step.account.takeExhausted(), !error.empty());
    }
    // The total peaked at the unchecked add, 900 + 150; the later 950 stays below that.
    EXPECT_EQ(total.getPeak(), 1050u);
}
//---------------------------------------------------------------------------
TEST(MemoryBudgetTest, ConcurrentChargesNeverHoldMoreThanTheLimit) {
    // Bounded stress: threads take up to four blocks each and give them all
    // back when refused or full; together they want twice the limit
    constexpr unsigned threadCount = 8, rounds = 20000, most = 4;
    // The limit is 8 * 4 * 4096 / 2 = 65536 bytes, room for 16 blocks where the threads together
    // may want 32.
    constexpr uint64_t block = 4096, limit = threadCount * most * block / 2;
    MemoryBudget budget;
    budget.startStatement(limit);
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // Counts blocks, not bytes, hence the multiplication at each release.
            uint64_t held = 0;
            for (unsigned round = 0; round < rounds; ++round) {
                bool taken = chargeOutcome(budget, block).empty();
                held += taken;
                // A refused thread may hold nothing yet, in which case it releases 0 bytes.
                if (!taken || held == most) {
                    budget.release(held * block);
                    held = 0;
                }
            }
            // The rounds can end with one to three blocks still held; without this release the
            // used bytes would not return to 0.
            budget.release(held * block);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(budget.getUsed(), 0u);
    // The peak would also show a brief excess that reading the used bytes now and then could miss.
    EXPECT_LE(budget.getPeak(), limit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
