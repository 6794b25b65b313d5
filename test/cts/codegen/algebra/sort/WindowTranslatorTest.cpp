/*
 * Checks SQL window functions by running queries over a table of seeded random rows and comparing
 * the results with a slow row-by-row evaluation in C++. Frames, orders and calls exist in two
 * forms, as SQL text for the engine and as fields for the reference, and the two must agree or a
 * comparison fails for no fault of the engine. The fixture's check() joins them: it builds the
 * query, splits the table into partitions, asks a Reference for the expected texts and matches
 * them to the result by id, once per worker count. fill() has to run first, because the partitions
 * are pointers into the fixture's table. Some tests skip check() and compare fixed queries with
 * expected rows or SQLSTATE codes.
 */
#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace windowtranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable integer
using Cell = optional<int64_t>;
//---------------------------------------------------------------------------
/// One row of the table t(id, g, o, x)
struct TableRow {
    // Unique within the table, which lets it break ties in an ORDER BY and lets results be matched
    // to expected values whatever order the rows come back in.
    int64_t id;
    // In turn the partition key, the order key and the default argument of the calls; each can be
    // NULL.
    Cell g, o, x;
};
//---------------------------------------------------------------------------
enum class Mode { Rows, Range, Groups };
enum class Bound { UnboundedPreceding, Preceding, CurrentRow, Following, UnboundedFollowing };
// Group drops the current row together with its peers, while Ties drops the peers and keeps the
// current row.
enum class Exclude { None, CurrentRow, Group, Ties };
//---------------------------------------------------------------------------
/// A frame clause and what it means
struct FrameCase {
    // Pasted into the OVER clause as it stands. The fields below are not derived from it, so a
    // changed clause needs matching changes there.
    const char* text;
    Mode mode;
    Bound start;
    // Read for PRECEDING and FOLLOWING bounds and ignored for the others. It counts rows or peer
    // groups, or is a distance between key values in RANGE mode, where it may be negative.
    int64_t startOffset;
    Bound end;
    int64_t endOffset;
    Exclude exclude;
};
//---------------------------------------------------------------------------
/// The ORDER BY of a window over o, and whether id breaks the ties
struct OrderCase {
    bool descending;
    // Independent of the direction: NULL keys go where this says for both ascending and descending
    // orders.
    bool nullsFirst;
    // With id as the last key no two rows are equal, so every peer group has one row; without it,
    // rows with the same o are peers.
    bool byId;
    /// The SQL text of the ORDER BY
    string text() const {
        // The NULL placement is spelled out so that the query does not lean on the engine's
        // default. The values {true, false, true} give "o DESC NULLS LAST, id", with id ascending
        // even when o descends.
        string result = string("o") + (descending ? " DESC" : " ASC") + (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        return byId ? result + ", id" : result;
    }
};
//---------------------------------------------------------------------------
/// The window functions the reference knows
enum class Function { RowNumber, Rank, DenseRank, PercentRank, CumeDist, Ntile, Lag, Lead, FirstValue, LastValue, NthValue, Sum, Count, CountStar, Min, Max };
//---------------------------------------------------------------------------
/// One call: the function, its column argument (x or o) and its integer parameter
struct Call {
    Function function;
    bool ofOrderKey = false;
    // The bucket count of ntile, the distance of lag and lead, or the 1-based position of
    // nth_value; the other functions ignore it.
    int64_t parameter = 0;
    /// The SQL text of the call, without OVER
    string text() const {
        string column = ofOrderKey ? "o" : "x";
        switch (function) {
            case Function::RowNumber: return "row_number()";
            case Function::Rank: return "rank()";
            case Function::DenseRank: return "dense_rank()";
            case Function::PercentRank: return "percent_rank()";
            case Function::CumeDist: return "cume_dist()";
            case Function::Ntile: return "ntile(" + to_string(parameter) + ")";
            // The default -1 written here has to stay equal to the text that Reference::value
            // returns for a target outside the partition.
            case Function::Lag: return "lag(" + column + ", " + to_string(parameter) + ", -1)";
            case Function::Lead: return "lead(" + column + ", " + to_string(parameter) + ", -1)";
            case Function::FirstValue: return "first_value(" + column + ")";
            case Function::LastValue: return "last_value(" + column + ")";
            case Function::NthValue: return "nth_value(" + column + ", " + to_string(parameter) + ")";
            case Function::Sum: return "sum(" + column + ")";
            case Function::Count: return "count(" + column + ")";
            case Function::CountStar: return "count(*)";
            case Function::Min: return "min(" + column + ")";
            case Function::Max: return "max(" + column + ")";
        }
        return "";
    }
    /// Does the function read a frame?
    bool framed() const { return function >= Function::FirstValue; }
};
//---------------------------------------------------------------------------
/// A double's text with all its digits
string exactText(double value) {
    // Seventeen significant digits are enough to read the same double back. The longest such text,
    // with sign and exponent, has 24 characters and fits with its terminator.
    char text[32];
    snprintf(text, sizeof(text), "%.17g", value);
    return text;
}
//---------------------------------------------------------------------------
/// The naive evaluation of window functions over one partition, row by row
class Reference {
    /// The partition's rows in window order
    vector<const TableRow*> rows;
    /// The order
    OrderCase order;
    /// The peer group of every position, its first position and its end
    vector<size_t> groupOf, groupStart, groupEnd;

