#!/usr/bin/python3
"""A mixed load of many concurrent sessions through the server, run by hand.

Starts a private talvo server (on a database file in its directory, or in
memory with --memory) and lets --sessions client threads run for --seconds:
bank transfers between the accounts of a paged table (two updates in one
transaction, committed or rolled back), index lookups and sums over the
accounts, inserts into a mapped and a paged table inside open transactions
(committed or rolled back at random), deletes, scans, and CREATE/DROP TABLE.
A probe session asks SELECT 1 every second and records its worst latency.
The sum of the balances must stay constant in every snapshot and at the end;
serialization failures (40001) are counted, every other error is reported.
At the end the server gets SIGTERM and the time until it exits is printed.

  /usr/bin/python3 bench/sql/concurrency_load.py --binary build/talvo [--sessions 64] [--seconds 300]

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

ACCOUNTS = 1000
INITIAL_BALANCE = 1000


class Load:
    """The shared counters of the client threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.done = collections.Counter()
        self.errors = collections.Counter()
        self.samples = []
        self.invariant_violations = 0

    def count(self, kind):
        with self.lock:
            self.done[kind] += 1

    def error(self, kind, error):
        code = getattr(error, 'pgcode', None) or type(error).__name__
        with self.lock:
            self.errors[(kind, code)] += 1
            if code not in ('40001', '40P01') and len(self.samples) < 20:
                self.samples.append('%s: %s %s' % (kind, code, str(error).strip()[:160]))


def connect(server):
    connection = psycopg2.connect(host=server.directory, port=server.port, user='postgres', dbname='postgres')
    connection.autocommit = True
    return connection


def setup(server):
    connection = connect(server)
    cursor = connection.cursor()
    cursor.execute('CREATE TABLE accounts (id integer NOT NULL, balance bigint NOT NULL) WITH (storage = paged)')
    cursor.execute('INSERT INTO accounts SELECT g, %d FROM generate_series(1, %d) g' % (INITIAL_BALANCE, ACCOUNTS))
    cursor.execute('CREATE INDEX accounts_id ON accounts (id)')
    cursor.execute('CREATE TABLE events (session integer, at bigint, note text)')
    cursor.execute('CREATE TABLE history (session integer, at bigint, amount bigint) WITH (storage = paged)')
    cursor.execute('CREATE INDEX history_session ON history (session)')
    connection.close()


def transfer(cursor, rng):
    source, target = rng.sample(range(1, ACCOUNTS + 1), 2)
    amount = rng.randint(1, 50)
    cursor.execute('BEGIN')
    cursor.execute('UPDATE accounts SET balance = balance - %d WHERE id = %d' % (amount, source))
    cursor.execute('UPDATE accounts SET balance = balance + %d WHERE id = %d' % (amount, target))
    cursor.execute('COMMIT' if rng.random() < 0.9 else 'ROLLBACK')


def check_sum(cursor, load):
    cursor.execute('SELECT sum(balance), count(*) FROM accounts')
    total, count = cursor.fetchone()
    if total != ACCOUNTS * INITIAL_BALANCE or count != ACCOUNTS:
        with load.lock:
            load.invariant_violations += 1


def work(server, load, session, deadline, seed):
    rng = random.Random(seed)
    connection = connect(server)
    cursor = connection.cursor()
    kinds = [
        ('transfer', 30, lambda: transfer(cursor, rng)),
        ('index lookup', 15, lambda: cursor.execute('SELECT balance FROM accounts WHERE id = %d' % rng.randint(1, ACCOUNTS))),
        ('balance sum', 5, lambda: check_sum(cursor, load)),
        ('mapped insert', 8, lambda: insert_in_transaction(cursor, rng, "INSERT INTO events VALUES (%d, %d, 'x')" % (session, time.monotonic_ns()))),
        ('paged insert', 12, lambda: insert_in_transaction(cursor, rng, 'INSERT INTO history VALUES (%d, %d, %d)' % (session, time.monotonic_ns(), rng.randint(1, 100)))),
        ('paged delete', 5, lambda: cursor.execute('DELETE FROM history WHERE session = %d AND amount < %d' % (session, rng.randint(1, 30)))),
        ('paged update', 5, lambda: cursor.execute('UPDATE history SET amount = amount + 1 WHERE session = %d' % session)),
        ('scan', 10, lambda: cursor.execute('SELECT count(*), max(at) FROM events')),
        ('ddl', 10, lambda: create_and_drop(cursor, session)),
    ]
    weights = [weight for _, weight, _ in kinds]
    while time.monotonic() < deadline:
        kind, _, action = rng.choices(kinds, weights)[0]
        try:
            action()
            load.count(kind)
        except psycopg2.Error as error:
            load.error(kind, error)
            try:
                cursor.execute('ROLLBACK')
            except psycopg2.Error:
                pass
            if connection.closed:
                connection = connect(server)
                cursor = connection.cursor()
    connection.close()


