/*
 * Extracts typed columns from JSONB documents in tiles of 8 tuples and checks that the columns,
 * their flags and the relation's path summaries agree with the documents. appendTile encodes and
 * stores the documents and keeps a copy by tuple number; extract analyses that copy and lets
 * writeTileExtraction write the columns for hand-made entries. TileReading then attaches a reader
 * and asks for the computation layout of a path, which gives the address, null bits and state of
 * the column. Tiles have to be appended before they are extracted, and a reading is attached after
 * the extraction it looks at.
 */
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "StorageTestSupport.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtilesextractiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Tiles of 8 tuples
constexpr uint32_t shift = 3;
// Must equal 1 << shift, here 1 << 3 = 8, because offsets below multiply by it.
constexpr uint64_t tuples = 8;
/// The documents of one tile; nullopt is a NULL document
using TileDocuments = vector<optional<string>>;
//---------------------------------------------------------------------------
/// A tile relation of (bigint, jsonb null) with tiles of 8 tuples, whose
/// tiles get their extracted columns written by hand-made tile infos
struct RelationTilesExtractionTest : typetest::JSONBRuntimeTestBase {
    /// The layout
    RelationLayout layout = makeLayout({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::JSONB, 0, 0, true)});
    /// The relation
    unique_ptr<RelationTiles> relation;
    /// The writer's memory
    alignas(RelationTiles::Writer) unsigned char writerMemory[sizeof(RelationTiles::Writer)];
    /// The encoded documents, by tuple number; empty for NULL
    vector<optional<string>> documents;

    /// Constructor
    RelationTilesExtractionTest() {
        // Set before the relation is created and opened, so that its tiles get 8 tuples. The
        // setting outlives the relation, which is why the destructor resets it for later tests.
        tuplesPerTileShiftSetting.set(to_string(shift));
        relation = make_unique<RelationTiles>();
        relation->open("", layout, 1, false, nullptr);
        RelationTiles::setupInsert(writer(), relation.get());
    }
    /// Destructor
    ~RelationTilesExtractionTest() override {
        // The writer is raw memory that setupInsert turned into an object, so it needs an explicit
        // destroy. This runs before the members are destroyed, while the relation still exists.
        RelationTiles::Writer::destroy(writer());
        tuplesPerTileShiftSetting.reset();
    }
    /// The writer
    RelationTiles::Writer* writer() { return reinterpret_cast<RelationTiles::Writer*>(writerMemory); }
    /// Appends a tile of documents given as JSON texts
    void appendTile(const TileDocuments& texts) {
        // Partial tiles are refused: analyse finds a document at tile * 8 + j, so a short tile
        // would shift the documents of the tiles after it.
        ASSERT_EQ(texts.size(), tuples);
        for (auto& text : texts) {
            optional<string> document;
            if (text) document = encode(*text);
            TupleBuilder builder(layout);
            builder.setInt(0, static_cast<int64_t>(documents.size()));
            if (document)
                builder.setString(1, *document);
            else
                builder.setNull(1);
            // Held from reading the count until raising it, so that two inserts cannot take the
            // same slot n.
            lock_guard lock(relation->relationMutex);
            relation->refreshWriter(*writer());
            uint64_t n = writer()->header[0];
            if (n == writer()->header[1]) {
                relation->growData();
                // Growing can replace the mapping, so the writer has to pick up the new one before
                // the tuple is stored.
                relation->refreshWriter(*writer());
            }
            RelationTiles::storeTuple(*writer(), builder.tuple.data(), n);
            // Raised after the tuple is stored: a reader that sees n + 1 may read tuple n.
            RelationTiles::headerWord(*relation->dataMapping(), 0).exchange(n + 1);
            documents.push_back(document);
        }
    }
    /// The analysis of a tile: its documents' path ids and its path counts
    static unique_ptr<TileAnalysis> analyse(const vector<optional<string>>& documents, uint64_t tile) {
        // The list names the columns to analyse, here the JSONB column 1 alone. The 0 passed to
        // addDocument and documentIndex is the position in this list, not the column number.
        auto state = make_unique<TileAnalysis>(vector<uint32_t>{1}, tuples, 1, tile);
        for (uint64_t j = 0; j < tuples; ++j) {
            auto& document = documents[tile * tuples + j];
            if (!document) continue;
            state->addDocument(0, j, persistent(*document));
            // Adds one for each path id of the document, which makes tilePathCounts the number of
            // documents with a path. For seven documents with a alone and one with a and b, the
            // counts are 8 and 1.
            for (uint64_t id : *(*state->documentPaths)[state->documentIndex(0, j)]) ++state->tilePathCounts[id];
        }
        state->finishConversion();
        return state;
    }
    /// Writes the extracted columns of a tile for entries (column 1, kind, scale, path)
    TileInfo extract(uint64_t tile, const vector<ExtractedColumn>& entries) {
        auto state = analyse(documents, tile);
        // The caller fills in column, kind, scale and path. Writing completes the entries with
        // their flags, name addresses and sketch registers, which the tests read from the returned
        // info.
        TileInfo info;
        info.entries = entries;
        RelationTiles::writeTileExtraction(*writer(), *state, info);
        return info;
    }
    /// The tile info offset in a tile's header
    uint64_t tileInfoOffset(uint64_t tile) {
        // Goes through the raw mapping instead of a reader: the tile's block offset leads to its
        // header, and the field there reads noTileInfo until columns were written.
        auto data = relation->dataMapping();
        return TileHeader::tileInfoOffset(reinterpret_cast<uint8_t*>(data->getAddress()) + TileFormat::tileBlockOffset(tile, shift, layout.tupleSize)).load();
    }
};
//---------------------------------------------------------------------------
/// A reader attached to the relation and a JSONB reader on one tile
struct TileReading {
    /// The reader's memory
    alignas(RelationTiles::Reader) unsigned char readerMemory[sizeof(RelationTiles::Reader)];
    /// The JSONB reader's memory
    alignas(RelationTiles::JSONBReader) unsigned char jsonbMemory[sizeof(RelationTiles::JSONBReader)];
    /// The reader
    RelationTiles::Reader& reader() { return *reinterpret_cast<RelationTiles::Reader*>(readerMemory); }
    /// The JSONB reader
    RelationTiles::JSONBReader& jsonb() { return *reinterpret_cast<RelationTiles::JSONBReader*>(jsonbMemory); }

