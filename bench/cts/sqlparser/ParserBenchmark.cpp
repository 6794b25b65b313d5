/*
 * Measures how fast SQL text is tokenised and parsed, in bytes per second. The inputs are three
 * fixed statements and a generated INSERT whose length grows with its row count. Each benchmark
 * builds its text before the timed loop and passes it by reference to a lexing or a parsing loop.
 * Both loops set up their working objects anew in every iteration, so no iteration starts from the
 * state of an earlier one, and the cost of that setup is part of the measured time.
 */
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A reporting query with grouping, ordering, dates and arithmetic
const char* const reportQuery = R"(
select l_returnflag, l_linestatus, sum(l_quantity) as sum_qty, sum(l_extendedprice) as sum_base_price,
       sum(l_extendedprice * (1 - l_discount)) as sum_disc_price,
       sum(l_extendedprice * (1 - l_discount) * (1 + l_tax)) as sum_charge,
       avg(l_quantity) as avg_qty, avg(l_extendedprice) as avg_price, avg(l_discount) as avg_disc, count(*) as count_order
from lineitem
where l_shipdate <= date '1998-12-01' - interval '90' day
group by l_returnflag, l_linestatus
order by l_returnflag, l_linestatus)";
//---------------------------------------------------------------------------
/// A join query with a correlated subquery and a CASE
const char* const joinQuery = R"(
select s_acctbal, s_name, n_name, p_partkey, p_mfgr, s_address, s_phone, s_comment,
       case when p_size > 10 then 'large' when p_size > 5 then 'medium' else 'small' end
from part, supplier, partsupp, nation, region
where p_partkey = ps_partkey and s_suppkey = ps_suppkey and p_size = 15 and p_type like '%BRASS'
  and s_nationkey = n_nationkey and n_regionkey = r_regionkey and r_name = 'EUROPE'
  and ps_supplycost = (select min(ps_supplycost) from partsupp, supplier, nation, region
                       where p_partkey = ps_partkey and s_suppkey = ps_suppkey and s_nationkey = n_nationkey
                         and n_regionkey = r_regionkey and r_name = 'EUROPE')
order by s_acctbal desc, n_name, s_name, p_partkey
limit 100)";
//---------------------------------------------------------------------------
/// A table definition with constraints
const char* const createTable = R"(
create table orders (
    o_orderkey bigint primary key, o_custkey integer not null references customer (c_custkey),
    o_orderstatus char(1) not null check (o_orderstatus in ('F', 'O', 'P')), o_totalprice numeric(12, 2) not null,
    o_orderdate date not null default current_date, o_orderpriority varchar(15) not null,
    o_clerk text collate "C" not null, o_shippriority integer not null, o_comment varchar(79),
    unique (o_custkey, o_orderdate)))";
//---------------------------------------------------------------------------
/// Many rows of literals, as a bulk INSERT sends them
std::string bulkInsert(int64_t rows)
// Rows of five values
{
    std::string text = "insert into t values ";
    for (int64_t row = 0; row < rows; ++row) {
        // The separator goes before every row but the first, so the list has no trailing comma;
        // with zero rows the text ends after "values ".
        if (row) text += ", ";
        // The doubled backslash puts a backslash and an n into the SQL text, not a line break, so
        // the lexer meets an escape in the E string. Row 7 becomes (7, 'name 7', 3.25, true,
        // E'line\n').
        text += "(" + std::to_string(row) + ", 'name " + std::to_string(row) + "', 3.25, true, E'line\\n')";
    }
    return text;
}
//---------------------------------------------------------------------------
void lexAll(benchmark::State& state, const std::string& text)
// Scans the text to its end
{
    for (auto _ : state) {
        // One scan uses the lexer up, so each iteration needs a new one at the start of the text.
        SqlLexer lexer(text.size(), text.data());
        SqlToken token;
        unsigned count = 0;
        while (lexer.lex(token) != sqltoken::EndOfInput) ++count;
        // Using the count keeps the compiler from dropping the scan as dead code.
        benchmark::DoNotOptimize(count);
    }
    // The total over all iterations, from which the library derives the rate: 1000 iterations over
    // 500 bytes report 500000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
//---------------------------------------------------------------------------
void parseAll(benchmark::State& state, const std::string& text)
// Parses the text into a fresh arena each time
{
    for (auto _ : state) {
        // Declared inside the loop so that memory does not pile up over the iterations; its
        // destruction is timed too.
        ParseArena arena;
        benchmark::DoNotOptimize(parseStatements(arena, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
//---------------------------------------------------------------------------
void parseBulkInsert(benchmark::State& state)
// The argument is the number of rows; bytes per second stay flat while the cost per row is constant
{
    // The temporary string lives until parseAll returns, and building it stays outside the timed
    // loop.
    parseAll(state, bulkInsert(state.range(0)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BENCHMARK_CAPTURE(lexAll, reportQuery, std::string(reportQuery));
// The macro evaluates the argument when the benchmark is run, not when it is registered.
BENCHMARK_CAPTURE(lexAll, bulkInsert, bulkInsert(1000));
BENCHMARK_CAPTURE(parseAll, reportQuery, std::string(reportQuery));
BENCHMARK_CAPTURE(parseAll, joinQuery, std::string(joinQuery));
BENCHMARK_CAPTURE(parseAll, createTable, std::string(createTable));
// The name lists these runs beside the captured parseAll ones, with the row count appended, as in
// parseAll/bulkInsert/1000.
BENCHMARK(parseBulkInsert)->Name("parseAll/bulkInsert")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
//---------------------------------------------------------------------------
