#!/usr/bin/env python3
"""The TPC-H queries on talvo and on DuckDB, interleaved, with their ratios;
or talvo alone over several worker counts.

Talvo runs on a database file (loaded on the first use, kept for later
runs), DuckDB in process through its node package (`@duckdb/node-api`,
installed by this script with npm into --duckdb-dir, outside the tree's
tracked files), on a DuckDB database file beside talvo's. Both run pinned to
the same cores with the same number of threads (talvo's `parallel`, DuckDB's
`threads`). Query by query, the engines take turns run after run, with a
pause between them (a pool's threads still spinning slow the other engine);
each engine's best of --runs after one warm-up counts. Talvo's figure is the
server's own time (parsing, compilation, scheduling and execution from its
timing lines, summed over the query's statements), DuckDB's the wall time
of its statements in process. The table gives both in milliseconds and
DuckDB's time over talvo's (above 1: talvo is faster), and the geometric
means. A differing row count is flagged: the answers are checked by the
TPC-H test, not here.

  bench/sql/tpch_engine_compare.py --material /path/to/tpch --scale sf0.1 \\
      --data-dir /tmp/tpch-db [--threads 8] [--cpus 7-14] [queries...]

With --workers, talvo alone runs each query with each worker count (best of
--runs, the counts taking turns run after run, each run after a warm-up)
and the table gives the times and the speed-up over the first count, and
beneath them each count's median run over its best (how noisy the machine
was) and its serial milliseconds (parsing, compilation, scheduling);
--busy adds, from a traced run, how long the longest parallel step took
until all its workers had started, how long it ran on after the first
worker's last morsel, and the milliseconds of its morsels on all workers
together with the upgrade compiles that began in it (a work sum above the
one-worker run's is time lost per worker; an upgrade in one count's run
and not in another's is a change of tier). With --against as well, the
second binary takes its turns beside the first, on its own copy of the
database files, and "o/t" gives its times over the first's:

  bench/sql/tpch_engine_compare.py ... --workers 1 2 4 8 12 --runs 7 [--busy] 1 6 9

With --modes, talvo alone runs each query in each compilation mode (one
session, SET debug.compilationmode before every run, the modes taking
turns run after run) on each of the --workers counts (default --threads);
the table gives each mode's best total and compilation milliseconds, and
for the adaptive mode a traced run's upgrade compiles: their number, their
milliseconds, and how many ended after their step's last morsel began.
The adaptive mode's own tiers alone are d (machine code only) and o (LLVM
only); A (Auto) resolves to the adaptive mode itself:

  bench/sql/tpch_engine_compare.py ... --modes a d o --workers 1 8 1 6
"""
import argparse
import glob
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer, load_tpch, psql_error  # noqa: E402

DUCKDB_PACKAGE = '@duckdb/node-api@1.5.6-r.1'
TABLES = ['region', 'nation', 'part', 'supplier', 'partsupp', 'customer', 'orders', 'lineitem']
TIMING = re.compile(r'^(?:(\d+) rows?|[A-Z ]+) \(([\d.e+-]+) s parsing, ([\d.e+-]+) s compilation, '
                    r'([\d.e+-]+) s scheduling, ([\d.e+-]+) s execution')


def cpu_set(text):
    return {c for part in text.split(',') for c in range(int(part.split('-')[0]), int(part.split('-')[-1]) + 1)}


def statements(sql):
    """The statements of a query file (none of the queries has a ';' inside
    a literal)."""
    return [s.strip() for s in sql.split(';') if s.strip()]