    /// Constructor
    TileReading(RelationTiles& relation, uint64_t tile) {
        // The order matters: attaching fills reader().data, from which the tile's address is
        // computed, and the JSONB reader is given the address of the reader.
        RelationTiles::Reader::init(&reader(), nullptr, 0, nullptr, nullptr, 0);
        RelationTiles::attachReader(&relation, &reader());
        // Tile blocks lie at equal distances. The address handed over is that of the tuples behind
        // the tile header, with the header size passed along as their distance from the block's
        // start.
        const uint8_t* tileData = reader().data + tile * relation.tileBlockSize() + TileFormat::tileHeaderSize;
        RelationTiles::JSONBReader::init(&jsonb(), tileData, &reader(), TileFormat::tileHeaderSize);
    }
    /// Destructor
    ~TileReading() {
        RelationTiles::JSONBReader::destroy(&jsonb());
        RelationTiles::Reader::destroy(&reader());
    }
    // The JSONB reader was initialized with the address of the reader in this object, so a copy
    // would still refer to the original.
    TileReading(const TileReading&) = delete;
    TileReading& operator=(const TileReading&) = delete;

    /// The computation layout of a path of the documents of column 1 requested as a type
    RelationTiles::ComputationLayout layoutOf(const string& path, TypeWord requested) {
        RelationTiles::ComputationLayout layout{};
        layout.column = 1;
        RelationTiles::computeComputationLayout(&jsonb(), &layout, RuntimeString::create(path.data(), static_cast<uint32_t>(path.size()), RuntimeString::Persistent), requested);
        return layout;
    }
    /// Is tuple j without a value in a column?
    static bool isNull(const RelationTiles::ComputationLayout& layout, uint64_t j) {
        // Offsets in a layout count per tuple and are multiplied by the 8 tuples of a tile. The
        // null bits of tuple j take nullBytes bytes: with nullBytes 2, nullBit 9 and j 3 the byte
        // is nullOffset * 8 + 6 + 1, and bit 1 of it is tested.
        auto data = reinterpret_cast<const uint8_t*>(layout.address);
        return (data[layout.nullOffset * tuples + j * layout.nullBytes + layout.nullBit / 8] >> (layout.nullBit % 8)) & 1;
    }
    /// The column of a layout
    static const uint8_t* column(const RelationTiles::ComputationLayout& layout) { return reinterpret_cast<const uint8_t*>(layout.address) + layout.columnOffset * tuples; }
};
//---------------------------------------------------------------------------
/// The type word of a type id, not nullable
constexpr TypeWord typeOf(SqlTypeId id, uint16_t scale = 0) { return typeword::make(id, id == SqlTypeId::Numeric ? 18 : 0, scale); }
/// The encoded path of one member
string member(const char* name) { return TileKeyPath::encode({name}); }
/// The value at an encoded path of an encoded document; empty when missing
RuntimeString valueAt(const string& document, const string& path) {
    RuntimeString value = RuntimeString::create(document.data(), static_cast<uint32_t>(document.size()), RuntimeString::Persistent);
    for (auto& component : TileKeyPath::decode(path)) {
        if (!value.length()) break;
        value = JSONBRuntime::lookupByKeyText(value, RuntimeString::create(component.data(), static_cast<uint32_t>(component.size()), RuntimeString::Persistent));
    }
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, StoredValuesReadBackAsTheDocumentsGiveThem) {
    // At 44 bytes it is stored out of line. The texts of 12 and 13 bytes further down lie on both
    // sides of the inline limit.
    string longText = "a string well beyond the twelve inline bytes";
    // Several numbers test precision. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // a BIGINT taken through a double would come out as 9007199254740992; 0.30000000000000004
    // needs its 17 digits to come back as the same double.
    appendTile({
        "{\"i\": 1, \"n\": \"1.50\", \"f\": 1.5, \"c\": \"x\", \"t\": \"2020-01-01 10:00:00\", \"b\": true, \"s\": \"" + longText + "\", \"o\": {\"k\": [7, 8]}}",
        "{\"i\": -9223372036854775807, \"n\": \"-3.25\", \"f\": 1e-7, \"c\": \"y\", \"t\": \"2021-06-30 00:00:00\", \"b\": false, \"s\": \"short\", \"o\": {\"k\": [9]}}",
        nullopt,
        "{\"i\": 9007199254740993, \"n\": \"0.10\", \"f\": -2.5, \"c\": \" \", \"t\": \"1999-12-31 23:59:59\", \"b\": true, \"s\": \"" + longText + "!\", \"o\": {\"k\": [1, 2, 3]}}",
        "{\"i\": 0, \"n\": \"12345678901.99\", \"f\": 0.30000000000000004, \"c\": \"z\", \"t\": \"2000-02-29 12:00:00\", \"b\": false, \"s\": \"\", \"o\": {\"k\": [4, 5]}}",
        "{\"other\": 1}",
        "{\"i\": 3, \"n\": \"7.00\", \"f\": 123456789.125, \"c\": \"q\", \"t\": \"2010-10-10 10:10:10\", \"b\": true, \"s\": \"twelve bytes\", \"o\": {\"k\": [0, 6]}}",
        "{\"i\": 5, \"n\": \"5.55\", \"f\": 2.5e-300, \"c\": \"w\", \"t\": \"2001-01-01 00:00:00\", \"b\": true, \"s\": \"thirteen byte\", \"o\": {\"k\": [1, 1]}}",
    });
    // The last component picks the second array element: 8 in tuple 0, and nothing in tuple 1,
    // whose array is [9].
    string kPath = TileKeyPath::encode({"o", "k", "1"});
    struct Entry {
        string path;
        uint8_t code, scale;
        TypeWord type;
    } entries[] = {
        {member("i"), 64, 0, typeOf(SqlTypeId::BigInt)},      {member("n"), 6, 2, typeOf(SqlTypeId::Numeric, 2)}, {member("f"), 5, 0, typeOf(SqlTypeId::Double)},
        {member("c"), 9, 0, typeOf(SqlTypeId::Char1)},        {member("t"), 8, 0, typeOf(SqlTypeId::Timestamp)},  {member("b"), 1, 0, typeOf(SqlTypeId::Bool)},
        {member("s"), 32, 0, typeOf(SqlTypeId::Text)},        {kPath, 64, 0, typeOf(SqlTypeId::BigInt)},
    };
    vector<ExtractedColumn> columns;
    for (auto& e : entries) columns.emplace_back(1, e.code, e.scale, e.path);
    TileInfo written = extract(0, columns);
    ASSERT_NE(tileInfoOffset(0), TileFormat::noTileInfo);

    TileReading reading(*relation, 0);
    ASSERT_TRUE(reading.jsonb().tileInfo);
    for (auto& e : entries) {
        string name = TileKeyPath::decode(e.path).back() + " as " + sqlTypeSpelling(e.type);
        auto layout = reading.layoutOf(e.path, e.type);
        // Every present value converts; tuple 5 lacks every path, tuple 1 the element o.k.1
        EXPECT_EQ(layout.state, RelationTiles::ComputationLayout::ExactWithGaps) << name;
        for (uint64_t j = 0; j < tuples; ++j) {
            // The document itself decides whether a value must be there; a NULL document and a
            // missing path both have to show as a set null bit.
            bool present = documents[j] && valueAt(*documents[j], e.path).length();
            ASSERT_EQ(TileReading::isNull(layout, j), !present) << name << " tuple " << j;
            if (!present) continue;
            RuntimeString value = valueAt(*documents[j], e.path);
            const uint8_t* column = TileReading::column(layout);
            uint8_t status = 0;
            switch (static_cast<SqlTypeId>(typeword::id(e.type))) {
                case SqlTypeId::BigInt: {
                    int64_t stored;
                    memcpy(&stored, column + 8 * j, 8);
                    // The expected value comes from converting the document's own value, so the
                    // extracted column and a reading of the document cannot disagree unnoticed.
                    EXPECT_EQ(stored, JSONBRuntime::extractInt(value, &status)) << name << " tuple " << j;
                    break;
                }
                case SqlTypeId::Numeric: {
                    int64_t stored;
                    memcpy(&stored, column + 8 * j, 8);
                    EXPECT_EQ(stored, JSONBRuntime::extractNumeric(value, e.type, &status)) << name << " tuple " << j;
                    break;
                }
                case SqlTypeId::Double: {
                    double stored;
                    memcpy(&stored, column + 8 * j, 8);
                    EXPECT_EQ(stored, JSONBRuntime::extractDouble(value, &status)) << name << " tuple " << j;
                    break;
                }
                case SqlTypeId::Timestamp: {
                    uint64_t stored;
                    memcpy(&stored, column + 8 * j, 8);
                    EXPECT_EQ(stored, JSONBRuntime::extractTimestamp(value, &status)) << name << " tuple " << j;
                    break;
                }
                case SqlTypeId::Char1: {
                    uint32_t stored;
                    // Widths differ by type: 4 bytes per tuple here, 1 for a Bool, 16 for a text
                    // and 8 for the others.
                    memcpy(&stored, column + 4 * j, 4);
                    EXPECT_EQ(stored, JSONBRuntime::extractChar1(value, &status)) << name << " tuple " << j;
                    break;
                }
                case SqlTypeId::Bool: EXPECT_EQ(column[j], string(JSONBRuntime::extractText(value).view()) == "true" ? 1 : 0) << name << " tuple " << j; break;
                default: {
                    RuntimeString stored;
                    memcpy(&stored, column + 16 * j, 16);
                    // In a long text word1 is an offset from the reader's string area, not an
                    // address, so data() cannot be used on it. An offset stays right when the area
                    // is mapped somewhere else.
                    string text = stored.isInline() ? string(stored.view()) : string(reinterpret_cast<const char*>(reading.reader().strings) + stored.word1, stored.length());
                    EXPECT_EQ(text, string(JSONBRuntime::extractText(value).view())) << name << " tuple " << j;
                }
            }
            // Text of every column but a timestamp is the document's own text
            if (!isTypeId(e.type, SqlTypeId::Timestamp) && !isTypeId(e.type, SqlTypeId::Text)) {
                // Asking for text does not need a text column: the kind stays that of the stored
                // column, and loadText converts the value while reading.
                auto text = reading.layoutOf(e.path, typeOf(SqlTypeId::Text));
                ASSERT_EQ(text.kind, layout.kind) << name;
                RuntimeString loaded = RelationTiles::loadText(TileReading::column(layout), reading.reader().strings, j, layout.kind);
                EXPECT_EQ(string(loaded.view()), string(JSONBRuntime::extractText(valueAt(*documents[j], e.path)).view())) << name << " tuple " << j;
                // The text may be a temporary built by loadText, so it is released after its last
                // use.
                RuntimeString::releaseTemporary(loaded);
            }
            // Doubles of numbers are the document's own doubles
            if (isTypeId(e.type, SqlTypeId::BigInt) || isTypeId(e.type, SqlTypeId::Numeric)) {
                auto asDouble = reading.layoutOf(e.path, typeOf(SqlTypeId::Double));
                ASSERT_EQ(asDouble.state, layout.state) << name;
                uint8_t documentStatus = 0;
                EXPECT_EQ(RelationTiles::loadDouble(TileReading::column(layout), reading.reader().strings, j, layout.kind), JSONBRuntime::extractDouble(valueAt(*documents[j], e.path), &documentStatus)) << name << " tuple " << j;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, FlagsFollowFailuresAndGaps) {
    // Tuple 4 is a NULL document. Besides that, a is missing in tuple 2, j is JSON null in tuple
    // 0, k holds 2.5 and a string in tuples 1 and 2, and m is present in the other seven
    // documents.
    appendTile({"{\"a\": 1, \"j\": null, \"k\": 1, \"m\": 1}", "{\"a\": 2, \"j\": 2, \"k\": 2.5, \"m\": 2}", "{\"j\": 3, \"k\": \"3\", \"m\": 3}", "{\"a\": 4, \"j\": 4, \"k\": 4, \"m\": 4}", nullopt, "{\"a\": 6, \"j\": 6, \"k\": 6, \"m\": 6}", "{\"a\": 7, \"j\": 7, \"k\": 7, \"m\": 7}", "{\"a\": 8, \"j\": 8, \"k\": 8, \"m\": 8}"});
    appendTile({nullopt, nullopt, nullopt, nullopt, nullopt, nullopt, nullopt, nullopt});
    struct Case {
        uint64_t tile;
        const char* path;
        // The state follows from the two flags: exact 0 gives Inexact, exact 1 gives ExactWithGaps
        // or ExactComplete depending on hasGaps. A value that does not convert clears exact and
        // sets hasGaps.
        uint8_t exact, hasGaps, state;
    } cases[] = {
        // A missing path is a gap; a NULL document is neither gap nor failure
        {0, "a", 1, 1, RelationTiles::ComputationLayout::ExactWithGaps},
        // JSON null does not convert
        {0, "j", 0, 1, RelationTiles::ComputationLayout::Inexact},
        // A float and a numeric string are no integers of the document
        {0, "k", 0, 1, RelationTiles::ComputationLayout::Inexact},
        {0, "m", 1, 0, RelationTiles::ComputationLayout::ExactComplete},
        // Only NULL documents: exact, no gaps
        {1, "a", 1, 0, RelationTiles::ComputationLayout::ExactComplete},
    };
    TileInfo infos[2] = {extract(0, {ExtractedColumn(1, 64, 0, member("a")), ExtractedColumn(1, 64, 0, member("j")), ExtractedColumn(1, 64, 0, member("k")), ExtractedColumn(1, 64, 0, member("m"))}), extract(1, {ExtractedColumn(1, 64, 0, member("a"))})};
    for (auto& c : cases) {
        string name = "tile " + to_string(c.tile) + " " + c.path;
        const TileInfo& info = infos[c.tile];
        // Finds the entry by its name. The loop has no end check, so a case must name a path that
        // was extracted for its tile.
        uint32_t index = 0;
        while (info.entries[index].nameView() != member(c.path)) ++index;
        EXPECT_EQ(info.entries[index].exact, c.exact) << name;
        EXPECT_EQ(info.entries[index].hasGaps, c.hasGaps) << name;
        TileReading reading(*relation, c.tile);
        auto layout = reading.layoutOf(member(c.path), typeOf(SqlTypeId::BigInt));
        EXPECT_EQ(layout.state, c.state) << name;
        // ExactComplete speaks of failures and missing paths, not of NULL documents: the null bits
        // still have to be tested, and here all eight are set.
        if (c.tile == 1) {
            for (uint64_t j = 0; j < tuples; ++j) EXPECT_TRUE(TileReading::isNull(layout, j)) << name;
        }
    }
    // The key filter holds the tile's paths: another path is proven absent or left to the documents
    TileReading reading(*relation, 0);
    EXPECT_EQ(reading.layoutOf(member("a"), typeOf(SqlTypeId::Double)).state, RelationTiles::ComputationLayout::ExactWithGaps);
    EXPECT_TRUE(reading.jsonb().tileInfo->keyFilter->mayContain(member("j")));
    // An integer has no load: the documents answer; a timestamp column serves timestamps alone
    EXPECT_EQ(reading.layoutOf(member("m"), typeword::make(SqlTypeId::Integer)).state, RelationTiles::ComputationLayout::ParseDocuments);
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, IndexComponentsReachElementsAndOtherComponentsMembers) {
    // A path names elements and members of digit names alike; its column
    // holds what a positional access reads for an index component (a
    // member there is a failure, left to the documents), and what a member
    // access reads for any other component (arrays are not entered)
    appendTile({"{\"p\": [10, 11], \"q\": [1, 2]}", "{\"p\": {\"0\": 5, \"1\": 6}, \"q\": {\"01\": 7, \"1\": 8}}", "{\"p\": [12], \"q\": {\"01\": 9}}", "{\"p\": 3, \"q\": 3}", nullopt, "{\"p\": [], \"q\": []}", "{\"p\": [[13]], \"q\": [[1]]}", "{\"p\": [14, 15], \"q\": {\"01\": 10}}"});
    // The path p/0 reads 10, 12 and 14 from arrays; the member "0" in tuple 1 and the nested array
    // in tuple 6 count as failures, so exact is 0. For q/01 the leading zero makes the component a
    // member name, so 7, 9 and 10 come from objects, and the arrays are simply without a value,
    // which keeps exact at 1. The path p/0/0 meets an integer in tuple 6 alone, where [[13]] gives
    // 13.
    struct Case {
        vector<string> path;
        uint8_t exact;
        vector<optional<int64_t>> values;
    } cases[] = {
        {{"p", "0"}, 0, {10, nullopt, 12, nullopt, nullopt, nullopt, nullopt, 14}},
        {{"p", "1"}, 0, {11, nullopt, nullopt, nullopt, nullopt, nullopt, nullopt, 15}},
        {{"q", "01"}, 1, {nullopt, 7, 9, nullopt, nullopt, nullopt, nullopt, 10}},
        {{"p", "0", "0"}, 1, {nullopt, nullopt, nullopt, nullopt, nullopt, nullopt, 13, nullopt}},
    };
    vector<ExtractedColumn> columns;
    for (auto& c : cases) columns.emplace_back(1, 64, 0, TileKeyPath::encode(c.path));
    TileInfo info = extract(0, columns);
    TileReading reading(*relation, 0);
    for (uint32_t index = 0; index < size(cases); ++index) {
        auto& c = cases[index];
        string name = c.path[0] + "/" + c.path[1];
        EXPECT_EQ(info.entries[index].exact, c.exact) << name;
        auto layout = reading.layoutOf(TileKeyPath::encode(c.path), typeOf(SqlTypeId::BigInt));
        for (uint64_t j = 0; j < tuples; ++j) {
            ASSERT_EQ(TileReading::isNull(layout, j), !c.values[j]) << name << " tuple " << j;
            if (!c.values[j]) continue;
            int64_t stored;
            memcpy(&stored, TileReading::column(layout) + 8 * j, 8);
            EXPECT_EQ(stored, *c.values[j]) << name << " tuple " << j;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, TileInfoWithoutEntriesWritesNothing) {
    appendTile({"{\"a\": 1}", "{\"a\": 2}", "{\"a\": 3}", "{\"a\": 4}", "{\"a\": 5}", "{\"a\": 6}", "{\"a\": 7}", "{\"a\": 8}"});
    auto strings = writer()->stringSnapshot;
    // The used bytes of the string file before the call; with no entries, neither names nor texts
    // may be appended to it.
    uint64_t stringsUsed = RelationTiles::headerWord(*strings, 0).load();
    extract(0, {});
    EXPECT_EQ(tileInfoOffset(0), TileFormat::noTileInfo);
    relation->refreshWriter(*writer());
    EXPECT_EQ(RelationTiles::headerWord(*writer()->stringSnapshot, 0).load(), stringsUsed);
    // The result -1 stands for a path without a slot: the documents contain a, but a path gets a
    // slot through extraction. The temporary strings live until the end of the statement, so the
    // pointer stays valid during the call.
    EXPECT_EQ(relation->findExtractedPath(static_cast<uint32_t>(member("a").size()), reinterpret_cast<const uint8_t*>(member("a").data())), -1);
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, SummariesCountTilesAndOccurrences) {
    TileDocuments tile = {"{\"a\": 1, \"b\": 1}", "{\"a\": 2}", "{\"a\": 3}", "{\"a\": 4}", "{\"a\": 5}", "{\"a\": 6}", "{\"a\": 7}", "{\"a\": 8}"};
    appendTile(tile);
    tile[0] = "{\"a\": 100, \"b\": 1}";
    for (uint64_t j = 1; j < tuples; ++j) tile[j] = "{\"a\": " + to_string(100 + j) + "}";
    appendTile(tile);
    string a = member("a"), b = member("b");
    TileInfo first = extract(0, {ExtractedColumn(1, 64, 0, a)});
    // Points into the current mapping and is fetched again after the second extraction, which may
    // have replaced it.
    auto* header = reinterpret_cast<const uint8_t*>(relation->dataMapping()->getAddress());
    // Slots are taken from the top down: the first extracted path gets slot 63 and the first
    // frequent path slot 255, with free slots below the used ones.
    auto slot = ExtractedPathSlot::load(header, 63);
    EXPECT_EQ(slot.count, 1u);
    EXPECT_EQ(slot.lastTile, 0u);
    EXPECT_EQ(slot.pathLength, a.size());
    EXPECT_EQ(slot.pathOffset, first.nameAddress(0));
    EXPECT_EQ(0, memcmp(first.entries[0].registers, slot.registers, 64));
    EXPECT_TRUE(ExtractedPathSlot::load(header, 62).isFree());
    // The frequent paths in the order of the group's ids: a, then b
    auto frequentA = FrequentPathSlot::load(header, 255), frequentB = FrequentPathSlot::load(header, 254);
    EXPECT_EQ(frequentA.count, 8u);
    EXPECT_EQ(frequentB.count, 1u);
    EXPECT_EQ(frequentA.pathLength, a.size());
    EXPECT_EQ(relation->frequentPathCount(static_cast<uint32_t>(b.size()), reinterpret_cast<const uint8_t*>(b.data())), 1u);

    TileInfo second = extract(1, {ExtractedColumn(1, 64, 0, a)});
    header = reinterpret_cast<const uint8_t*>(relation->dataMapping()->getAddress());
    slot = ExtractedPathSlot::load(header, 63);
    EXPECT_EQ(slot.count, 2u);
    EXPECT_EQ(slot.lastTile, 1u);
    // The path already has its slot, so the second tile adds to the count and leaves the offset at
    // the first tile's copy of the name.
    EXPECT_EQ(slot.pathOffset, first.nameAddress(0));
    // Merging sketches keeps the larger register at each position. Values that occur in both tiles
    // then count once, which adding registers would break.
    for (unsigned index = 0; index < 64; ++index) EXPECT_EQ(slot.registers[index], max(first.entries[0].registers[index], second.entries[0].registers[index])) << index;
    EXPECT_EQ(FrequentPathSlot::load(header, 255).count, 16u);
    EXPECT_EQ(FrequentPathSlot::load(header, 255).lastTile, 1u);
    EXPECT_EQ(FrequentPathSlot::load(header, 254).count, 2u);
    EXPECT_TRUE(FrequentPathSlot::load(header, 253).isFree());

    // The slots' path offsets name the path bytes in the string file, as a reopening loads them
    relation->loadSummaries();
    EXPECT_EQ(relation->findExtractedPath(static_cast<uint32_t>(a.size()), reinterpret_cast<const uint8_t*>(a.data())), 63);
    EXPECT_EQ(relation->frequentPathCount(static_cast<uint32_t>(b.size()), reinterpret_cast<const uint8_t*>(b.data())), 2u);
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, SummaryLookupsBesideTileBuildsReadWholeSlots) {
    // The optimizer looks the summaries up while another session builds
    // tiles, whose new paths take over slots and rewrite their path copies
    // (on the heap for paths this long): a lookup once read a freed copy
    constexpr uint64_t tiles = 80;
    // The 80 paths are more than the 64 slots numbered up to 63, so the later extractions have to
    // take slots from earlier paths.
    vector<string> names;
    for (uint64_t tile = 0; tile < tiles; ++tile) {
        names.push_back(string(100, 'p') + to_string(tile));
        TileDocuments documents;
        for (uint64_t j = 0; j < tuples; ++j) documents.push_back("{\"" + names.back() + "\": " + to_string(j) + "}");
        appendTile(documents);
    }
    atomic<bool> done{false};
    // Written by the reader thread alone. The sum gives the lookups an effect; it is not checked,
    // because it depends on timing.
    uint64_t found = 0;
    thread reader([&] {
        uint8_t sketch[64];
        while (!done.load())
            for (auto& name : names) {
                string key = member(name.c_str());
                auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
                found += relation->findExtractedPath(static_cast<uint32_t>(key.size()), bytes) >= 0;
                found += relation->copyExtractedSketch(static_cast<uint32_t>(key.size()), bytes, sketch);
                found += relation->frequentPathCount(static_cast<uint32_t>(key.size()), bytes) != 0;
            }
    });
    for (uint64_t tile = 0; tile < tiles; ++tile) extract(tile, {ExtractedColumn(1, 64, 0, member(names[tile].c_str()))});
    // The thread uses the relation, so it is told to stop and joined before the test ends.
    done.store(true);
    reader.join();
    string last = member(names.back().c_str());
    // Earlier paths may have lost their slots; the one extracted last must still have its own.
    EXPECT_GE(relation->findExtractedPath(static_cast<uint32_t>(last.size()), reinterpret_cast<const uint8_t*>(last.data())), 0);
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesExtractionTest, ValuesSurviveStringFileGrowth) {
    // Long strings of each tuple make the string area grow while the tile is extracted
    TileDocuments tile;
    // The texts are 900 to 907 bytes long, 7228 together, and differ in letter and length, so a
    // mix-up between tuples shows.
    for (uint64_t j = 0; j < tuples; ++j) tile.push_back("{\"s\": \"" + string(900 + j, static_cast<char>('a' + j)) + "\", \"i\": " + to_string(j) + "}");
    appendTile(tile);
    relation->refreshWriter(*writer());
    uint64_t capacity = RelationTiles::headerWord(*writer()->stringSnapshot, 1).load();
    extract(0, {ExtractedColumn(1, 32, 0, member("s")), ExtractedColumn(1, 64, 0, member("i"))});
    relation->refreshWriter(*writer());
    // The extraction copies the 7228 bytes of text into the area, which pushes it well past its
    // old size.
    EXPECT_GT(RelationTiles::headerWord(*writer()->stringSnapshot, 1).load(), capacity + 2048);
    // Attached after the growth, so reader().strings is the area that the stored offsets were
    // written for.
    TileReading reading(*relation, 0);
    auto text = reading.layoutOf(member("s"), typeOf(SqlTypeId::Text));
    auto number = reading.layoutOf(member("i"), typeOf(SqlTypeId::BigInt));
    ASSERT_EQ(text.state, RelationTiles::ComputationLayout::ExactComplete);
    ASSERT_EQ(number.state, RelationTiles::ComputationLayout::ExactComplete);
    for (uint64_t j = 0; j < tuples; ++j) {
        RuntimeString stored;
        memcpy(&stored, TileReading::column(text) + 16 * j, 16);
        EXPECT_EQ(string(reinterpret_cast<const char*>(reading.reader().strings) + stored.word1, stored.length()), string(900 + j, static_cast<char>('a' + j))) << j;
        int64_t value;
        memcpy(&value, TileReading::column(number) + 8 * j, 8);
        EXPECT_EQ(value, static_cast<int64_t>(j)) << j;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
