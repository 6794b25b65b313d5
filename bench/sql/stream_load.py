#!/usr/bin/python3
"""A mixed load on streams and continuous views through the server, run by hand.

Starts a private talvo server on an in-memory database with --streams
streams, each with three continuous views:

  q<i>  k, count(*), sum(100 / v) grouped by k: a row with v = 0 makes the
        view's update divide by zero
  t<i>  count(*), sum(v) of the rows with v <> 0
  m<i>  count(*) and 100 / (count(*) % 13) of the rows with v <> 0: bringing
        it up to date divides by zero while its count is a multiple of 13

Then, for --seconds:
  --inserters sessions insert batches of good rows (v from 1 to 9) into the
    streams, and now and then a failing row (v = 0) alone; a failing row
    fails its insert with 22012, or, queued while a read brought the view up
    to date, that read; either way it is dropped;
  --readers sessions read every view, and plain scans of the streams that a
    LIMIT ends (now and then one that waits for rows, ended by a cancel);
  --ddl sessions create a stream of their own with a view, insert, check the
    view exactly and drop both, and create and drop views over the shared
    streams;
  a probe session asks SELECT 1 every second and records its worst latency.
A statement that takes longer than --hang seconds counts as hung. At the end
every view over the shared streams must hold exactly the good rows whose
inserts succeeded (a read that fails on a failing row still queued is
repeated). Then inserters and readers start again and, after --wave
seconds, the server gets SIGTERM; the time until it exits is printed.

  /usr/bin/python3 bench/sql/stream_load.py --binary build/talvo [--inserters 16] [--seconds 300]

Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
"""
import argparse
import collections
import os
import random
import signal
import sys
import threading
import time

import psycopg2

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer  # noqa: E402

KEYS = 1000
MODULUS = 13
DIVISION_BY_ZERO = '22012'


class Load:
    """The shared counters, the expected contents of the views and the
    statements under way."""

    def __init__(self, streams):
        self.lock = threading.Lock()
        self.done = collections.Counter()
        self.expected_errors = collections.Counter()
        self.errors = collections.Counter()
        self.samples = []
        # Per stream: per key (rows, sum of 100 / v), and rows, sum of v
        self.per_key = [collections.defaultdict(lambda: [0, 0]) for _ in range(streams)]
        self.rows = [0] * streams
        self.sums = [0] * streams
        self.mismatches = []
        self.running = {}
        self.longest = (0.0, '')
        # Set once the server was sent SIGTERM: the sessions then end quietly
        self.stopping = threading.Event()

    def count(self, kind):
        with self.lock:
            self.done[kind] += 1

    def error(self, kind, error, expected=()):
        code = getattr(error, 'pgcode', None) or type(error).__name__
        if self.stopping.is_set():
            return
        with self.lock:
            if code in expected:
                self.expected_errors[(kind, code)] += 1
                return
            self.errors[(kind, code)] += 1
            if len(self.samples) < 20:
                self.samples.append('%s: %s %s' % (kind, code, str(error).strip()[:160]))

    def inserted(self, stream, rows):
        with self.lock:
            for k, v in rows:
                entry = self.per_key[stream][k]
                entry[0] += 1
                entry[1] += 100 // v
                self.rows[stream] += 1
                self.sums[stream] += v

    def mismatch(self, text):
        with self.lock:
            if len(self.mismatches) < 20:
                self.mismatches.append(text)


class Session:
    """A connection whose statements are timed for the hang watch."""

    def __init__(self, server, load, name):
        self.server = server
        self.load = load
        self.name = name
        self.connection = None
        self.reconnect()

    def reconnect(self):
        if self.connection is not None and not self.connection.closed:
            self.connection.close()
        self.connection = psycopg2.connect(host=self.server.directory, port=self.server.port, user='postgres', dbname='postgres')
        self.connection.autocommit = True
        self.cursor = self.connection.cursor()

    def execute(self, sql):
        """Runs a statement; its rows, or None for a statement without rows."""
        with self.load.lock:
            self.load.running[self.name] = (time.monotonic(), sql)
        try:
            self.cursor.execute(sql)
            return self.cursor.fetchall() if self.cursor.description else None
        finally:
            with self.load.lock:
                started, text = self.load.running.pop(self.name)
                took = time.monotonic() - started
                if took > self.load.longest[0]:
                    self.load.longest = (took, text[:120])

    def run(self, kind, sql, expected=()):
        """Runs a statement, counting it or its error; the rows or None"""
        try:
            rows = self.execute(sql)
            self.load.count(kind)
            return rows
        except psycopg2.Error as error:
            self.load.error(kind, error, expected)
            if self.connection.closed:
                self.reconnect()
            return None

    def close(self):
        self.connection.close()


