#include "TransactionTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace transactionprecommittest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the actions of a test record
struct Journal {
    /// The names of the actions in the order they ran
    vector<string> ran;
    /// The number of runs of the failing action that still fail
    unsigned failures = 0;
};
//---------------------------------------------------------------------------
/// An action that records its name; the context is a (journal, name) pair
using Named = pair<Journal*, string>;
void record(void* context) {
    auto& named = *static_cast<Named*>(context);
    named.first->ran.push_back(named.second);
}
//---------------------------------------------------------------------------
/// An action that fails while failures remain, then records itself
void failFirst(void* context) {
    auto& named = *static_cast<Named*>(context);
    if (named.first->failures) {
        --named.first->failures;
        throw RuntimeException(sqlstate::SystemError, "flush failed");
    }
    named.first->ran.push_back(named.second);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TransactionPreCommitTest, ActionsRunOnceWhenTheTransactionCommits) {
    TestDatabase test;
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    Journal journal;
    Named a{&journal, "a"}, b{&journal, "b"};
    transaction.beginBlock();
    transaction.addPreCommitAction({&record, &a});
    transaction.addPreCommitAction({&record, &b});
    transaction.addPreCommitAction({&record, &a});
    EXPECT_TRUE(journal.ran.empty());
    transaction.commitBlock();
    EXPECT_EQ(journal.ran, (vector<string>{"a", "b"}));
    // The next transactions start without them, committed or rolled back
    transaction.startStatement();
    transaction.commitIfActive();
    transaction.beginBlock();
    transaction.addPreCommitAction({&record, &b});
    transaction.rollbackBlock();
    transaction.startStatement();
    transaction.addPreCommitAction({&record, &a});
    transaction.abortStatement();
    transaction.startStatement();
    transaction.commitIfActive();
    EXPECT_EQ(journal.ran, (vector<string>{"a", "b"}));
    // An implicit transaction runs them at the end of its statement
    transaction.startStatement();
    transaction.addPreCommitAction({&record, &b});
    transaction.commitIfActive();
    EXPECT_EQ(journal.ran, (vector<string>{"a", "b", "b"}));
}
//---------------------------------------------------------------------------
TEST(TransactionPreCommitTest, AFailingActionFailsTheCommit) {
    TestDatabase test;
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    Journal journal;
    journal.failures = 1;
    Named first{&journal, "first"}, failing{&journal, "failing"};
    transaction.beginBlock();
    transaction.addPreCommitAction({&record, &first});
    transaction.addPreCommitAction({&failFirst, &failing});
    EXPECT_THROW(transaction.commitBlock(), RuntimeException);
    // Not committed: the transaction is still active with its actions
    EXPECT_EQ(transaction.getState(), TransactionState::Block);
    EXPECT_TRUE(transaction.isRegistered());
    transaction.commitBlock();
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    EXPECT_EQ(journal.ran, (vector<string>{"first", "first", "failing"}));
    // A failed commit that is rolled back runs nothing more
    journal.failures = 1;
    transaction.beginBlock();
    transaction.addPreCommitAction({&failFirst, &failing});
    EXPECT_THROW(transaction.commitBlock(), RuntimeException);
    transaction.abortStatement();
    transaction.rollbackBlock();
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    transaction.startStatement();
    transaction.commitIfActive();
    EXPECT_EQ(journal.ran.size(), 3u);
}
//---------------------------------------------------------------------------
TEST(TransactionPreCommitTest, WorkersRegisterConcurrently) {
    TestDatabase test;
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    Journal journal;
    constexpr unsigned threadCount = 4, perThread = 100;
    vector<Named> own;
    for (unsigned index = 0; index < threadCount * perThread; ++index) own.push_back({&journal, to_string(index)});
    Named shared{&journal, "shared"};
    transaction.beginBlock();
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (unsigned index = 0; index < perThread; ++index) {
                transaction.addPreCommitAction({&record, &own[t * perThread + index]});
                transaction.addPreCommitAction({&record, &shared});
            }
        });
    for (auto& thread : threads) thread.join();
    transaction.commitBlock();
    EXPECT_EQ(journal.ran.size(), threadCount * perThread + 1);
    EXPECT_EQ(count(journal.ran.begin(), journal.ran.end(), "shared"), 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
