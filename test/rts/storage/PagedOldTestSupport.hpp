#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/statement/CatalogStatementTestSupport.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::pagedoldtest {
//---------------------------------------------------------------------------
/// One row of the test table t (k bigint not null, s text, n integer)
struct Row {
    /// The key
    int64_t k = 0;
    /// The text, absent for NULL
    std::optional<std::string> s;
    /// The integer, absent for NULL
    std::optional<int32_t> n;
    /// Equal rows
    bool operator==(const Row&) const = default;
};
//---------------------------------------------------------------------------
/// The rows of a scan by tuple id
using Rows = std::map<uint64_t, Row>;
//---------------------------------------------------------------------------
/// A transaction of the test thread that runs the relation's run-time
/// functions as generated code does, each call in the transaction's context
class PagedOldSession {
    /// The transaction
    Transaction transaction;
    /// The relation
    RelationPagedOld* relation;

    /// Enters the transaction, starting it when idle
    template <typename F>
    auto run(F&& work) {
        TransactionContextScope scope(&transaction);
        if (transaction.getState() == TransactionState::Idle) transaction.startStatement();
        return work();
    }

    /// Decodes tuple i of a reader's result; false for a string length no
    /// leaf can hold (a reported failure)
    bool readRow(const RelationPagedOld::ReaderLocalState& state, uint64_t i, Row& row) const {
        const RelationLayout& layout = *relation->layout;
        uint64_t slot = state.matches[i];
        uint64_t tid = uint64_t(state.tidBase) + state.tidsPointer[i];
        auto isNull = [&](uint32_t column) { return (std::to_integer<unsigned>(state.nullBytesPointer[slot * layout.nullBytes + (layout.columns[column].nullBit >> 3)]) >> (layout.columns[column].nullBit & 7)) & 1; };
        memcpy(&row.k, state.columnPointersCG[0] + slot * 8, 8);
        if (!isNull(1)) {
            const std::byte* element = state.columnPointersCG[1] + slot * 16;
            uint32_t length;
            memcpy(&length, element, 4);
            EXPECT_LT(length, 1u << 20) << "tuple id " << tid;
            if (length >= 1u << 20) return false;
            if (length <= 12) {
                row.s = std::string(reinterpret_cast<const char*>(element) + 4, length);
            } else {
                uint64_t offset;
                memcpy(&offset, element + 8, 8);
                row.s = std::string(reinterpret_cast<const char*>(state.stringsStart) + offset, length);
            }
        }
        if (!isNull(2)) {
            int32_t n;
            memcpy(&n, state.columnPointersCG[2] + slot * 4, 4);
            row.n = n;
        }
        return true;
    }

    public:
    /// Constructor
    PagedOldSession(Database& database, RelationPagedOld* relation) : transaction(&database), relation(relation) {}