    /// The order of two order-key values: negative when a sorts first
    int compareKeys(Cell a, Cell b) const {
        // NULLs are placed before the direction is looked at, and two NULLs compare equal, so rows
        // with a NULL key are peers of each other.
        if (!a || !b) {
            if (!a && !b) return 0;
            bool aFirst = order.nullsFirst ? !a : !b;
            return aFirst ? -1 : 1;
        }
        if (*a == *b) return 0;
        bool less = *a < *b;
        // The direction flips the result for two values: 3 against 5 gives -1 when ascending and 1
        // when descending.
        return (less != order.descending) ? -1 : 1;
    }
    /// The order of two rows
    bool before(const TableRow* a, const TableRow* b) const {
        int c = compareKeys(a->o, b->o);
        if (c) return c < 0;
        // Without the id, two rows with equal keys are each not before the other, which is what
        // the constructor takes as the sign of peers.
        return order.byId && a->id < b->id;
    }
    /// The first position whose key does not sort before the target
    size_t lowerBound(Cell target) const {
        // Relies on the rows being sorted already. For the keys 2, 4, 4, 7 and the target 4 this
        // returns 1, while upperBound returns 3, so the pair encloses the rows equal to the
        // target; a missing target gives the end of the smaller keys for both.
        size_t position = 0;
        while (position < rows.size() && compareKeys(rows[position]->o, target) < 0) ++position;
        return position;
    }
    /// The first position whose key sorts after the target
    size_t upperBound(Cell target) const {
        size_t position = 0;
        while (position < rows.size() && compareKeys(rows[position]->o, target) <= 0) ++position;
        return position;
    }
    /// The key a range offset bound looks for
    Cell rangeTarget(Cell key, int64_t offset, bool towardsStart) const {
        // A NULL key has no distance to other keys. The NULL target makes both searches find the
        // block of NULL rows, so an offset bound of such a row stops at its own peer group.
        if (!key) return nullopt;
        // Towards the start means smaller keys when ascending and larger ones when descending: for
        // key 10 and 3 PRECEDING the target is 7 in the first case and 13 in the second.
        bool subtract = towardsStart != order.descending;
        return subtract ? *key - offset : *key + offset;
    }
    /// The frame bound of a row; start or end
    size_t bound(size_t i, Mode mode, Bound kind, int64_t offset, bool start) const {
        // Start bounds are the first position inside the frame and end bounds the position after
        // the last, so CURRENT ROW in ROWS mode gives i for the start and i + 1 for the end.
        size_t m = rows.size(), group = groupOf[i], groups = groupStart.size();
        switch (kind) {
            case Bound::UnboundedPreceding: return 0;
            case Bound::UnboundedFollowing: return m;
            case Bound::CurrentRow:
                if (mode == Mode::Rows) return start ? i : i + 1;
                // RANGE and GROUPS both widen the current row to its whole peer group, which is
                // why sum over the default frame gives the same value for all peers.
                return start ? groupStart[group] : groupEnd[group];
            case Bound::Preceding:
                if (mode == Mode::Rows) {
                    // Compared before subtracting because positions are unsigned and would wrap.
                    // Zero serves both sides: a start is clipped to the first row, and an end of 0
                    // leaves the frame empty, as for row 1 with an end of 3 PRECEDING.
                    if (int64_t(i) < offset) return 0;
                    return start ? i - offset : i - offset + 1;
                }
                if (mode == Mode::Groups) {
                    if (int64_t(group) < offset) return 0;
                    return start ? groupStart[group - offset] : groupEnd[group - offset];
                }
                return start ? lowerBound(rangeTarget(rows[i]->o, offset, true)) : upperBound(rangeTarget(rows[i]->o, offset, true));
            case Bound::Following:
                if (mode == Mode::Rows) {
                    // Compares the offset with the rows that remain instead of adding it to i, so
                    // the INT64_MAX offset in rowFrames cannot overflow. Row 8 of 10 with 2
                    // FOLLOWING has 2 rows left including itself and yields m.
                    if (int64_t(m - i) <= offset) return m;
                    return start ? i + offset : i + offset + 1;
                }
                if (mode == Mode::Groups) {
                    // A group past the last one gives m, so a start there makes an empty frame and
                    // an end there reaches the last row.
                    if (group + offset >= groups) return m;
                    return start ? groupStart[group + offset] : groupEnd[group + offset];
                }
                return start ? lowerBound(rangeTarget(rows[i]->o, offset, false)) : upperBound(rangeTarget(rows[i]->o, offset, false));
        }
        return 0;
    }

