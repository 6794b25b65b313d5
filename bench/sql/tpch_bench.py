#!/usr/bin/env python3
"""Times the 22 TPC-H queries through the server, one line per query.

Starts a private talvo server on an in-memory database (and, with
--postgres, a PostgreSQL 15 cluster beside it), loads a scale with psql
\\copy and runs each query once to warm up and then --runs times in one
session; the line gives the median, the fastest and the slowest run
(psql's \\timing: compilation and execution on the server, without
connecting). A query that fails prints its error. The timings say nothing
about correctness: test/tpch/tpch_test.py compares the answers.

  bench/sql/tpch_bench.py --binary build/talvo --scale sf0.1 \\
      --material /path/to/tpch [--parallel 8] [--postgres] [queries...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer, load_tpch, time_runs  # noqa: E402


def measure(server, label, options, scratch):
    started = time.monotonic()
    load_tpch(server, options.material, options.scale, scratch)
    if isinstance(server, PostgresServer):
        server.check('analyze')
    print('%s: loaded %s in %.1f s' % (label, options.scale, time.monotonic() - started), flush=True)
    for number in options.queries or range(1, 23):
        with open(os.path.join(options.material, 'queries', '%d.sql' % number)) as f:
            sql = f.read()
        try:
            seconds, _ = time_runs(server, sql, options.runs, timeout=options.timeout)
        except subprocess.TimeoutExpired:
            print('%-8s Q%-2d timed out after %d s' % (label, number, options.timeout), flush=True)
            # The query may still run: the remaining ones would measure it too
            return
        except RuntimeError as e:
            print('%-8s Q%-2d error: %s' % (label, number, e), flush=True)
            if not server.alive():
                print('%s: the server died' % label)
                return
            continue
        print('%-8s Q%-2d %9.3f s  (min %.3f, max %.3f)' % (label, number, statistics.median(seconds), min(seconds), max(seconds)), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--material', default=os.environ.get('TALVO_TPCH_DIR', os.path.join(repository, 'test', 'tpch')),
                        help='folder with schema.sql, load.sh, queries/ and data/SCALE/ (TALVO_TPCH_DIR; default test/tpch)')
    parser.add_argument('--scale', default=os.environ.get('TALVO_TPCH_SCALE', 'sf0.01'), help='scale folder under data/ (default sf0.01)')
    parser.add_argument('--parallel', type=int, default=8, help='talvo workers; PostgreSQL parallel workers per gather (default 8)')
    parser.add_argument('--runs', type=int, default=3, help='timed runs after the warm-up; the median counts (default 3)')
    parser.add_argument('--timeout', type=int, default=600, help='seconds for the runs of one query (default 600)')
    parser.add_argument('--postgres', action='store_true', help='also time a PostgreSQL 15 cluster')
    parser.add_argument('queries', nargs='*', type=int, help='queries to time (default all 22)')
    options = parser.parse_args()
    options.material = os.path.abspath(options.material)
    scratch = tempfile.mkdtemp(prefix='talvo-tpch-bench-')
    try:
        with TalvoServer(options.binary, options.parallel) as server:
            measure(server, 'talvo', options, scratch)
        if options.postgres:
            with PostgresServer(options.parallel, ['work_mem=256MB', 'shared_buffers=1GB']) as server:
                measure(server, 'postgres', options, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
