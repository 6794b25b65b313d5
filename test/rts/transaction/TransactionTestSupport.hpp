#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Runs a function in a transaction's context
template <typename F>
void in(Transaction& transaction, F&& function) {
    TransactionContextScope scope(&transaction);
    function();
}
//---------------------------------------------------------------------------
/// A database for transaction tests: without a log, or with a created log
/// in an in-memory directory whose writer thread runs
class TestDatabase {
    /// The in-memory directory of the log
    std::unique_ptr<InMemoryDirectory> directory;

    public:
    /// The database
    Database database{nullptr};
    /// The log, or null
    std::unique_ptr<WriteAheadLog> log;

    /// Constructor; with a log when a directory name is given
    explicit TestDatabase(const std::string& logDirectory = {}) {
        if (logDirectory.empty()) return;
        directory = InMemoryFileRegistry::addDirectory(logDirectory);
        log = std::make_unique<WriteAheadLog>(database.getLogClient(), logDirectory + "/db");
        if (!log->create()) throw std::runtime_error("log not created");
        log->startWriter();
        database.setLog(log.get());
    }
    /// Destructor; the log goes before the database it reports to
    ~TestDatabase() { log.reset(); }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    /// The transaction manager
    TransactionManager& manager() { return database.getTransactionManager(); }
};
//---------------------------------------------------------------------------
/// An item changed in place, with a version chain that keeps its older
/// values for readers, as a storage format would keep it. Changes and reads
/// run under the item's latch (the caller's).
struct VersionedItem {
    /// The current value, as changed in place
    uint64_t value = 0;
    /// Older values, newest first
    VersionChain chain;

    /// Changes the value in the current transaction: the record keeps the
    /// value before the change
    void write(Transaction& transaction, uint64_t newValue) {
        transaction.ensureVersionAllocator();
        VersionRecord* record = transaction.createVersion(sizeof(uint64_t));
        std::memcpy(record->payload(), &value, sizeof(value));
        chain.push(record);
        value = newValue;
    }
    /// The value a transaction sees: every record it must not see is undone
    uint64_t read(const Transaction& transaction) const {
        uint64_t result = value;
        for (VersionChain::Cursor cursor(chain, transaction.getSnapshot().value_or(0), transaction.getTransactionId()); cursor.current(); cursor.advance()) std::memcpy(&result, cursor.current()->payload(), sizeof(result));
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