def create_views(session, stream, suffix):
    """The three views of a stream"""
    session.execute('CREATE VIEW q%s AS SELECT k, count(*) AS n, sum(100 / v) AS q FROM %s GROUP BY k' % (suffix, stream))
    session.execute('CREATE VIEW t%s AS SELECT count(*) AS n, sum(v) AS total FROM %s WHERE v <> 0' % (suffix, stream))
    session.execute('CREATE VIEW m%s AS SELECT count(*) AS n, 100 / (count(*) %% %d) AS r FROM %s WHERE v <> 0' % (suffix, MODULUS, stream))


def setup(server, load, streams):
    session = Session(server, load, 'setup')
    for stream in range(streams):
        session.execute('CREATE FOREIGN TABLE s%d (k integer, v integer) SERVER stream' % stream)
        create_views(session, 's%d' % stream, str(stream))
    session.close()


def good_rows(rng):
    return [(rng.randrange(KEYS), rng.randint(1, 9)) for _ in range(rng.randint(1, 20))]


def insert_sql(stream, rows):
    return 'INSERT INTO %s VALUES %s' % (stream, ', '.join('(%d, %d)' % row for row in rows))


def inserter(server, load, index, deadline, streams, seed):
    rng = random.Random(seed)
    session = Session(server, load, 'inserter %d' % index)
    while time.monotonic() < deadline and not load.stopping.is_set():
        stream = rng.randrange(streams)
        if rng.random() < 0.1:
            session.run('failing insert', 'INSERT INTO s%d VALUES (%d, 0)' % (stream, rng.randrange(KEYS)), (DIVISION_BY_ZERO,))
            continue
        rows = good_rows(rng)
        try:
            session.execute(insert_sql('s%d' % stream, rows))
        except psycopg2.Error as error:
            load.error('insert', error)
            if session.connection.closed:
                session.reconnect()
            continue
        load.inserted(stream, rows)
        load.count('insert')
    session.close()


def reader(server, load, index, deadline, streams, seed):
    rng = random.Random(seed)
    session = Session(server, load, 'reader %d' % index)
    while time.monotonic() < deadline and not load.stopping.is_set():
        stream = rng.randrange(streams)
        choice = rng.random()
        if choice < 0.3:
            session.run('read q', 'SELECT sum(n), sum(q) FROM q%d' % stream, (DIVISION_BY_ZERO,))
        elif choice < 0.55:
            session.run('read t', 'SELECT n, total FROM t%d' % stream, (DIVISION_BY_ZERO,))
        elif choice < 0.8:
            session.run('read m', 'SELECT n, r FROM m%d' % stream, (DIVISION_BY_ZERO,))
        elif choice < 0.98:
            rows = session.run('scan with limit', 'SELECT count(*), min(v) >= 0 FROM (SELECT v FROM s%d LIMIT 100) l' % stream)
            if rows is not None and rows != [(100, True)]:
                load.mismatch('scan with limit of s%d: %s' % (stream, rows))
        else:
            canceled_scan(session, load, stream)
    session.close()


def canceled_scan(session, load, stream):
    """A scan without limit, which waits for rows until a cancel ends it"""
    timer = threading.Timer(2.0, session.connection.cancel)
    timer.start()
    try:
        session.execute('SELECT count(*) FROM s%d' % stream)
        load.mismatch('a scan of s%d ended before its cancel' % stream)
    except psycopg2.Error as error:
        code = getattr(error, 'pgcode', None)
        if load.stopping.is_set():
            return
        if code == '57014':
            load.count('canceled scan')
        else:
            load.error('canceled scan', error)
    finally:
        timer.cancel()


