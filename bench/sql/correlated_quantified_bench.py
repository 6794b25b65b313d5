#!/usr/bin/env python3
"""Correlated quantified subqueries over an inequality, talvo beside PostgreSQL.

Starts a private talvo server on an in-memory database and a PostgreSQL 15
cluster, both bound with the driver to the same cores (--cpus, as taskset
would), fills a table s(id, k) with k = id % 31 for each row count, and times
correlated ALL, NOT IN, ANY, IN and EXISTS subqueries whose correlation is an
inequality (b.k < a.id, b.id < a.id), and a NOT IN correlated by an
equality for comparison. Each query runs once to warm up, then
--runs times; the median counts. Every answer is checked against
PostgreSQL's. Prints the times, talvo over PostgreSQL, and the growth of each
system's time from the previous row count (time ratio / row ratio squared:
1 is quadratic growth, row ratio is cubic).

  bench/sql/correlated_quantified_bench.py --binary build/talvo --cpus 0-3 [--rows 1000,1500,3000,6000]
"""
import argparse
import os
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer, median_run  # noqa: E402

QUERIES = [
    ('5 < all', 'select count(*) from s a where 5 < all (select b.k from s b where b.k < a.id)'),
    ('not in', 'select count(*) from s a where a.k not in (select b.k from s b where b.id < a.id)'),
    ('k > all', 'select count(*) from s a where a.k > all (select b.k from s b where b.id < a.id)'),
    ('not in in select list', 'select count(*) filter (where a.k not in (select b.k from s b where b.id < a.id)) from s a'),
    ('5 > any', 'select count(*) from s a where 5 > any (select b.k from s b where b.k < a.id)'),
    ('in', 'select count(*) from s a where a.k in (select b.k from s b where b.id < a.id)'),
    ('not exists', 'select count(*) from s a where not exists (select 1 from s b where b.k = a.k and b.id < a.id)'),
    ('not in by equality', 'select count(*) from s a where a.id + 1 not in (select b.id from s b where b.k = a.k)'),
]


def parse_cpus(text):
    cpus = set()
    for part in text.split(','):
        first, _, last = part.partition('-')
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def fill(server, rows):
    server.check('drop table if exists s')
    server.check('create table s (id int, k int)')
    server.check('insert into s select g, g %% 31 from generate_series(1, %d) g' % rows)
    if isinstance(server, PostgresServer):
        server.check('analyze s')


def measure(server, label, rows, queries, runs, timeout):
    """Median seconds and answer of each query, None for a failed one."""
    fill(server, rows)
    results = {}
    for name, sql in queries:
        measured = median_run(server, label, name, sql, runs, timeout=timeout)
        results[name] = measured if measured is None else (measured[0], measured[1][0] if measured[1] else '')
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--cpus', default='0-3', help='cores of both servers and the driver (default 0-3)')
    parser.add_argument('--rows', default='1000,1500,3000,6000', help='row counts of s, comma-separated')
    parser.add_argument('--runs', type=int, default=3, help='timed runs after the warm-up; the median counts (default 3)')
    parser.add_argument('--timeout', type=int, default=600, help='seconds one query may take with its runs (default 600)')
    parser.add_argument('--mode', help='talvo compilation mode (the COMPILATIONMODE setting), adaptive by default')
    parser.add_argument('--queries', help='the names of the queries to run, separated by commas (default all)')
    options = parser.parse_args()
    queries = QUERIES
    if options.queries:
        wanted = options.queries.split(',')
        queries = [query for query in QUERIES if query[0] in wanted]
        if len(queries) != len(wanted):
            parser.error('unknown query among %s; the names are: %s' % (options.queries, ', '.join(name for name, _ in QUERIES)))
    cpus = parse_cpus(options.cpus)
    os.sched_setaffinity(0, cpus)
    counts = [int(n) for n in options.rows.split(',')]
    settings = {'compilationmode': options.mode} if options.mode else {}

    times = {}
    with PostgresServer(len(cpus)) as server:
        for rows in counts:
            times[('postgres', rows)] = measure(server, 'postgres', rows, queries, options.runs, options.timeout)
    with TalvoServer(options.binary, len(cpus), settings=settings) as server:
        for rows in counts:
            times[('talvo', rows)] = measure(server, 'talvo', rows, queries, options.runs, options.timeout)

    print('%-20s %6s %11s %11s %8s %7s %7s' % ('query', 'rows', 'talvo s', 'postgres s', 'ratio', 'growT', 'growP'))
    failed = False
    for name, _ in queries:
        previous = None
        for rows in counts:
            ours, theirs = times[('talvo', rows)][name], times[('postgres', rows)][name]
            if ours is None or theirs is None:
                print('%-20s %6d %11s' % (name, rows, 'error'))
                failed = True
                previous = None
                continue
            growth = ['', '']
            if previous:
                square = (rows / previous[0]) ** 2
                growth = ['%.2f' % (ours[0] / previous[1] / square), '%.2f' % (theirs[0] / previous[2] / square)]
            wrong = '' if ours[1] == theirs[1] else '  WRONG ANSWER %s, postgres %s' % (ours[1], theirs[1])
            failed |= bool(wrong)
            print('%-20s %6d %11.4f %11.4f %8.1f %7s %7s%s' % (name, rows, ours[0], theirs[0], ours[0] / theirs[0], growth[0], growth[1], wrong), flush=True)
            previous = (rows, ours[0], theirs[0])
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
