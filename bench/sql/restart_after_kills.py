#!/usr/bin/python3
"""Restart times of a server killed again and again under a write load, run by hand.

Starts a private talvo server on a database file and lets --sessions client
threads write without pause into paged tables with indexes: inserts of row
batches, updates through the index, deletes, each in its own transaction,
some of them rolled back. After a random time (between --min-seconds and
--max-seconds) the server gets SIGKILL and is started again on the same
files; the time from the start of the process until it answers SELECT 1 is
its restart time. After every restart the committed rows are checked: the
count a client saw committed last must be there (no committed row lost).
Prints one line per kill and a summary with the log and page file sizes,
and how much log the restart read and how many page records it replayed
(from the server's "recovery:" line in its log).

  /usr/bin/python3 bench/sql/restart_after_kills.py --binary build/talvo [--kills 40] [--sessions 4] [--pause 0.05]

Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
"""
import argparse
import glob
import os
import random
import re
import subprocess
import sys
import threading
import time

import psycopg2

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer  # noqa: E402


class PatientServer(TalvoServer):
    """A talvo server whose (re)start may take up to start_timeout seconds."""
    start_timeout = 60

    def wait_until_answering(self, seconds=None):
        return super().wait_until_answering(seconds or self.start_timeout)


def connect(server):
    connection = psycopg2.connect(host=server.directory, port=server.port, user='postgres', dbname='postgres')
    connection.autocommit = True
    return connection


def writer(server, number, stop, committed, lock, pause=0.0):
    """Writes until stop is set or the server goes, pausing between
    statements; records the rows it committed in committed[number]."""
    rng = random.Random(number)
    try:
        connection = connect(server)
        cursor = connection.cursor()
        # A commit whose answer the kill cut off may have taken effect
        cursor.execute('SELECT coalesce(max(id), 0) FROM items WHERE id BETWEEN %s AND %s', (number * 100000000, number * 100000000 + 99999999))
        highest = cursor.fetchone()[0]
    except psycopg2.Error as error:
        print('session %d could not start: %s' % (number, str(error).strip()[:200]), flush=True)
        return
    next_id = max(committed[number], highest - number * 100000000 if highest else 0) + 1
    while not stop.is_set():
        try:
            kind = rng.random()
            if kind < 0.5:
                # A batch of rows into the own range of ids, committed or rolled back
                rows = rng.randint(50, 400)
                cursor.execute('BEGIN')
                cursor.execute('INSERT INTO items SELECT %s * 100000000 + g, g %% 97, repeat(%s::text, (20 + g %% 50)::integer) FROM generate_series(%s, %s) g',
                               (number, chr(97 + number % 26), next_id, next_id + rows - 1))
                cursor.execute('INSERT INTO events SELECT %s * 100000000 + g, now()::text FROM generate_series(%s, %s) g', (number, next_id, next_id + rows - 1))
                if rng.random() < 0.9:
                    cursor.execute('COMMIT')
                    next_id += rows
                    with lock:
                        committed[number] = next_id - 1
                else:
                    cursor.execute('ROLLBACK')
            elif kind < 0.85:
                key = number * 100000000 + rng.randint(1, max(1, next_id - 1))
                cursor.execute('UPDATE items SET grp = grp + 1, body = body || %s::text WHERE id = %s', ('x', key))
            else:
                key = number * 100000000 + rng.randint(1, max(1, next_id - 1))
                cursor.execute('DELETE FROM events WHERE id = %s', (key,))
            if pause:
                stop.wait(pause)
        except psycopg2.Error as error:
            if not stop.is_set() and server.alive():
                print('session %d: %s' % (number, str(error).strip()[:200]), flush=True)
            return


def scalar(server, sql):
    connection = connect(server)
    try:
        cursor = connection.cursor()
        cursor.execute(sql)
        return cursor.fetchone()[0]
    finally:
        connection.close()


def log_files(server):
    files = sorted(glob.glob(os.path.join(server.directory, 'db.wal.*')))
    return len(files), sum(os.path.getsize(f) for f in files)


def recovery_counts(server):
    """The log bytes read and the page records replayed by the last
    recovery, from the server's log; (0, 0) when it reported none."""
    found = (0, 0)
    try:
        with open(server.log_path, errors='replace') as log:
            for line in log:
                match = re.search(r'^recovery: read \d+ log records \((\d+) bytes\).* and (\d+) page records', line)
                if match:
                    found = (int(match.group(1)), int(match.group(2)))
    except OSError:
        pass
    return found


def page_file_size(server):
    try:
        return os.path.getsize(os.path.join(server.directory, 'db.pages'))
    except OSError:
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--kills', type=int, default=40)
    parser.add_argument('--sessions', type=int, default=4)
    parser.add_argument('--min-seconds', type=float, default=2.0)
    parser.add_argument('--max-seconds', type=float, default=10.0)
    parser.add_argument('--parallel', type=int, default=4)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--pause', type=float, default=0.0, help='seconds each session waits between statements (a lighter load)')
    parser.add_argument('--start-timeout', type=float, default=60.0, help='seconds a restart may take before the run stops')
    parser.add_argument('--setting', action='append', default=[], help='name=value of a server setting')
    arguments = parser.parse_args()
    random.seed(arguments.seed)
    settings = dict(setting.split('=', 1) for setting in arguments.setting)

    PatientServer.start_timeout = arguments.start_timeout
    server = PatientServer(arguments.binary, parallel=arguments.parallel, arguments=['db'], settings=settings)
    try:
        server.check('CREATE TABLE items (id bigint PRIMARY KEY, grp integer, body text) WITH (storage = paged)')
        server.check('CREATE INDEX items_grp ON items (grp)')
        server.check('CREATE TABLE events (id bigint PRIMARY KEY, at text) WITH (storage = paged)')
        committed = [0] * arguments.sessions
        lock = threading.Lock()
        times = []
        print('kill  ran(s)  restart(s)  read MB  replayed pages  log files  log MB  pages MB  rows')
        for kill in range(1, arguments.kills + 1):
            stop = threading.Event()
            threads = [threading.Thread(target=writer, args=(server, number, stop, committed, lock, arguments.pause)) for number in range(arguments.sessions)]
            for thread in threads:
                thread.start()
            ran = random.uniform(arguments.min_seconds, arguments.max_seconds)
            time.sleep(ran)
            stop.set()
            server.kill()
            for thread in threads:
                thread.join()
            with lock:
                expected = list(committed)
            began = time.monotonic()
            server.start()
            restart = time.monotonic() - began
            times.append(restart)
            files, log_bytes = log_files(server)
            rows = scalar(server, 'SELECT count(*) FROM items')
            for number, last in enumerate(expected):
                if last:
                    # Committed batches only ever grow the range; none may be missing
                    count = scalar(server, 'SELECT count(*) FROM items WHERE id BETWEEN %d AND %d' % (number * 100000000 + 1, number * 100000000 + last))
                    if count != last:
                        print('LOST ROWS: session %d committed ids up to %d, found %d' % (number, last, count))
            read, replayed = recovery_counts(server)
            print('%4d  %6.1f  %10.2f  %7.1f  %14d  %9d  %6.1f  %8.1f  %s' % (kill, ran, restart, read / 1e6, replayed, files, log_bytes / 1e6, page_file_size(server) / 1e6, rows), flush=True)
        ordered = sorted(times)
        print('restart times: first %.2f s, last %.2f s, median %.2f s, worst %.2f s' % (times[0], times[-1], ordered[len(ordered) // 2], ordered[-1]))
    finally:
        server.stop()


if __name__ == '__main__':
    main()
