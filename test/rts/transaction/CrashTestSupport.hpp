#pragma once
//---------------------------------------------------------------------------
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <functional>
//---------------------------------------------------------------------------
/// What the crash tests of the storage structures share: the test thread's
/// transactions and the steps that a failed log ends
namespace talvo::test {
//---------------------------------------------------------------------------
/// A transaction of the test thread; a crash ends it without commit or
/// rollback, so the destructor leaves it as it is
class CrashWriter {
    /// The transaction
    Transaction transaction;

    public:
    /// Constructor
    explicit CrashWriter(Database& database) : transaction(&database) {}

    /// Runs a function in a statement of the transaction
    void run(const std::function<void()>& work) {
        TransactionContextScope scope(&transaction);
        if (transaction.getState() == TransactionState::Idle) transaction.startStatement();
        work();
    }
    /// Takes the schema lock exclusively for a bulk load
    void startBulkLoad() {
        run([&] { transaction.startBulkLoad(); });
    }
    /// Commits; returns once the commit is durable
    void commit() {
        TransactionContextScope scope(&transaction);
        transaction.commitIfActive();
    }
    /// Rolls back through the log
    void rollback() {
        TransactionContextScope scope(&transaction);
        transaction.rollbackBlock();
    }
};
//---------------------------------------------------------------------------
/// One step of the work after a test's durable part: false when a failed
/// call ended the work (the log failed, 58030), which the crash follows
inline bool runCrashStep(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "58030") << error.what();
        return false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