    public:
    /// Constructor; sorts the rows into the window order
    Reference(vector<const TableRow*> partition, OrderCase order) : rows(move(partition)), order(order) {
        // The sort is stable and the rows arrive in table order, so peers stay in order of id
        // here. The engine may order them differently, and calls compared under a tied order must
        // not depend on it.
        stable_sort(rows.begin(), rows.end(), [this](const TableRow* a, const TableRow* b) { return before(a, b); });
        for (size_t i = 0; i < rows.size(); ++i) {
            // In sorted rows the previous one is either before this one or equal to it, so "not
            // before" means peer. The first row has no predecessor and opens group 0.
            bool peer = i && !before(rows[i - 1], rows[i]);
            if (!peer) {
                groupStart.push_back(i);
                groupEnd.push_back(i);
            }
            groupOf.push_back(groupStart.size() - 1);
            // Moves the end of the open group with each row. The keys 5, 5, 8 give groupOf 0, 0,
            // 1, groupStart 0, 2 and groupEnd 2, 3.
            groupEnd.back() = i + 1;
        }
    }
    /// The partition's rows in order
    const vector<const TableRow*>& getRows() const { return rows; }

    /// The positions of the frame of row i, in order
    vector<size_t> frame(size_t i, const FrameCase& f) const {
        size_t s = bound(i, f.mode, f.start, f.startOffset, true), e = bound(i, f.mode, f.end, f.endOffset, false);
        // A frame whose end lies before its start is empty. With 3 FOLLOWING to 1 FOLLOWING, row 0
        // of ten rows has s = 3 and e = 2, and e is raised to 3.
        if (f.start != Bound::UnboundedPreceding && f.end != Bound::UnboundedFollowing && e < s) e = s;
        vector<size_t> positions;
        size_t group = groupOf[i];
        // Exclusion is applied position by position after the bounds are known, so it can leave a
        // hole in the middle. The positions stay ascending, which first_value, last_value and
        // nth_value count on.
        for (size_t p = s; p < e; ++p) {
            bool peer = groupOf[p] == group;
            if (f.exclude == Exclude::CurrentRow && p == i) continue;
            if (f.exclude == Exclude::Group && peer) continue;
            if (f.exclude == Exclude::Ties && peer && p != i) continue;
            positions.push_back(p);
        }
        return positions;
    }