def geometric_mean(values):
    values = [v for v in values if v and v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float('nan')


class Talvo:
    """A talvo server on a database file, timed from its log. Two binaries
    compared with each other run on two copies of the loaded files, made
    alike: the loaded files themselves read slower than a fresh copy."""

    def __init__(self, options, scratch, binary=None, copy_name=None):
        path = os.path.join(options.data_dir, 'talvo-%s.db' % options.scale)
        if copy_name:
            copy = os.path.join(options.data_dir, 'talvo-%s-%s.db' % (options.scale, copy_name))
            if not os.path.exists(copy):
                for name in os.listdir(options.data_dir):
                    if name.startswith(os.path.basename(path)) and not name.endswith('.lock'):
                        shutil.copy(os.path.join(options.data_dir, name), copy + name[len(os.path.basename(path)):])
            path = copy
        settings = {'buffersize': options.buffer_size} if options.buffer_size else {}
        self.server = TalvoServer(binary or options.binary, options.threads, arguments=[path], settings=settings, cpus=options.cpus)
        # lineitem is loaded last
        loaded = self.server.psql('select count(*) > 0 from lineitem', arguments=['-A', '-t'])
        if loaded.returncode != 0 or loaded.stdout.strip() != 't':
            started = time.monotonic()
            load_tpch(self.server, options.material, options.scale, scratch, server_side=True)
            print('talvo: loaded %s in %.1f s' % (options.scale, time.monotonic() - started), flush=True)

    def phases(self, sql):
        """(parsing, compilation, scheduling, execution seconds, rows) of one
        run of the query text, summed over its statements."""
        offset = os.path.getsize(self.server.log_path)
        result = self.server.psql(arguments=['-A', '-t', '-o', '/dev/null', '-f', '-'], input=sql)
        if error := psql_error(result):
            raise RuntimeError(error)
        with open(self.server.log_path) as log:
            log.seek(offset)
            figures = [m for m in map(TIMING.match, log.read().splitlines()) if m]
        return (*(sum(float(m.group(i)) for m in figures) for i in range(2, 6)), sum(int(m.group(1) or 0) for m in figures))

    def run(self, sql):
        """(seconds, compilation seconds, rows) of one run of the query text."""
        parsing, compilation, scheduling, execution, rows = self.phases(sql)
        return parsing + compilation + scheduling + execution, compilation, rows

    def traced(self, sql):
        """The event lists of the trace dumps of one run of the query text
        with the morsel trace on."""
        settings = ['debug.tracemorsels', 'debug.tracesteps']
        for setting in settings:
            self.server.check('set %s = true' % setting)
        try:
            self.phases(sql)
        finally:
            for setting in settings:
                self.server.check('set %s = false' % setting)
        dumps = []
        for dump in glob.glob(os.path.join(self.server.directory, 'dump*.trace')):
            with open(dump) as f:
                dumps.append(json.load(f)['traceEvents'])
            os.remove(dump)
        return dumps

    def trace_workers(self, sql):
        """One run with the morsel trace on. For the run's longest parallel
        step (with one worker: its longest step): the milliseconds from its
        start until the last of its workers began its first morsel, the
        number of those workers, the milliseconds from the end of the first
        worker's last morsel to the end of the step, the milliseconds its
        morsels took on all workers together, and the upgrade compiles that
        began inside it."""
        longest, single = None, None
        for events in self.traced(sql):
            morsels = [e for e in events if e['cat'] == 'execution']
            compiles = [e for e in events if e['cat'] == 'compilation']
            for step in (e for e in events if e['cat'] == 'step'):
                end = step['ts'] + step['dur']
                workers = {}
                busy = 0
                for morsel in morsels:
                    if morsel['name'] == step['name'] and step['ts'] <= morsel['ts'] <= end:
                        first, last = workers.get(morsel['tid'], (morsel['ts'], 0))
                        workers[morsel['tid']] = (min(first, morsel['ts']), max(last, morsel['ts'] + morsel['dur']))
                        busy += morsel['dur']
                if not workers:
                    continue
                joined = max(first for first, _ in workers.values()) - step['ts']
                idle = end - min(last for _, last in workers.values())
                upgrades = sum(1 for c in compiles if step['ts'] <= c['ts'] <= end)
                figures = (step['dur'], joined / 1e3, len(workers), idle / 1e3, busy / 1e3, upgrades)
                if len(workers) > 1 and (longest is None or step['dur'] > longest[0]):
                    longest = figures
                elif len(workers) == 1 and (single is None or step['dur'] > single[0]):
                    single = figures
        chosen = longest or single
        return chosen[1:] if chosen else (0.0, 1, 0.0, 0.0, 0)

    def upgrades(self, sql):
        """One run with the morsel trace on: the upgrade compiles of its
        parallel steps as (milliseconds, late) pairs; a late compile ended
        after its step's last morsel began, too late to run any of it."""
        compiles = []
        for events in self.traced(sql):
            steps = [e for e in events if e['cat'] == 'step']
            morsels = [e for e in events if e['cat'] == 'execution']
            for event in (e for e in events if e['cat'] == 'compilation'):
                end = event['ts'] + event['dur']
                step = next((s for s in steps if s['name'] == event['name'] and s['ts'] <= event['ts'] <= s['ts'] + s['dur']), None)
                starts = [m['ts'] for m in morsels if step and m['name'] == step['name'] and step['ts'] <= m['ts'] <= step['ts'] + step['dur']]
                compiles.append((event['dur'] / 1e3, bool(starts) and end >= max(starts)))
        return compiles

    def set_mode(self, mode):
        self.server.check("set debug.compilationmode = '%s'" % mode)

    def set_workers(self, count):
        self.server.check('set debug.parallel = %d' % count)

    def close(self):
        # A clean stop spares the next start the log's replay
        self.server.process.terminate()
        try:
            self.server.process.wait(120)
        except subprocess.TimeoutExpired:
            pass
        self.server.stop()


class DuckDB:
    """An in-process DuckDB on a database file, driven by duckdb_runner.js."""

    def __init__(self, options, scratch):
        package = os.path.abspath(options.duckdb_dir)
        if not os.path.isdir(os.path.join(package, 'node_modules', '@duckdb', 'node-api')):
            os.makedirs(package, exist_ok=True)
            subprocess.run(['npm', 'install', '--prefix', package, '--no-save', '--no-audit', '--no-fund', DUCKDB_PACKAGE], check=True)
        path = os.path.join(options.data_dir, 'duckdb-%s.db' % options.scale)
        fresh = not os.path.exists(path)
        pinned = ['taskset', '-c', options.cpus] if options.cpus else []
        self.process = subprocess.Popen([*pinned, 'node', os.path.join(repository, 'bench', 'sql', 'duckdb_runner.js'), package, path, str(options.threads)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if fresh:
            started = time.monotonic()
            try:
                subprocess.run(['sh', os.path.join(options.material, 'load.sh'), options.scale, scratch], capture_output=True, check=True)
                with open(os.path.join(options.material, 'schema.sql')) as f:
                    load = statements(f.read())
                load += ["copy %s from '%s' (delimiter '|', header false)" % (t, os.path.join(scratch, t + '.tbl')) for t in TABLES]
                self.request(load + ['checkpoint'])
            except BaseException:
                # A half-loaded file would be taken for a loaded one next time
                self.close()
                for leftover in (path, path + '.wal'):
                    if os.path.exists(leftover):
                        os.remove(leftover)
                raise
            print('duckdb: loaded %s in %.1f s' % (options.scale, time.monotonic() - started), flush=True)

    def request(self, sql_statements):
        self.process.stdin.write(json.dumps({'statements': sql_statements}) + '\n')
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError('the DuckDB runner stopped')
        answer = json.loads(line)
        if 'error' in answer:
            raise RuntimeError(answer['error'])
        return answer

    def run(self, sql):
        answer = self.request(statements(sql))
        return answer['seconds'], 0.0, answer['rows']

    def close(self):
        self.process.stdin.close()
        self.process.wait(60)


def read_query(options, number):
    with open(os.path.join(options.material, 'queries', '%d.sql' % number)) as f:
        return f.read()


def compare(options, scratch):
    """The interleaved table of both engines."""
    other = 'duckdb'
    if options.against:
        # Loaded first, so that both copies are made of loaded files
        Talvo(options, scratch).close()
        talvo = Talvo(options, scratch, copy_name='a')
        duckdb, other = Talvo(options, scratch, options.against, copy_name='b'), 'other'
    else:
        talvo = Talvo(options, scratch)
        duckdb = DuckDB(options, scratch)
    if options.mode:
        for engine in (talvo, duckdb) if options.against else (talvo,):
            engine.set_mode(options.mode)
    rows = []
    try:
        print('%-5s %10s %10s %10s %8s' % ('query', 'talvo ms', 'compile', other + ' ms', 'ratio'), flush=True)
        for number in options.queries:
            sql = read_query(options, number)
            best = {'talvo': None, 'duckdb': None}
            counts = {}
            for run in range(options.runs + 1):
                engines = [('talvo', talvo), ('duckdb', duckdb)]
                for name, engine in engines if run % 2 == 0 else reversed(engines):
                    seconds, compilation, count = engine.run(sql)
                    counts[name] = count
                    if run and (best[name] is None or seconds < best[name][0]):
                        best[name] = (seconds, compilation)
                    time.sleep(options.pause)
            t, d = best['talvo'][0], best['duckdb'][0]
            rows.append((t, d))
            flag = '' if counts['talvo'] == counts['duckdb'] else '  rows differ: %d / %d' % (counts['talvo'], counts['duckdb'])
            print('Q%-4d %10.2f %10.2f %10.2f %8.2f%s' % (number, t * 1e3, best['talvo'][1] * 1e3, d * 1e3, d / t, flag), flush=True)
    finally:
        duckdb.close()
        talvo.close()
    gt, gd = geometric_mean([r[0] for r in rows]), geometric_mean([r[1] for r in rows])
    print('%-5s %10.2f %10s %10.2f %8.2f' % ('geo', gt * 1e3, '', gd * 1e3, gd / gt))
    print('slowest ratio %.2f; %d of %d queries behind' % (min(d / t for t, d in rows), sum(d < t for t, d in rows), len(rows)))


def scaling(options, scratch):
    """Talvo alone over the worker counts; with --against, the second binary
    as well, on its own copy of the database files. The counts (and the
    binaries) take turns run after run, each turn --warmups runs after the
    scheduler's restart (in --mode when given) and a timed run, so that a change of the machine's
    load falls on every count alike. Under each query's row, "med/b"
    gives each count's median run over its best (the noise of the machine)
    and "serms" the best run's parsing, compilation and scheduling in
    milliseconds, which no worker count shortens. With --busy, a traced run
    adds for the longest parallel step (with one worker, its longest step)
    "join", the milliseconds until its last worker started / the workers
    that took part, "tail", the milliseconds from the first worker's last
    morsel to the step's end, and "work", the milliseconds of its morsels
    on all workers together / the upgrade compiles that began in it."""
    if options.against:
        # Loaded first, so that both copies are made of loaded files
        Talvo(options, scratch).close()
        engines = [('talvo', Talvo(options, scratch, copy_name='a')), ('other', Talvo(options, scratch, options.against, copy_name='b'))]
    else:
        engines = [('talvo', Talvo(options, scratch))]
    if options.mode:
        for _, engine in engines:
            engine.set_mode(options.mode)
    try:
        print('%-5s' % 'query' + ''.join('%12s' % ('%d w ms' % w) for w in options.workers) + ''.join('%8s' % ('x%d' % w) for w in options.workers[1:]), flush=True)
        for number in options.queries:
            sql = read_query(options, number)
            turns = [(name, engine, workers) for name, engine in engines for workers in options.workers]
            runs = {(name, workers): [] for name, _, workers in turns}
            for run in range(options.runs):
                for name, engine, workers in turns if run % 2 == 0 else reversed(turns):
                    engine.set_workers(workers)
                    for _ in range(options.warmups):
                        engine.phases(sql)
                    p = engine.phases(sql)
                    runs[name, workers].append((sum(p[:4]), sum(p[:3])))
                time.sleep(options.pause)
            bests = {}
            for name, engine in engines:
                timed = [sorted(runs[name, workers]) for workers in options.workers]
                best = [r[0][0] for r in timed]
                bests[name] = best
                label = 'Q%d' % number + ('' if len(engines) == 1 else ' ' + name[0])
                print('%-5s' % label + ''.join('%12.2f' % (b * 1e3) for b in best) + ''.join('%8.2f' % (best[0] / b) for b in best[1:]), flush=True)
                print('%-5s' % 'med/b' + ''.join('%12.2f' % (statistics.median(t[0] for t in r) / r[0][0]) for r in timed), flush=True)
                print('%-5s' % 'serms' + ''.join('%12.2f' % (r[0][1] * 1e3) for r in timed), flush=True)
                if options.busy:
                    busy = []
                    for workers in options.workers:
                        engine.set_workers(workers)
                        busy.append(engine.trace_workers(sql))
                    print('%-5s' % 'join' + ''.join('%12s' % ('%.2f/%d' % (b[0], b[1])) for b in busy), flush=True)
                    print('%-5s' % 'tail' + ''.join('%12.2f' % b[2] for b in busy), flush=True)
                    print('%-5s' % 'work' + ''.join('%12s' % ('%.1f/%d' % (b[3], b[4])) for b in busy), flush=True)
            if len(engines) > 1:
                # Above 1: the second binary is slower
                print('%-5s' % 'o/t' + ''.join('%12.2f' % (o / t) for o, t in zip(bests['other'], bests['talvo'])), flush=True)
    finally:
        for _, engine in engines:
            engine.close()


def modes(options, scratch):
    """Talvo alone in each compilation mode on each worker count. "up" is
    the adaptive mode's upgrade compiles in a traced run: their number /
    their milliseconds / how many were late (ended after their step's last
    morsel began)."""
    talvo = Talvo(options, scratch)
    workers = options.workers or [options.threads]
    try:
        print('%-5s %3s' % ('query', 'w') + ''.join('%10s %8s' % (m + ' ms', 'comp') for m in options.modes) + '  up', flush=True)
        for number in options.queries:
            sql = read_query(options, number)
            for count in workers:
                talvo.set_workers(count)
                best = {m: None for m in options.modes}
                for run in range(options.runs + 1):
                    for mode in options.modes if run % 2 == 0 else reversed(options.modes):
                        talvo.set_mode(mode)
                        parsing, compilation, scheduling, execution, _ = talvo.phases(sql)
                        total = parsing + compilation + scheduling + execution
                        if run and (best[mode] is None or total < best[mode][0]):
                            best[mode] = (total, compilation)
                up = ''
                if 'a' in options.modes:
                    talvo.set_mode('a')
                    compiles = talvo.upgrades(sql)
                    up = '  %d/%s/%d' % (len(compiles), '+'.join('%.1f' % c[0] for c in compiles) or '-', sum(c[1] for c in compiles))
                print('Q%-4d %3d' % (number, count) + ''.join('%10.2f %8.2f' % (best[m][0] * 1e3, best[m][1] * 1e3) for m in options.modes) + up, flush=True)
                time.sleep(options.pause)
    finally:
        talvo.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--material', default=os.environ.get('TALVO_TPCH_DIR', os.path.join(repository, 'test', 'tpch')),
                        help='folder with schema.sql, load.sh, queries/ and data/SCALE/ (TALVO_TPCH_DIR)')
    parser.add_argument('--scale', default='sf0.1', help='scale folder under data/ (default sf0.1)')
    parser.add_argument('--data-dir', required=True, help='where the two database files are kept between runs')
    parser.add_argument('--duckdb-dir', default=os.path.join(repository, 'build', 'bench-duckdb'),
                        help='where npm installs %s (default build/bench-duckdb)' % DUCKDB_PACKAGE)
    parser.add_argument('--buffer-size', help="talvo's buffersize setting (default the server's)")
    parser.add_argument('--threads', type=int, default=8, help="threads of each engine (default 8)")
    parser.add_argument('--cpus', help='CPU list both engines are pinned to (taskset)')
    parser.add_argument('--runs', type=int, default=5, help='timed runs after the warm-up; the best counts (default 5)')
    parser.add_argument('--pause', type=float, default=0.5, help='seconds between runs (default 0.5)')
    parser.add_argument('--against', help='a second talvo binary in place of DuckDB, or with --workers beside talvo (on a copy of the database file)')
    parser.add_argument('--mode', help="talvo's compilation mode in the comparison (with --against: both binaries'), e.g. d")
    parser.add_argument('--workers', type=int, nargs='+', help='talvo alone, over these worker counts')
    parser.add_argument('--warmups', type=int, default=1, help="with --workers: untimed runs per turn before the timed one (default 1; a plan's next run in the same or a later session may upgrade its code, so 2 times the code a repeated query runs on)")
    parser.add_argument('--busy', action='store_true', help='with --workers: one more run per count with the morsel trace, for the join and tail rows')
    parser.add_argument('--modes', nargs='+', help='talvo alone, in these compilation modes (a, d, o, ...)')
    parser.add_argument('queries', nargs='*', type=int, help='queries (default all 22)')
    options = parser.parse_args()
    options.material = os.path.abspath(options.material)
    options.queries = options.queries or list(range(1, 23))
    os.makedirs(options.data_dir, exist_ok=True)
    if options.workers:
        options.threads = max(options.workers)
    run = modes if options.modes else scaling if options.workers else compare
    with tempfile.TemporaryDirectory(prefix='tpch-engines-', dir=options.data_dir) as scratch:
        print('%s, %d threads, cpus %s, load %.1f' % (options.scale, options.threads, options.cpus or 'all', os.getloadavg()[0]), flush=True)
        run(options, scratch)
        print('load %.1f' % os.getloadavg()[0])
    return 0


if __name__ == '__main__':
    sys.exit(main())
