#!/usr/bin/python3
"""Queries over jsonb documents: a tiles table, a paged table and PostgreSQL 15.

Generates --rows documents with a dozen keys (integers, among them the group
keys g1 with 10 values and g2 with 100 and the filter key f with a wide
range, a decimal price, a double, a boolean, a timestamp text, short texts,
a nested object with a numeric leaf and an array), writes them once to a
COPY text file (id, doc) in a temporary directory and loads that file into

  talvo tiles   CREATE TABLE t (id int, doc jsonb) WITH (storage = tiles)
  talvo paged   CREATE TABLE t (id int, doc jsonb) WITH (storage = paged)
  postgres      a plain heap table without indexes (then VACUUM ANALYZE)

Each talvo table lives in a server of its own on a database file in a
temporary directory, so that its data is on disk; the servers and the
PostgreSQL cluster run one after another; a talvo server is stopped cleanly
at the end, so that its pages reach the files measured. Every query runs once to warm up,
then --runs times in one session; the median of the client's wall-clock
seconds counts. The answers of every run are compared, sorted and as
numbers, with the answer the generator computed and across the systems; a
difference is printed with both answers and makes the exit status 1. The
table at the end gives the medians, the load times (COPY; for PostgreSQL
without the VACUUM ANALYZE after it) and the size on disk (the allocated
bytes of the talvo database files without the write-ahead log;
pg_total_relation_size).

  taskset -c 4-7 /usr/bin/python3 bench/sql/tiles_bench.py --binary build/talvo \\
      [--rows 10000000] [--parallel 4] [--runs 3] [--system tiles --system paged --system postgres]

Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
"""
import argparse
import datetime
import decimal
import multiprocessing
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import psycopg2

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer  # noqa: E402

SYSTEMS = ['tiles', 'paged', 'postgres']
LABELS = {'tiles': 'talvo tiles', 'paged': 'talvo paged', 'postgres': 'postgres'}

# The filter key's range and the bounds of the filters: about 10% of f, 25% of m.v
F_RANGE = 10 ** 10
F_BOUND = 10 ** 9
V_RANGE = 10000
V_BOUND = 2500
TS_START = datetime.datetime(2024, 1, 1)
TS_SECONDS = 366 * 86400
TS_BOUND = '2024-07-01T00:00:00'
CITIES = ['Aachen', 'Bergen', 'Cork', 'Delft', 'Essen', 'Faro', 'Gent', 'Hilo', 'Ibiza', 'Jena',
          'Kiel', 'Lund', 'Metz', 'Nice', 'Oslo', 'Pisa', 'Riga', 'Sion', 'Turku', 'Ulm']

QUERIES = [
    ('a filter+group',
     "SELECT (doc->>'g1')::int, (doc->>'g2')::int, count(*), sum((doc->>'price')::numeric) FROM t "
     "WHERE (doc->>'f')::bigint < %d GROUP BY 1, 2" % F_BOUND),
    ('b group',
     "SELECT (doc->>'g1')::int, (doc->>'g2')::int, count(*), sum((doc->>'price')::numeric) FROM t GROUP BY 1, 2"),
    ('c nested count',
     "SELECT count(*) FROM t WHERE (doc->'m'->>'v')::int < %d" % V_BOUND),
    ('d bool/ts/double',
     "SELECT (doc->>'active')::boolean, count(*), min((doc->>'score')::float8), max((doc->>'score')::float8) FROM t "
     "WHERE (doc->>'ts')::timestamp >= '%s' GROUP BY 1" % TS_BOUND),
    # Text of paths by ->>, and decimals of integers: converted from the
    # extracted integer and boolean columns, or parsed from the documents
    ('e ->> group', "SELECT doc->>'g1', count(*) FROM t GROUP BY 1"),
    ('f ->> two keys', "SELECT doc->>'g2', doc->>'active', count(*) FROM t GROUP BY 1, 2"),
    ('g int as numeric', "SELECT (doc->>'g1')::int, sum((doc->>'qty')::numeric(18,2)) FROM t GROUP BY 1"),
    # An array position: read from the extracted column of the first elements
    ('h position', "SELECT count(doc->'arr'->>0), sum((doc->'arr'->>0)::int) FROM t"),
]


