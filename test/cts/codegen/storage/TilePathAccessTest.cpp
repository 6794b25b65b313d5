#include "cts/codegen/storage/TilePathAccess.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/JSONBFormat.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tilepathaccesstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::runGenerated;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The nullable jsonb type
const TypeWord jsonbType = typeword::make(SqlTypeId::JSONB, 0, 0, true);
//---------------------------------------------------------------------------
/// A text constant
unique_ptr<Expression> textKey(const string& text) { return make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), text)); }
/// An integer constant
unique_ptr<Expression> positionKey(int32_t position) { return make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), position)); }
//---------------------------------------------------------------------------
/// The access operation over a value and a key
unique_ptr<Expression> access(uint32_t operation, unique_ptr<Expression> value, unique_ptr<Expression> key, TypeWord type = 0) {
    vector<ExpressionPtr> arguments;
    arguments.emplace_back(ExpressionParent(), std::move(value));
    arguments.emplace_back(ExpressionParent(), std::move(key));
    auto result = make_unique<NaryExpression>(operation, std::move(arguments));
    if (type) result->setType(type);
    return result;
}
/// A reference to an IU
unique_ptr<Expression> ref(IU* iu) { return make_unique<IURefExpression>(iu); }
//---------------------------------------------------------------------------
/// Scan computations over one document column
struct Computations {
    /// The table the document column belongs to
    CatalogTableObject table;
    /// The document column
    IU document{jsonbType, "doc"};
    /// The computations
    vector<ScanComputation> list;
    /// Uses of the computations' IUs elsewhere in a plan
    vector<unique_ptr<IURefExpression>> uses;

    /// A table of the given column types; the document is column documentColumn
    explicit Computations(const vector<TypeWord>& columns = {jsonbType}, uint32_t documentColumn = 0) : table(0, 0, "t") {
        for (TypeWord type : columns) {
            TableColumn column;
            column.type = type;
            table.columns.push_back(column);
        }
        auto source = make_shared<EstimateSource>();
        source->table = &table;
        document.estimate = makeDistinctEstimate(source, 10);
        document.estimate->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{documentColumn, 10, 10});
    }
    /// Appends a computation whose IU has the given uses besides those of
    /// other computations; returns its IU
    IU* add(unique_ptr<Expression> expression, bool skipNullValues = false, uint32_t useCount = 1) {
        ScanComputation& computation = list.emplace_back();
        computation.iu = make_unique<IU>(expression->getType(), "c" + to_string(list.size()));
        computation.expression.assign(ExpressionParent(), std::move(expression));
        computation.skipNullValues = skipNullValues;
        for (uint32_t use = 0; use < useCount; ++use) uses.push_back(make_unique<IURefExpression>(computation.iu.get()));
        return computation.iu.get();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TilePathAccessTest, Keys)
