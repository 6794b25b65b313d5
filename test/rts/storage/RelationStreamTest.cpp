/*
 * Drives a stream's ring buffer through inserts and checks what lands in memory: column values,
 * strings in two files that alternate by generation, the window of tuples a reader may still read,
 * insert callbacks, and concurrent writers. Tuple numbers keep growing while their slots repeat
 * after capacity tuples; one pass over the slots is a generation. A writer is set up on the
 * stream, then a statistics state is initialized through it, and inserts pass both; they are
 * destroyed in the opposite order. Many tests work through the writer of a StreamFixture and use
 * skipTo to reach the edge of a generation directly.
 */
#include "rts/storage/RelationStream.hpp"
#include "StreamTestSupport.hpp"
#include "infra/osdep/FileViewChunked.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationstreamtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
using namespace talvo::streamtest;
using talvo::test::expectRuntimeError;
using talvo::test::TestDatabase;
//---------------------------------------------------------------------------
TEST(RelationStream, FirstInsertFillsSlotZeroColumnByColumn) {
    // Before any setup the stream has neither tuples nor capacity
    RelationLayout layout = makeLayout(wideColumns());
    {
        RelationStream fresh;
        fresh.create(&layout);
        EXPECT_EQ(fresh.tupleCount(), 0u);
        // Word 1 of the mapped header is the capacity. It is 0 after create alone and reads
        // capacity through the fixture's writer below, so it is setting up a writer that sizes the
        // buffer.
        EXPECT_EQ(reinterpret_cast<const uint64_t*>(fresh.dataMapping()->getAddress())[1], 0u);
    }
    StreamFixture f;
    EXPECT_EQ(f.writer.header[1], capacity);
    EXPECT_EQ(f.insert(f.row(100)), 0u);
    EXPECT_EQ(f.insert(f.row(200)), 1u);
    EXPECT_EQ(f.stream.tupleCount(), 2u);
    // The number columns of row(base) hold base + column, so column 15 of the second tuple must
    // read 200 + 15 = 215. The values differ by column and by tuple, which exposes a wrong column
    // offset as well as a wrong slot.
    for (uint32_t column : {0u, 15u, 17u, nullableNumber}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(f.number(column, 0), 100 + column);
        EXPECT_EQ(f.number(column, 1), 200 + column);
    }
    // The last BIGINT lies beyond 4 GiB into the ring buffer
    EXPECT_GT(uint64_t(tupleOffset(f.layout, 17)) * capacity, uint64_t(1) << 32);
    EXPECT_EQ(f.stored(plainString, 1).view(), "b");
    EXPECT_EQ(f.nullByte(0), 0);
    // The first generation's strings go to file A, which starts at tuple 0
    EXPECT_EQ(f.stream.stringFileOf(0), f.stream.stringFileOf(capacity - 1));
    EXPECT_NE(f.stream.stringFileOf(0), f.stream.stringFileOf(capacity));
    EXPECT_EQ(RelationStream::stringFileFirstTuple(*f.stream.stringFileOf(0)), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationStream, StoresStringsInlineOrInTheFileOfTheGeneration) {
    struct Case {
        const char* name;
        uint32_t length;
        bool inlined;
        // Expected size of the string area, header word 1 of the file; it stays 0 as long as
        // nothing was appended.
        uint64_t areaAfter;
    };
    // The first long string grows the empty area to max(1024, length)
    const Case cases[] = {
        {"12 bytes stay inline", 12, true, 0},
        {"13 bytes go to the file", 13, false, 1024},
        {"a string longer than the first step", 5000, false, 5000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamFixture f;
        string value(c.length, 'x');
        value[c.length - 1] = 'z';
        uint64_t tuple = f.insert(f.row(1, value));
        RuntimeString stored = f.stored(nullableString, tuple);
        EXPECT_EQ(stored.length(), c.length);
        EXPECT_EQ(stored.isInline(), c.inlined);
        EXPECT_EQ(string(stored.data(), stored.length()), value);
        auto file = f.stream.stringFileOf(tuple);
        EXPECT_EQ(StreamFixture::fileHeader(*file, 1), c.areaAfter);
        // Header word 0 counts the bytes in use. The row's other string is short and stays inline,
        // so a value of 13 bytes leaves exactly 13 here, while the area around it already has
        // 1024.
        EXPECT_EQ(StreamFixture::fileHeader(*file, 0), c.inlined ? 0 : c.length);
        if (!c.inlined) {
            EXPECT_EQ(stored.storageClass(), 0u);
            EXPECT_EQ(stored.data(), file->getTail()->getAddress() + RelationStream::stringHeaderSize);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RelationStream, LongStringsGrowTheFileWithoutMovingStoredOnes) {
    StreamFixture f;
    vector<string> values;
    // Lengths run from 100 to 100 + 199 * 37 = 7463 bytes and sum up to 756300. Both string
    // columns store each value, so 1512600 bytes go into an area that the first string sizes at
    // 1024, which forces repeated growth.
    for (uint32_t index = 0; index < 200; ++index) values.push_back(string(100 + index * 37, static_cast<char>('a' + index % 26)));
    for (auto& value : values) f.insert(f.row(0, value, value));
    for (uint64_t tuple = 0; tuple < values.size(); ++tuple) {
        SCOPED_TRACE(tuple);
        for (uint32_t column : {nullableString, plainString}) {
            RuntimeString stored = f.stored(column, tuple);
            ASSERT_EQ(string(stored.data(), stored.length()), values[tuple]);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RelationStream, NullValuesAreStoredAsZeroBytes) {
    StreamFixture f;
    TupleBuilder tuple = f.row(7, string(40, 'q'));
    // Leaves junk in the number column under its null bit. The insert has to write zero there
    // instead of copying the bytes, or NULL tuples would differ by whatever the caller left
    // behind.
    memset(tuple.tuple.data() + tupleOffset(f.layout, nullableNumber), 0x5a, 8);
    tuple.setNull(nullableNumber).setNull(nullableString);
    uint64_t number = f.insert(tuple);
    EXPECT_EQ(f.number(nullableNumber, number), 0);
    RuntimeString stored = f.stored(nullableString, number);
    EXPECT_EQ(stored.word0, 0u);
    EXPECT_EQ(stored.word1, 0u);
    // The null bits travel with the tuple; no string bytes were appended
    EXPECT_EQ(f.nullByte(number), 3);
    EXPECT_EQ(StreamFixture::fileHeader(*f.stream.stringFileOf(number), 0), 0u);
    EXPECT_EQ(f.number(0, number), 7);
}
//---------------------------------------------------------------------------
TEST(RelationStream, ReleasesTemporaryStringsAfterCopyingThem) {
    StreamFixture f;
    string bytes(64, 't');
    // The copy owns a block from the transaction's memory pool. Passing the string to insert hands
    // that block over: the insert copies the bytes into the string file and then frees it, so the
    // test does not release it.
    RuntimeString temporary = RuntimeString::createCopy(bytes.data(), 64, RuntimeString::Temporary);
    void* block = temporary.data();
    TupleBuilder tuple = f.row(1);
    memcpy(tuple.tuple.data() + tupleOffset(f.layout, plainString), &temporary, 16);
    uint64_t number = f.insert(tuple);
    RuntimeString stored = f.stored(plainString, number);
    EXPECT_EQ(string(stored.data(), stored.length()), bytes);
    EXPECT_NE(static_cast<const void*>(stored.data()), block);
    // The pool hands the freed block out again for a request of its size
    void* again = f.transaction.memoryPool.allocate(64);
    EXPECT_EQ(again, block);
    f.transaction.memoryPool.deallocate(again, 64);
}
//---------------------------------------------------------------------------
TEST(RelationStream, ANewGenerationReplacesTheStringFileOfItsParity) {
    StreamFixture f;
    string old(30, 'o');
    uint64_t early = f.insert(f.row(1, old));
    // This holder keeps the first file's memory mapped after the stream has moved on to a new one;
    // oldBytes points into that memory and would dangle without it.
    auto fileA = f.stream.stringFileOf(early);
    const char* oldBytes = f.stored(nullableString, early).data();

    f.skipTo(capacity - 1);
    EXPECT_EQ(f.insert(f.row(2, string(20, 'a'))), capacity - 1);
    EXPECT_EQ(f.stream.stringFileOf(capacity - 1), fileA);
    // The first tuple of generation 1 starts file B afresh
    auto fileBBefore = f.stream.stringFileOf(capacity);
    EXPECT_EQ(f.insert(f.row(3, string(20, 'b'))), capacity);
    auto fileB = f.stream.stringFileOf(capacity);
    EXPECT_NE(fileB, fileBBefore);
    EXPECT_EQ(RelationStream::stringFileFirstTuple(*fileB), capacity);
    EXPECT_EQ(StreamFixture::fileHeader(*fileB, 0), 20u);
    // File A has to stay, because readers can still reach tuples of generation 0 whose slots have
    // not been reused.
    EXPECT_EQ(f.stream.stringFileOf(0), fileA);
    // Generation 2 starts file A afresh; the holder of the old one still reads its strings
    f.skipTo(2 * capacity);
    EXPECT_EQ(f.insert(f.row(4, string(20, 'c'))), 2 * capacity);
    auto newA = f.stream.stringFileOf(2 * capacity);
    EXPECT_NE(newA, fileA);
    EXPECT_EQ(RelationStream::stringFileFirstTuple(*newA), 2 * capacity);
    EXPECT_EQ(RelationStream::stringFileFirstTuple(*fileA), 0u);
    EXPECT_EQ(string(oldBytes, old.size()), old);
    // Generation 2 is even and replaces file A alone; the strings of generation 1 keep their file
    // B.
    EXPECT_EQ(f.stream.stringFileOf(capacity), fileB);
}
//---------------------------------------------------------------------------
TEST(RelationStream, ReadersSeeTheWindowOfReadableTuples) {
    struct Case {
        const char* name;
        uint64_t count;
        // Equals max(0, count + 1 - capacity). The slot of the next insert counts as lost already,
        // because a writer may be filling it: with capacity + 5 tuples, number capacity + 5 goes
        // into slot 5, so tuple 6 is the first readable one.
        uint64_t firstReadable;
    };
    const Case cases[] = {
        {"empty", 0, 0},
        {"ten tuples", 10, 0},
        {"one short of a generation", capacity - 1, 0},
        {"exactly one generation: the next insert reuses tuple 0's slot", capacity, 1},
        {"five past one generation", capacity + 5, 6},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamFixture f({bigInt});
        f.skipTo(c.count);
        TestReader reader(f.stream);
        EXPECT_EQ(reader.firstReadable, c.firstReadable);
        EXPECT_EQ(reader.reader.firstReadable, c.firstReadable);
        EXPECT_EQ(reader.reader.tupleCount, c.count);
        EXPECT_EQ(reader.reader.data, f.writer.data);
        EXPECT_EQ(reader.reader.relation, &f.stream);
        // The reader sees the live count through its snapshot
        f.insert(TupleBuilder(f.layout).setInt(0, 1));
        EXPECT_EQ(reader.reader.liveCount(), c.count + 1);
        EXPECT_EQ(reader.reader.tupleCount, c.count);
    }
}
//---------------------------------------------------------------------------
TEST(RelationStream, CheckLimitReportsOverwrittenTuples) {
    StreamFixture f({bigInt});
    f.skipTo(capacity + 5);
    TestReader reader(f.stream);
    // Tuple 5 + capacity is the next to be written, into tuple 5's slot: a
    // copy of tuple 5 may have read it half written
    RelationStream::Reader::checkLimit(&reader.reader, 6);
    expectRuntimeError([&] { RelationStream::Reader::checkLimit(&reader.reader, 5); }, "22000", "Stream Buffer Overflow!");
    expectRuntimeError([&] { RelationStream::Reader::checkLimit(&reader.reader, 4); }, "22000", "Stream Buffer Overflow!");
    // One more insert moves the edge on by one
    f.insert(TupleBuilder(f.layout).setInt(0, 1));
    // The count is now capacity + 6, so tuple 6 shares its slot with the next insert. The check
    // goes by the live count, not by the firstReadable of 6 the reader got when it attached.
    expectRuntimeError([&] { RelationStream::Reader::checkLimit(&reader.reader, 6); }, "22000", "Stream Buffer Overflow!");
    RelationStream::Reader::checkLimit(&reader.reader, 7);
    // A detached reader holds nothing
    RelationStream::detachReader(&f.stream, &reader.reader);
    EXPECT_EQ(reader.reader.snapshot, nullptr);
    EXPECT_EQ(reader.reader.data, nullptr);
    EXPECT_EQ(reader.reader.relation, nullptr);
    EXPECT_EQ(reader.reader.tupleCount, 0u);
}
//---------------------------------------------------------------------------
TEST(RelationStream, AReaderAttachedBeforeTheFirstInsertSeesItsTuples) {
    RelationLayout layout = makeLayout({bigInt});
    RelationStream stream;
    stream.create(&layout);
    // The reader attaches while the capacity is still 0, since create does not size the buffer.
    // Setting up the writer afterwards must extend the buffer in place: a reader left on other
    // memory would miss the tuple.
    TestReader reader(stream);
    StatisticsLocalState state;
    // Raw memory for a writer; setupInsert builds the object in it and Writer::destroy ends it, so
    // the reference is good for use between those two calls.
    StateMemory<RelationStream::Writer> memory;
    RelationStream::Writer& writer = *memory;
    RelationStream::setupInsert(&writer, &stream);
    RelationStream::initializeInsertLocalState(&writer, &state);
    TupleBuilder tuple(layout);
    tuple.setInt(0, 42);
    RelationStream::insert(&writer, tuple.tuple.data(), &state);
    EXPECT_EQ(reader.reader.liveCount(), 1u);
    EXPECT_EQ(reader.reader.data, writer.data);
    // The local state goes first because its destruction still needs the writer.
    RelationStream::destroyInsertLocalState(&writer, &state);
    RelationStream::Writer::destroy(&writer);
}
//---------------------------------------------------------------------------
TEST(RelationStream, CallbacksSkipViewsTheTransactionCannotSee) {
    /// A logic that only carries the callbacks
    struct CallbackLogic : CatalogRelationLogic {
        CallbackLogic() : CatalogRelationLogic(StorageKind::Stream, TableObjectId(TableObjectKind::Stream, 1).value) {}
        void prepare(const CatalogTableObject&) override {}
        Relation* openStorage(Database&, bool, TableSample*) override { return nullptr; }
        void closeStorage(Relation*) override {}
        uint64_t currentCardinality(Relation*, uint64_t) override { return 0; }
        bool writeSample(Database&, const TableSample&) override { return false; }
        bool readSample(Database&, TableSample&) override { return false; }
        void computeSample(Relation*, TableSample&) override {}
        bool isEmpty(Relation*) override { return true; }
        TaskGate* writerGate(Relation*) override { return nullptr; }
        shared_ptr<const ColumnEstimate> expressionStatistics(Relation*, const Expression&) override { return nullptr; }
        double expressionEstimate(Relation*, const Expression&) override { return 0; }
        const PagedTupleLayout* pagedTupleLayout() const override { return nullptr; }
    } logic;
    StreamFixture f({bigInt});
    // The stream is given the address of a local, so logic is declared ahead of the fixture and
    // outlives it.
    f.stream.logic = &logic;
    Catalog& catalog = *f.test.database.getCatalog();
    Transaction other(&f.test.database);
    // Places a view in the catalog and marks it as created by the given transaction, inside that
    // transaction's context. The returned index is the key under which the callback is registered
    // below.
    auto addView = [&](const char* name, Transaction& creator) {
        uint32_t index = catalog.continuousViews.allocate();
        catalog.continuousViews.placeAt(index, CatalogContinuousView(2, 1, name));
        talvo::test::in(creator, [&] {
            creator.startStatement();
            catalog.continuousViews.at(index).markCreated(catalog, false);
        });
        return index;
    };
    f.transaction.startStatement();
    uint32_t own = addView("own", f.transaction), foreign = addView("foreign", other), second = addView("second", f.transaction);
    vector<pair<uint32_t, int64_t>> calls;
    for (uint32_t view : {own, foreign, second})
        logic.addInsertCallback(view, [&calls, view](const void* argument) {
            // The argument points to the row pointer
            const uint8_t* row = *static_cast<const uint8_t* const*>(argument);
            int64_t value;
            memcpy(&value, row, 8);
            calls.emplace_back(view, value);
        });
    TupleBuilder tuple(f.layout);
    tuple.setInt(0, 99);
    // Runs the callbacks directly on a row in the caller's memory; nothing is inserted into the
    // stream.
    RelationStream::handleInsertCallbacks(&f.writer, tuple.tuple.data());
    // In list order (newest first), without the view of the other transaction
    EXPECT_EQ(calls, (vector<pair<uint32_t, int64_t>>{{second, 99}, {own, 99}}));
    talvo::test::in(other, [&] { other.commitIfActive(); });
    f.transaction.commitIfActive();
}
//---------------------------------------------------------------------------
TEST(RelationStream, ConcurrentWritersAndAReader) {
    // Writers insert tuples (writer id, sequence, a long string naming both);
    // a reader follows the live count and checks every tuple it reads
    constexpr unsigned writerCount = 4;
    // Together 4 * 20000 = 80000 tuples. The reader below uses tuple numbers as slots without
    // wrapping, so the total must not exceed the capacity.
    constexpr int64_t perWriter = 20000;
    StreamFixture f({bigInt, bigInt, text});
    auto expectedText = [](int64_t writer, int64_t sequence) { return "writer " + to_string(writer) + " tuple " + to_string(sequence) + " with a long tail"; };
    // Counts the four writers and the reading thread. No insert starts before each writer is set
    // up and the reader is attached.
    latch start(writerCount + 1);
    vector<thread> threads;
    for (unsigned index = 0; index < writerCount; ++index)
        threads.emplace_back([&, index] {
            TransactionContextScope scope(&f.transaction);
            StateMemory<RelationStream::Writer> memory;
            RelationStream::Writer& writer = *memory;
            StatisticsLocalState state;
            RelationStream::setupInsert(&writer, &f.stream);
            RelationStream::initializeInsertLocalState(&writer, &state);
            start.arrive_and_wait();
            for (int64_t sequence = 0; sequence < perWriter; ++sequence) {
                TupleBuilder tuple(f.layout);
                tuple.setInt(0, index).setInt(1, sequence).setString(2, expectedText(index, sequence));
                RelationStream::insert(&writer, tuple.tuple.data(), &state);
            }
            RelationStream::destroyInsertLocalState(&writer, &state);
            RelationStream::Writer::destroy(&writer);
        });
    TestReader reader(f.stream);
    start.arrive_and_wait();
    vector<int64_t> nextSequence(writerCount, 0);
    uint64_t read = 0, total = writerCount * perWriter, failures = 0;
    // Bounded: a lost tuple must fail the test, not hang it
    auto deadline = chrono::steady_clock::now() + chrono::seconds(60);
    while (read < total && failures < 10 && chrono::steady_clock::now() < deadline) {
        // A number below the live count promises a completely stored tuple, its string bytes
        // included. A count raised too early would show up in the checks below.
        uint64_t live = reader.reader.liveCount();
        for (; read < live && failures < 10; ++read) {
            int64_t writer, sequence;
            // Columns lie one after another, each with room for capacity values. Tuple 3 has its
            // writer id at byte 24, its sequence at 8 * capacity + 24 and its text at 16 *
            // capacity + 48.
            memcpy(&writer, reader.reader.data + read * 8, 8);
            memcpy(&sequence, reader.reader.data + 8 * capacity + read * 8, 8);
            RuntimeString value;
            memcpy(&value, reader.reader.data + 16 * capacity + read * 16, 16);
            // The range check comes first because writer indexes nextSequence next. Tuples of
            // different writers interleave freely, but those of one writer must appear in the
            // order it inserted them.
            bool good = writer >= 0 && writer < writerCount && sequence == nextSequence[writer] && string(value.data(), value.length()) == expectedText(writer, sequence);
            if (!good) {
                ++failures;
                ADD_FAILURE() << "tuple " << read << " reads writer " << writer << " sequence " << sequence;
                // A failed tuple does not advance its writer's sequence, so a lost tuple makes the
                // following ones of that writer fail too; the limit of 10 ends the flood.
                continue;
            }
            ++nextSequence[writer];
        }
    }
    // The writers use the fixture's stream, so they must finish before it is destroyed, even when
    // the loop gave up early.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(read, total);
    EXPECT_EQ(f.stream.tupleCount(), total);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
