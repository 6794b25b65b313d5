#!/usr/bin/env python3
"""The execution phase of the TPC-H queries in two compilation modes of one
server, side by side.

One talvo server on an in-memory database loads a scale; each query then
runs --runs times in each mode, the modes taking turns in one session
(SET debug.compilationmode before every run), so both see the same data, caches
and machine load. The figures come from the server's timing lines: the
execution phase of the query's statements, summed per run, median of the
runs; compilation is shown apart. A last line gives the geometric means and
their ratio, and the machine's load average at the start and the end.

  bench/sql/tpch_mode_compare.py --binary build/talvo --material /path/to/tpch \\
      --scale sf0.1 [--modes A d] [--runs 5] [--parallel 4] [--cpus 4-7] [queries...]
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer, load_tpch, psql_error  # noqa: E402

TIMING = re.compile(r'\(([\d.e+-]+) s parsing, ([\d.e+-]+) s compilation, ([\d.e+-]+) s scheduling, ([\d.e+-]+) s execution')


def load_average():
    with open('/proc/loadavg') as f:
        return float(f.read().split()[0])


def log_tail(path, offset):
    """The timing lines written since the offset and the new offset."""
    with open(path) as log:
        log.seek(offset)
        text = log.read()
        return [line for line in text.splitlines() if TIMING.search(line)], offset + len(text.encode())


def run_once(server, mode, sql):
    """Runs the query text under the mode; returns (compilation, execution)
    seconds summed over its statements, from the server's timing lines."""
    offset = os.path.getsize(server.log_path)
    result = server.psql(arguments=['-A', '-t', '-o', '/dev/null', '-f', '-'], input=f"set debug.compilationmode = '{mode}';\n" + sql)
    if error := psql_error(result):
        raise RuntimeError(error)
    lines, _ = log_tail(server.log_path, offset)
    # The first line is the SET's
    figures = [TIMING.search(line) for line in lines[1:]]
    return sum(float(m.group(2)) for m in figures), sum(float(m.group(4)) for m in figures)


def geometric_mean(values):
    values = [v for v in values if v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--material', default=os.environ.get('TALVO_TPCH_DIR', os.path.join(repository, 'test', 'tpch')))
    parser.add_argument('--scale', default='sf0.1')
    parser.add_argument('--modes', nargs=2, default=['A', 'd'], help='the two compilation mode keys (default A d)')
    parser.add_argument('--runs', type=int, default=5, help='runs per query and mode after one warm-up each (default 5)')
    parser.add_argument('--parallel', type=int, default=4, help='talvo workers (default 4)')
    parser.add_argument('--cpus', help='CPU list for taskset of the server')
    parser.add_argument('queries', nargs='*', type=int)
    options = parser.parse_args()
    if options.cpus:
        # The server inherits the affinity; psql runs beside it on the same cores
        os.sched_setaffinity(0, {int(c) for part in options.cpus.split(',') for c in
                                 (range(int(part.split('-')[0]), int(part.split('-')[-1]) + 1))})
    queries = options.queries or list(range(1, 23))
    scratch = tempfile.mkdtemp(prefix='tpch-modes-')
    first, second = options.modes
    rows = []
    start_load = load_average()
    try:
        with TalvoServer(options.binary, parallel=options.parallel) as server:
            load_tpch(server, options.material, options.scale, scratch)
            print(f'query  {first + " exec ms":>12} {second + " exec ms":>12}  ratio  {first + " comp ms":>10} {second + " comp ms":>10}', flush=True)
            for query in queries:
                with open(os.path.join(options.material, 'queries', f'{query}.sql')) as f:
                    sql = f.read()
                times = {first: [], second: []}
                for run in range(options.runs + 1):
                    for mode in (first, second) if run % 2 == 0 else (second, first):
                        figures = run_once(server, mode, sql)
                        if run:
                            times[mode].append(figures)
                a = statistics.median(t[1] for t in times[first])
                b = statistics.median(t[1] for t in times[second])
                ca = statistics.median(t[0] for t in times[first])
                cb = statistics.median(t[0] for t in times[second])
                rows.append((a, b))
                print(f'Q{query:<5} {a * 1e3:12.2f} {b * 1e3:12.2f}  {a / b if b else 0:5.3f}  {ca * 1e3:10.2f} {cb * 1e3:10.2f}', flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    ga, gb = geometric_mean([r[0] for r in rows]), geometric_mean([r[1] for r in rows])
    print(f'geomean {ga * 1e3:11.2f} {gb * 1e3:12.2f}  {ga / gb if gb else 0:5.3f}   load {start_load:.1f} -> {load_average():.1f}')


if __name__ == '__main__':
    main()
