#!/usr/bin/env python3
"""Prints the compilation time of each TPC-H query per compilation mode.

Starts one private talvo server per --mode (one after another) on an
in-memory database, loads a scale with psql \\copy, runs each query --runs
times and reads the compilation time the server logs for every statement
("... s compilation ..."); a query's time is the sum over its statements
(query 15 creates and drops a view around its SELECT), the median over the
runs is printed, one column per mode, with the total at the end. Execution
time is not counted: bench/sql/tpch_bench.py times whole queries.

  bench/sql/tpch_compile_bench.py --binary build/talvo \\
      [--mode Interpreted --mode C ...] [--parallel 8] [queries...]
"""
import argparse
import os
import re
import statistics
import sys
import tempfile

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from servers import TalvoServer, load_tpch, psql_error  # noqa: E402
from tpch_bench import COMPILATION_MODES, check_mode, mode_name  # noqa: E402

COMPILATION = re.compile(r'([0-9.]+) s compilation')


def compile_seconds(server, query_file):
    """Runs a query file once; the compilation seconds its statements logged."""
    with open(server.log_path, errors='replace') as log:
        log.seek(0, os.SEEK_END)
        start = log.tell()
    result = server.psql(arguments=['-A', '-t', '-f', query_file], timeout=600, stop_on_error=False)
    if error := psql_error(result):
        raise RuntimeError(error)
    with open(server.log_path, errors='replace') as log:
        log.seek(start)
        return sum(float(seconds) for seconds in COMPILATION.findall(log.read()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--material', default=os.environ.get('TALVO_TPCH_DIR', os.path.join(repository, 'test', 'tpch')))
    parser.add_argument('--scale', default=os.environ.get('TALVO_TPCH_SCALE', 'sf0.01'))
    parser.add_argument('--parallel', type=int, default=8)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--mode', action='append', type=mode_name, help='a compilation mode by name or key; repeatable')
    parser.add_argument('queries', nargs='*', type=int)
    options = parser.parse_args()
    modes = options.mode or ['Interpreted', 'DestinationDriven', 'Cheap', 'Optimized', 'Adaptive', 'C']
    queries = options.queries or list(range(1, 23))
    results = {}
    with tempfile.TemporaryDirectory(prefix='talvo-compile-bench-') as scratch:
        for mode in modes:
            with TalvoServer(options.binary, options.parallel, settings={'compilationmode': COMPILATION_MODES[mode]}) as server:
                check_mode(server, mode)
                load_tpch(server, options.material, options.scale, scratch)
                for query in queries:
                    path = os.path.join(options.material, 'queries', '%d.sql' % query)
                    runs = [compile_seconds(server, path) for _ in range(options.runs)]
                    results[(mode, query)] = statistics.median(runs)
                    print('%-18s Q%-2d %8.1f ms' % (mode, query, 1000 * results[(mode, query)]), flush=True)
    print()
    print('| Query | ' + ' | '.join(modes) + ' |')
    print('|---|' + '---|' * len(modes))
    for query in queries:
        print('| Q%d | ' % query + ' | '.join('%.1f' % (1000 * results[(mode, query)]) for mode in modes) + ' |')
    print('| total | ' + ' | '.join('%.0f' % (1000 * sum(results[(mode, query)] for query in queries)) for mode in modes) + ' |')
    print('(milliseconds of compilation per query, median of %d runs)' % options.runs)


if __name__ == '__main__':
    main()