class Expected:
    """The answers of the queries, accumulated while generating; prices in cents."""

    def __init__(self):
        self.filtered = {}
        self.grouped = {}
        self.nested = 0
        self.flags = {}
        self.texts = {}
        self.pairs = {}
        self.rescaled = {}
        self.firsts = [0, 0]

    def add(self, g1, g2, f, qty, cents, v, active, score, ts, arr):
        if arr:
            self.firsts[0] += 1
            self.firsts[1] += arr[0]
        self.texts[g1] = self.texts.get(g1, 0) + 1
        self.pairs[(g2, 'true' if active else 'false')] = self.pairs.get((g2, 'true' if active else 'false'), 0) + 1
        self.rescaled[g1] = self.rescaled.get(g1, 0) + qty
        key = (g1, g2)
        for groups, counted in ((self.grouped, True), (self.filtered, f < F_BOUND)):
            if counted:
                entry = groups.setdefault(key, [0, None])
                entry[0] += 1
                if cents is not None:
                    entry[1] = (entry[1] or 0) + cents
        if v is not None and v < V_BOUND:
            self.nested += 1
        if ts >= TS_BOUND:
            entry = self.flags.setdefault(active, [0, None, None])
            entry[0] += 1
            if score is not None:
                entry[1] = score if entry[1] is None else min(entry[1], score)
                entry[2] = score if entry[2] is None else max(entry[2], score)

    def merge(self, other):
        for mine, theirs in ((self.filtered, other.filtered), (self.grouped, other.grouped)):
            for key, (count, cents) in theirs.items():
                entry = mine.setdefault(key, [0, None])
                entry[0] += count
                if cents is not None:
                    entry[1] = (entry[1] or 0) + cents
        self.nested += other.nested
        self.firsts = [self.firsts[0] + other.firsts[0], self.firsts[1] + other.firsts[1]]
        for mine, theirs in ((self.texts, other.texts), (self.pairs, other.pairs), (self.rescaled, other.rescaled)):
            for key, count in theirs.items():
                mine[key] = mine.get(key, 0) + count
        for key, (count, low, high) in other.flags.items():
            entry = self.flags.setdefault(key, [0, None, None])
            entry[0] += count
            if low is not None:
                entry[1] = low if entry[1] is None else min(entry[1], low)
                entry[2] = high if entry[2] is None else max(entry[2], high)

    def answers(self):
        """The rows of each query, normalised like the systems' rows."""
        def groups(table):
            return sorted(normalise((g1, g2, c, None if s is None else decimal.Decimal(s).scaleb(-2))) for (g1, g2), (c, s) in table.items())
        return {
            QUERIES[0][0]: groups(self.filtered),
            QUERIES[1][0]: groups(self.grouped),
            QUERIES[2][0]: [normalise((self.nested,))],
            QUERIES[3][0]: sorted(normalise((active, c, low, high)) for active, (c, low, high) in self.flags.items()),
            QUERIES[4][0]: sorted(normalise((g1, c)) for g1, c in self.texts.items()),
            QUERIES[5][0]: sorted(normalise((g2, active, c)) for (g2, active), c in self.pairs.items()),
            QUERIES[6][0]: sorted(normalise((g1, q)) for g1, q in self.rescaled.items()),
            QUERIES[7][0]: [normalise((self.firsts[0], self.firsts[1] if self.firsts[0] else None))],
        }


# The documents are generated in chunks of this many, each from its own seed,
# so that the data does not depend on the number of processes
CHUNK = 500000
# The timestamp texts' dates, by day
DAYS = [(TS_START + datetime.timedelta(days=day)).strftime('%Y-%m-%d') for day in range(366)]


