#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/PostgresReferenceServer.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace postgrescastdifferentialtest {
//---------------------------------------------------------------------------
// Compares casts with the shared reference server: a literal of a source
// type cast to a target through Value::castTo, and the server's text of
// the same cast, must both give the same text or both raise the same
// SQLSTATE. Our dates, times and intervals are read back by the server, whose
// text of them must be its text of the cast: ours always writes six fraction
// digits and intervals in its own forms.
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A type by its word and its SQL spelling at the server
struct CastType {
    /// The type word
    TypeWord type;
    /// The server's spelling
    const char* sql;
};
//---------------------------------------------------------------------------
/// Casts between two types over literals of the source type
struct CastCases {
    /// The source type
    CastType from;
    /// The target type
    CastType to;
    /// The source literals
    vector<string> literals;
    /// The SQLSTATE that ours raises by design where the reference raises
    /// another; empty when both must agree
    string ourState = {};
};
//---------------------------------------------------------------------------
/// A nullable type word
constexpr TypeWord nullable(SqlTypeId id, uint32_t modifier1 = 0, uint16_t modifier2 = 0) { return typeword::make(id, modifier1, modifier2, true); }
//---------------------------------------------------------------------------
const CastType text{nullable(SqlTypeId::Text), "text"};
const CastType boolean{nullable(SqlTypeId::Bool), "boolean"};
const CastType smallInt{nullable(SqlTypeId::SmallInt), "smallint"};
const CastType integer{nullable(SqlTypeId::Integer), "integer"};
const CastType bigInt{nullable(SqlTypeId::BigInt), "bigint"};
const CastType numeric102{nullable(SqlTypeId::Numeric, 10, 2), "numeric(10,2)"};
const CastType numeric180{nullable(SqlTypeId::Numeric, 18, 0), "numeric(18,0)"};
const CastType numeric52{nullable(SqlTypeId::Numeric, 5, 2), "numeric(5,2)"};
const CastType doublePrecision{nullable(SqlTypeId::Double), "double precision"};
const CastType date{nullable(SqlTypeId::Date), "date"};
const CastType timestamp{nullable(SqlTypeId::Timestamp), "timestamp"};
const CastType timestampTZ{nullable(SqlTypeId::TimestampTZ), "timestamptz"};
const CastType interval{nullable(SqlTypeId::Interval), "interval"};
const CastType bytea{nullable(SqlTypeId::ByteArray), "bytea"};
const CastType bit8{nullable(SqlTypeId::Bit, 8), "bit(8)"};
const CastType varbit{nullable(SqlTypeId::BitVar), "varbit"};
//---------------------------------------------------------------------------
/// Casts against the shared reference server, in UTC with ISO dates
struct PostgresCastDifferentialTest : ReferenceServerTest {
    /// The session whose settings the runtimes read
    Session session;
    /// The transaction of the session
    Transaction transaction{nullptr, &session};
    /// Makes it current
    TransactionContextScope scope{&transaction};