def insert_in_transaction(cursor, rng, statement):
    cursor.execute('BEGIN')
    cursor.execute(statement)
    cursor.execute('COMMIT' if rng.random() < 0.7 else 'ROLLBACK')


def create_and_drop(cursor, session):
    cursor.execute('CREATE TABLE scratch_%d (a integer)' % session)
    cursor.execute('INSERT INTO scratch_%d VALUES (1)' % session)
    cursor.execute('DROP TABLE scratch_%d' % session)


def probe(server, deadline, latencies):
    connection = connect(server)
    cursor = connection.cursor()
    while time.monotonic() < deadline:
        started = time.monotonic()
        cursor.execute('SELECT 1')
        cursor.fetchone()
        latencies.append(time.monotonic() - started)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - started)))
    connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--sessions', type=int, default=64)
    parser.add_argument('--seconds', type=float, default=300)
    parser.add_argument('--parallel', type=int, default=None, help='workers (PARALLEL); every CPU by default')
    parser.add_argument('--memory', action='store_true', help='an in-memory database instead of a database file')
    options = parser.parse_args()

    server = TalvoServer(options.binary, options.parallel, [] if options.memory else ['load.db'])
    try:
        setup(server)
        load = Load()
        latencies = []
        deadline = time.monotonic() + options.seconds
        threads = [threading.Thread(target=work, args=(server, load, session, deadline, 1000 + session)) for session in range(options.sessions)]
        threads.append(threading.Thread(target=probe, args=(server, deadline, latencies)))
        started = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.monotonic() - started

        final = connect(server)
        cursor = final.cursor()
        cursor.execute('SELECT sum(balance), count(*) FROM accounts')
        total, count = cursor.fetchone()
        final.close()

        statements = sum(load.done.values())
        print('%d sessions for %.0f s: %d operations (%.0f/s)' % (options.sessions, elapsed, statements, statements / elapsed))
        for kind, number in sorted(load.done.items()):
            print('  %-14s %8d' % (kind, number))
        serialization = sum(number for (kind, code), number in load.errors.items() if code == '40001')
        transfers = load.done['transfer'] + sum(number for (kind, code), number in load.errors.items() if kind == 'transfer')
        print('serialization failures (40001): %d, %.1f%% of all operations, %.1f%% of transfers' % (
            serialization, 100.0 * serialization / max(1, statements + sum(load.errors.values())),
            100.0 * load.errors[('transfer', '40001')] / max(1, transfers)))
        others = {key: number for key, number in load.errors.items() if key[1] != '40001'}
        print('other errors: %s' % (dict(others) if others else 'none'))
        for sample in load.samples:
            print('  ' + sample)
        print('probe SELECT 1: %d answers, worst %.3f s, median %.4f s' % (
            len(latencies), max(latencies) if latencies else float('nan'), sorted(latencies)[len(latencies) // 2] if latencies else float('nan')))
        print('balances: sum %s over %s accounts (expected %d over %d); %d snapshots saw another sum' % (
            total, count, ACCOUNTS * INITIAL_BALANCE, ACCOUNTS, load.invariant_violations))

        stopping = time.monotonic()
        server.process.send_signal(signal.SIGTERM)
        try:
            status = server.process.wait(timeout=60)
            print('SIGTERM: exited with %d after %.2f s' % (status, time.monotonic() - stopping))
        except Exception:
            print('SIGTERM: still running after 60 s')
        ok = total == ACCOUNTS * INITIAL_BALANCE and load.invariant_violations == 0 and not others
        return 0 if ok else 1
    finally:
        server.stop()


if __name__ == '__main__':
    sys.exit(main())