def generate_chunk(arguments):
    """Writes the documents first .. first+count-1 to path; returns their expected answers."""
    path, first, count, seed = arguments
    rnd = random.Random(seed).random
    expected = Expected()
    with open(path, 'w', buffering=1 << 22) as out:
        lines = []
        for i in range(first, first + count):
            g1, g2, f = int(rnd() * 10), int(rnd() * 100), int(rnd() * F_RANGE)
            # 1% of the prices JSON null, 5% of the scores missing, 15% of the nested objects missing
            cents = 100 + int(rnd() * 99900) if rnd() >= 0.01 else None
            score = rnd() * 1000 if rnd() >= 0.05 else None
            v = int(rnd() * V_RANGE) if rnd() >= 0.15 else None
            active = rnd() < 0.3
            second = int(rnd() * TS_SECONDS)
            day, second = divmod(second, 86400)
            hour, second = divmod(second, 3600)
            ts = '%sT%02d:%02d:%02d' % (DAYS[day], hour, second // 60, second % 60)
            qty = 1 + int(rnd() * 999)
            parts = ['%d\t{"g1": %d, "g2": %d, "f": %d, "qty": %d' % (i, g1, g2, f, qty),
                     ', "price": %s' % ('%d.%02d' % divmod(cents, 100) if cents is not None else 'null')]
            if score is not None:
                parts.append(', "score": %r' % score)
            parts.append(', "active": %s, "ts": "%s", "name": "n%d", "city": "%s", "tag": "t%d"'
                         % ('true' if active else 'false', ts, int(rnd() * 1000), CITIES[int(rnd() * len(CITIES))], int(rnd() * 20)))
            if v is not None:
                parts.append(', "m": {"v": %d, "unit": "%s"}' % (v, 'kg' if v & 1 else 'lb'))
            arr = [int(rnd() * 100) for _ in range(int(rnd() * 5))]
            parts.append(', "arr": [%s]}\n' % ', '.join(str(element) for element in arr))
            lines.append(''.join(parts))
            expected.add(g1, g2, f, qty, cents, v, active, score, ts, arr)
            if len(lines) == 100000:
                out.write(''.join(lines))
                lines = []
        out.write(''.join(lines))
    return expected


def generate(path, rows, seed):
    """Writes the COPY text file, in chunks on every processor we may use;
    returns the expected answers."""
    chunks = [(path + '.%d' % k, first, min(CHUNK, rows - first), seed * 100003 + k) for k, first in enumerate(range(0, rows, CHUNK))]
    with multiprocessing.Pool(len(os.sched_getaffinity(0))) as pool:
        parts = pool.map(generate_chunk, chunks)
    expected = Expected()
    with open(path, 'wb') as out:
        for (part, _, _, _), answers in zip(chunks, parts):
            expected.merge(answers)
            with open(part, 'rb') as f:
                shutil.copyfileobj(f, out, 1 << 22)
            os.remove(part)
    return expected.answers()


def normalise(row):
    """A row comparable across systems: numbers as exact decimals, a double
    rounded to 15 significant digits (talvo sends no more), timestamps as
    ISO texts."""
    values = []
    for value in row:
        if value is None or isinstance(value, bool):
            values.append((0, value) if value is None else (1, value))
        elif isinstance(value, (int, float, decimal.Decimal)):
            values.append((2, decimal.Decimal('%.15g' % value if isinstance(value, float) else value).normalize()))
        elif isinstance(value, (datetime.datetime, datetime.date)):
            values.append((3, value.isoformat()))
        else:
            text = str(value)
            try:
                values.append((2, decimal.Decimal(text).normalize()))
            except decimal.InvalidOperation:
                values.append((3, {'t': True, 'true': True, 'f': False, 'false': False}.get(text, text)))
    return tuple(values)


def shown(row):
    return '(' + ', '.join('NULL' if v is None else str(v) for _, v in row) + ')'


def connect(server, user):
    connection = psycopg2.connect(host=server.directory, port=server.port, user=user, dbname='postgres')
    connection.autocommit = True
    return connection


def database_bytes(path):
    """The allocated bytes of the database files under a directory, without
    the write-ahead log (its segments are allocated ahead)."""
    total = 0
    for folder, _, files in os.walk(path):
        for name in files:
            if '.wal' in name:
                continue
            try:
                total += os.lstat(os.path.join(folder, name)).st_blocks * 512
            except OSError:
                pass
    return total


def measure(system, server, user, options, data, database=None):
    """Loads the data file and times the queries; returns (load seconds,
    bytes, {query: median seconds or failure text}, {query: rows})."""
    connection = connect(server, user)
    cursor = connection.cursor()
    storage = {'tiles': ' WITH (storage = tiles)', 'paged': ' WITH (storage = paged)', 'postgres': ''}[system]
    cursor.execute('CREATE TABLE t (id int, doc jsonb)' + storage)
    started = time.monotonic()
    with open(data, 'rb') as f:
        cursor.copy_expert('COPY t FROM STDIN', f, size=1 << 20)
    load = time.monotonic() - started
    note = ''
    if system == 'postgres':
        started = time.monotonic()
        cursor.execute('VACUUM ANALYZE t')
        note = ', VACUUM ANALYZE %.1f s' % (time.monotonic() - started)
        cursor.execute("SELECT pg_total_relation_size('t')")
        size = cursor.fetchone()[0]
        note += ', %.0f MB on disk' % (size / 1e6)
    print('%s: loaded %d rows in %.1f s%s' % (LABELS[system], options.rows, load, note), flush=True)
    medians, answers = {}, {}
    for name, sql in QUERIES:
        if system == 'postgres':
            cursor.execute('EXPLAIN ' + sql)
            planned = [line for (line,) in cursor.fetchall() if 'Workers Planned' in line]
            note = ' (%s)' % planned[0].strip() if planned else ' (no parallel plan)'
        else:
            note = ''
        seconds, results = [], []
        try:
            for _ in range(options.runs + 1):
                started = time.monotonic()
                cursor.execute(sql)
                rows = cursor.fetchall()
                seconds.append(time.monotonic() - started)
                results.append(sorted(normalise(row) for row in rows))
        except psycopg2.Error as error:
            print('%s %-16s error: %s %s' % (LABELS[system], name, error.pgcode or type(error).__name__, str(error).strip()[:300]), flush=True)
            medians[name] = 'error'
            if system != 'postgres' and not server.alive():
                print('%s: the server died; its log:\n%s' % (LABELS[system], server.log_tail()), flush=True)
                break
            connection.close()
            connection = connect(server, user)
            cursor = connection.cursor()
            continue
        answers[name] = results[0]
        unstable = [k for k, result in enumerate(results) if result != results[0]]
        if unstable:
            print('%s %-16s ANSWERS DIFFER between runs: runs %s differ from the warm-up' % (LABELS[system], name, unstable), flush=True)
        timed = seconds[1:]
        medians[name] = statistics.median(timed)
        print('%s %-16s %8.3f s  (min %.3f, max %.3f, warm-up %.3f; %d rows)%s'
              % (LABELS[system], name, medians[name], min(timed), max(timed), seconds[0], len(results[0]), note), flush=True)
    connection.close()
    if system != 'postgres':
        size = stopped_size(server, database, LABELS[system])
    return load, size, medians, answers


def stopped_size(server, database, label):
    """Stops the talvo server cleanly, so that its pages reach the database
    files; returns their size, None when it does not stop."""
    if not server.alive():
        return None
    started = time.monotonic()
    server.process.send_signal(signal.SIGTERM)
    try:
        status = server.process.wait(timeout=600)
    except subprocess.TimeoutExpired:
        print('%s: the server did not stop within 600 s' % label, flush=True)
        return None
    size = database_bytes(database)
    print('%s: stopped in %.1f s (status %d), %.0f MB on disk' % (label, time.monotonic() - started, status, size / 1e6), flush=True)
    return size


def compare(name, expected, answers):
    """Problems found comparing each system's answer with the generator's."""
    problems = []
    for system, rows in answers.items():
        if rows == expected:
            continue
        found, wanted = set(rows), set(expected)
        missing = [row for row in expected if row not in found]
        extra = [row for row in rows if row not in wanted]
        lines = ['%s: %s answers %d rows, expected %d; %d expected rows missing, %d rows not expected'
                 % (name, LABELS[system], len(rows), len(expected), len(missing), len(extra))]
        for row in missing[:10]:
            lines.append('  expected   %s' % shown(row))
        for row in extra[:10]:
            lines.append('  %-10s %s' % (system, shown(row)))
        if system != 'postgres' and 'postgres' in answers:
            lines.append('  postgres %s the generator' % ('agrees with' if answers['postgres'] == expected else 'differs from'))
        problems.append('\n'.join(lines))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--rows', type=int, default=10000000, help='documents to generate (default 10000000)')
    parser.add_argument('--parallel', type=int, default=4, help='talvo workers; PostgreSQL parallel workers per gather (default 4)')
    parser.add_argument('--runs', type=int, default=3, help='timed runs after the warm-up; the median counts (default 3)')
    parser.add_argument('--seed', type=int, default=1, help='seed of the generator (default 1)')
    parser.add_argument('--system', action='append', default=[], choices=SYSTEMS, help='repeat for more (default all three)')
    parser.add_argument('--scratch', default=None, help='folder for the temporary directory (default the system temporary folder)')
    options = parser.parse_args()
    systems = [system for system in SYSTEMS if system in options.system] if options.system else SYSTEMS

    scratch = tempfile.mkdtemp(prefix='talvo-tiles-bench-', dir=options.scratch)
    results, answers, problems = {}, {}, []
    try:
        data = os.path.join(scratch, 'documents.copy')
        started = time.monotonic()
        expected = generate(data, options.rows, options.seed)
        print('generated %d documents, %.0f MB, in %.1f s' % (options.rows, os.path.getsize(data) / 1e6, time.monotonic() - started), flush=True)
        for system in systems:
            try:
                if system == 'postgres':
                    with PostgresServer(options.parallel, ['work_mem=256MB', 'shared_buffers=1GB']) as server:
                        results[system] = measure(system, server, server.user, options, data)
                else:
                    database = tempfile.mkdtemp(prefix='db-%s-' % system, dir=scratch)
                    with TalvoServer(options.binary, options.parallel, arguments=[os.path.join(database, 'bench.db')]) as server:
                        results[system] = measure(system, server, 'postgres', options, data, database)
                    shutil.rmtree(database, ignore_errors=True)
            except (psycopg2.Error, RuntimeError) as error:
                print('%s: failed: %s' % (LABELS[system], str(error).strip()[:1000]), flush=True)
                problems.append('%s failed: %s' % (LABELS[system], str(error).strip()[:300]))
            if system in results:
                answers[system] = results[system][3]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for name, _ in QUERIES:
        problems.extend(compare(name, expected[name], {system: rows[name] for system, rows in answers.items() if name in rows}))

    columns = [system for system in systems if system in results]
    print('\n%d documents, %d workers, median of %d runs (seconds)' % (options.rows, options.parallel, options.runs))
    print('%-18s' % 'query' + ''.join('%15s' % (LABELS[system] + ' s') for system in columns))
    for name, _ in QUERIES:
        cells = []
        for system in columns:
            value = results[system][2].get(name, '-')
            cells.append('%15s' % ('%.3f' % value if isinstance(value, float) else value))
        print('%-18s' % name + ''.join(cells))
    print('%-18s' % 'load (COPY) s' + ''.join('%15.1f' % results[system][0] for system in columns))
    print('%-18s' % 'size MB' + ''.join('%15s' % ('-' if results[system][1] is None else '%.0f' % (results[system][1] / 1e6)) for system in columns))
    if problems:
        print('\nFAILED: wrong answers or errors', file=sys.stderr)
        for problem in problems:
            print(problem, file=sys.stderr)
        return 1
    print('\nall answers agree with the generator')
    return 0


if __name__ == '__main__':
    sys.exit(main())