    /// The value of a call for row i as text, "NULL" for NULL
    string value(size_t i, const Call& call, const FrameCase& f) const {
        // Signed, so that the lag and lead target below can become negative and still compare
        // correctly.
        int64_t m = rows.size();
        auto column = [&](size_t p) { return call.ofOrderKey ? rows[p]->o : rows[p]->x; };
        auto text = [](Cell c) { return c ? to_string(*c) : string("NULL"); };
        size_t group = groupOf[i];
        switch (call.function) {
            case Function::RowNumber: return to_string(i + 1);
            // The number of rows before the peer group plus one, while dense_rank counts groups:
            // the keys 5, 5, 8 have ranks 1, 1, 3 and dense ranks 1, 1, 2.
            case Function::Rank: return to_string(groupStart[group] + 1);
            case Function::DenseRank: return to_string(group + 1);
            // The rows before the group over the other rows of the partition; a one-row partition
            // would divide by zero and gets 0 instead.
            case Function::PercentRank: return exactText(m > 1 ? double(groupStart[group]) / double(m - 1) : 0.0);
            // Counts up to the end of the peer group, so peers share a value: the keys 5, 5, 8
            // give 2/3, 2/3 and 1.
            case Function::CumeDist: return exactText(double(groupEnd[group]) / double(m));
            case Function::Ntile: {
                int64_t n = call.parameter;
                // With 3 buckets and 10 rows, positions 0 to 3 fall into bucket 1, 4 to 6 into
                // bucket 2 and 7 to 9 into bucket 3. When there are at least as many buckets as
                // rows, each row gets its own.
                return to_string(n < m ? int64_t(i) * n / m + 1 : int64_t(i) + 1);
            }
            case Function::Lag:
            case Function::Lead: {
                // A negative parameter reverses the direction, so lead by -1 reads the same row as
                // lag by 1.
                int64_t target = call.function == Function::Lag ? int64_t(i) - call.parameter : int64_t(i) + call.parameter;
                // The default applies when the target row does not exist. A target row that exists
                // with a NULL column gives NULL, not the default.
                if (target < 0 || target >= m) return "-1";
                return text(column(target));
            }
            default: break;
        }
        vector<size_t> positions = frame(i, f);
        switch (call.function) {
            case Function::FirstValue: return positions.empty() ? "NULL" : text(column(positions.front()));
            case Function::LastValue: return positions.empty() ? "NULL" : text(column(positions.back()));
            // Counts positions of the frame, not values, so rows with a NULL column take up a
            // place. Fewer rows than the parameter give NULL.
            case Function::NthValue: return (call.parameter >= 1 && size_t(call.parameter) <= positions.size()) ? text(column(positions[call.parameter - 1])) : "NULL";
            case Function::CountStar: return to_string(positions.size());
            default: break;
        }
        // Stays NULL until the first value that is not NULL, so sum, min and max over an empty or
        // all-NULL frame are NULL while count is 0. The column values NULL, 4, -1 give sum 3,
        // count 2, min -1 and max 4.
        Cell result;
        int64_t count = 0;
        for (size_t p : positions) {
            Cell v = column(p);
            if (!v) continue;
            ++count;
            if (!result) {
                result = *v;
            } else if (call.function == Function::Sum) {
                *result += *v;
            } else if (call.function == Function::Min) {
                result = min(*result, *v);
            } else if (call.function == Function::Max) {
                result = max(*result, *v);
            }
        }
        if (call.function == Function::Count) return to_string(count);
        return text(result);
    }
};
//---------------------------------------------------------------------------
/// Equal texts, or numbers equal within 1e-9 (the two ratio functions)
bool sameValue(const string& actual, const string& expected) {
    // Exact equality settles integers and NULL; what follows gives leeway to ratios whose last
    // digits differ.
    if (actual == expected) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    double a = strtod(actual.c_str(), &endA), b = strtod(expected.c_str(), &endB);
    // Both texts must be numbers to their last character, so "NULL" cannot match "0". The check
    // for an empty text is needed because strtod reads it as 0 and stops at its end.
    return *endA == 0 && *endB == 0 && !actual.empty() && fabs(a - b) < 1e-9;
}
//---------------------------------------------------------------------------
/// A runner with the table t(id, g, o, x)
class WindowTranslatorTest : public RunnerTest {
    protected:
    /// The table's rows
    vector<TableRow> table;

