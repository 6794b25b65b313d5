/*
 * Times the selection primitives over blocks of 65536 rows, per column representation, operation
 * and form. The work starts during static initialisation: the registration lambda has the shared
 * columns built and registers closures that look their column up by index when they run. A column
 * carries its values, constants, string bytes and collation in the layout the primitives take, so
 * the range and list runners only pick a table entry and pass pointers. The null tests and the
 * batched test add indicator bytes of their own. The generators have fixed seeds, so repeated runs
 * see the same input.
 */
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/BatchedSelection.hpp"
#include "rts/runtime/selection/NullSelection.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The positions of one block
constexpr uint32_t blockRows = 65536;
//---------------------------------------------------------------------------
/// A block of one column with its constants, built so that about half the
/// rows pass lt and closedRange and few pass eq
struct BenchColumn {
    /// The name of the representation
    std::string name;
    /// The table
    const SelectionPrimitiveTable* table;
    /// The column's type word
    TypeWord type;
    /// The stored values
    std::vector<uint8_t> values = {};
    /// The out-of-line string bytes
    std::string strings = {};
    /// The single constant
    alignas(16) uint8_t single[16] = {};
    /// lo followed by hi
    alignas(16) uint8_t bounds[32] = {};
    /// The collation passed to the primitives
    ResolvedCollation collation{};
    /// Texts that constants point into
    std::vector<std::string> constantTexts = {};
};
//---------------------------------------------------------------------------
/// A fixed-width column of values drawn from [0, range) as T, the constants at a quarter, a half and three quarters
template <typename T>
BenchColumn fixedColumn(const char* name, TypeWord type, uint64_t range) {
    // The members not named here take their defaults, so single and bounds stay zero behind a
    // constant narrower than they are.
    BenchColumn column{name, &selectionPrimitivesForType(type), type};
    // The tables without a type are reached by their width and signedness
    if (!type) column.table = &selectionPrimitiveTable(sizeof(T) == 1 ? SelectionTableKind::Signed8 : SelectionTableKind::Unsigned16);
    // Seeding per call keeps a column's contents independent of which columns were built before
    // it.
    std::mt19937_64 random(1);
    column.values.resize(blockRows * sizeof(T));
    for (uint32_t p = 0; p < blockRows; ++p) {
        T value = static_cast<T>(random() % range);
        // The buffer holds plain bytes, so the value goes in by memcpy at its scaled offset rather
        // than through a T pointer.
        std::memcpy(column.values.data() + p * sizeof(T), &value, sizeof(T));
    }
    // Multiplying before dividing keeps small ranges right: for range 2, hi is 3 * 2 / 4 = 1,
    // while 3 * (2 / 4) would give 0. For range 1000000 the constants are 500000, 250000 and
    // 750000.
    T c = static_cast<T>(range / 2), lo = static_cast<T>(range / 4), hi = static_cast<T>(3 * range / 4);
    std::memcpy(column.single, &c, sizeof(T));
    std::memcpy(column.bounds, &lo, sizeof(T));
    // hi follows lo at the width of T, not at a fixed 16 bytes: an int32_t hi starts at byte 4, an
    // __int128 hi at byte 16, which fills bounds exactly.
    std::memcpy(column.bounds + sizeof(T), &hi, sizeof(T));
    return column;
}
//---------------------------------------------------------------------------
/// A string column: texts of a common stem and a number, inline or out of line
BenchColumn stringColumn(const char* name, TypeWord type, const std::string& stem, ResolvedCollation collation = {}) {
    BenchColumn column{name, &selectionPrimitivesForType(type), type};
    column.collation = collation;
    // String columns share this seed, so text/short and text/collated hold the same texts and
    // differ only in the collation.
    std::mt19937_64 random(2);
    column.values.resize(blockRows * sizeof(RuntimeString));
    std::vector<std::string> texts;
    // The numbers run from 1000 to 9999, always four digits. The texts of a column thus have equal
    // lengths, and their byte order is the order of the numbers.
    for (uint32_t p = 0; p < blockRows; ++p) texts.push_back(stem + std::to_string(1000 + random() % 9000));
    column.strings.reserve(blockRows * (stem.size() + 4) + 1);
    for (uint32_t p = 0; p < blockRows; ++p) {
        auto& text = texts[p];
        RuntimeString value = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
        if (!value.isInline()) {
            // An out-of-line value stores the offset of its text in strings, which the runners
            // pass as the string base. The offset must be taken before the append: with 18-byte
            // texts the first is 0 and the second 18. Being offsets, they survive a move of the
            // buffer.
            value.word1 = column.strings.size();
            column.strings += text;
        }
        std::memcpy(column.values.data() + p * sizeof(RuntimeString), &value, sizeof(value));
    }
    // The constants created below may point into these texts, so the vector must be complete first
    // and stay unchanged after. Moving the column keeps the elements in place; a copy's constants
    // would still point to the texts of the column it was copied from. The numbers lie at a half,
    // a quarter and three quarters of 1000 to 9999.
    column.constantTexts = {stem + std::string("5500"), stem + std::string("3250"), stem + std::string("7750")};
    RuntimeString constants[3];
    for (int k = 0; k < 3; ++k) constants[k] = RuntimeString::create(column.constantTexts[k].data(), static_cast<uint32_t>(column.constantTexts[k].size()), RuntimeString::Persistent);
    std::memcpy(column.single, &constants[0], 16);
    // Copies constants[1] and constants[2] together as lo and hi, which relies on a RuntimeString
    // taking 16 bytes.
    std::memcpy(column.bounds, &constants[1], 32);
    return column;
}
//---------------------------------------------------------------------------
/// An interval column: months, days and microseconds drawn at random
BenchColumn intervalColumn() {
    BenchColumn column{"interval", &selectionPrimitivesForType(typeword::make(SqlTypeId::Interval)), typeword::make(SqlTypeId::Interval)};
    std::mt19937_64 random(3);
    column.values.resize(blockRows * sizeof(IntervalValue));
    for (uint32_t p = 0; p < blockRows; ++p) {
        // Braced initialisers are evaluated left to right, so the three draws have a fixed order
        // and the column is reproducible.
        IntervalValue value{static_cast<int64_t>(random() % 1000), static_cast<int32_t>(random() % 30), static_cast<int32_t>(random() % 12)};
        std::memcpy(column.values.data() + p * sizeof(value), &value, sizeof(value));
    }
    // The constants differ only in the third member, drawn from 0 to 11: about half the rows lie
    // below 6, and about half have 3 to 8.
    IntervalValue c{0, 0, 6}, lo{0, 0, 3}, hi{0, 0, 9};
    std::memcpy(column.single, &c, 16);
    std::memcpy(column.bounds, &lo, 16);
    std::memcpy(column.bounds + 16, &hi, 16);
    return column;
}
//---------------------------------------------------------------------------
/// One column per representation measured
const std::vector<BenchColumn>& benchColumns() {
    // Built once, on the first call, which comes from the registration below and so before main.
    // Later calls return the same vector, and the indexes held by the closures stay valid because
    // it is const.
    static const std::vector<BenchColumn> columns = [] {
        std::vector<BenchColumn> result;
        result.push_back(fixedColumn<uint8_t>("bool", typeword::make(SqlTypeId::Bool), 2));
        // With a type word of 0, fixedColumn picks the table by size: Signed8 for one byte,
        // Unsigned16 for anything else. Only these two element types fit that choice.
        result.push_back(fixedColumn<int8_t>("int8", 0, 256));
        result.push_back(fixedColumn<uint16_t>("uint16", 0, 65536));
        result.push_back(fixedColumn<int16_t>("smallint", typeword::make(SqlTypeId::SmallInt), 20000));
        result.push_back(fixedColumn<int32_t>("integer", typeword::make(SqlTypeId::Integer), 1000000));
        result.push_back(fixedColumn<uint32_t>("date", typeword::make(SqlTypeId::Date), 1000000));
        result.push_back(fixedColumn<int64_t>("bigint", typeword::make(SqlTypeId::BigInt), 1000000));
        result.push_back(fixedColumn<uint64_t>("timestamp", typeword::make(SqlTypeId::Timestamp), 1000000));
        result.push_back(fixedColumn<__int128>("bignumeric", typeword::make(SqlTypeId::BigNumeric, 38), 1000000));
        result.push_back(fixedColumn<double>("double", typeword::make(SqlTypeId::Double), 1000000));
        result.push_back(intervalColumn());
        result.push_back(stringColumn("text/short", typeword::make(SqlTypeId::Text), "k"));
        result.push_back(stringColumn("text/long", typeword::make(SqlTypeId::Text), "a common stem "));
        result.push_back(stringColumn("text/collated", typeword::make(SqlTypeId::Text), "k", resolveCollation(parseCollationName("en_US_CI"))));
        result.push_back(stringColumn("json/long", typeword::make(SqlTypeId::JSON), "{\"key\": "));
        result.push_back(stringColumn("bytea/long", typeword::make(SqlTypeId::ByteArray), "a common stem "));
        result.push_back(stringColumn("bit/short", typeword::make(SqlTypeId::Bit, 32), ""));
        // The explicit length of 18 covers the four leading bytes and the 14 characters after
        // them. Without it the string would end at the first zero byte.
        result.push_back(stringColumn("bitvarying/long", typeword::make(SqlTypeId::BitVar), std::string("\x60\0\0\0bits and bits ", 18)));
        return result;
    }();
    return columns;
}
//---------------------------------------------------------------------------
/// Rows per second of one entry in range form over the whole block
void rangeForm(benchmark::State& state, const BenchColumn& column, SelectionOp op) {
    // Sized for the case that every row passes.
    std::vector<uint32_t> out(blockRows);
    auto index = static_cast<uint32_t>(op);
    // Relies on the order of SelectionOp: the operations from closedRange on take two constants,
    // those before it one.
    const void* constants = (op >= SelectionOp::closedRange) ? column.bounds : column.single;
    auto stringBase = reinterpret_cast<const uint8_t*>(column.strings.data());
    // The entry gets 0 as the first position and blockRows as the count. DoNotOptimize keeps its
    // result in use, so the call can't be dropped.
    for (auto _ : state) benchmark::DoNotOptimize(column.table->range[index](out.data(), column.values.data(), constants, stringBase, column.type, 0, column.collation, blockRows));
    // The library multiplies this kind of counter by the iterations and divides by the time, so
    // the value given is the rows of one iteration.
    state.counters["rows/s"] = benchmark::Counter(blockRows, benchmark::Counter::kIsIterationInvariantRate);
}
//---------------------------------------------------------------------------
/// Rows per second of one entry in list form over every other row
void listForm(benchmark::State& state, const BenchColumn& column, SelectionOp op) {
    std::vector<uint32_t> input, positions(blockRows / 2);
    // Gives the 32768 even positions from 0 to 65534, which is exactly the size of positions.
    for (uint32_t p = 0; p < blockRows; p += 2) input.push_back(p);
    auto index = static_cast<uint32_t>(op);
    const void* constants = (op >= SelectionOp::closedRange) ? column.bounds : column.single;
    auto stringBase = reinterpret_cast<const uint8_t*>(column.strings.data());
    for (auto _ : state) {
        // The list entry gets only this one writable buffer, so the full input is restored before
        // each call. The copy of 128 kB is part of the measured time.
        std::memcpy(positions.data(), input.data(), input.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(column.table->list[index](static_cast<uint32_t>(input.size()), positions.data(), column.values.data(), constants, stringBase, column.type, column.collation));
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(input.size()), benchmark::Counter::kIsIterationInvariantRate);
}
//---------------------------------------------------------------------------
/// Rows per second of the null tests: packed and strided indicator bytes, one row in eight NULL
void nullTest(benchmark::State& state, uint32_t stride, bool wantNull) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blockRows) * stride);
    // Marks 8192 of the 65536 rows; the other bytes stay zero from the vector's construction.
    for (uint32_t p = 0; p < blockRows; p += 8) bytes[static_cast<size_t>(p) * stride] = 0x01;
    NullIndicator indicator{stride, 0, 0x01};
    std::vector<uint32_t> out(blockRows);
    // The null tests share the signature of the range entries: the indicator bytes go in place of
    // the values and the indicator in place of the constants. The casts give both branches of the
    // conditional one type.
    for (auto _ : state) benchmark::DoNotOptimize((wantNull ? RangeSelection(&selectNull) : RangeSelection(&selectNotNull))(out.data(), bytes.data(), &indicator, nullptr, 0, 0, {}, blockRows));
    state.counters["rows/s"] = benchmark::Counter(blockRows, benchmark::Counter::kIsIterationInvariantRate);
}
//---------------------------------------------------------------------------
/// Rows per second of IS DISTINCT FROM on a nullable integer block, one row in eight NULL
void batchedDistinct(benchmark::State& state) {
    // The result is dereferenced directly, so the name must match a column pushed in benchColumns.
    const BenchColumn& column = *std::find_if(benchColumns().begin(), benchColumns().end(), [](const BenchColumn& candidate) { return candidate.name == "integer"; });
    std::vector<uint8_t> nulls(blockRows);
    for (uint32_t p = 0; p < blockRows; p += 8) nulls[p] = 0x01;
    NullIndicator indicator{1, 0, 0x01};
    std::vector<uint32_t> positions(blockRows);
    for (auto _ : state) {
        // Only the two ends are set: 65536 ascending positions from 0 to 65535 leave no choice for
        // those between. The entries between hold zeros or what an earlier call left, so the call
        // has to take the block as dense from the count and the ends.
        positions[0] = 0;
        positions[blockRows - 1] = blockRows - 1;
        // In SQL a NULL is distinct from a constant that isn't NULL, so the NULL rows count as
        // hits besides those that differ from 500000. Integers need no string base, hence the
        // nullptr.
        benchmark::DoNotOptimize(runSelectionBatched(*column.table, SelectionOp::ne, blockRows, positions.data(), column.values.data(), column.single, nullptr, column.type, {}, nulls.data(), indicator));
    }
    state.counters["rows/s"] = benchmark::Counter(blockRows, benchmark::Counter::kIsIterationInvariantRate);
}
//---------------------------------------------------------------------------
/// Registers the benchmarks per representation, operation and form
const bool selectionBenchmarksRegistered = [] {
    // Indexed by the value of SelectionOp, so the order must match the enumeration and a new
    // operation needs a name here. The first two entries only keep the indexes aligned, as the
    // loop starts at eq.
    const char* const opNames[] = {"isNull", "isNotNull", "eq", "ne", "lt", "le", "gt", "ge", "closedRange", "leftOpenRange", "rightOpenRange", "openRange", "outsideRange"};
    for (size_t index = 0; index < benchColumns().size(); ++index) {
        for (uint32_t number = static_cast<uint32_t>(SelectionOp::eq); number < selectionOpCount; ++number) {
            auto op = static_cast<SelectionOp>(number);
            std::string name = benchColumns()[index].name + "/" + opNames[number];
            // index and op are captured by value because the closure runs long after the loop has
            // ended.
            benchmark::RegisterBenchmark(("range/" + name).c_str(), [index, op](benchmark::State& state) { rangeForm(state, benchColumns()[index], op); });
            benchmark::RegisterBenchmark(("list/" + name).c_str(), [index, op](benchmark::State& state) { listForm(state, benchColumns()[index], op); });
        }
    }
    benchmark::RegisterBenchmark("null/packed/isNull", [](benchmark::State& state) { nullTest(state, 1, true); });
    benchmark::RegisterBenchmark("null/strided/isNotNull", [](benchmark::State& state) { nullTest(state, 24, false); });
    benchmark::RegisterBenchmark("batched/integer/isDistinctFrom", batchedDistinct);
    // The value only gives the namespace-level constant an initialiser, which is what makes the
    // registration run at program start.
    return true;
}();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