def ddl(server, load, index, deadline, streams, seed):
    rng = random.Random(seed)
    session = Session(server, load, 'ddl %d' % index)
    own = 'own%d' % index
    while time.monotonic() < deadline:
        try:
            if rng.random() < 0.5:
                # A stream of its own with its views, checked exactly, then dropped
                session.execute('CREATE FOREIGN TABLE %s (k integer, v integer) SERVER stream' % own)
                create_views(session, own, own)
                rows = []
                for _ in range(rng.randint(1, 5)):
                    batch = good_rows(rng)
                    session.execute(insert_sql(own, batch))
                    rows += batch
                try:
                    session.execute('INSERT INTO %s VALUES (1, 0)' % own)
                except psycopg2.Error as error:
                    if getattr(error, 'pgcode', None) != DIVISION_BY_ZERO:
                        raise
                total = session.execute('SELECT n, total FROM t%s' % own)
                if total != [(len(rows), sum(v for _, v in rows))]:
                    load.mismatch('t%s: %s, expected %d rows summing to %d' % (own, total, len(rows), sum(v for _, v in rows)))
                session.execute('DROP FOREIGN TABLE %s CASCADE' % own)
                load.count('own stream')
            else:
                # A view over a shared stream, read and dropped
                view = 'v%d' % index
                session.execute('CREATE VIEW %s AS SELECT k, count(*) AS n FROM s%d GROUP BY k' % (view, rng.randrange(streams)))
                session.execute('SELECT sum(n) FROM %s' % view)
                session.execute('DROP VIEW %s' % view)
                load.count('view over shared stream')
        except psycopg2.Error as error:
            load.error('ddl', error)
            if session.connection.closed:
                session.reconnect()
            for statement in ('DROP FOREIGN TABLE IF EXISTS %s CASCADE' % own, 'DROP VIEW IF EXISTS v%d' % index):
                try:
                    session.execute(statement)
                except psycopg2.Error:
                    pass
    session.close()


def probe(server, load, deadline, latencies):
    session = Session(server, load, 'probe')
    while time.monotonic() < deadline:
        started = time.monotonic()
        session.execute('SELECT 1')
        latencies.append(time.monotonic() - started)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - started)))
    session.close()


def watch(load, deadline, hang, hung):
    """Notes statements running longer than hang seconds"""
    while time.monotonic() < deadline:
        now = time.monotonic()
        with load.lock:
            for name, (started, sql) in load.running.items():
                if now - started > hang and (name, sql) not in hung:
                    hung.add((name, sql))
        time.sleep(1.0)


def quietly(target, *arguments):
    """Runs a session of the last wave, which the server's end cuts off"""
    try:
        target(*arguments)
    except Exception:
        pass


def read_until_answered(session, sql, attempts):
    """A read that a failing row still queued fails once per row"""
    for _ in range(attempts):
        try:
            return session.execute(sql)
        except psycopg2.Error as error:
            if getattr(error, 'pgcode', None) != DIVISION_BY_ZERO:
                raise
    return None