    /// Creates t and fills it with count random rows; g takes groups values, o keys values
    void fill(size_t count, int64_t groups, int64_t keys, unsigned seed) {
        createTable("t", {catalogtest::column("id", typeword::make(SqlTypeId::BigInt)), catalogtest::column("g", nullable(SqlTypeId::BigInt)), catalogtest::column("o", nullable(SqlTypeId::BigInt)),
                          catalogtest::column("x", nullable(SqlTypeId::BigInt))});
        // The standard fixes the number sequence of mt19937, so a seed gives the same table on
        // each run and a failure can be repeated.
        mt19937 random(seed);
        auto cell = [&](int64_t values, unsigned nullPercent) -> Cell {
            // Draws once for the NULL decision and a second time for the value if there is one.
            // Adding or reordering a draw changes all rows after it.
            if (random() % 100 < nullPercent) return nullopt;
            return int64_t(random() % values);
        };
        auto text = [](Cell c) { return c ? to_string(*c) : string("NULL"); };
        string insert = "INSERT INTO t VALUES ";
        for (size_t row = 0; row < count; ++row) {
            TableRow r{int64_t(row + 1), cell(groups, 5), cell(keys, 8), nullopt};
            // Shifts 0 to 200 to -100 to 100, so that sums can cancel and minima can be negative.
            if (Cell v = cell(201, 10)) r.x = *v - 100;
            table.push_back(r);
            insert += (row ? ", (" : "(") + to_string(r.id) + ", " + text(r.g) + ", " + text(r.o) + ", " + text(r.x) + ")";
        }
        runner.query(insert.c_str());
    }
    /// The rows of t by partition (one partition when not partitioned)
    vector<vector<const TableRow*>> partitions(bool partitioned) const {
        // NULL is a key like any other in this map, so rows with a NULL g form one partition, as
        // PARTITION BY treats them. The lists point into table, which must not grow while they are
        // in use.
        map<Cell, vector<const TableRow*>> byKey;
        for (const TableRow& row : table) byKey[partitioned ? row.g : Cell(0)].push_back(&row);
        vector<vector<const TableRow*>> result;
        for (auto& [key, rows] : byKey) result.push_back(rows);
        return result;
    }
    /// Runs the calls over one window with 1 and 8 workers and compares every row with the reference
    void check(const vector<Call>& calls, bool partitioned, OrderCase order, const FrameCase& frame) {
        string over = string(" OVER (") + (partitioned ? "PARTITION BY g " : "") + "ORDER BY " + order.text() + " " + frame.text + ")";
        string sql = "SELECT id";
        // Each call repeats the same OVER text, and the results follow id in the order of calls,
        // which the comparison below uses as index.
        for (const Call& call : calls) sql += ", " + call.text() + over;
        sql += " FROM t";
        // Computed once, as the number of workers must not change any value. The texts of an id
        // are stored in the order of calls.
        map<int64_t, vector<string>> expected;
        for (auto& partition : partitions(partitioned)) {
            Reference reference(partition, order);
            auto& rows = reference.getRows();
            for (size_t i = 0; i < rows.size(); ++i)
                for (const Call& call : calls) expected[rows[i]->id].push_back(reference.value(i, call, frame));
        }
        for (uint32_t workers : {1u, 8u}) {
            runner.parallelism = workers;
            vector<Texts> result = rows(sql.c_str());
            // Also protects the lookups below from a result with missing or extra rows. A failed
            // assertion leaves check() only, so the calling test goes on with its next
            // combination.
            ASSERT_EQ(result.size(), table.size()) << sql;
            for (const Texts& row : result) {
                // The query has no ORDER BY of its own, so rows are found by id and not by their
                // position in the result.
                const vector<string>& want = expected[stoll(row[0])];
                for (size_t c = 0; c < calls.size(); ++c)
                    ASSERT_TRUE(sameValue(row[c + 1], want[c])) << sql << "\nworkers " << workers << ", id " << row[0] << ", " << calls[c].text() << ": got " << row[c + 1] << ", expected " << want[c];
            }
        }
    }
};
//---------------------------------------------------------------------------
/// Frames over ties: RANGE and GROUPS with every bound form and exclusion
const FrameCase peerFrames[] = {
    {"", Mode::Range, Bound::UnboundedPreceding, 0, Bound::CurrentRow, 0, Exclude::None},
    {"RANGE BETWEEN 3 PRECEDING AND 3 FOLLOWING", Mode::Range, Bound::Preceding, 3, Bound::Following, 3, Exclude::None},
    {"RANGE BETWEEN 5 PRECEDING AND 1 PRECEDING", Mode::Range, Bound::Preceding, 5, Bound::Preceding, 1, Exclude::None},
    {"RANGE BETWEEN CURRENT ROW AND 2 FOLLOWING", Mode::Range, Bound::CurrentRow, 0, Bound::Following, 2, Exclude::None},
    {"RANGE BETWEEN 2 FOLLOWING AND UNBOUNDED FOLLOWING", Mode::Range, Bound::Following, 2, Bound::UnboundedFollowing, 0, Exclude::None},
    {"RANGE BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING EXCLUDE GROUP", Mode::Range, Bound::UnboundedPreceding, 0, Bound::UnboundedFollowing, 0, Exclude::Group},
    {"RANGE BETWEEN 2 PRECEDING AND 2 FOLLOWING EXCLUDE TIES", Mode::Range, Bound::Preceding, 2, Bound::Following, 2, Exclude::Ties},
    {"RANGE BETWEEN 2 PRECEDING AND 2 FOLLOWING EXCLUDE CURRENT ROW", Mode::Range, Bound::Preceding, 2, Bound::Following, 2, Exclude::CurrentRow},
    {"GROUPS BETWEEN 1 PRECEDING AND 1 FOLLOWING", Mode::Groups, Bound::Preceding, 1, Bound::Following, 1, Exclude::None},
    {"GROUPS BETWEEN 2 PRECEDING AND 1 PRECEDING", Mode::Groups, Bound::Preceding, 2, Bound::Preceding, 1, Exclude::None},
    {"GROUPS BETWEEN CURRENT ROW AND 2 FOLLOWING EXCLUDE GROUP", Mode::Groups, Bound::CurrentRow, 0, Bound::Following, 2, Exclude::Group},
    {"GROUPS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW EXCLUDE TIES", Mode::Groups, Bound::UnboundedPreceding, 0, Bound::CurrentRow, 0, Exclude::Ties},
    {"GROUPS BETWEEN 1 FOLLOWING AND UNBOUNDED FOLLOWING", Mode::Groups, Bound::Following, 1, Bound::UnboundedFollowing, 0, Exclude::None},
};
//---------------------------------------------------------------------------
/// Frames over a total order: ROWS with every bound form and exclusion
const FrameCase rowFrames[] = {
    {"ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW", Mode::Rows, Bound::UnboundedPreceding, 0, Bound::CurrentRow, 0, Exclude::None},
    {"ROWS BETWEEN 2 PRECEDING AND 2 FOLLOWING", Mode::Rows, Bound::Preceding, 2, Bound::Following, 2, Exclude::None},
    {"ROWS BETWEEN 3 PRECEDING AND 1 PRECEDING", Mode::Rows, Bound::Preceding, 3, Bound::Preceding, 1, Exclude::None},
    {"ROWS BETWEEN 1 FOLLOWING AND 3 FOLLOWING", Mode::Rows, Bound::Following, 1, Bound::Following, 3, Exclude::None},
    {"ROWS BETWEEN 3 FOLLOWING AND 1 FOLLOWING", Mode::Rows, Bound::Following, 3, Bound::Following, 1, Exclude::None},
    {"ROWS BETWEEN UNBOUNDED PRECEDING AND 2 PRECEDING", Mode::Rows, Bound::UnboundedPreceding, 0, Bound::Preceding, 2, Exclude::None},
    {"ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING", Mode::Rows, Bound::CurrentRow, 0, Bound::UnboundedFollowing, 0, Exclude::None},
    {"ROWS BETWEEN 0 PRECEDING AND 0 FOLLOWING", Mode::Rows, Bound::Preceding, 0, Bound::Following, 0, Exclude::None},
    {"ROWS BETWEEN 40 PRECEDING AND 9223372036854775807 FOLLOWING", Mode::Rows, Bound::Preceding, 40, Bound::Following, INT64_MAX, Exclude::None},
    {"ROWS BETWEEN 2 PRECEDING AND 2 FOLLOWING EXCLUDE CURRENT ROW", Mode::Rows, Bound::Preceding, 2, Bound::Following, 2, Exclude::CurrentRow},
    {"ROWS BETWEEN 3 PRECEDING AND 3 FOLLOWING EXCLUDE TIES", Mode::Rows, Bound::Preceding, 3, Bound::Following, 3, Exclude::Ties},
    {"ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING EXCLUDE GROUP", Mode::Rows, Bound::UnboundedPreceding, 0, Bound::UnboundedFollowing, 0, Exclude::Group},
};
//---------------------------------------------------------------------------
/// The orders tried
const OrderCase peerOrders[] = {{false, false, false}, {true, true, false}};
// Meant for ROWS frames and offset functions, whose results depend on the exact place of each row;
// ties would leave that place open.
const OrderCase totalOrders[] = {{false, true, true}, {true, false, true}};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, PeerFramesMatchTheNaiveEvaluation) {
    // Functions whose value does not depend on the order among peers
    fill(400, 4, 30, 1);
    // first_value, last_value and nth_value read o here, because peers share the same o and it
    // does not matter which of them comes first. Over x the results would depend on the order
    // among peers.
    vector<Call> calls = {{Function::Sum},       {Function::Count},       {Function::CountStar},        {Function::Min},     {Function::Max},        {Function::FirstValue, true},
                          {Function::LastValue, true}, {Function::NthValue, true, 2}, {Function::Rank}, {Function::DenseRank}, {Function::PercentRank}, {Function::CumeDist}};
    // The 13 frames with two orders, with and without partitions, make 52 checks of two queries
    // each.
    for (const FrameCase& frame : peerFrames)
        for (const OrderCase& order : peerOrders)
            for (bool partitioned : {false, true}) {
                SCOPED_TRACE(frame.text);
                check(calls, partitioned, order, frame);
            }
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, RowFramesMatchTheNaiveEvaluation) {
    fill(400, 4, 30, 2);
    // The total orders allow x as the argument of the value functions. As each row is its own peer
    // group, EXCLUDE TIES removes nothing here and EXCLUDE GROUP removes just the current row.
    vector<Call> calls = {{Function::Sum}, {Function::CountStar}, {Function::Min}, {Function::Max}, {Function::FirstValue}, {Function::LastValue}, {Function::NthValue, false, 3}, {Function::RowNumber}};
    for (const FrameCase& frame : rowFrames)
        for (const OrderCase& order : totalOrders)
            for (bool partitioned : {false, true}) {
                SCOPED_TRACE(frame.text);
                check(calls, partitioned, order, frame);
            }
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, OffsetFunctionsMatchTheNaiveEvaluation) {
    fill(300, 3, 50, 3);
    // 1000 buckets exceed the 300 rows and so reach the case of one row per bucket; an offset of 0
    // reads the current row.
    vector<Call> calls = {{Function::Ntile, false, 3},  {Function::Ntile, false, 1000}, {Function::Lag, false, 1}, {Function::Lag, false, 2}, {Function::Lead, false, 1},
                          {Function::Lead, false, -1}, {Function::Lag, false, 0},     {Function::RowNumber}};
    // None of these calls reads the frame, so a single one is enough to complete the OVER clause.
    for (const OrderCase& order : totalOrders)
        for (bool partitioned : {false, true}) check(calls, partitioned, order, rowFrames[0]);
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, LargePartitionsSpanMorselsAndTreeLevels) {
    // 45000 rows in three partitions: morsels of 20000 rows start inside
    // partitions, and frames cover whole tree levels of 1024 rows
    fill(45000, 3, 2000, 4);
    // Away from the partition's ends the frame has 1100 + 1 + 2100 = 3201 rows, which contain at
    // least two whole aligned blocks of 1024 wherever the frame begins. The reference visits each
    // of them for each framed call, so more rows or wider frames slow the test quickly.
    FrameCase wide{"ROWS BETWEEN 1100 PRECEDING AND 2100 FOLLOWING", Mode::Rows, Bound::Preceding, 1100, Bound::Following, 2100, Exclude::None};
    check({{Function::Sum}, {Function::CountStar}, {Function::Max}, {Function::RowNumber}}, true, totalOrders[0], wide);
    // Order keys from 2000 values over partitions of about 14000 rows give small peer groups of
    // varying size, and a much larger one for the NULL keys.
    FrameCase groups{"GROUPS BETWEEN 40 PRECEDING AND 3 FOLLOWING", Mode::Groups, Bound::Preceding, 40, Bound::Following, 3, Exclude::None};
    check({{Function::Sum}, {Function::Min}, {Function::DenseRank}, {Function::Rank}}, true, peerOrders[0], groups);
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, SeveralOrderGroupsSortOncePerGroup) {
    // Small rows (sorted in place where the setting allows) and three order groups in one window
    fill(500, 5, 40, 5);
    for (const char* inPlace : {"1", "0"}) {
        test::ScopedSetting setting("sortinplace", inPlace);
        for (uint32_t workers : {1u, 8u}) {
            runner.parallelism = workers;
            // Three different pairs of partition and order keys, so no two of these calls can
            // share one sorted order.
            vector<Texts> result = rows("SELECT id, row_number() OVER (ORDER BY o, id), rank() OVER (PARTITION BY g ORDER BY o), sum(x) OVER (PARTITION BY o) FROM t");
            ASSERT_EQ(result.size(), table.size());
            map<int64_t, Texts> byId;
            // Indexed by id because each of the three windows is checked in its own order; columns
            // 1 to 3 hold the three results.
            for (auto& row : result) byId[stoll(row[0])] = row;
            // The query does not name a NULL placement, so these references expect NULL keys last
            // for an ascending order.
            Reference all(partitions(false)[0], {false, false, true});
            for (size_t i = 0; i < all.getRows().size(); ++i) EXPECT_EQ(byId[all.getRows()[i]->id][1], to_string(i + 1));
            for (auto& partition : partitions(true)) {
                Reference reference(partition, {false, false, false});
                // rank does not read a frame; peerFrames[0] only fills the argument.
                for (size_t i = 0; i < reference.getRows().size(); ++i) EXPECT_EQ(byId[reference.getRows()[i]->id][2], reference.value(i, {Function::Rank}, peerFrames[0]));
            }
            // A key gets an entry once one of its rows has an x that is not NULL. A key without an
            // entry therefore stands for a NULL sum, and rows with a NULL o are summed as a
            // partition of their own.
            map<Cell, Cell> sums;
            for (const TableRow& row : table)
                if (row.x) sums[row.o] = sums[row.o].value_or(0) + *row.x;
            for (const TableRow& row : table) {
                Cell sum = sums.count(row.o) ? sums[row.o] : Cell();
                EXPECT_EQ(byId[row.id][3], sum ? to_string(*sum) : "NULL") << "workers " << workers << ", in place " << inPlace;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, OneOrderGroupOfSmallRowsSortsInPlaceOrThroughPointers) {
    // Rows of the values and one result slot stay below 64 bytes
    fill(3000, 7, 100, 8);
    // The setting chooses how rows are sorted, which must not show in the results, so both values
    // are held to the same reference.
    for (const char* inPlace : {"1", "0"}) {
        test::ScopedSetting setting("sortinplace", inPlace);
        SCOPED_TRACE(inPlace);
        check({{Function::Sum}}, true, totalOrders[0], rowFrames[1]);
        check({{Function::DenseRank}}, false, peerOrders[1], peerFrames[0]);
    }
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, FrameOffsetsAreChecked) {
    fill(20, 2, 5, 6);
    struct ErrorCase {
        const char* query;
        const char* sqlState;
    };
    // A negative offset is an error in ROWS and GROUPS mode, and a NULL offset also in RANGE mode,
    // with a code of its own. Both the start and the end bound are covered.
    const ErrorCase cases[] = {
        {"SELECT sum(x) OVER (ORDER BY o ROWS BETWEEN -1 PRECEDING AND CURRENT ROW) FROM t", "22013"},
        {"SELECT sum(x) OVER (ORDER BY o ROWS BETWEEN CURRENT ROW AND -2 FOLLOWING) FROM t", "22013"},
        {"SELECT sum(x) OVER (ORDER BY o GROUPS BETWEEN -1 PRECEDING AND CURRENT ROW) FROM t", "22013"},
        {"SELECT sum(x) OVER (ORDER BY o ROWS BETWEEN CAST(NULL AS BIGINT) PRECEDING AND CURRENT ROW) FROM t", "22004"},
        {"SELECT sum(x) OVER (ORDER BY o RANGE BETWEEN CURRENT ROW AND CAST(NULL AS BIGINT) FOLLOWING) FROM t", "22004"},
    };
    for (const ErrorCase& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            runner.parallelism = workers;
            EXPECT_EQ(error(c.query), c.sqlState) << c.query;
        }
    // A negative offset is valid in RANGE mode and moves the bound the other way
    FrameCase negative{"RANGE BETWEEN -1 PRECEDING AND 3 FOLLOWING", Mode::Range, Bound::Preceding, -1, Bound::Following, 3, Exclude::None};
    // For key 10 the frame runs from 11 to 13 and leaves out the row itself. Rows with no such
    // keys expect a NULL sum and a count of 0.
    check({{Function::Sum}, {Function::CountStar}}, true, peerOrders[0], negative);
}
//---------------------------------------------------------------------------
TEST_F(WindowTranslatorTest, NullArgumentsAndEmptyInputs) {
    fill(30, 2, 5, 7);
    // A NULL bucket count gives NULL, a NULL offset the default; an empty input gives no row
    EXPECT_EQ(rows("SELECT DISTINCT ntile(CAST(NULL AS INTEGER)) OVER (ORDER BY id) FROM t"), (vector<Texts>{{"NULL"}}));
    // DISTINCT folds the 30 results into one, so a single expected row checks them all. The
    // default 7 differs from NULL and from the -1 used elsewhere.
    EXPECT_EQ(rows("SELECT DISTINCT lag(id, CAST(NULL AS INTEGER), 7) OVER (ORDER BY id) FROM t"), (vector<Texts>{{"7"}}));
    // The ids start at 1, so the condition removes all rows before the window sees them.
    EXPECT_EQ(rows("SELECT sum(x) OVER (ORDER BY id) FROM t WHERE id < 0"), (vector<Texts>{}));
    // One-row partitions: the first row's frame is empty at the partition's end
    for (uint32_t workers : {1u, 8u}) {
        runner.parallelism = workers;
        // The frame starts one past the single row, so it has no rows: sum is NULL and count is 0.
        EXPECT_EQ(rows("SELECT DISTINCT sum(x) OVER w, count(*) OVER w FROM t WINDOW w AS (PARTITION BY id ORDER BY id ROWS BETWEEN 1 FOLLOWING AND 3 FOLLOWING)"), (vector<Texts>{{"NULL", "0"}}));
    }
    // Without ORDER BY every row of the partition is a peer of every other
    EXPECT_EQ(rows("SELECT DISTINCT count(*) OVER (), rank() OVER () FROM t"), (vector<Texts>{{"30", "1"}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
