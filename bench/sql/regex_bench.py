#!/usr/bin/env python3
"""Regular expressions and SIMILAR TO with constant patterns through the
server, in rows per second.

Starts a private talvo server on an in-memory database (and, with
--postgres, a PostgreSQL 15 cluster beside it), fills one text column with
--rows rows (32 letters each, derived from md5 so that both servers hold the
same text) and times, through psql, a filter with '~', one with '~*', one
with SIMILAR TO and regexp_replace in the select list. The results are
aggregated on the server, so that sending rows to the client costs nothing.
Each query runs once to warm up, then --runs times; the median counts. The
first column of every result is compared between the servers when both run.

  bench/sql/regex_bench.py --binary build/talvo [--parallel 2] [--postgres]
"""
import argparse
import os
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer, median_run  # noqa: E402


def setup_sql(rows):
    # The digits of the md5 text become the letters q-z, so the patterns find both runs and misses
    return [
        'create table words (x text not null)',
        "insert into words select translate(md5(i::text), '0123456789', 'qrstuvwxyz') from generate_series(1, %d) g(i)" % rows,
    ]


# (name, SQL) of each measurement
WORKLOADS = [
    ("x ~ 'q(a|b|c|d|e|f|g)+z'", "select count(*) from words where x ~ 'q(a|b|c|d|e|f|g)+z'"),
    ("x ~* 'Q(A|B|C)+Z'", "select count(*) from words where x ~* 'Q(A|B|C)+Z'"),
    ("x SIMILAR TO '%q(a|b|c)+z%'", "select count(*) from words where x similar to '%q(a|b|c)+z%'"),
    ("regexp_replace(x, 'q(a|b|c)+z', '-')", "select sum(length(regexp_replace(x, 'q(a|b|c)+z', '-'))) from words"),
]


def measure(server, label, options):
    for statement in setup_sql(options.rows):
        server.check(statement)
    if isinstance(server, PostgresServer):
        server.check('analyze')
    answers = {}
    for name, sql in WORKLOADS:
        measured = median_run(server, label, name, sql, options.runs)
        if measured is None:
            continue
        median, rows = measured
        answers[name] = rows[0] if rows else ''
        print('%-8s %-40s %8.3f s %8.2fM rows/s  result %s' % (label, name, median, options.rows / median / 1e6, answers[name]), flush=True)
    return answers


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--parallel', type=int, default=2, help='talvo workers; PostgreSQL parallel workers per gather (default 2)')
    parser.add_argument('--runs', type=int, default=3, help='timed runs after the warm-up; the median counts (default 3)')
    parser.add_argument('--rows', type=int, default=1000000)
    parser.add_argument('--postgres', action='store_true', help='also measure a PostgreSQL 15 cluster')
    options = parser.parse_args()
    with TalvoServer(options.binary, options.parallel) as server:
        ours = measure(server, 'talvo', options)
    if options.postgres:
        with PostgresServer(options.parallel, ['work_mem=256MB', 'shared_buffers=512MB']) as server:
            theirs = measure(server, 'postgres', options)
        for name, answer in ours.items():
            if name in theirs and theirs[name] != answer:
                print('DIFFERENT RESULT for %s: talvo %s, postgres %s' % (name, answer, theirs[name]), flush=True)
                return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