    /// The tuple form of a row; long strings point into the row's text
    std::vector<std::byte> tuple(const Row& row) const {
        const RelationLayout& layout = *relation->layout;
        std::vector<std::byte> bytes(layout.tupleSize);
        auto at = [&](uint32_t column) { return bytes.data() + (layout.columns[column].blockOffset >> 16); };
        auto setNull = [&](uint32_t column) { bytes[layout.nullOffset + (layout.columns[column].nullBit >> 3)] |= std::byte(1u << (layout.columns[column].nullBit & 7)); };
        memcpy(at(0), &row.k, 8);
        if (row.s) {
            RuntimeString value = RuntimeString::create(row.s->data(), static_cast<uint32_t>(row.s->size()), RuntimeString::Borrowed);
            memcpy(at(1), &value, sizeof(value));
        } else {
            setNull(1);
        }
        if (row.n) memcpy(at(2), &*row.n, 4);
        else setNull(2);
        return bytes;
    }
    /// Inserts rows in one insert local state; returns their tuple ids
    std::vector<uint64_t> insert(const std::vector<Row>& rows) {
        return run([&] {
            RelationPagedOld::Writer writer;
            RelationPagedOld::setupInsert(&writer, relation);
            alignas(8) std::byte area[RelationPagedOld::insertLocalStateSize()];
            auto* state = reinterpret_cast<RelationPagedOld::InsertLocalState*>(area);
            RelationPagedOld::initializeInsertLocalState(&writer, state);
            std::vector<uint64_t> tids;
            for (auto& row : rows) {
                auto bytes = tuple(row);
                tids.push_back(RelationPagedOld::insertWithWriter(&writer, bytes.data(), state));
            }
            RelationPagedOld::destroyInsertLocalState(&writer, state);
            RelationPagedOld::Writer::destroy(&writer);
            return tids;
        });
    }
    /// Deletes tuples in one delete local state
    void remove(const std::vector<uint64_t>& tids) {
        run([&] {
            RelationPagedOld::Writer writer;
            RelationPagedOld::setupDelete(&writer, relation);
            alignas(8) std::byte area[RelationPagedOld::deleteLocalStateSize()];
            auto* state = reinterpret_cast<RelationPagedOld::DeleteLocalState*>(area);
            RelationPagedOld::initializeDeleteLocalState(&writer, state);
            for (auto tid : tids) RelationPagedOld::deleteWithWriter(&writer, tid, state);
            RelationPagedOld::destroyDeleteLocalState(&writer, state);
        });
    }
    /// What a scan shows of each result: the state right after next returned count
    using ResultObserver = std::function<void(const RelationPagedOld::ReaderLocalState& state, uint64_t count)>;
    /// Scans [from, to) (to 0: everything) with the restrictions; the rows by tuple id
    Rows scan(uint64_t from = 0, uint64_t to = 0, const std::vector<RelationReader::Restriction>& restrictions = {}, const std::vector<RelationReader::RestrictionValue>& values = {}, const ResultObserver& observe = {}) {
        return run([&] {
            const uint32_t columns[] = {0, 1, 2};
            RelationPagedOld::Reader reader;
            RelationPagedOld::Reader::init(&reader, columns, 3, restrictions.data(), values.data(), static_cast<uint32_t>(restrictions.size()));
            RelationPagedOld::attachReader(relation, &reader);
            std::vector<std::byte> area(RelationPagedOld::readerLocalStateSize(3));
            auto* state = reinterpret_cast<RelationPagedOld::ReaderLocalState*>(area.data());
            RelationPagedOld::ReaderLocalState::init(state, &reader);
            RelationPagedOld::ReaderLocalState::setupMorsel(state, from, to ? to : uint64_t(reader.maxTid));
            Rows rows;
            for (uint64_t count; (count = RelationPagedOld::ReaderLocalState::next(state));) {
                EXPECT_EQ(uint64_t(state->matchCount), count);
                if (observe) observe(*state, count);
                for (uint64_t i = 0; i < count; ++i) {
                    uint64_t tid = uint64_t(state->tidBase) + state->tidsPointer[i];
                    Row row;
                    if (!readRow(*state, i, row)) continue;
                    EXPECT_TRUE(rows.emplace(tid, row).second) << "tuple id " << tid << " twice";
                }
            }
            RelationPagedOld::ReaderLocalState::resetStack(state);
            RelationPagedOld::ReaderLocalState::destroy(state);
            RelationPagedOld::detachReader(relation, &reader);
            RelationPagedOld::Reader::destroy(&reader);
            return rows;
        });
    }
    /// The row with a tuple id, fetched by id as generated code does; none
    /// when the fetch reports the tuple gone (40001)
    std::optional<Row> fetch(uint64_t tid) {
        return run([&]() -> std::optional<Row> {
            const uint32_t columns[] = {0, 1, 2};
            RelationPagedOld::Reader reader;
            RelationPagedOld::Reader::init(&reader, columns, 3, nullptr, nullptr, 0);
            RelationPagedOld::attachReader(relation, &reader);
            std::vector<std::byte> area(RelationPagedOld::readerLocalStateSize(3));
            auto* state = reinterpret_cast<RelationPagedOld::ReaderLocalState*>(area.data());
            RelationPagedOld::ReaderLocalState::init(state, &reader);
            std::optional<Row> result;
            try {
                RelationPagedOld::ReaderLocalState::fetch(state, tid);
                Row row;
                EXPECT_EQ(uint64_t(state->tidBase) + state->tidsPointer[0], tid);
                if (readRow(*state, 0, row)) result = row;
            } catch (const RuntimeException& error) {
                EXPECT_EQ(error.sqlState(), "40001");
            }
            RelationPagedOld::ReaderLocalState::destroy(state);
            RelationPagedOld::detachReader(relation, &reader);
            RelationPagedOld::Reader::destroy(&reader);
            return result;
        });
    }
    /// Merges underfull pages over the leaves of [from, to] in the
    /// transaction's context; the number of changes
    uint64_t mergeUnderfull(uint64_t from = 0, uint64_t to = ~uint64_t(0)) {
        return run([&] { return relation->mergeUnderfull(from, to); });
    }
    /// The number of leaves of the tree
    uint64_t leafCount() {
        return run([&] {
            uint64_t leaves = 0;
            relation->forEachLeaf([&](uint64_t, const std::byte*) { ++leaves; });
            return leaves;
        });
    }
    /// Commits
    void commit() {
        TransactionContextScope scope(&transaction);
        transaction.commitIfActive();
    }
    /// Rolls back
    void rollback() {
        TransactionContextScope scope(&transaction);
        transaction.rollbackBlock();
    }
};
//---------------------------------------------------------------------------
/// The row of number i: a short or long text, NULLs in a pattern
inline Row numberedRow(int64_t i) {
    Row row;
    row.k = i;
    if (i % 7 != 3) row.s = (i % 3 == 0) ? "r" + std::to_string(i) : "a longer text of row " + std::to_string(i) + std::string(size_t(i % 40), 'x');
    if (i % 5 != 1) row.n = int32_t(i * 3);
    return row;
}
//---------------------------------------------------------------------------
/// The rows numbered [from, to)
inline std::vector<Row> numberedRows(int64_t from, int64_t to) {
    std::vector<Row> rows;
    for (int64_t i = from; i < to; ++i) rows.push_back(numberedRow(i));
    return rows;
}
//---------------------------------------------------------------------------
/// A database in a fresh directory with the table t of the older paged format
class PagedOldDatabase {
    public:
    /// The pool size
    statementtest::SmallPool pool;
    /// The directory
    std::unique_ptr<test::TemporaryDirectory> directory = std::make_unique<test::TemporaryDirectory>();
    /// The database
    std::unique_ptr<Database> database;
    /// The table's id
    TableObjectId table;

    /// The path of the database
    std::string path() const { return directory->file("db"); }
    /// Creates the database and the table, by default with the columns of Row
    void create(const std::string& columns = "k bigint not null, s text, n integer") {
        database = std::make_unique<Database>();
        database->create(path());
        statementtest::Connection connection(*database);
        ASSERT_EQ(connection.run("CREATE TABLE t (" + columns + ") WITH (storage = paged_old)"), "ok");
        ASSERT_EQ(connection.lookup("t", table), 1u);
    }
    /// The relation
    RelationPagedOld* relation() { return static_cast<RelationPagedOld*>(database->lookupStorage(table.value)); }
    /// A session on the relation
    std::unique_ptr<PagedOldSession> session() { return std::make_unique<PagedOldSession>(*database, relation()); }
    /// Closes and opens the database again
    void reopen() {
        database.reset();
        database = std::make_unique<Database>();
        testing::internal::CaptureStderr();
        bool opened = database->open(path());
        std::string notes = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << notes;
    }
    /// Everything a new transaction scans
    Rows scanAll() {
        auto reader = session();
        Rows rows = reader->scan();
        reader->commit();
        return rows;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
