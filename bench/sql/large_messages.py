#!/usr/bin/env python3
"""Large messages side by side: the time a client waits for statements that
carry one value of many megabytes, against a talvo server and a PostgreSQL
15 cluster, both pinned to the same cores with taskset.

Three rows, each at every size of --sizes (in MB):
- param: SELECT length(%s::text) with the value as a parameter that the
  server binds (psycopg 3, extended protocol, over TCP: libpq's
  non-blocking writes move their rest after every partial write, and the
  larger buffers of TCP keep that cost of the client small);
- literal: the same statement with the value as a literal in the query text
  (psycopg2 quotes it into the text on the client, simple protocol);
- insert: INSERT of the value as a parameter into a table, paged for
  talvo, then its length read back and the row deleted.

Every line gives the best of --repeat runs for both servers, their ratio
(talvo / PostgreSQL), and per server the growth from the previous size
(about 2.0 when the time grows linearly with the size). The load average
of the machine is printed at the start and the end. talvo runs with
--parallel workers (the PARALLEL setting), PostgreSQL with its defaults
and fsync off; both on in-memory or unsynced storage, so that the message
path, not the disk, is measured.

  bench/sql/large_messages.py --binary build/talvo [--cpus 0,1] \\
      [--sizes 6.25 12.5 25 50 100] [--repeat 2] [--rows param literal insert]
"""
import argparse
import os
import subprocess
import sys
import time

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer  # noqa: E402

import psycopg  # noqa: E402
import psycopg2  # noqa: E402

PASSWORD = 'bench'


def load_average():
    """The one-minute load average of the machine."""
    with open('/proc/loadavg') as f:
        return f.read().split()[0]


def pin(pid, cpus):
    """Pins every thread of the process to the cores; the processes it forks later inherit it."""
    subprocess.run(['taskset', '-a', '-p', '-c', cpus, str(pid)], check=True, capture_output=True)


def postgres_pid(server):
    """The postmaster's process id, from its pid file."""
    with open(os.path.join(server.data, 'postmaster.pid')) as f:
        return int(f.readline())


class Target:
    """One server with its two connections: psycopg 3 over TCP, psycopg2 on the socket."""

    def __init__(self, name, server, tcp_user, password, paged):
        self.name = name
        self.server = server
        self.paged = paged
        self.bound = psycopg.connect(host='127.0.0.1', port=server.port, user=tcp_user, password=password, dbname='postgres', sslmode='disable', autocommit=True)
        self.quoted = psycopg2.connect(host=server.directory, port=server.port, user=server.user, dbname='postgres')
        self.quoted.autocommit = True
        with self.bound.cursor() as cur:
            cur.execute('DROP TABLE IF EXISTS large_values')
            cur.execute('CREATE TABLE large_values (id integer, v text)' + (' WITH (storage = paged)' if paged else ''))

    def run(self, row, value):
        """One statement of the row with the value; its seconds. The answer is checked."""
        start = time.monotonic()
        if row == 'param':
            with self.bound.cursor() as cur:
                cur.execute('SELECT length(%s::text)', (value,))
                answer = cur.fetchone()[0]
        elif row == 'literal':
            with self.quoted.cursor() as cur:
                cur.execute('SELECT length(%s::text)', (value,))
                answer = cur.fetchone()[0]
        else:
            with self.bound.cursor() as cur:
                cur.execute('INSERT INTO large_values VALUES (1, %s)', (value,))
                seconds = time.monotonic() - start
                cur.execute('SELECT length(v) FROM large_values')
                answer = cur.fetchone()[0]
                cur.execute('DELETE FROM large_values')
            if answer != len(value):
                raise RuntimeError('%s answered %s for a value of %d bytes' % (self.name, answer, len(value)))
            return seconds
        seconds = time.monotonic() - start
        if answer != len(value):
            raise RuntimeError('%s answered %s for a value of %d bytes' % (self.name, answer, len(value)))
        return seconds

    def close(self):
        self.bound.close()
        self.quoted.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--cpus', default='0,1', help='the cores of both servers (taskset -c)')
    parser.add_argument('--parallel', type=int, default=2, help="talvo's worker threads")
    parser.add_argument('--sizes', type=float, nargs='+', default=[6.25, 12.5, 25, 50, 100], help='value sizes in MB')
    parser.add_argument('--repeat', type=int, default=2, help='runs per size; the best counts')
    parser.add_argument('--rows', nargs='+', default=['param', 'literal', 'insert'], choices=['param', 'literal', 'insert'])
    options = parser.parse_args()

    print('load average at the start: %s; servers on cores %s' % (load_average(), options.cpus), flush=True)
    talvo = TalvoServer(options.binary, parallel=options.parallel)
    postgres = PostgresServer(settings=['listen_addresses=127.0.0.1'])
    targets = []
    try:
        pin(talvo.process.pid, options.cpus)
        pin(postgres_pid(postgres), options.cpus)
        # TCP clients of talvo log in with a password
        talvo.check("CREATE USER bench WITH SUPERUSER PASSWORD '%s'" % PASSWORD)
        targets = [Target('talvo', talvo, 'bench', PASSWORD, True), Target('postgres', postgres, postgres.user, None, False)]
        print('%-8s %8s %10s %10s %7s %8s %8s' % ('row', 'MB', 'talvo s', 'pg15 s', 'ratio', 'growth', 'pg15'), flush=True)
        for row in options.rows:
            previous = None
            for size in options.sizes:
                value = 'x' * int(size * 1000000)
                best = [min(target.run(row, value) for _ in range(options.repeat)) for target in targets]
                growth = ['%8.2f' % (best[i] / previous[i]) if previous else '%8s' % '-' for i in range(2)]
                print('%-8s %8.2f %10.2f %10.2f %7.2f %s %s' % (row, size, best[0], best[1], best[0] / best[1], growth[0], growth[1]), flush=True)
                previous = best
    finally:
        for target in targets:
            target.close()
        talvo.stop()
        postgres.stop()
    print('load average at the end: %s' % load_average(), flush=True)


if __name__ == '__main__':
    main()
