/*
 * Checks the translation between PostgreSQL type OIDs and the engine's type words in both
 * directions, and the bytes of the RowDescription message that announces them. The directions are
 * not inverses: several types share one OID, and some OIDs are read as Unknown so that inference
 * decides. A third mapping therefore combines a parameter's type with the OID the client declared.
 * The first three tests run tables of cases; the last builds the expected message by hand.
 */
#include "tools/server/PgTypeMapping.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pgtypemappingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable type word without modifiers
TypeWord plain(SqlTypeId id) { return typeword::make(id, 0, 0, true); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PgTypeMappingTest, ParameterTypesFromOids) {
    struct Case {
        int32_t oid;
        TypeWord type;
    };
    // OIDs 18 and 25 both become Text, and 2277 becomes an array whose element is still Unknown,
    // as anyarray does not name one. OIDs without a mapping, such as -1, yield Unknown rather than
    // an error.
    const Case cases[] = {
        {16, plain(SqlTypeId::Bool)}, {18, plain(SqlTypeId::Text)}, {20, plain(SqlTypeId::BigInt)}, {21, plain(SqlTypeId::SmallInt)}, {23, plain(SqlTypeId::Integer)},
        {25, plain(SqlTypeId::Text)}, {114, plain(SqlTypeId::JSON)}, {701, plain(SqlTypeId::Double)}, {1082, plain(SqlTypeId::Date)}, {1083, plain(SqlTypeId::Time)},
        {1114, plain(SqlTypeId::Timestamp)}, {1184, plain(SqlTypeId::TimestampTZ)}, {1186, plain(SqlTypeId::Interval)}, {2277, typeword::arrayOf(plain(SqlTypeId::Unknown))},
        {2278, plain(SqlTypeId::Void)}, {3802, plain(SqlTypeId::JSONB)}, {17, plain(SqlTypeId::ByteArray)},
        // Left to inference
        {0, plain(SqlTypeId::Unknown)}, {705, plain(SqlTypeId::Unknown)}, {1043, plain(SqlTypeId::Unknown)}, {1700, plain(SqlTypeId::Unknown)}, {-1, plain(SqlTypeId::Unknown)}};
    // The OID is appended to the failure message because the loop would otherwise not tell which
    // case failed.
    for (const Case& c : cases) EXPECT_EQ(pgTypeFromOid(c.oid), c.type) << c.oid;
}
//---------------------------------------------------------------------------
TEST(PgTypeMappingTest, AnnouncedOidsOfTypes) {
    struct Case {
        TypeWord type;
        int32_t oid;
    };
    // Types that share an OID lose their difference here: Char(5) and Char1 both give 18, Numeric
    // and BigNumeric both 1700. Feeding 1700 back to pgTypeFromOid gives Unknown, not Numeric.
    const Case cases[] = {
        {plain(SqlTypeId::Unknown), 705}, {plain(SqlTypeId::Void), 2278}, {plain(SqlTypeId::Bool), 16}, {plain(SqlTypeId::SmallInt), 21}, {typeword::make(SqlTypeId::Integer), 23},
        {plain(SqlTypeId::BigInt), 20}, {typeword::make(SqlTypeId::Numeric, 10, 2), 1700}, {plain(SqlTypeId::BigNumeric), 1700}, {plain(SqlTypeId::Double), 701},
        {plain(SqlTypeId::Char1), 18}, {typeword::make(SqlTypeId::Char, 5), 18}, {plain(SqlTypeId::Text), 25}, {plain(SqlTypeId::Bit), 1560}, {plain(SqlTypeId::BitVar), 1562},
        {plain(SqlTypeId::Date), 1082}, {plain(SqlTypeId::Time), 1083}, {plain(SqlTypeId::Timestamp), 1114}, {plain(SqlTypeId::TimestampTZ), 1184}, {plain(SqlTypeId::Interval), 1186},
        {plain(SqlTypeId::JSON), 114}, {plain(SqlTypeId::JSONB), 3802}, {plain(SqlTypeId::Array), 2277}, {plain(SqlTypeId::ByteArray), 17},
        // Every array is anyarray, whatever its element
        {typeword::arrayOf(plain(SqlTypeId::Integer)), 2277}, {typeword::arrayOf(plain(SqlTypeId::Text)), 2277}};
    for (const Case& c : cases) EXPECT_EQ(typeOidOf(c.type), c.oid) << sqlTypeSpelling(c.type);
}
//---------------------------------------------------------------------------
TEST(PgTypeMappingTest, DeclaredParameterOidsAreAnnouncedBack) {
    // The declared OID is what the client sent, the announced one what it is told in return.
    struct Case {
        TypeWord type;
        int32_t declared;
        int32_t announced;
    };
    // A declared OID is kept only if it suits the type: 1043 stays 1043 for Text, but for Integer
    // it is replaced by 23, and 23 declared for a BigInt becomes 20.
    const Case cases[] = {
        // Nothing declared, or a declared OID of another type: by the type
        {plain(SqlTypeId::Text), 0, 25}, {plain(SqlTypeId::BigInt), 23, 20}, {plain(SqlTypeId::Integer), 1043, 23},
        // The string OIDs left to inference stay as declared for text, float4 for double
        {plain(SqlTypeId::Text), 1043, 1043}, {plain(SqlTypeId::Text), 1042, 1042}, {plain(SqlTypeId::Text), 19, 19}, {plain(SqlTypeId::Double), 700, 700},
        {plain(SqlTypeId::Integer), 23, 23}, {plain(SqlTypeId::Unknown), 705, 705}, {typeword::arrayOf(plain(SqlTypeId::Integer)), 2277, 2277}};
    for (const Case& c : cases) EXPECT_EQ(parameterOidOf(c.type, c.declared), c.announced) << sqlTypeSpelling(c.type) << " " << c.declared;
}
//---------------------------------------------------------------------------
TEST(PgTypeMappingTest, RowDescriptionMessage) {
    // The pool lives on this stack region and the buffer on the pool, so the three are declared in
    // that order and destroyed in reverse.
    alignas(16) char region[MemoryPool::initialRegionSize];
    MemoryPool pool{region, region + sizeof(region)};
    // Precision and scale are given on purpose: the expected field still has the modifier -1, so
    // they are not announced.
    IU amount(typeword::make(SqlTypeId::Numeric, 10, 2, true), "amount");
    IU tags(typeword::arrayOf(plain(SqlTypeId::Integer)), "tags");
    vector<QueryOutputColumn> columns;
    columns.emplace_back("amount", make_unique<IURefExpression>(&amount), Collation{});
    // The output name differs from the IU's name tags, and the message must carry the output name
    // t.
    columns.emplace_back("t", make_unique<IURefExpression>(&tags), Collation{});
    ChunkedBuffer buffer(&pool);
    writeRowDescriptionMessage(columns.data(), columns.size(), buffer);
    // Appends a second message to the same buffer; with a count of 0 a null column pointer is
    // accepted.
    writeRowDescriptionMessage(nullptr, 0, buffer);
    // Reads the head chunk alone, so both messages, 52 and 7 bytes, have to lie in that one chunk.
    string bytes(buffer.getHead()->data(), buffer.getHead()->writePosition);
    // Per field: name, NUL, table 0, position, OID, size -1, modifier -1, text
    auto field = [](const string& name, uint16_t position, uint32_t oid) {
        string out = name + '\0';
        // The fixed part after the name is 4 + 2 + 4 + 2 + 4 + 2 = 18 bytes, in network byte
        // order.
        char tail[18];
        storeNetwork32(tail, 0);
        storeNetwork16(tail + 4, position);
        storeNetwork32(tail + 6, oid);
        // All bits set is -1 in two's complement, here in 16 bits and below in 32.
        storeNetwork16(tail + 10, 0xFFFF);
        storeNetwork32(tail + 12, 0xFFFFFFFF);
        storeNetwork16(tail + 16, 0);
        return out + string(tail, 18);
    };
    // The length 0x33 is 51: 4 for itself, 2 for the count, 7 + 18 for amount with its NUL and 2 +
    // 18 for t. The type byte T is not included. Positions count from 1.
    string expected = string("T") + string("\0\0\0\x33\0\x02", 6) + field("amount", 1, 1700) + field("t", 2, 2277);
    // Checks the hand-built string itself, 52 bytes with the type byte, so that a slip in the
    // expectation is not mistaken for a wrong message.
    ASSERT_EQ(expected.size(), 7u + 6 + 19 + 1 + 19);
    // Zero columns: the 7-byte message with count 0
    expected += string("T\0\0\0\x06\0\0", 7);
    EXPECT_EQ(bytes, expected);
    buffer.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