// Count, then the components from the document inwards, each ended by a zero byte
{
    Computations computations;
    IU* document = &computations.document;
    IU* a = computations.add(access(operation::Access, ref(document), textKey("a")));
    IU* b = computations.add(access(operation::Access, ref(a), textKey("b")));
    IU key(typeword::make(SqlTypeId::Text, 0, 0, true), "key");
    IU* unnamed = computations.add(access(operation::Access, ref(document), ref(&key)));
    computations.add(access(operation::AccessText, ref(unnamed), textKey("b")));
    auto& list = computations.list;
    struct Case {
        const char* name;
        unique_ptr<Expression> expression;
        const vector<ScanComputation>* computations;
        string key;
    };
    Case cases[] = {
        {"member", access(operation::Access, ref(document), textKey("a")), nullptr, string("\x01\x00" "a\x00", 4)},
        {"position", access(operation::Access, ref(document), positionKey(0)), nullptr, string("\x01\x00" "0\x00", 4)},
        {"text of digits", access(operation::AccessText, ref(document), textKey("12")), nullptr, string("\x01\x00" "12\x00", 5)},
        {"chain through a computation", access(operation::AccessInt, ref(a), textKey("b")), &list, string("\x02\x00" "a\x00" "b\x00", 6)},
        {"chain without the computations", access(operation::AccessInt, ref(a), textKey("b")), nullptr, string("\x01\x00" "b\x00", 4)},
        {"nested accesses", access(operation::AccessText, access(operation::Access, ref(document), textKey("a")), positionKey(3)), nullptr, string("\x02\x00" "a\x00" "3\x00", 6)},
        {"chain of three", access(operation::AccessText, ref(b), textKey("c")), &list, string("\x03\x00" "a\x00" "b\x00" "c\x00", 8)},
        {"key not constant", access(operation::Access, ref(document), ref(&key)), &list, ""},
        {"chain over a key not constant", access(operation::AccessText, ref(unnamed), textKey("b")), &list, ""},
        {"NULL key", access(operation::Access, ref(document), make_unique<ConstExpression>(Value::makeNull(typeword::make(SqlTypeId::Text, 0, 0, true)))), nullptr, ""},
        {"negative position", access(operation::Access, ref(document), positionKey(-1)), nullptr, ""},
        {"no access", ref(document), nullptr, ""},
    };
    for (auto& test : cases) EXPECT_EQ(tilePathKey(test.expression.get(), test.computations), test.key) << test.name;
    EXPECT_EQ(tilePathKey(list[3].expression.get(), &list), "") << "a computation over an unnamed one";
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuples per tile of the fixture
constexpr uint64_t tileSize = 4;
//---------------------------------------------------------------------------
/// One extracted column of the fixture tile
struct Column {
    /// The key path
    string path;
    /// The value type code of the entry (the leading byte of its values)
    uint8_t typeCode;
    /// The scale of a decimal entry
    uint8_t scale;
    /// The entry's flags
    uint8_t exact, hasGaps;
    /// The values of the tile's tuples; 0 with the null bit set where null says so
    vector<int64_t> values;
    /// The tuples whose null bit is set
    vector<bool> null;
};
//---------------------------------------------------------------------------
/// A tile's extracted columns with its tile info, read through a JSONB
/// reader set up by hand; the layout record follows the reader
class ExtractedTile {
    /// The extracted column data (the string area, the data at offset 0)
    vector<uint64_t> data;
    /// The local state: the reader, then the layout record
    alignas(16) unsigned char state[sizeof(RelationTiles::JSONBReader) + sizeof(RelationTiles::ComputationLayout)];

    public:
    /// Constructor
    explicit ExtractedTile(const vector<Column>& columns, const vector<string>& otherPaths = {}) {
        auto info = make_unique<TileInfo>();
        info->keyFilter = TileKeyFilter::forPathCount(columns.size() + otherPaths.size() + 1);
        for (const Column& column : columns) {
            TileColumnEntry& entry = info->entries.emplace_back(0, column.typeCode, column.scale, column.path);
            entry.exact = column.exact;
            entry.hasGaps = column.hasGaps;
            info->keyFilter->add(column.path);
        }
        for (const string& path : otherPaths) info->keyFilter->add(path);
        vector<TypeWord> types;
        for (auto& column : info->columnTypes()) types.push_back(column.second);
        auto rows = make_unique<RowFormat>();
        rows->setTypes(types.data(), static_cast<uint32_t>(types.size()));
        data.assign((rows->getTotalSize() * tileSize) / 8 + 2, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(data.data());
        for (uint32_t index = 0; index < columns.size(); ++index) {
            uint32_t width = physicalClassSizes[static_cast<uint8_t>(physicalClassOf(types[index]))];
            uint32_t bit = rows->getEntries()[index].nullBit;
            for (uint64_t tuple = 0; tuple < tileSize; ++tuple) {
                int64_t value = columns[index].values[tuple];
                memcpy(bytes + rows->getEntries()[index].offset * tileSize + tuple * width, &value, width);
                if (columns[index].null[tuple]) bytes[rows->getDataSize() * tileSize + tuple * rows->getNullByteCount() + bit / 8] |= uint8_t(1u << (bit % 8));
            }
        }
        new (state) RelationTiles::JSONBReader{nullptr, bytes, std::move(info), std::move(rows), 16};
    }
    /// Destructor
    ~ExtractedTile() { reinterpret_cast<RelationTiles::JSONBReader*>(state)->~JSONBReader(); }
    /// The local state
    void* localState() { return state; }
};
//---------------------------------------------------------------------------
/// What the generated code saw of one computation in one tuple
struct Seen {
    /// The access kind
    uint64_t kind;
    /// NULL?
    bool isNull;
    /// The value's bits where not NULL
    int64_t value;
};
//---------------------------------------------------------------------------
/// Runs the tile prologue and every computation's load for every tuple;
/// returns the tile condition and what each load gave, tuple by tuple
bool scanTile(ExtractedTile& tile, const vector<ScanComputation>& computations, vector<vector<Seen>>& seen) {
    vector<uint64_t> slots(1 + 3 * tileSize * computations.size(), 0);
    runGenerated([&](CodeGen& codegen, IRPtr args) {
        vector<TilePathState> states;
        IRBool condition = emitTilePrologue(codegen, &computations, IRPtr(codegen, tile.localState()), tileSize, states);
        const IRType word(IRTypeKind::Int64);
        args.storeAt(0, word, IRUInt64(condition));
        int32_t slot = 1;
        for (uint64_t tuple = 0; tuple < tileSize; ++tuple)
            for (uint32_t index = 0; index < computations.size(); ++index) {
                IRValue kind;
                TypeWord type = computations[index].expression->getType();
                SQLValue value = loadTilePathAttribute(codegen, states, index, IRUInt64(codegen, tuple), kind, type);
                args.storeAt(slot++, word, IRUInt64(IRUInt8(&codegen, kind.id)));
                args.storeAt(slot++, word, IRUInt64(IRBool(&codegen, value.isNull)));
                // Values wider than a slot (strings) are not recorded
                auto physicalClass = static_cast<uint8_t>(physicalClassOf(type));
                IRPtr target = args.elementAt(slot++, word);
                if (physicalClassSizes[physicalClass] <= 8) target.store(irTypeOfPhysicalClass(physicalClass), IRValue(&codegen, value.value));
            }
    }, slots.data());
    seen.assign(tileSize, {});
    uint32_t slot = 1;
    for (uint64_t tuple = 0; tuple < tileSize; ++tuple)
        for (uint32_t index = 0; index < computations.size(); ++index, slot += 3) seen[tuple].push_back({slots[slot], slots[slot + 1] != 0, static_cast<int64_t>(slots[slot + 2])});
    return slots[0] != 0;
}
//---------------------------------------------------------------------------
/// A BigInt column of path a: 7, 8, 9, 10 with the null bits given
Column bigintColumn(uint8_t exact, uint8_t hasGaps, vector<bool> null = {false, true, false, false}) { return Column{string("\x01\x00" "a\x00", 4), 64, 0, exact, hasGaps, {7, 8, 9, 10}, std::move(null)}; }
//---------------------------------------------------------------------------
/// The kinds and values a computation gave over the tile: per tuple the
/// kind and the value, or -1 for NULL
vector<pair<uint64_t, int64_t>> resultsOf(const vector<vector<Seen>>& seen, uint32_t computation) {
    vector<pair<uint64_t, int64_t>> result;
    for (auto& tuple : seen) result.emplace_back(tuple[computation].kind, tuple[computation].isNull ? -1 : tuple[computation].value);
    return result;
}
//---------------------------------------------------------------------------
/// The same kind and value for every tuple
vector<pair<uint64_t, int64_t>> everyTuple(uint64_t kind, int64_t value = -1) { return vector<pair<uint64_t, int64_t>>(tileSize, {kind, value}); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TilePathAccessTest, ColumnKinds)
// A column is read as it is for its own access only; a set null bit is NULL in every kind
{
    const TypeWord bigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    struct Case {
        const char* name;
        uint8_t exact, hasGaps;
        vector<pair<uint64_t, int64_t>> expected;
    } cases[] = {
        {"inexact: NULL means parse", 0, 1, {{3, 7}, {3, -1}, {3, 9}, {3, 10}}},
        {"exact with gaps: NULL is the value", 1, 1, {{4, 7}, {4, -1}, {4, 9}, {4, 10}}},
        // A NULL document leaves its bit set without counting as a gap
        {"exact and complete", 1, 0, {{5, 7}, {5, -1}, {5, 9}, {5, 10}}},
    };
    for (auto& test : cases) {
        ExtractedTile tile({bigintColumn(test.exact, test.hasGaps)});
        Computations computations;
        computations.add(access(operation::AccessInt, ref(&computations.document), textKey("a")));
        ASSERT_EQ(computations.list[0].expression->getType(), bigint);
        vector<vector<Seen>> seen;
        EXPECT_TRUE(scanTile(tile, computations.list, seen)) << test.name;
        EXPECT_EQ(resultsOf(seen, 0), test.expected) << test.name;
    }
}
//---------------------------------------------------------------------------
TEST(TilePathAccessTest, ColumnsServeTheirAccessesAndConvertedOnes)
// A column of the requested kind is read as it is, one of another kind is
// converted by the load of the requested type; accesses without a load
// (jsonb, a timestamp from another column) parse the documents; absence
// holds for all
{
    const TypeWord numeric2 = typeword::make(SqlTypeId::Numeric, 18, 2, true);
    Column decimal{string("\x01\x00" "d\x00", 4), JSONBFormat::NumericString, 2, 1, 0, {150, 250, -5, 0}, {false, false, false, true}};
    Column timestamp{string("\x01\x00" "t\x00", 4), JSONBFormat::Timestamp, 0, 1, 0, {1000, 2000, 3000, 4000}, {false, false, false, false}};
    ExtractedTile tile({bigintColumn(1, 1), decimal, timestamp});
    Computations computations;
    IU* document = &computations.document;
    auto doubleBits = [](double value) { return bit_cast<int64_t>(value); };
    struct Case {
        const char* name;
        unique_ptr<Expression> expression;
        vector<pair<uint64_t, int64_t>> expected;
    } cases[] = {
        {"bigint", access(operation::AccessInt, ref(document), textKey("a")), {{4, 7}, {4, -1}, {4, 9}, {4, 10}}},
        {"bigint column as double", access(operation::AccessDouble, ref(document), textKey("a")), {{4, doubleBits(7)}, {4, -1}, {4, doubleBits(9)}, {4, doubleBits(10)}}},
        {"bigint column as numeric", access(operation::AccessNumeric, ref(document), textKey("a"), numeric2), {{4, 700}, {4, -1}, {4, 900}, {4, 1000}}},
        {"bigint column as jsonb", access(operation::Access, ref(document), textKey("a")), everyTuple(0)},
        {"numeric of the scale", access(operation::AccessNumeric, ref(document), textKey("d"), numeric2), {{5, 150}, {5, 250}, {5, -5}, {5, -1}}},
        {"numeric of another scale", access(operation::AccessNumeric, ref(document), textKey("d"), typeword::make(SqlTypeId::Numeric, 18, 3, true)), {{5, 1500}, {5, 2500}, {5, -50}, {5, -1}}},
        {"numeric of a smaller precision", access(operation::AccessNumeric, ref(document), textKey("d"), typeword::make(SqlTypeId::Numeric, 10, 2, true)), {{5, 150}, {5, 250}, {5, -5}, {5, -1}}},
        {"numeric column as double", access(operation::AccessDouble, ref(document), textKey("d")), {{5, doubleBits(1.5)}, {5, doubleBits(2.5)}, {5, doubleBits(-0.05)}, {5, -1}}},
        {"timestamp", access(operation::AccessTimestamp, ref(document), textKey("t")), {{5, 1000}, {5, 2000}, {5, 3000}, {5, 4000}}},
        {"timestamp column as text", access(operation::AccessText, ref(document), textKey("t")), everyTuple(0)},
        {"timestamp column as jsonb", access(operation::Access, ref(document), textKey("t")), everyTuple(0)},
        {"timestamp from a bigint column", access(operation::AccessTimestamp, ref(document), textKey("a")), everyTuple(0)},
        {"absent", access(operation::AccessText, ref(document), textKey("zz")), everyTuple(2)},
        {"absent bigint", access(operation::AccessInt, ref(document), textKey("zz")), everyTuple(2)},
    };
    for (auto& test : cases) computations.add(std::move(test.expression));
    vector<vector<Seen>> seen;
    EXPECT_TRUE(scanTile(tile, computations.list, seen));
    for (uint32_t index = 0; index < size(cases); ++index) EXPECT_EQ(resultsOf(seen, index), cases[index].expected) << cases[index].name;
}
//---------------------------------------------------------------------------
TEST(TilePathAccessTest, AmbiguousColumns)
// A column holds the path of one document column, and for an index
// component the elements a position selects: a member access by a name of
// digits uses only absence
{
    Column zero{string("\x01\x00" "0\x00", 4), 64, 0, 1, 0, {1, 2, 3, 4}, {false, false, false, false}};
    struct Case {
        const char* name;
        vector<TypeWord> tableColumns;
        uint32_t documentColumn;
        bool estimated;
        function<unique_ptr<Expression>(IU*)> expression;
        vector<pair<uint64_t, int64_t>> expected;
    } cases[] = {
        {"one document column", {jsonbType}, 0, true, [](IU* d) { return access(operation::AccessInt, ref(d), textKey("a")); }, {{4, 7}, {4, -1}, {4, 9}, {4, 10}}},
        {"the column's document of two", {jsonbType, jsonbType}, 0, true, [](IU* d) { return access(operation::AccessInt, ref(d), textKey("a")); }, {{4, 7}, {4, -1}, {4, 9}, {4, 10}}},
        {"the other document of two", {jsonbType, jsonbType}, 1, true, [](IU* d) { return access(operation::AccessInt, ref(d), textKey("a")); }, everyTuple(0)},
        {"no estimate", {jsonbType}, 0, false, [](IU* d) { return access(operation::AccessInt, ref(d), textKey("a")); }, everyTuple(0)},
        {"the other document of two, absent", {jsonbType, jsonbType}, 1, true, [](IU* d) { return access(operation::AccessInt, ref(d), textKey("zz")); }, everyTuple(2)},
        {"position", {jsonbType}, 0, true, [](IU* d) { return access(operation::AccessInt, ref(d), positionKey(0)); }, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        {"member of digits", {jsonbType}, 0, true, [](IU* d) { return access(operation::AccessInt, ref(d), textKey("0")); }, everyTuple(0)},
        {"absent position", {jsonbType}, 0, true, [](IU* d) { return access(operation::AccessInt, ref(d), positionKey(7)); }, everyTuple(2)},
    };
    for (auto& test : cases) {
        ExtractedTile tile({bigintColumn(1, 1), zero});
        Computations computations(test.tableColumns, test.documentColumn);
        if (!test.estimated) computations.document.estimate.reset();
        computations.add(test.expression(&computations.document));
        vector<vector<Seen>> seen;
        scanTile(tile, computations.list, seen);
        EXPECT_EQ(resultsOf(seen, 0), test.expected) << test.name;
    }
}
//---------------------------------------------------------------------------
TEST(TilePathAccessTest, TileConditionAndCoveredParents)
// An absent path that must not be NULL skips the tile; a parent whose only
// use is a nested path read from a column is not loaded
{
    {
        ExtractedTile tile({bigintColumn(1, 1)});
        Computations computations;
        computations.add(access(operation::AccessText, ref(&computations.document), textKey("zz")), true);
        vector<vector<Seen>> seen;
        EXPECT_FALSE(scanTile(tile, computations.list, seen)) << "absent, NULLs of no use";
    }
    {
        ExtractedTile tile({bigintColumn(1, 1)});
        Computations computations;
        computations.add(access(operation::AccessText, ref(&computations.document), textKey("a")), true);
        vector<vector<Seen>> seen;
        EXPECT_TRUE(scanTile(tile, computations.list, seen)) << "present, NULLs of no use";
    }
    struct Case {
        const char* name;
        uint8_t exact, hasGaps;
        bool secondUse;
        uint64_t parentKind;
    } cases[] = {
        {"complete column", 1, 0, false, 2},
        {"column with gaps", 1, 1, false, 2},
        {"inexact column", 0, 1, false, 0},
        {"parent used elsewhere", 1, 0, true, 0},
    };
    for (auto& test : cases) {
        Column nested = bigintColumn(test.exact, test.hasGaps);
        nested.path = string("\x02\x00" "p\x00" "a\x00", 6);
        ExtractedTile tile({nested}, {string("\x01\x00" "p\x00", 4)});
        Computations computations;
        IU* parent = computations.add(access(operation::Access, ref(&computations.document), textKey("p")), false, test.secondUse ? 1 : 0);
        computations.add(access(operation::AccessInt, ref(parent), textKey("a")));
        vector<vector<Seen>> seen;
        scanTile(tile, computations.list, seen);
        EXPECT_EQ(resultsOf(seen, 0), everyTuple(test.parentKind)) << test.name;
        EXPECT_EQ(seen[0][1].value, 7) << test.name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
