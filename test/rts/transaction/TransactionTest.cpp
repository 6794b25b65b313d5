#include "rts/transaction/Transaction.hpp"
#include "rts/database/Database.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(TransactionTest, NewTransaction) {
    Database database(nullptr);
    Transaction transaction(&database);
    EXPECT_EQ(transaction.canceled.load(), 0);
    EXPECT_STREQ(transaction.threadName, "");
    EXPECT_EQ(transaction.getDatabase(), &database);
    EXPECT_EQ(database.getCheckpointer(), nullptr);
}
//---------------------------------------------------------------------------
TEST(TransactionTest, ThreadName) {
    struct Case {
        const char* name;
        const char* stored;
    };
    Case cases[] = {{"query 17", "query 17"}, {"exactly 15 bytes", "exactly 15 byte"}, {"a name far longer than fifteen bytes", "a name far long"}, {"", ""}};
    Transaction transaction(nullptr);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        transaction.setThreadName(c.name);
        EXPECT_STREQ(transaction.threadName, c.stored);
        EXPECT_EQ(transaction.threadName[Transaction::threadNameLength - 1], '\0');
    }
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, EnterAndLeaveNest) {
    Transaction first(nullptr), second(nullptr);
    EXPECT_EQ(currentTransaction(), nullptr);
    TransactionContext outerSaved, innerSaved, nullSaved;
    enterTransactionContext(outerSaved, &first);
    EXPECT_EQ(currentTransaction(), &first);
    EXPECT_EQ(currentTransactionThreadState(), nullptr);
    enterTransactionContext(innerSaved, &second);
    EXPECT_EQ(currentTransaction(), &second);
    EXPECT_EQ(innerSaved.transaction, &first);
    enterTransactionContext(nullSaved, nullptr);
    EXPECT_EQ(currentTransaction(), nullptr);
    leaveTransactionContext(nullSaved);
    EXPECT_EQ(currentTransaction(), &second);
    leaveTransactionContext(innerSaved);
    EXPECT_EQ(currentTransaction(), &first);
    leaveTransactionContext(outerSaved);
    EXPECT_EQ(currentTransaction(), nullptr);
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, ScopeLeavesOnException) {
    Transaction transaction(nullptr);
    try {
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(currentTransaction(), &transaction);
        throw runtime_error("leaving");
    } catch (const runtime_error&) {
    }
    EXPECT_EQ(currentTransaction(), nullptr);
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, ContextIsPerThread) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    Transaction* seen = &transaction;
    thread other([&seen] { seen = currentTransaction(); });
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(currentTransaction(), &transaction);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