def check_views(server, load, streams):
    session = Session(server, load, 'check')
    for stream in range(streams):
        rows = read_until_answered(session, 'SELECT k, n, q FROM q%d ORDER BY k' % stream, 100000)
        expected = [(k, n, q) for k, (n, q) in sorted(load.per_key[stream].items())]
        if rows != expected:
            load.mismatch('q%d: %s, expected %s' % (stream, rows, expected))
        rows = session.execute('SELECT n, total FROM t%d' % stream)
        if rows != [(load.rows[stream], load.sums[stream] or None)]:
            load.mismatch('t%d: %s, expected %s' % (stream, rows, (load.rows[stream], load.sums[stream])))
        count = load.rows[stream]
        try:
            rows = session.execute('SELECT n, r FROM m%d' % stream)
            if count % MODULUS == 0 or rows != [(count, 100 // (count % MODULUS))]:
                load.mismatch('m%d: %s, expected %d rows' % (stream, rows, count))
        except psycopg2.Error as error:
            if count % MODULUS != 0 or getattr(error, 'pgcode', None) != DIVISION_BY_ZERO:
                load.mismatch('m%d: %s with %d rows' % (stream, error, count))
    session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--streams', type=int, default=4)
    parser.add_argument('--inserters', type=int, default=16)
    parser.add_argument('--readers', type=int, default=8)
    parser.add_argument('--ddl', type=int, default=4)
    parser.add_argument('--seconds', type=float, default=300)
    parser.add_argument('--hang', type=float, default=60, help='seconds after which a statement counts as hung')
    parser.add_argument('--wave', type=float, default=5, help='seconds of load before SIGTERM at the end')
    parser.add_argument('--parallel', type=int, default=None, help='workers (PARALLEL); every CPU by default')
    options = parser.parse_args()

    server = TalvoServer(options.binary, options.parallel, [])
    try:
        load = Load(options.streams)
        setup(server, load, options.streams)
        latencies = []
        hung = set()
        deadline = time.monotonic() + options.seconds
        threads = []
        for index in range(options.inserters):
            threads.append(threading.Thread(target=inserter, args=(server, load, index, deadline, options.streams, 1000 + index)))
        for index in range(options.readers):
            threads.append(threading.Thread(target=reader, args=(server, load, index, deadline, options.streams, 2000 + index)))
        for index in range(options.ddl):
            threads.append(threading.Thread(target=ddl, args=(server, load, index, deadline, options.streams, 3000 + index)))
        threads.append(threading.Thread(target=probe, args=(server, load, deadline, latencies)))
        watcher = threading.Thread(target=watch, args=(load, deadline + options.hang + 60, options.hang, hung), daemon=True)
        started = time.monotonic()
        watcher.start()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(max(1.0, deadline + options.hang + 60 - time.monotonic()))
        stuck = [thread for thread in threads if thread.is_alive()]
        elapsed = time.monotonic() - started

        if not stuck:
            check_views(server, load, options.streams)
        statements = sum(load.done.values()) + sum(load.expected_errors.values())
        print('%d inserters, %d readers, %d ddl sessions on %d streams for %.0f s: %d statements (%.0f/s)' % (
            options.inserters, options.readers, options.ddl, options.streams, elapsed, statements, statements / elapsed))
        for kind, number in sorted(load.done.items()):
            print('  %-24s %8d' % (kind, number))
        for (kind, code), number in sorted(load.expected_errors.items()):
            print('  %-24s %8d failed with %s (a failing row)' % (kind, number, code))
        print('rows inserted into the shared streams: %d good' % sum(load.rows))
        print('other errors: %s' % (dict(load.errors) if load.errors else 'none'))
        for sample in load.samples:
            print('  ' + sample)
        print('views: %s' % ('exact' if not load.mismatches and not stuck else '%d mismatches' % len(load.mismatches)))
        for text in load.mismatches:
            print('  ' + text[:300])
        print('longest statement: %.2f s (%s)' % load.longest)
        print('hung statements (over %.0f s): %s' % (options.hang, sorted(hung) if hung else 'none'))
        print('sessions still running at the end: %d' % len(stuck))
        print('probe SELECT 1: %d answers, worst %.3f s, median %.4f s' % (
            len(latencies), max(latencies) if latencies else float('nan'), sorted(latencies)[len(latencies) // 2] if latencies else float('nan')))

        # SIGTERM while inserters and readers are at work again
        wave = []
        wave_deadline = time.monotonic() + 600
        for index in range(options.inserters):
            wave.append(threading.Thread(target=quietly, args=(inserter, server, load, index, wave_deadline, options.streams, 4000 + index), daemon=True))
        for index in range(options.readers):
            wave.append(threading.Thread(target=quietly, args=(reader, server, load, index, wave_deadline, options.streams, 5000 + index), daemon=True))
        for thread in wave:
            thread.start()
        time.sleep(options.wave)
        with load.lock:
            under_way = len(load.running)
        stopping = time.monotonic()
        load.stopping.set()
        server.process.send_signal(signal.SIGTERM)
        try:
            status = server.process.wait(timeout=60)
            print('SIGTERM with %d statements under way: exited with %d after %.2f s' % (under_way, status, time.monotonic() - stopping))
        except Exception:
            status = None
            print('SIGTERM: still running after 60 s')
        for thread in wave:
            thread.join(10)
        ok = not load.errors and not load.mismatches and not hung and not stuck and status == 0
        return 0 if ok else 1
    finally:
        server.stop()


if __name__ == '__main__':
    sys.exit(main())
