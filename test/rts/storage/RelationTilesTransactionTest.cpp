#include "StorageTestSupport.hpp"
#include "TilesTestSupport.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/transaction/Transaction.hpp"
#include "MappedTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtilestransactiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
using talvo::test::TemporaryDirectory;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The columns: bigint id, nullable text, nullable integer
const vector<TypeWord> columns = {typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Text, 0, 0, true), typeword::make(SqlTypeId::Integer, 0, 0, true)};
//---------------------------------------------------------------------------
/// The text of row k: NULL for k % 5 == 4, long for odd k
optional<string> textOf(uint64_t k) {
    if (k % 5 == 4) return {};
    return k % 2 ? "a long string of row number " + to_string(k) : "r" + to_string(k);
}
//---------------------------------------------------------------------------
/// An inserting plan step on a tile relation: a writer and one worker's local state
class TilesWriter {
    /// The relation
    RelationTiles& relation;
    /// The writer's memory
    alignas(RelationTiles::Writer) unsigned char memory[sizeof(RelationTiles::Writer)];
    /// The worker's local state
    StatisticsLocalState state;

    public:
    /// Constructor; sets up the writer and the local state. A set-up that
    /// raises (a wait cycle) is followed by the writer's destruction, as a
    /// plan's cleanup step follows its failed initialisation.
    explicit TilesWriter(RelationTiles& relation) : relation(relation) {
        try {
            RelationTiles::setupInsert(writer(), &relation);
        } catch (...) {
            RelationTiles::Writer::destroy(writer());
            throw;
        }
        RelationTiles::initializeInsertLocalState(writer(), &state);
    }
    /// Destructor
    ~TilesWriter() {
        RelationTiles::destroyInsertLocalState(writer(), &state);
        RelationTiles::Writer::destroy(writer());
    }
    TilesWriter(const TilesWriter&) = delete;
    TilesWriter& operator=(const TilesWriter&) = delete;

    /// The writer
    RelationTiles::Writer* writer() { return reinterpret_cast<RelationTiles::Writer*>(memory); }
    /// Appends row k; expects it to become tuple k
    void insert(uint64_t k) {
        TupleBuilder row(*relation.layout);
        row.setInt(0, static_cast<int64_t>(k));
        if (auto text = textOf(k))
            row.setString(1, *text);
        else
            row.setNull(1);
        if (k % 3)
            row.setInt(2, static_cast<int64_t>(k * 3));
        else
            row.setNull(2);
        EXPECT_EQ(RelationTiles::insert(writer(), row.tuple.data(), &state), k);
    }
};
//---------------------------------------------------------------------------
/// The calls of the tile group builder: boundary and whether the caller held the relation mutex
struct BuilderCall {
    uint64_t n;
    bool mutexHeld;
    bool operator==(const BuilderCall& other) const = default;
};
/// Guards calls
mutex callsMutex;
/// The calls recorded by recordBuilderCall
vector<BuilderCall> calls;
/// Raises from recordBuilderCall when set
bool builderFails = false;
//---------------------------------------------------------------------------
/// A tile group builder that records its calls
void recordBuilderCall(RelationTiles::Writer& writer, uint64_t n) {
    // Another thread tries the mutex: trying it from this one would be undefined
    bool held = !async(launch::async, [&] {
                     if (!writer.relation->relationMutex.try_lock()) return false;
                     writer.relation->relationMutex.unlock();
                     return true;
                 }).get();
    {
        lock_guard lock(callsMutex);
        calls.push_back({n, held});
    }
    if (builderFails) throw runtime_error("no room for the tile info");
}
//---------------------------------------------------------------------------
/// A tile relation in files (tiles of 8 tuples) and two sessions' transactions
class TilesTransactionTest : public ::testing::Test {
    protected:
    TileShift shift{3};
    TemporaryDirectory directory;
    string path = directory.file("db");
    RelationLayout layout = makeLayout(columns);
    unique_ptr<RelationTiles> relation = open(false);
    Database database{nullptr};
    Transaction first{&database}, second{&database};

