#!/usr/bin/python3
"""Concurrent statements against the server's total memory limit, run by hand.

Starts a private talvo server with totalmemorylimit set to --limit and lets
--sessions sessions start the same join at once: a hash join of two series
of --rows rows, whose hash table wants about 50 bytes a row. Samples the
server's resident size every 20 ms and prints its peak, each statement's
outcome (the count, or the SQLSTATE and message) and time, then runs the
join alone and SELECT 1 to show that the server goes on.

  /usr/bin/python3 bench/sql/memory_limit_load.py --binary build/talvo [--limit 600M] [--rows 6000000] [--sessions 6]

--limit 0 lifts the limit. Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
"""
import argparse
import os
import sys
import threading
import time

import psycopg2

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer  # noqa: E402


def resident_megabytes(pid):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) // 1024
    return 0


def connect(server):
    connection = psycopg2.connect(host=server.directory, port=server.port, user='postgres', dbname='postgres')
    connection.autocommit = True
    return connection


def run(server, sql):
    """The statement's outcome and its time in seconds."""
    connection = connect(server)
    began = time.monotonic()
    try:
        cursor = connection.cursor()
        cursor.execute(sql)
        return 'ok: %s' % cursor.fetchone()[0], time.monotonic() - began
    except psycopg2.Error as error:
        return '%s: %s' % (error.pgcode, (error.pgerror or '').strip().splitlines()[0]), time.monotonic() - began
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--limit', default='600M')
    parser.add_argument('--rows', type=int, default=6000000)
    parser.add_argument('--sessions', type=int, default=6)
    arguments = parser.parse_args()

    server = TalvoServer(arguments.binary, settings={'totalmemorylimit': arguments.limit})
    try:
        pid = server.process.pid
        connection = connect(server)
        cursor = connection.cursor()
        cursor.execute('SHOW debug.totalmemorylimit')
        print('totalmemorylimit %s, %d sessions, %d rows per join; resident at rest %d MB'
              % (cursor.fetchone()[0], arguments.sessions, arguments.rows, resident_megabytes(pid)))
        connection.close()

        sql = 'SELECT count(*) FROM generate_series(1, %d) a JOIN generate_series(1, %d) b ON a = b' % (arguments.rows, arguments.rows)
        outcomes = [None] * arguments.sessions
        start = threading.Barrier(arguments.sessions)

        def session(number):
            start.wait()
            outcomes[number] = run(server, sql)

        peak = 0
        sessions = [threading.Thread(target=session, args=(number,)) for number in range(arguments.sessions)]
        for thread in sessions:
            thread.start()
        while any(thread.is_alive() for thread in sessions):
            peak = max(peak, resident_megabytes(pid))
            time.sleep(0.02)
        for thread in sessions:
            thread.join()

        print('peak resident %d MB, after %d MB' % (peak, resident_megabytes(pid)))
        for outcome, seconds in outcomes:
            print('  %6.2f s  %s' % (seconds, outcome[:160]))
        outcome, seconds = run(server, sql)
        print('the join alone afterwards: %s, %.2f s' % (outcome, seconds))
        print('SELECT 1 afterwards: %s; server %s' % (run(server, 'SELECT 1')[0], 'alive' if server.alive() else 'dead'))
    finally:
        server.stop()


if __name__ == '__main__':
    main()
