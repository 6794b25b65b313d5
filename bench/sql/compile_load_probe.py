#!/usr/bin/python3
"""How long short statements wait while other sessions compile large ones, run by hand.

Starts a private talvo server in a compilation mode (C, o, ...) and lets
--sessions client threads compile a sum of --terms terms one after another
(each statement its own text, so nothing is reused). Meanwhile a probe
session asks SELECT 1 and EXECUTE of a prepared SELECT 1 in turn, --interval
seconds apart, and records the answer times: SELECT 1 includes its own
compilation in the server's mode, EXECUTE only the scheduling and the run.
After --seconds every compiling session is canceled while it compiles, and
the time from the cancel request to its error is recorded.

  /usr/bin/python3 bench/sql/compile_load_probe.py --binary build/talvo --mode C [--sessions 8] [--terms 3000] [--seconds 60]

Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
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


def connect(server):
    connection = psycopg2.connect(host=server.directory, port=server.port, user='postgres', dbname='postgres')
    connection.autocommit = True
    return connection


class Compiler(threading.Thread):
    """Compiles large sums until stopped; the stop cancels the statement in flight."""

    def __init__(self, server, number, terms):
        super().__init__()
        self.connection = connect(server)
        self.number = number
        self.terms = terms
        self.stopping = False
        self.busy = threading.Event()
        self.compiled = 0
        self.canceled_at = None
        self.cancel_latency = None
        self.failure = None

    def run(self):
        cursor = self.connection.cursor()
        round = 0
        while not self.stopping:
            round += 1
            text = 'SELECT ' + ' + '.join('x * %d' % (index + self.number * 7 + round) for index in range(self.terms)) + ' FROM t'
            self.busy.set()
            try:
                cursor.execute(text)
                cursor.fetchall()
                self.compiled += 1
            except psycopg2.errors.QueryCanceled:
                if self.canceled_at is not None:
                    self.cancel_latency = time.monotonic() - self.canceled_at
                return
            except psycopg2.Error as error:
                self.failure = str(error).strip()
                return

    def cancel(self):
        self.stopping = True
        self.canceled_at = time.monotonic()
        self.connection.cancel()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--mode', default='C')
    parser.add_argument('--sessions', type=int, default=8)
    parser.add_argument('--terms', type=int, default=3000)
    parser.add_argument('--seconds', type=float, default=60.0)
    parser.add_argument('--interval', type=float, default=0.05)
    parser.add_argument('--parallel', type=int, default=None)
    arguments = parser.parse_args()

    server = TalvoServer(arguments.binary, parallel=arguments.parallel, settings={'compilationmode': arguments.mode})
    try:
        server.check('CREATE TABLE t (x integer)')
        server.check('INSERT INTO t VALUES (1), (2)')
        probe = connect(server)
        cursor = probe.cursor()
        cursor.execute('PREPARE probe AS SELECT 1')
        idle = {}
        for kind, text in (('SELECT 1', 'SELECT 1'), ('EXECUTE', 'EXECUTE probe')):
            began = time.monotonic()
            cursor.execute(text)
            cursor.fetchall()
            idle[kind] = time.monotonic() - began

        compilers = [Compiler(server, number, arguments.terms) for number in range(arguments.sessions)]
        for compiler in compilers:
            compiler.start()
        for compiler in compilers:
            compiler.busy.wait()
        times = {'SELECT 1': [], 'EXECUTE': []}
        end = time.monotonic() + arguments.seconds
        turn = 0
        while time.monotonic() < end:
            kind, text = (('SELECT 1', 'SELECT 1'), ('EXECUTE', 'EXECUTE probe'))[turn % 2]
            turn += 1
            began = time.monotonic()
            cursor.execute(text)
            cursor.fetchall()
            times[kind].append(time.monotonic() - began)
            time.sleep(arguments.interval)
        for compiler in compilers:
            compiler.cancel()
        for compiler in compilers:
            compiler.join()

        print('mode %s, %d sessions compiling a %d-term sum, %d CPUs, probe every %.0f ms for %.0f s'
              % (arguments.mode, arguments.sessions, arguments.terms, os.cpu_count(), arguments.interval * 1000, arguments.seconds))
        for kind, values in times.items():
            ordered = sorted(values)
            if not ordered:
                continue
            print('%-9s idle %6.1f ms; under load: %4d answers, median %6.1f ms, 99th %6.1f ms, worst %6.1f ms'
                  % (kind, idle[kind] * 1000, len(ordered), ordered[len(ordered) // 2] * 1000, ordered[min(len(ordered) - 1, len(ordered) * 99 // 100)] * 1000, ordered[-1] * 1000))
        print('statements compiled while probed: %d' % sum(compiler.compiled for compiler in compilers))
        latencies = sorted(compiler.cancel_latency for compiler in compilers if compiler.cancel_latency is not None)
        if latencies:
            print('cancel during compilation: %d canceled, median %.1f ms, worst %.1f ms' % (len(latencies), latencies[len(latencies) // 2] * 1000, latencies[-1] * 1000))
        for compiler in compilers:
            if compiler.failure:
                print('session %d failed: %s' % (compiler.number, compiler.failure[:200]))
    finally:
        server.stop()


if __name__ == '__main__':
    main()