    /// Constructor; records the builder calls
    TilesTransactionTest() {
        calls.clear();
        builderFails = false;
        relation->tileGroupBuilder = &recordBuilderCall;
    }
    /// The relation opened (again) from the files
    unique_ptr<RelationTiles> open(bool existing) {
        auto opened = make_unique<RelationTiles>();
        opened->open(path, layout, 7, existing, nullptr);
        return opened;
    }
    /// Appends the rows begin .. end - 1 in a transaction (null: none) through one writer
    void append(Transaction* transaction, uint64_t begin, uint64_t end) {
        TransactionContextScope scope(transaction);
        TilesWriter writer(*relation);
        for (uint64_t k = begin; k < end; ++k) writer.insert(k);
    }
    /// The tuples a scan in a transaction (null: none) sees, every one checked
    uint64_t visible(Transaction* transaction, RelationTiles* target = nullptr) {
        TransactionContextScope scope(transaction);
        return expectRows(target ? *target : *relation);
    }
    /// The tuples the files hold when they are opened again, every one checked
    uint64_t reopened() {
        auto again = open(true);
        return visible(nullptr, again.get());
    }
    /// The recorded builder calls by boundary, cleared (a commit builds its groups side by side)
    static vector<BuilderCall> takeCalls() {
        lock_guard lock(callsMutex);
        vector<BuilderCall> taken = std::exchange(calls, {});
        sort(taken.begin(), taken.end(), [](const BuilderCall& a, const BuilderCall& b) { return a.n < b.n; });
        return taken;
    }

