/*
 * Checks the C++ text that describes the block and relation structs of a mapped table. A table
 * entry is built from column names and types, its types are turned into a row layout, and both go
 * to dumpMappedLayout, whose output is compared as text. The last test reaches the same dump
 * through RelationMappedLogic::prepare(), which writes it to stderr only while a setting is on.
 * That setting outlives the logic objects, so it has to be reset within the test.
 */
#include "cts/codegen/storage/RelationMappedLayoutDump.hpp"
#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationmappedlayoutdumptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::typeOf;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table entry named name with named columns
CatalogTable namedTable(const string& name, const vector<pair<string, TypeWord>>& columns) {
    // Unlike tableOf, this lets the test choose the names, which appear in the dump as struct and
    // member names.
    CatalogTable table(0, 0, name);
    for (auto& [columnName, type] : columns) {
        TableColumn column;
        column.name = columnName;
        column.type = type;
        table.columns.push_back(column);
    }
    return table;
}
//---------------------------------------------------------------------------
/// The dump of a table
string dumpOf(const CatalogTable& table) {
    // The row layout knows only types while the names come from the table, so the types must be in
    // the table's column order for the two to match.
    vector<TypeWord> types;
    for (auto& column : table.columns) types.push_back(column.type);
    RowLayout rows;
    rows.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    // Dumps into a string, so a caller can use this without disturbing a capture of stderr.
    ostringstream out;
    dumpMappedLayout(out, table, rows);
    return out.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationMappedLayoutDump, ExampleTable) {
    CatalogTable table = namedTable("t", {{"a", typeOf(SqlTypeId::Integer)}, {"b", typeOf(SqlTypeId::Text, true)}, {"c", typeOf(SqlTypeId::BigInt)}});
    // Compares the full text, including spacing and order. Only b is nullable, so it alone gets a
    // nullBit constant, numbered 0, and one null byte per row suffices. The indicators follow all
    // value arrays, and a block has 65536 rows, the factor behind the block offsets in the layout.
    EXPECT_EQ(dumpOf(table), "struct Block_t {\n"
                             "   static constexpr unsigned blockSize = 65536;\n"
                             "   static constexpr unsigned columnCount = 3;\n"
                             "   int32_t a[blockSize];\n"
                             "   static constexpr unsigned nullBit_b = 0;   MatString b[blockSize];\n"
                             "   int64_t c[blockSize];\n"
                             "   static constexpr unsigned nullBytes = 1;\n"
                             "   uint8_t nullIndicators[nullBytes*blockSize];\n"
                             "};\n"
                             "struct Relation_t {\n"
                             "   static constexpr unsigned columnCount = Block_t::columnCount;\n"
                             "   uint64_t size,capacity;\n"
                             "   uint64_t sketches[columnCount];\n"
                             "   Block_t blocks[];\n"
                             "};\n");
}
//---------------------------------------------------------------------------
TEST(RelationMappedLayoutDump, TypeNamesAndNoNullIndicators) {
    // One column for each C++ type name, none of them nullable. The numeric with precision 10 is
    // stored as a 64-bit integer, the interval as 128 bits, and an integer array as a string, just
    // like text.
    CatalogTable table = namedTable("types", {{"d", typeOf(SqlTypeId::Date)},
                                              {"ts", typeOf(SqlTypeId::Timestamp)},
                                              {"n", typeword::make(SqlTypeId::Numeric, 10, 2, false)},
                                              {"i", typeOf(SqlTypeId::Interval)},
                                              {"v", typeOf(SqlTypeId::Text)},
                                              {"ar", typeOf(SqlTypeId::Integer) | typeword::arrayBit},
                                              {"f", typeOf(SqlTypeId::Bool)},
                                              {"s", typeOf(SqlTypeId::SmallInt)},
                                              {"x", typeOf(SqlTypeId::Double)}});
    string text = dumpOf(table);
    // Searches for each line on its own, so the order is not checked here. The leading spaces and
    // the line break are part of the pattern: without the spaces, int64_t would also be found
    // inside uint64_t.
    for (const char* line : {"   uint32_t d[blockSize];\n", "   uint64_t ts[blockSize];\n", "   int64_t n[blockSize];\n", "   data128_t i[blockSize];\n", "   MatString v[blockSize];\n", "   MatString ar[blockSize];\n", "   bool f[blockSize];\n",
                             "   int16_t s[blockSize];\n", "   double x[blockSize];\n"})
        EXPECT_NE(text.find(line), string::npos) << line;
    // With no nullable column, the bit constants, the byte count and the indicator array must all
    // be left out, rather than appear with a size of zero.
    EXPECT_EQ(text.find("nullBit_"), string::npos);
    EXPECT_EQ(text.find("nullBytes"), string::npos);
    EXPECT_EQ(text.find("nullIndicators"), string::npos);
}
//---------------------------------------------------------------------------
TEST(RelationMappedLayoutDump, PrepareDumpsOnlyWithTheSetting) {
    CatalogTable table = namedTable("t", {{"a", typeOf(SqlTypeId::Integer, true)}, {"b", typeOf(SqlTypeId::Text)}});
    // Prepared before the setting is touched, so it shows the default: nothing is written.
    RelationMappedLogic quiet(TableObjectId(TableObjectKind::Table, 0));
    testing::internal::CaptureStderr();
    quiet.prepare(table);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Refers to the registered setting itself, not a copy, so the change below reaches the code in
    // prepare().
    Setting& setting = *findSetting("dumpcpplayout");
    // Leaves the test at once if the value is refused, before a second capture is started.
    ASSERT_TRUE(setting.set("1"));
    RelationMappedLogic dumping(TableObjectId(TableObjectKind::Table, 0));
    // Starts a new capture, possible because reading the first one ended it. It spans only
    // prepare(), so other output cannot mix with the dump.
    testing::internal::CaptureStderr();
    dumping.prepare(table);
    string dumped = testing::internal::GetCapturedStderr();
    // Reset before the comparisons, so that later tests in the same process do not dump their
    // layouts.
    setting.reset();
    // dumpOf builds its row layout from the column types alone, so equal text means that prepare()
    // describes the table the same way.
    EXPECT_EQ(dumped, dumpOf(table));
    // The layout is the same either way
    EXPECT_EQ(dumping.getLayout().copyProgram, quiet.getLayout().copyProgram);
    EXPECT_EQ(dumping.getLayout().tupleSize, quiet.getLayout().tupleSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
