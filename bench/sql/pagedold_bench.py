#!/usr/bin/env python3
"""Scans of a table of the older paged format (storage = paged_old) through
the server, in rows per second.

Starts a private talvo server on an in-memory database, fills a paged_old
table and, for comparison, a table of the paged format with the same
--rows rows (a = i, c = i % 1000, v = i % 97) and times, through psql, a
full scan, restrictions that the reader evaluates and that keep 50 %, 3 %
and 0.1 % of the rows, and the 3 % scan again after every tenth row was
deleted (leaves with deleted slots). The results are aggregated on the
server; each query runs once to warm up, then --runs times, and the median
counts. Every result is checked against the other format's.

  bench/sql/pagedold_bench.py --binary build/talvo [--parallel 2]
"""
import argparse
import os
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer, median_run  # noqa: E402


def setup_sql(rows):
    statements = []
    for table, storage in (('po', 'paged_old'), ('pp', 'paged')):
        statements.append('create table %s (a bigint not null, c integer not null, v integer not null) with (storage = %s)' % (table, storage))
        statements.append('insert into %s select i, i %% 1000, i %% 97 from generate_series(1, %d) g(i)' % (table, rows))
    return statements


# (name, query over table t) of each measurement, before the deletes
SCANS = [
    ('full scan', 'select count(*), sum(v) from {t}'),
    ('restriction keeps 50 %', 'select count(*), sum(v) from {t} where c < 500'),
    ('restriction keeps 3 %', 'select count(*), sum(v) from {t} where c < 30'),
    ('restriction keeps 0.1 %', 'select count(*), sum(v) from {t} where c = 7'),
]
# Measured after every tenth row was deleted
AFTER_DELETES = [
    ('3 % after deletes', 'select count(*), sum(v) from {t} where c < 30'),
    ('full scan after deletes', 'select count(*), sum(v) from {t}'),
]


def measure(server, workloads, options):
    wrong = 0
    for name, sql in workloads:
        results = {}
        for table in ('po', 'pp'):
            label = 'paged_old' if table == 'po' else 'paged'
            measured = median_run(server, label, name, sql.format(t=table), options.runs)
            if measured is None:
                wrong = 1
                continue
            median, rows = measured
            results[table] = rows[0] if rows else ''
            print('%-9s %-28s %8.3f s %8.1fM rows/s  result %s' % (label, name, median, options.rows / median / 1e6, results[table]), flush=True)
        if results.get('po') != results.get('pp'):
            print('WRONG RESULT for %s: %s, expected %s' % (name, results.get('po'), results.get('pp')), flush=True)
            wrong = 1
    return wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--parallel', type=int, default=2, help='talvo workers (default 2)')
    parser.add_argument('--runs', type=int, default=5, help='timed runs after the warm-up; the median counts (default 5)')
    parser.add_argument('--rows', type=int, default=30000000)
    options = parser.parse_args()
    with TalvoServer(options.binary, options.parallel) as server:
        for statement in setup_sql(options.rows):
            server.check(statement, timeout=3600)
        wrong = measure(server, SCANS, options)
        for table in ('po', 'pp'):
            server.check('delete from %s where a %% 10 = 0' % table, timeout=3600)
        wrong |= measure(server, AFTER_DELETES, options)
    return wrong


if __name__ == '__main__':
    sys.exit(main())