    /// Scans the relation and expects rows 0, 1, ... whole; returns their count
    static uint64_t expectRows(RelationTiles& relation) {
        alignas(RelationTiles::Reader) unsigned char memory[sizeof(RelationTiles::Reader)];
        auto* reader = reinterpret_cast<RelationTiles::Reader*>(memory);
        RelationTiles::Reader::init(reader, nullptr, 0, nullptr, nullptr, 0);
        uint64_t count = RelationTiles::attachReader(&relation, reader);
        const RelationLayout& layout = *relation.layout;
        uint64_t tileSize = relation.tuplesPerTile();
        for (uint64_t k = 0; k < count && !::testing::Test::HasFailure(); ++k) {
            const uint8_t* tile = reader->data + (k / tileSize) * relation.tileBlockSize() + TileFormat::tileHeaderSize;
            uint64_t j = k % tileSize;
            int64_t id;
            memcpy(&id, tile + tupleOffset(layout, 0) * tileSize + j * 8, 8);
            EXPECT_EQ(id, static_cast<int64_t>(k));
            uint8_t nulls = tile[layout.nullOffset * tileSize + j * layout.nullBytes];
            auto text = textOf(k);
            EXPECT_EQ(nulls & 1, text ? 0 : 1) << k;
            EXPECT_EQ((nulls >> 1) & 1, k % 3 ? 0 : 1) << k;
            if (!text) continue;
            RuntimeString stored;
            memcpy(&stored, tile + tupleOffset(layout, 1) * tileSize + j * 16, 16);
            EXPECT_EQ(stored.length(), text->size()) << k;
            if (stored.length() != text->size()) break;
            string bytes = stored.isInline() ? string(stored.view()) : string(reinterpret_cast<const char*>(reader->strings) + stored.word1, stored.length());
            EXPECT_EQ(bytes, *text) << k;
        }
        RelationTiles::detachReader(&relation, reader);
        RelationTiles::Reader::destroy(reader);
        return count;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, UncommittedRowsAreSeenOnlyByTheirTransaction) {
    first.beginBlock();
    second.beginBlock();
    append(&first, 0, 20);
    EXPECT_EQ(visible(&first), 20u);
    EXPECT_EQ(visible(&second), 0u);
    EXPECT_EQ(visible(nullptr), 0u);
    EXPECT_EQ(relation->tupleCount(), 0u);
    {
        // While a statement's writer is set up, its scans see the rows of its start
        TransactionContextScope scope(&first);
        TilesWriter writer(*relation);
        writer.insert(20);
        EXPECT_EQ(visible(&first), 20u);
    }
    EXPECT_EQ(visible(&first), 21u);
    // A crash now: the files count none of them
    EXPECT_EQ(reopened(), 0u);
    EXPECT_TRUE(first.commitBlock());
    EXPECT_EQ(visible(&second), 21u);
    EXPECT_EQ(visible(nullptr), 21u);
    EXPECT_EQ(relation->durableTupleCount(), 21u);
    EXPECT_EQ(reopened(), 21u);
    second.commitBlock();
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, RollbackDropsTheRowsAndTheirPlacesAreTakenAgain) {
    first.beginBlock();
    append(&first, 0, 12);
    first.commitBlock();
    // ROLLBACK of a block that filled tiles behind the middle of tile 1
    first.beginBlock();
    append(&first, 12, 40);
    EXPECT_EQ(visible(&first), 40u);
    first.rollbackBlock();
    EXPECT_EQ(visible(&second), 12u);
    EXPECT_EQ(reopened(), 12u);
    // A failed statement of an implicit transaction
    first.startStatement();
    append(&first, 12, 17);
    first.abortStatement();
    EXPECT_EQ(visible(&second), 12u);
    // The places of the dropped rows and strings are taken again
    second.startStatement();
    append(&second, 12, 30);
    second.commitIfActive();
    EXPECT_EQ(visible(&first), 30u);
    // The tile cut in its middle kept its fresh header
    uint8_t* header = reinterpret_cast<uint8_t*>(relation->dataMapping()->getAddress()) + TileFormat::tileBlockOffset(1, 3, layout.tupleSize);
    EXPECT_EQ(TileHeader::tileInfoOffset(header).load(), TileFormat::noTileInfo);
    EXPECT_EQ(TileHeader::latchWord(header).load(), 0u);
    EXPECT_EQ(reopened(), 30u);
    // A session that ends inside its block leaves nothing
    auto third = make_unique<Transaction>(&database);
    third->beginBlock();
    append(third.get(), 30, 33);
    third.reset();
    EXPECT_EQ(visible(&first), 30u);
    EXPECT_EQ(reopened(), 30u);
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, RollbackNeverHandsOutTheStringBytesOfTheTileBuilding) {
    // A tile building reserves its bytes while a transaction appends long
    // strings; the transaction's rollback cuts the string area back to the
    // published bytes, which must cover the building's
    first.beginBlock();
    append(&first, 0, 4);
    uint64_t building, length = 256;
    {
        alignas(RelationTiles::Writer) unsigned char memory[sizeof(RelationTiles::Writer)];
        auto* builder = reinterpret_cast<RelationTiles::Writer*>(memory);
        RelationTiles::prepareWriter(builder, relation.get());
        lock_guard lock(relation->relationMutex);
        building = RelationTiles::reserveBuildingString(*builder, length);
        RelationTiles::Writer::destroy(builder);
    }
    first.rollbackBlock();
    first.beginBlock();
    append(&first, 0, 8);
    first.commitBlock();
    EXPECT_EQ(expectRows(*relation), 8u);
    // Every long string of the rows lies outside the building's bytes
    alignas(RelationTiles::Reader) unsigned char memory[sizeof(RelationTiles::Reader)];
    auto* reader = reinterpret_cast<RelationTiles::Reader*>(memory);
    RelationTiles::Reader::init(reader, nullptr, 0, nullptr, nullptr, 0);
    RelationTiles::attachReader(relation.get(), reader);
    const RelationLayout& layout = *relation->layout;
    uint64_t tileSize = relation->tuplesPerTile();
    for (uint64_t k = 1; k < 8; k += 2) {
        const uint8_t* tile = reader->data + (k / tileSize) * relation->tileBlockSize() + TileFormat::tileHeaderSize;
        RuntimeString stored;
        memcpy(&stored, tile + tupleOffset(layout, 1) * tileSize + (k % tileSize) * 16, 16);
        ASSERT_FALSE(stored.isInline()) << k;
        EXPECT_TRUE(stored.word1 + stored.length() <= building || stored.word1 >= building + length) << k;
    }
    RelationTiles::detachReader(relation.get(), reader);
    RelationTiles::Reader::destroy(reader);
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, ASecondWriterWaitsForTheFirstTransactionsEnd) {
    first.beginBlock();
    append(&first, 0, 3);
    second.beginBlock();
    auto wake = make_shared<GateWake>([] {});
    EXPECT_EQ(relation->writerLock.passOrArm(second, wake), GatePass::Armed);
    // The writing transaction passes again at once
    EXPECT_EQ(relation->writerLock.passOrArm(first, make_shared<GateWake>([] {})), GatePass::Passed);
    append(&first, 3, 5);
    EXPECT_FALSE(wake->hasFired());
    first.commitBlock();
    EXPECT_TRUE(wake->hasFired());
    append(&second, 5, 9);
    EXPECT_EQ(visible(&first), 5u);
    second.commitBlock();
    EXPECT_EQ(reopened(), 9u);
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, AWaitCycleAcrossFormatsIsRefused) {
    // The first transaction writes a mapped relation, the second the tile
    // relation and waits for the mapped one; the first then asks for the tiles
    mappedtest::MappedTable table(mappedtest::numberedColumns);
    auto mapped = table.open(directory.file("mapped"), false);
    first.beginBlock();
    second.beginBlock();
    {
        TransactionContextScope scope(&first);
        mappedtest::insertNumbered(*mapped, 0, 1);
    }
    append(&second, 0, 1);
    auto wake = make_shared<GateWake>([] {});
    ASSERT_EQ(mapped->writerLock.passOrArm(second, wake), GatePass::Armed);
    try {
        append(&first, 0, 1);
        ADD_FAILURE() << "no wait cycle found";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "40P01");
        EXPECT_STREQ(e.what(), "deadlock detected");
    }
    first.abortStatement();
    EXPECT_TRUE(wake->hasFired());
    second.commitBlock();
    EXPECT_EQ(visible(&first), 1u);
    EXPECT_EQ(mapped->tupleCount(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, TileGroupsAreBuiltOverCommittedTuplesOnly) {
    // Inserts without a transaction publish each row: the builder is
    // called as each tile is complete, outside the mutex
    append(nullptr, 0, 17);
    EXPECT_EQ(takeCalls(), (vector<BuilderCall>{{8, false}, {16, false}}));
    // A transaction's boundaries wait for its commit, which offers every
    // boundary it published in (17, 41]
    first.beginBlock();
    append(&first, 17, 41);
    EXPECT_EQ(takeCalls(), vector<BuilderCall>{});
    first.commitBlock();
    EXPECT_EQ(takeCalls(), (vector<BuilderCall>{{24, false}, {32, false}, {40, false}}));
    // A transaction whose first row starts a tile: the tiles below are committed
    append(nullptr, 41, 48);
    EXPECT_EQ(takeCalls(), vector<BuilderCall>{});
    first.beginBlock();
    append(&first, 48, 60);
    EXPECT_EQ(takeCalls(), (vector<BuilderCall>{{48, false}}));
    // A rollback builds nothing; the boundaries are offered again by the
    // commit that publishes them
    first.rollbackBlock();
    EXPECT_EQ(takeCalls(), vector<BuilderCall>{});
    second.beginBlock();
    append(&second, 48, 57);
    second.commitBlock();
    EXPECT_EQ(takeCalls(), (vector<BuilderCall>{{48, false}, {56, false}}));
    EXPECT_EQ(reopened(), 57u);
}
//---------------------------------------------------------------------------
TEST_F(TilesTransactionTest, AFailedTileBuildingLeavesTheCommitStanding) {
    builderFails = true;
    first.beginBlock();
    append(&first, 0, 20);
    EXPECT_TRUE(first.commitBlock());
    EXPECT_EQ(takeCalls(), (vector<BuilderCall>{{8, false}, {16, false}}));
    EXPECT_EQ(visible(&second), 20u);
    EXPECT_EQ(reopened(), 20u);
    // The relation is free for the next writer
    builderFails = false;
    append(&second, 20, 25);
    second.commitIfActive();
    EXPECT_EQ(visible(nullptr), 25u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
