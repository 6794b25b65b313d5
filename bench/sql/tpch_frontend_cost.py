#!/usr/bin/env python3
"""Front-end cost of the first statement of a session: each TPC-H query
runs in --sessions fresh psql sessions against a talvo server on a loaded
database file, and the server's timing lines give the mean milliseconds per
session of each phase (parsing, compilation, scheduling, execution).

  bench/sql/tpch_frontend_cost.py --binary build/talvo --database /work/bench/db-x/talvo-sf1r.db \
      --material /work/bench/tpch-sf1r [--threads 8] [--cpus 7-14] [--sessions 20] [queries...]

With --json FILE the figures are written there as well, and --against FILE
prints the change against such a file of an earlier run.
"""
import argparse
import json
import os
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from servers import TalvoServer, psql_error  # noqa: E402
from tpch_engine_compare import TIMING  # noqa: E402

PHASES = ['parsing', 'compilation', 'scheduling', 'execution']


def session_phases(server, sql):
    """The phases' seconds of one fresh session running the query text,
    summed over its statements."""
    offset = os.path.getsize(server.log_path)
    result = server.psql(arguments=['-A', '-t', '-o', '/dev/null', '-f', '-'], input=sql)
    if error := psql_error(result):
        raise RuntimeError(error)
    with open(server.log_path) as log:
        log.seek(offset)
        figures = [m for m in map(TIMING.match, log.read().splitlines()) if m]
    return [sum(float(m.group(i)) for m in figures) for i in range(2, 6)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', required=True)
    parser.add_argument('--database', required=True)
    parser.add_argument('--material', required=True)
    parser.add_argument('--threads', type=int, default=8)
    parser.add_argument('--cpus')
    parser.add_argument('--sessions', type=int, default=20)
    parser.add_argument('--json')
    parser.add_argument('--against')
    parser.add_argument('queries', nargs='*', type=int)
    options = parser.parse_args()
    queries = options.queries or list(range(1, 23))
    earlier = json.load(open(options.against)) if options.against else {}
    server = TalvoServer(options.binary, options.threads, arguments=[os.path.abspath(options.database)], cpus=options.cpus)
    figures = {}
    try:
        print('%-5s' % 'query' + ''.join('%12s' % (p + ' ms') for p in PHASES) + '%12s' % 'front ms' + ('%12s' % 'before' if earlier else ''), flush=True)
        for query in queries:
            with open(os.path.join(options.material, 'queries', '%d.sql' % query)) as file:
                sql = file.read()
            sums = [0.0] * 4
            for _ in range(options.sessions):
                sums = [s + p for s, p in zip(sums, session_phases(server, sql))]
            means = [1e3 * s / options.sessions for s in sums]
            figures[str(query)] = means
            front = sum(means[:3])
            line = 'Q%-4d' % query + ''.join('%12.3f' % m for m in means) + '%12.3f' % front
            if str(query) in earlier:
                line += '%12.3f' % sum(earlier[str(query)][:3])
            print(line, flush=True)
        totals = [sum(f[i] for f in figures.values()) for i in range(4)]
        line = '%-5s' % 'sum' + ''.join('%12.3f' % t for t in totals) + '%12.3f' % sum(totals[:3])
        if earlier:
            line += '%12.3f' % sum(sum(earlier[q][:3]) for q in figures if q in earlier)
        print(line, flush=True)
    finally:
        server.process.terminate()
        try:
            server.process.wait(120)
        except Exception:
            server.kill()
        server.stop()
    if options.json:
        with open(options.json, 'w') as file:
            json.dump(figures, file)


if __name__ == '__main__':
    main()
