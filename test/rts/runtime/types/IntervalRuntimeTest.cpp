/*
 * Checks calendar interval arithmetic, comparison, justification, truncation and epoch extraction
 * by exact equality, with no tolerance even where doubles are involved. Values are built largest
 * part first with `interval(months, days, microseconds)`, which reorders them for the struct, so a
 * row reads in the order in which the parts are compared. Tables hold direct calls or function
 * pointers, and a trace names the row so that a failure can be found without stopping the others.
 * Throughout, a month counts as 30 days and a day as 24 hours when a unit is split, but results
 * are not folded back into larger units unless a justify function is called.
 */
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/IntervalTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace intervalruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A binary operation of the runtime
using Binary = IntervalValue (*)(IntervalValue, IntervalValue);
/// An operation with a double
using Scaling = IntervalValue (*)(IntervalValue, double);
/// A unary operation
using Unary = IntervalValue (*)(IntervalValue);
//---------------------------------------------------------------------------
struct IntervalRuntimeTest : typetest::TypeRuntimeTest {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, CompareIsLexicographicWithoutNormalising) {
    struct Case {
        const char* name;
        IntervalValue a, b;
        int32_t expected;
    };
    // Months decide before days and days before microseconds, with no conversion between them. One
    // month therefore beats 40 days, and 1 day beats 24 hours. The last two rows set both extremes
    // of a part against each other: their difference does not fit the part's type, so a comparison
    // by subtraction could give the wrong sign.
    const Case cases[] = {
        {"1 mon vs 30 days", interval(1, 0, 0), interval(0, 30, 0), 1},
        {"1 mon vs 40 days", interval(1, 0, 0), interval(0, 40, 0), 1},
        {"-1 day vs 1 hour", interval(0, -1, 0), interval(0, 0, hour), -1},
        {"1 day vs 24 hours", interval(0, 1, 0), interval(0, 0, 24 * hour), 1},
        {"equal", interval(-3, 4, -5), interval(-3, 4, -5), 0},
        {"microseconds decide last", interval(2, 3, min64), interval(2, 3, max64), -1},
        {"months as signed", interval(min32, 0, 0), interval(max32, 0, 0), -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntervalRuntime::compareInterval(c.a, c.b), c.expected);
        // Swapping the operands must only flip the sign, so each row covers both orders. The equal
        // row expects 0 both times, as -0 is 0 for an integer.
        EXPECT_EQ(IntervalRuntime::compareInterval(c.b, c.a), -c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, SignIsNegativeWhenAnyPartIs) {
    struct Case {
        const char* name;
        IntervalValue value;
        int32_t expected;
    };
    // A single negative part outweighs positive ones whatever their size: 1 month -1 day is -1
    // although it is about 29 days long. Zero needs all three parts to be zero, and one
    // microsecond is enough for 1. The negative part appears in different positions, so a check of
    // the leading part alone would not pass.
    const Case cases[] = {
        {"1 mon -1 day", interval(1, -1, 0), -1},
        {"zero", interval(0, 0, 0), 0},
        {"1 us", interval(0, 0, 1), 1},
        {"-1 mon +5 us", interval(-1, 0, 5), -1},
        {"1 day -1 us", interval(0, 1, -1), -1},
        {"1 mon", interval(1, 0, 0), 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntervalRuntime::sign(c.value), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, AbsAndNegWorkPartByPartAndRefuseTheSmallestValues) {
    EXPECT_EQ(IntervalRuntime::abs(interval(-1, 2, -3)), interval(1, 2, 3));
    // Mixed signs stay mixed under neg, while abs makes each part non-negative on its own: (-1, 2,
    // -3) becomes (1, -2, 3) here and (1, 2, 3) above.
    EXPECT_EQ(IntervalRuntime::neg(interval(-1, 2, -3)), interval(1, -2, 3));
    // The largest values must still negate: -2147483647 and 2147483647 both fit 32 bits. The range
    // check may refuse only the value one below, -2147483648.
    EXPECT_EQ(IntervalRuntime::neg(interval(-max32, max32, -max64)), interval(max32, -max32, max64));
    // The smallest value of a part has no positive counterpart
    const IntervalValue smallest[] = {interval(min32, 0, 0), interval(0, min32, 0), interval(0, 0, min64)};
    for (auto& v : smallest) {
        // Both operations have the same signature, so one loop reaches them by pointer. Each value
        // has one part at its minimum and zeros elsewhere, so a range check missing for just that
        // part is noticed.
        for (auto* operation : {&IntervalRuntime::abs, &IntervalRuntime::neg}) {
            try {
                operation(v);
                // Reached only if the operation returns. The failure is recorded without leaving
                // the test, so the remaining values are still tried.
                ADD_FAILURE() << "no error";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.getCode(), sqlstate::DatetimeFieldOverflow);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, AddAndSubWorkPartByPart) {
    IntervalValue a = interval(1, -2, 3 * hour), b = interval(-13, 5, -hour);
    // Each part is added alone: 1 - 13 = -12 months, -2 + 5 = 3 days and 3 - 1 = 2 hours. The
    // result keeps its mixed signs, and nothing is carried between parts.
    EXPECT_EQ(IntervalRuntime::addInterval(a, b), interval(-12, 3, 2 * hour));
    EXPECT_EQ(IntervalRuntime::subInterval(a, b), interval(14, -7, 4 * hour));
    // Parts at their limits are valid operands. Adding zero must return them unchanged, so the
    // overflow check has to look at the sum and not at how close an operand is to the limit.
    EXPECT_EQ(IntervalRuntime::addInterval(interval(max32, min32, max64), interval(0, 0, 0)), interval(max32, min32, max64));
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, AddAndSubRaiseOverflowOfEachPart) {
    struct Case {
        const char* name;
        Binary operation;
        IntervalValue a, b;
    };
    // Each row drives one part just past its limit and leaves the others at zero. The last one is
    // the subtle case: 0 - min32 is 2147483648, one more than max32, so subtraction cannot be done
    // by negating the right side in 32 bits first.
    const Case cases[] = {
        {"add microseconds", &IntervalRuntime::addInterval, interval(0, 0, max64), interval(0, 0, 1)},
        {"add days", &IntervalRuntime::addInterval, interval(0, min32, 0), interval(0, -1, 0)},
        {"add months", &IntervalRuntime::addInterval, interval(max32, 0, 0), interval(1, 0, 0)},
        {"sub microseconds", &IntervalRuntime::subInterval, interval(0, 0, min64), interval(0, 0, 1)},
        {"sub days", &IntervalRuntime::subInterval, interval(0, max32, 0), interval(0, -1, 0)},
        {"sub months", &IntervalRuntime::subInterval, interval(0, 0, 0), interval(min32, 0, 0)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRuntimeError([&] { c.operation(c.a, c.b); }, "22003", "numeric overflow");
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, MulAndDivCarryFractionsDown) {
    struct Case {
        const char* name;
        Scaling operation;
        IntervalValue value;
        double x;
        IntervalValue expected;
    };
    const IntervalValue monthAndDay = interval(1, 1, 0);
    // The time left by (1 month, 1 day) * 0.99. The month gives 0.99 * 30 = 29.7 days and the day
    // gives 0.99, so 29 whole days remain with fractions 0.7 and 0.99. These add up to 1.69 days:
    // one more whole day, making 30, and 0.69 of a day, which is 59616 seconds or 16:33:36.
    const int64_t carried = (16 * 3600 + 33 * 60 + 36) * second;
    // Fractions move down only, from months to days and from days to time. The last row shows the
    // other direction: 1 month 15 days doubled stays 2 months 30 days and does not become 3
    // months. The negative row mirrors the positive one, so whole units are cut toward zero.
    // Dividing by 1 / 0.99 must reach the same microsecond as multiplying by 0.99, although the
    // factor is itself rounded; tiny errors of the doubles must not leak into the result.
    const Case cases[] = {
        {"1 mon * 0.5", &IntervalRuntime::mulDouble, interval(1, 0, 0), 0.5, interval(0, 15, 0)},
        {"1 day * 1.5", &IntervalRuntime::mulDouble, interval(0, 1, 0), 1.5, interval(0, 1, 12 * hour)},
        {"1 mon / 2", &IntervalRuntime::divDouble, interval(1, 0, 0), 2, interval(0, 15, 0)},
        {"3 days / 2", &IntervalRuntime::divDouble, interval(0, 3, 0), 2, interval(0, 1, 12 * hour)},
        {"1 mon 1 day * 0.99", &IntervalRuntime::mulDouble, monthAndDay, 0.99, interval(0, 30, carried)},
        {"-1 mon -1 day * 0.99", &IntervalRuntime::mulDouble, interval(-1, -1, 0), 0.99, interval(0, -30, -carried)},
        {"1 mon 1 day / (1 / 0.99)", &IntervalRuntime::divDouble, monthAndDay, 1 / 0.99, interval(0, 30, carried)},
        {"time part scaled", &IntervalRuntime::mulDouble, interval(2, 0, 3 * second), -2, interval(-4, 0, -6 * second)},
        {"1 mon 15 days * 2", &IntervalRuntime::mulDouble, interval(1, 15, 0), 2, interval(2, 30, 0)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.operation(c.value, c.x), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, MulAndDivRaiseOnZeroNaNAndOverflow) {
    struct Case {
        const char* name;
        Scaling operation;
        IntervalValue value;
        double x;
        const char* sqlState;
        const char* message;
    };
    const double nan = numeric_limits<double>::quiet_NaN();
    // A zero divisor is reported before any arithmetic result counts: 0 / 0 would be NaN and
    // otherwise look like an overflow. A zero interval does not excuse a NaN factor. In the
    // microseconds row, max64 / 2 + 1 is 2^62, and doubling it gives 2^63, one past the limit. In
    // the carried row, the scaled days are about 2147483625 and still fit, but the 29 whole days
    // carried from the month push the sum past 2147483647, so the check is needed after the carry
    // too.
    const Case cases[] = {
        {"divide by zero", &IntervalRuntime::divDouble, interval(1, 2, 3), 0, "22012", "division by zero"},
        {"zero divided by zero", &IntervalRuntime::divDouble, interval(0, 0, 0), 0, "22012", "division by zero"},
        {"times NaN", &IntervalRuntime::mulDouble, interval(1, 0, 0), nan, "22003", "numeric overflow"},
        {"zero times NaN", &IntervalRuntime::mulDouble, interval(0, 0, 0), nan, "22003", "numeric overflow"},
        {"months beyond 32 bits", &IntervalRuntime::mulDouble, interval(max32, 0, 0), 2, "22003", "numeric overflow"},
        {"days beyond 32 bits", &IntervalRuntime::mulDouble, interval(0, min32, 0), 1.5, "22003", "numeric overflow"},
        {"microseconds beyond 64 bits", &IntervalRuntime::mulDouble, interval(0, 0, max64 / 2 + 1), 2, "22003", "numeric overflow"},
        {"carried days beyond 32 bits", &IntervalRuntime::mulDouble, interval(1, max32, 0), 0.99999999, "22003", "numeric overflow"},
        {"divided by NaN", &IntervalRuntime::divDouble, interval(1, 0, 0), nan, "22003", "numeric overflow"},
        {"divided beyond the range", &IntervalRuntime::divDouble, interval(0, 0, hour), 1e-300, "22003", "numeric overflow"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRuntimeError([&] { c.operation(c.value, c.x); }, c.sqlState, c.message);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, JustifyMovesWholeUnitsAndAlignsSigns) {
    struct Case {
        const char* name;
        Unary operation;
        IntervalValue value;
        IntervalValue expected;
    };
    // justifyDays trades 30 days for a month and leaves the time alone; justifyHours trades 24
    // hours for a day and leaves the months alone; justifyInterval does both. Opposite signs are
    // then resolved by borrowing from the larger unit. For 1 month -1 hour, the month becomes 30
    // days, one of which becomes 24 hours, leaving 29 days 23 hours. For 35 days 25 hours, the
    // extra day makes 36 days, hence 1 month 6 days 1 hour. If the smaller unit outweighs the
    // larger, as in 1 month -31 days, the result takes its sign.
    const Case cases[] = {
        {"justifyDays 35 days", &IntervalRuntime::justifyDays, interval(0, 35, 0), interval(1, 5, 0)},
        {"justifyDays 1 mon -5 days", &IntervalRuntime::justifyDays, interval(1, -5, 0), interval(0, 25, 0)},
        {"justifyDays -1 mon 5 days", &IntervalRuntime::justifyDays, interval(-1, 5, 0), interval(0, -25, 0)},
        {"justifyDays -65 days keeps the time", &IntervalRuntime::justifyDays, interval(0, -65, -hour), interval(-2, -5, -hour)},
        {"justifyHours 27 hours", &IntervalRuntime::justifyHours, interval(0, 0, 27 * hour), interval(0, 1, 3 * hour)},
        {"justifyHours 1 day -1 hour", &IntervalRuntime::justifyHours, interval(0, 1, -hour), interval(0, 0, 23 * hour)},
        {"justifyHours -1 day 1 hour", &IntervalRuntime::justifyHours, interval(0, -1, hour), interval(0, 0, -23 * hour)},
        {"justifyHours keeps the months", &IntervalRuntime::justifyHours, interval(5, 0, -50 * hour), interval(5, -2, -2 * hour)},
        {"justifyInterval 1 mon -1 hour", &IntervalRuntime::justifyInterval, interval(1, 0, -hour), interval(0, 29, 23 * hour)},
        {"justifyInterval -1 mon 1 hour", &IntervalRuntime::justifyInterval, interval(-1, 0, hour), interval(0, -29, -23 * hour)},
        {"justifyInterval 35 days 25 hours", &IntervalRuntime::justifyInterval, interval(0, 35, 25 * hour), interval(1, 6, hour)},
        {"justifyInterval 1 mon -31 days", &IntervalRuntime::justifyInterval, interval(1, -31, 0), interval(0, -1, 0)},
        {"justifyInterval 2 mon -1 day 1 hour", &IntervalRuntime::justifyInterval, interval(2, -1, hour), interval(1, 29, hour)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.operation(c.value), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, ExtractEpochAddsSignedParts) {
    EXPECT_EQ(IntervalRuntime::extractEpoch(interval(0, -1, 0)), -86400);
    // Twelve months count as a year of 365.25 days, 31557600 seconds, not as 12 * 30 days, which
    // would be 31104000. Only months left over after whole years count 30 days each, as the next
    // check shows.
    EXPECT_EQ(IntervalRuntime::extractEpoch(interval(12, 0, 0)), 31557600);
    EXPECT_EQ(IntervalRuntime::extractEpoch(interval(1, 0, 0)), 2592000);
    EXPECT_EQ(IntervalRuntime::extractEpoch(interval(0, 1, -3600000000)), 82800);
    // -13 months split into -1 year and -1 month, both negative, before the 2 days are added and
    // the 1.5 seconds taken off. Splitting by floor would give -2 years and 11 months and another
    // sum.
    EXPECT_EQ(IntervalRuntime::extractEpoch(interval(-13, 2, -1500000)), -31557600 - 2592000 + 172800 - 1.5);
    EXPECT_EQ(IntervalRuntime::extractEpoch(interval(0, 0, min64)), -9223372036854.775808);
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, DateTruncTruncatesTowardZero) {
    struct Case {
        const char* unit;
        IntervalValue value;
        IntervalValue expected;
    };
    // 04:05:06.789012 has a non-zero digit group at each level, so each finer unit has something
    // to cut off.
    const int64_t time = 4 * hour + 5 * 60 * second + 6 * second + 789012;
    // Everything below the unit is dropped, always toward zero: -1:30 hours becomes -1 hour, where
    // a floor would give -2, and -5 months become the quarter -3, not -6. Units above a month
    // round the month count to multiples of 3, 12, 120, 1200 and 12000, so 2500 months become 2400
    // for a century. Singular and plural names are both accepted.
    const Case cases[] = {
        {"microseconds", interval(1, 2, time), interval(1, 2, time)},
        {"millisecond", interval(1, 2, time), interval(1, 2, time - 12)},
        {"seconds", interval(1, 2, time), interval(1, 2, time - 789012)},
        {"minute", interval(1, 2, time), interval(1, 2, 4 * hour + 5 * 60 * second)},
        {"hour", interval(0, 3, time), interval(0, 3, 4 * hour)},
        {"hour", interval(0, 0, -hour - 30 * 60 * second), interval(0, 0, -hour)},
        {"days", interval(1, 2, time), interval(1, 2, 0)},
        {"month", interval(1, 2, time), interval(1, 0, 0)},
        {"quarter", interval(-5, 2, time), interval(-3, 0, 0)},
        {"year", interval(23, 0, 0), interval(12, 0, 0)},
        {"decades", interval(-250, 0, 0), interval(-240, 0, 0)},
        {"century", interval(2500, 0, 0), interval(2400, 0, 0)},
        {"millenniums", interval(25000, 9, time), interval(24000, 0, 0)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(IntervalRuntime::dateTrunc(persistent(c.unit), c.value), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, DateTruncRefusesWeeksAndUnknownUnits) {
    // Weeks are a known unit with a message of their own, which says "weeks" even though the
    // argument was "week".
    test::expectRuntimeError([&] { IntervalRuntime::dateTrunc(persistent("week"), interval(1, 2, 3)); }, "22023", "interval units \"weeks\" not supported because months usually have fractional weeks");
    // Unit names are case sensitive, and the message quotes the text as it was passed.
    test::expectRuntimeError([&] { IntervalRuntime::dateTrunc(persistent("Hour"), interval(1, 2, 3)); }, "22023", "timestamp units \"Hour\" not recognized");
    test::expectRuntimeError([&] { IntervalRuntime::dateTrunc(persistent(""), interval(1, 2, 3)); }, "22023", "timestamp units \"\" not recognized");
    // A temporary unit text is given back before the error
    string unit = "fortnights or so";
    RuntimeString text = RuntimeString::createCopy(unit.data(), static_cast<uint32_t>(unit.size()), RuntimeString::Temporary);
    // The address is taken before the call, because afterwards the block belongs to the runtime
    // again. The 16 bytes of the unit are too long for an inline string, so there is a block to
    // look up.
    const char* block = text.data();
    test::expectRuntimeError([&] { IntervalRuntime::dateTrunc(text, interval(1, 2, 3)); }, "22023", "timestamp units \"fortnights or so\" not recognized");
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(unit.size())));
}
//---------------------------------------------------------------------------
TEST_F(IntervalRuntimeTest, DescriptorsAreRegistered) {
    using D = IntervalRuntime::Descriptors;
    // The expected set also holds the text functions output and input, besides the operations
    // called above.
    typetest::expectRegistered("IntervalRuntime", {&D::compareInterval, &D::sign, &D::abs, &D::neg, &D::addInterval, &D::subInterval, &D::mulDouble, &D::divDouble, &D::justifyDays, &D::justifyHours, &D::justifyInterval, &D::extractEpoch, &D::dateTrunc, &D::output, &D::input});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