    /// Sets both sides to UTC, ISO dates, standard intervals and hex bytea
    void SetUp() override {
        ReferenceServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session.settings.timeZone = findTimeZone("UTC");
        session.settings.intervalStyle = IntervalStyle::SqlStandard;
        byteaOutput.store(0, memory_order_relaxed);
        server->execute("SET TimeZone = 'UTC'");
        server->execute("SET DateStyle = 'ISO, YMD'");
        server->execute("SET IntervalStyle = 'sql_standard'");
        server->execute("SET bytea_output = 'hex'");
    }
    /// Our cast of a literal: "= <text>" or "error <SQLSTATE>"
    static string ours(const string& literal, TypeWord from, TypeWord to) {
        try {
            Value value = Value::fromText(literal.data(), literal.size(), from);
            return "= " + value.castTo(to).toText();
        } catch (const RuntimeException& e) {
            return "error " + e.sqlState();
        }
    }
    /// The server's cast of a literal, as its output function writes it
    string reference(const string& literal, const char* from, const char* to) {
        ReferenceResult result = server->query("SELECT (" + sqlLiteral(literal) + "::" + from + ")::" + to);
        if (!result.ok()) return "error " + result.sqlState;
        if (result.rows.size() != 1 || result.rows[0].size() != 1 || !result.rows[0][0]) return "no single value";
        return "= " + *result.rows[0][0];
    }
    /// Is the type a date, time, timestamp or interval?
    static bool isTemporal(TypeWord type) {
        auto id = static_cast<SqlTypeId>(typeword::id(type));
        return id == SqlTypeId::Date || id == SqlTypeId::Time || id == SqlTypeId::Timestamp || id == SqlTypeId::TimestampTZ || id == SqlTypeId::Interval;
    }
    /// Compares every cast of the cases
    void compare(const vector<CastCases>& cases) {
        for (const CastCases& c : cases)
            for (const string& literal : c.literals) {
                string sql = sqlLiteral(literal) + "::" + c.from.sql + "::" + c.to.sql;
                string result = ours(literal, c.from.type, c.to.type), expected = reference(literal, c.from.sql, c.to.sql);
                if (!c.ourState.empty() && result == "error " + c.ourState && expected.starts_with("error ")) continue;
                if (isTemporal(c.to.type) && result.starts_with("= ")) result = reference(result.substr(2), c.to.sql, c.to.sql);
                EXPECT_EQ(result, expected) << sql;
            }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PostgresCastDifferentialTest, NumbersAndText) {
    compare({
        {text, integer, {"42", " -7 ", "+3", "2147483647", "", "1.5", "x"}},
        {text, smallInt, {"32767", "-32768"}},
        {text, bigInt, {"9223372036854775807", "-9223372036854775808"}},
        // An integer beyond its range is invalid text to ours (22P02), out of range (22003) to the reference
        {text, integer, {"2147483648"}, "22P02"},
        {text, smallInt, {"32768"}, "22P02"},
        {text, bigInt, {"9223372036854775808"}, "22P02"},
        // More fraction digits than the scale are a loss of precision to ours (22P02), rounded by the reference; left out
        {text, numeric102, {"12.3", "99999999.99", "1e3", "-0.10", "abc"}},
        {text, numeric52, {"999.99", "1000", "-0.01"}},
        {text, doublePrecision, {"1.5", "-0", "1e308", "NaN", "Infinity", "-inf", "0.1", "x"}},
        // A double beyond the range is invalid text to ours, out of range to the reference
        {text, doublePrecision, {"1e309"}, "22P02"},
        {integer, text, {"0", "-2147483648", "2147483647"}},
        {bigInt, text, {"-9223372036854775808"}},
        {numeric102, text, {"1.50", "-0.05", "99999999.99"}},
        // Ours writes 15 significant digits, the reference the shortest exact form: only short ones
        {doublePrecision, text, {"0.1", "1e300", "-0", "NaN", "-Infinity", "1.5e-7", "100", "123456.789"}},
        // Ours truncates a double toward zero into the integers, where the reference rounds: integral ones only
        {doublePrecision, integer, {"2147483647", "2147483648", "-2147483649", "NaN", "7", "-0"}},
        {doublePrecision, bigInt, {"9.3e18", "-1e18"}},
        {doublePrecision, numeric102, {"1.25", "100000000", "-1e8", "99999999.5"}},
        {numeric102, integer, {"2.50", "-2.50", "2.49", "21474836.47"}},
        {numeric102, smallInt, {"32767.49", "-32768.50", "32767.50"}},
        {numeric102, numeric52, {"999.99", "1000.00", "-0.01"}},
        {integer, numeric52, {"999", "1000", "-1000"}},
        {bigInt, numeric180, {"999999999999999999", "1000000000000000000"}},
        {numeric102, doublePrecision, {"0.10", "-99999999.99"}},
        {integer, smallInt, {"32767", "32768", "-32769"}},
        {bigInt, integer, {"2147483647", "-2147483649"}},
    });
}
//---------------------------------------------------------------------------
TEST_F(PostgresCastDifferentialTest, BooleansBytesAndBits) {
    // Ours has no casts between integers and booleans or bit strings (42846),
    // and a boolean cast to text is its output "t" or "f", not "true"; left out
    compare({
        {text, boolean, {"true", "FALSE", " yes ", "on", "off", "1", "0", "t", "n", "maybe", ""}},
        {text, bytea, {"\\x", "\\x00ff", "abc", "a\\\\b"}},
        // Bad hex digits are invalid text to ours (22P02), an invalid parameter (22023) to the reference
        {text, bytea, {"\\xzz"}, "22P02"},
        {bytea, text, {"\\x", "\\xdeadbeef", "abc"}},
        {text, bit8, {"10101010", "00000000"}},
        {bit8, text, {"11110000"}},
        {text, varbit, {"", "1", "1011001110001111"}},
        {varbit, text, {"101"}},
        {bit8, varbit, {"10101010"}},
    });
}
//---------------------------------------------------------------------------
TEST_F(PostgresCastDifferentialTest, DatesAndTimes) {
    // Ours reads years up to 99999 only; later ones are left out
    compare({
        {text, date, {"2024-02-29", "1999-12-31", "4713-01-01 BC", "20240229", "Feb 29 2024"}},
        // Invalid dates are invalid text to ours (22P02), bad field values (22007, 22008) to the reference
        {text, date, {"2023-02-29", "x"}, "22P02"},
        {text, timestamp, {"2024-02-29 12:34:56.789", "2024-02-29T23:59:59.9999995", "1970-01-01", "2024-02-29 24:00:00", "99999-12-31 23:59:59"}},
        {text, timestamp, {"2024-13-01"}, "22P02"},
        {text, timestampTZ, {"2024-02-29 12:34:56+02", "2024-06-01 00:00:00-07:30", "1969-12-31 23:59:59.999999 UTC"}},
        {text, interval, {"1 day", "1 year 2 mons 3 days 04:05:06.789", "-1 mons +2 days", "P1Y2M3DT4H5M6S", "1.5 hours", "100000 hours", "@ 1 minute ago"}},
        {text, interval, {"1 fortnight"}, "22P02"},
        {date, text, {"2024-02-29", "0001-01-01 BC"}},
        {date, timestamp, {"2024-02-29"}},
        {timestamp, date, {"2024-02-29 23:59:59"}},
        {timestampTZ, timestamp, {"2024-02-29 23:59:59+05"}},
        {timestamp, timestampTZ, {"2024-02-29 23:59:59"}},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
