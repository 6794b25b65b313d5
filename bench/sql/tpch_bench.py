#!/usr/bin/env python3
"""Times the 22 TPC-H queries through the server, one line per query.

Starts a private talvo server on an in-memory database (one per --mode, each
running its compilation mode, one after another; and, with --postgres, a
PostgreSQL 15 cluster after them), loads a scale with psql \\copy and runs
each query once to warm up and then --runs times in one session; the line
gives the median, the fastest and the slowest run (psql's \\timing:
compilation and execution on the server, without connecting). A query that
fails prints its error. With more than one server a table of the medians,
one column per server, follows. The timings say nothing about correctness:
test/tpch/tpch_test.py compares the answers.

  bench/sql/tpch_bench.py --binary build/talvo --scale sf0.1 \\
      --material /path/to/tpch [--parallel 8] [--mode Interpreted \\
      --mode DestinationDriven] [--postgres] [queries...]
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

# The server's compilation modes by name, with the key the setting
# compilationmode takes from the environment
COMPILATION_MODES = {'Auto': 'A', 'Heuristic': 'h', 'Interpreted': 'i', 'C': 'C', 'DestinationDriven': 'd',
                     'Adaptive': 'a', 'Cheap': 'c', 'Optimized': 'o'}


def mode_name(text):
    """The name of a compilation mode given by its name or its key."""
    if text in COMPILATION_MODES:
        return text
    for name, key in COMPILATION_MODES.items():
        if text == key:
            return name
    raise argparse.ArgumentTypeError('unknown compilation mode %r (one of %s, or their keys %s)'
                                     % (text, ', '.join(COMPILATION_MODES), ', '.join(COMPILATION_MODES.values())))


def check_mode(server, mode):
    """Raises unless the server runs the compilation mode: the environment
    override of a text it cannot read would leave the default in force."""
    shown = server.psql('show debug.compilationmode', arguments=['-A', '-t']).stdout.strip()
    if shown != COMPILATION_MODES[mode]:
        raise RuntimeError('the server did not take compilation mode %s (%s); it shows %r' % (mode, COMPILATION_MODES[mode], shown))


def measure(server, label, options, scratch):
    """Loads the scale and times the queries; returns the median seconds of
    each query, or the text that stands for its failure."""
    started = time.monotonic()
    load_tpch(server, options.material, options.scale, scratch)
    if isinstance(server, PostgresServer):
        server.check('analyze')
    print('%s: loaded %s in %.1f s' % (label.strip(), options.scale, time.monotonic() - started), flush=True)
    medians = {}
    for number in options.queries:
        with open(os.path.join(options.material, 'queries', '%d.sql' % number)) as f:
            sql = f.read()
        try:
            seconds, _ = time_runs(server, sql, options.runs, timeout=options.timeout)
        except subprocess.TimeoutExpired:
            print('%s Q%-2d timed out after %d s' % (label, number, options.timeout), flush=True)
            medians[number] = 'timeout'
            # The query may still run: the remaining ones would measure it too
            return medians
        except RuntimeError as e:
            if 'statement timeout' in str(e):
                print('%s Q%-2d cancelled after %d s' % (label, number, options.statement_timeout), flush=True)
                medians[number] = '>%d' % options.statement_timeout
                continue
            print('%s Q%-2d error: %s' % (label, number, e), flush=True)
            medians[number] = 'error'
            if not server.alive():
                print('%s: the server died' % label.strip())
                return medians
            continue
        medians[number] = '%.3f' % statistics.median(seconds)
        print('%s Q%-2d %9.3f s  (min %.3f, max %.3f)' % (label, number, statistics.median(seconds), min(seconds), max(seconds)), flush=True)
    return medians


def print_table(columns, queries):
    """The medians side by side: one row per query, one column per server."""
    widths = [max(len(label), 9) for label, _ in columns]
    print('\nmedian seconds')
    print('%-5s' % 'query' + ''.join('  %*s' % (width, label) for width, (label, _) in zip(widths, columns)))
    for number in queries:
        print('%-5s' % ('Q%d' % number) + ''.join('  %*s' % (width, medians.get(number, '-')) for width, (_, medians) in zip(widths, columns)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--material', default=os.environ.get('TALVO_TPCH_DIR', os.path.join(repository, 'test', 'tpch')),
                        help='folder with schema.sql, load.sh, queries/ and data/SCALE/ (TALVO_TPCH_DIR; default test/tpch)')
    parser.add_argument('--scale', default=os.environ.get('TALVO_TPCH_SCALE', 'sf0.01'), help='scale folder under data/ (default sf0.01)')
    parser.add_argument('--parallel', type=int, default=8, help='talvo workers; PostgreSQL parallel workers per gather (default 8)')
    parser.add_argument('--runs', type=int, default=3, help='timed runs after the warm-up; the median counts (default 3)')
    parser.add_argument('--timeout', type=int, default=600, help='seconds for the runs of one query (default 600)')
    parser.add_argument('--mode', action='append', dest='modes', type=mode_name, default=[],
                        help='a compilation mode of a talvo server, by name or key (Interpreted or i, DestinationDriven or d, ...); '
                             'repeat to time one server per mode; default one server with its default mode')
    parser.add_argument('--postgres', action='store_true', help='also time a PostgreSQL 15 cluster')
    parser.add_argument('--statement-timeout', type=int, default=0,
                        help='seconds after which PostgreSQL cancels a query, which then counts as slower than that (default none)')
    parser.add_argument('queries', nargs='*', type=int, help='queries to time (default all 22)')
    options = parser.parse_args()
    options.material = os.path.abspath(options.material)
    options.queries = options.queries or list(range(1, 23))
    labels = ['talvo:' + mode for mode in options.modes] or ['talvo']
    width = max(len(label) for label in labels + (['postgres'] if options.postgres else []))
    columns = []
    scratch = tempfile.mkdtemp(prefix='talvo-tpch-bench-')
    try:
        for mode, label in zip(options.modes or [None], labels):
            settings = {'compilationmode': COMPILATION_MODES[mode]} if mode else {}
            with TalvoServer(options.binary, options.parallel, settings=settings) as server:
                if mode:
                    check_mode(server, mode)
                columns.append((label, measure(server, label.ljust(width), options, scratch)))
        if options.postgres:
            settings = ['work_mem=256MB', 'shared_buffers=1GB']
            if options.statement_timeout:
                settings.append('statement_timeout=%ds' % options.statement_timeout)
            with PostgresServer(options.parallel, settings) as server:
                columns.append(('postgres', measure(server, 'postgres'.ljust(width), options, scratch)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if len(columns) > 1:
        print_table(columns, options.queries)
    return 0


if __name__ == '__main__':
    sys.exit(main())
