#!/usr/bin/env python3
"""Join and aggregation throughput through the server, in tuples per second.

Starts a private talvo server on an in-memory database (and, with
--postgres, a PostgreSQL 15 cluster beside it), fills synthetic tables with
INSERT ... SELECT over generate_series and times, through psql, a hash join
of a 1M-row build side with a 10M-row probe side (every probe tuple finds
one partner) and the aggregation of 10M rows into 1K and into 1M groups.
The results are aggregated on the server, so that sending rows to the
client costs nothing. Each query runs once to warm up, then --runs times;
the median counts. Every result is checked against its known value.

  bench/sql/joinagg_bench.py --binary build/talvo [--parallel 8] [--postgres]
"""
import argparse
import os
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer, median_run  # noqa: E402

# Multiplying by a prime below and coprime to the key range scatters the keys
SCATTER = 48271


def setup_sql(build_rows, probe_rows, agg_rows):
    return [
        'create table build (k bigint not null, v bigint not null)',
        'create table probe (k bigint not null, v bigint not null)',
        'create table facts (g1k bigint not null, g1m bigint not null, v bigint not null)',
        'insert into build select i, i from generate_series(0::bigint, %d) g(i)' % (build_rows - 1),
        'insert into probe select (i * %d) %% %d, i %% 100 from generate_series(0::bigint, %d) g(i)' % (SCATTER, build_rows, probe_rows - 1),
        'insert into facts select i %% 1000, (i * %d) %% 1000000, i %% 100 from generate_series(0::bigint, %d) g(i)' % (SCATTER, agg_rows - 1),
    ]


def workloads(build_rows, probe_rows, agg_rows):
    """(name, SQL, input tuples, expected first column) of each measurement."""
    million = min(agg_rows, 1000000)
    return [
        ('hash join %s x %s' % (count(build_rows), count(probe_rows)),
         'select count(*), sum(p.v) from build b join probe p on b.k = p.k', build_rows + probe_rows, probe_rows),
        ('aggregation %s rows into 1K groups' % count(agg_rows),
         'select count(*), sum(s) from (select g1k, sum(v) as s from facts group by g1k) t', agg_rows, min(agg_rows, 1000)),
        ('aggregation %s rows into %s groups' % (count(agg_rows), count(million)),
         'select count(*), sum(s) from (select g1m, sum(v) as s from facts group by g1m) t', agg_rows, million),
    ]


def count(n):
    for unit, size in (('M', 1000000), ('K', 1000)):
        if n >= size and n % size == 0:
            return '%d%s' % (n // size, unit)
    return str(n)


def measure(server, label, options):
    for statement in setup_sql(options.build_rows, options.probe_rows, options.agg_rows):
        server.check(statement)
    if isinstance(server, PostgresServer):
        server.check('analyze')
    for name, sql, tuples, expected in workloads(options.build_rows, options.probe_rows, options.agg_rows):
        measured = median_run(server, label, name, sql, options.runs)
        if measured is None:
            continue
        median, rows = measured
        first = rows[0].split('|')[0] if rows else ''
        check = '' if first == str(expected) else '  WRONG RESULT %s, expected %d' % (first, expected)
        print('%-8s %-40s %8.3f s %8.1fM tuples/s%s' % (label, name, median, tuples / median / 1e6, check), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--parallel', type=int, default=8, help='talvo workers; PostgreSQL parallel workers per gather (default 8)')
    parser.add_argument('--runs', type=int, default=3, help='timed runs after the warm-up; the median counts (default 3)')
    parser.add_argument('--build-rows', type=int, default=1000000)
    parser.add_argument('--probe-rows', type=int, default=10000000)
    parser.add_argument('--agg-rows', type=int, default=10000000)
    parser.add_argument('--postgres', action='store_true', help='also measure a PostgreSQL 15 cluster')
    options = parser.parse_args()
    with TalvoServer(options.binary, options.parallel) as server:
        measure(server, 'talvo', options)
    if options.postgres:
        # Memory enough for in-memory hash tables
        with PostgresServer(options.parallel, ['work_mem=1GB', 'shared_buffers=1GB']) as server:
            measure(server, 'postgres', options)
    return 0


if __name__ == '__main__':
    sys.exit(main())
