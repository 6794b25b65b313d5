#!/usr/bin/python3
"""Rows per second inserted into streams with continuous views, and into tables.

Every case starts a private talvo server on a fresh in-memory database and
inserts a fixed number of rows (k int, v double precision, note text) from
--sessions concurrent sessions in autocommit, either as multi-row INSERT
statements of --batch rows (--insert-rows in all) or as COPY FROM STDIN
statements of --copy-batch rows (--copy-rows in all). The targets:

  stream+1view   a stream with one continuous view (k, count, sum, avg, min, max grouped by k)
  stream+4views  the same stream with three more views over it: ungrouped
                 count and sum, grouped by note, grouped by k and note
  table          a plain CREATE TABLE (the default storage, mapped)
  paged          CREATE TABLE ... WITH (storage = paged)

The statement texts and COPY data are built before the clock starts; the
clock runs from the moment all sessions are connected until the last one
finishes. After each case the count of every view (or of the table) must
equal the rows inserted; any mismatch or error is reported and makes the
exit status 1.

  /usr/bin/python3 bench/sql/stream_bench.py --binary build/talvo [--insert-rows 1000000] \\
      [--copy-rows 5000000] [--sessions 1 --sessions 8] [--method insert --method copy] \\
      [--target stream+1view ...]

Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
"""
import argparse
import io
import os
import sys
import threading
import time

import psycopg2

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer  # noqa: E402

GROUPS = 1000
NOTES = 16

STREAM = 'CREATE FOREIGN TABLE s (k integer, v double precision, note text) SERVER stream'
# Each view has a count column c; the rows inserted are the sum of c over its groups
VIEWS = [
    'CREATE VIEW cv_k AS SELECT k, count(*) AS c, sum(v), avg(v), min(v), max(v) FROM s GROUP BY k',
    'CREATE VIEW cv_all AS SELECT count(*) AS c, sum(v) AS total FROM s',
    'CREATE VIEW cv_note AS SELECT note, count(*) AS c, min(v) AS low, max(v) AS high FROM s GROUP BY note',
    'CREATE VIEW cv_k_note AS SELECT k, note, count(*) AS c, sum(v) AS total, avg(v) AS mean FROM s GROUP BY k, note',
]
TARGETS = {
    'stream+1view': [STREAM, VIEWS[0]],
    'stream+4views': [STREAM, *VIEWS],
    'table': ['CREATE TABLE s (k integer, v double precision, note text)'],
    'paged': ['CREATE TABLE s (k integer, v double precision, note text) WITH (storage = paged)'],
}


def view_names(target):
    return [statement.split()[2] for statement in TARGETS[target] if statement.startswith('CREATE VIEW')]


def row_values(i):
    return i % GROUPS, i * 0.25, 'note-%d' % (i % NOTES)


def insert_statements(first, count, batch):
    """The multi-row INSERT texts for rows first .. first+count-1."""
    statements = []
    for start in range(first, first + count, batch):
        end = min(start + batch, first + count)
        statements.append('INSERT INTO s VALUES ' + ','.join("(%d,%r,'%s')" % row_values(i) for i in range(start, end)))
    return statements


def copy_payloads(first, count, batch):
    """The COPY text-format data for rows first .. first+count-1, one payload per statement."""
    payloads = []
    for start in range(first, first + count, batch):
        end = min(start + batch, first + count)
        payloads.append(''.join('%d\t%r\t%s\n' % row_values(i) for i in range(start, end)).encode())
    return payloads


def connect(server):
    connection = psycopg2.connect(host=server.directory, port=server.port, user='postgres', dbname='postgres')
    connection.autocommit = True
    return connection


def session(server, method, work, barrier, errors):
    try:
        connection = connect(server)
        cursor = connection.cursor()
    except psycopg2.Error as error:
        errors.append('connect: %s' % str(error).strip())
        barrier.abort()
        return
    try:
        barrier.wait()
        for item in work:
            if method == 'insert':
                cursor.execute(item)
            else:
                cursor.copy_expert('COPY s FROM STDIN', io.BytesIO(item), size=1 << 20)
    except threading.BrokenBarrierError:
        pass
    except psycopg2.Error as error:
        errors.append('%s: %s %s' % (method, error.pgcode or type(error).__name__, str(error).strip()[:300]))
    finally:
        connection.close()


def counts(server, target):
    """The rows each view (or the table) has counted, by name."""
    connection = connect(server)
    cursor = connection.cursor()
    found = {}
    try:
        if target.startswith('stream'):
            for view in view_names(target):
                cursor.execute('SELECT c FROM %s' % view)
                found[view] = sum(row[0] for row in cursor.fetchall())
        else:
            cursor.execute('SELECT count(*) FROM s')
            found['s'] = cursor.fetchone()[0]
    finally:
        connection.close()
    return found


def session_work(options, method, sessions):
    """The statements or COPY payloads of each session: the rows split evenly."""
    rows = options.insert_rows if method == 'insert' else options.copy_rows
    share, rest = divmod(rows, sessions)
    works, first = [], 0
    for number in range(sessions):
        count = share + (1 if number < rest else 0)
        if method == 'insert':
            works.append(insert_statements(first, count, options.batch))
        else:
            works.append(copy_payloads(first, count, options.copy_batch))
        first += count
    return works


def run_case(options, target, method, works):
    """Runs one case on a fresh server; returns (seconds, problems)."""
    sessions = len(works)
    rows = options.insert_rows if method == 'insert' else options.copy_rows
    problems = []
    with TalvoServer(options.binary, options.parallel) as server:
        setup = connect(server)
        for statement in TARGETS[target]:
            setup.cursor().execute(statement)
        setup.close()

        errors = []
        barrier = threading.Barrier(sessions + 1)
        threads = [threading.Thread(target=session, args=(server, method, work, barrier, errors)) for work in works]
        for thread in threads:
            thread.start()
        try:
            barrier.wait()
        except threading.BrokenBarrierError:
            pass
        started = time.monotonic()
        for thread in threads:
            thread.join()
        seconds = time.monotonic() - started

        problems.extend(errors)
        if not server.alive():
            problems.append('the server died; its log:\n' + server.log_tail())
            return seconds, problems
        try:
            for name, counted in counts(server, target).items():
                if counted != rows:
                    problems.append('%s counts %d rows, %d were inserted' % (name, counted, rows))
        except psycopg2.Error as error:
            problems.append('reading the counts: %s %s' % (error.pgcode or type(error).__name__, str(error).strip()[:300]))
    return seconds, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--insert-rows', type=int, default=1000000, help='rows each INSERT case inserts, over all sessions (default 1000000)')
    parser.add_argument('--copy-rows', type=int, default=5000000, help='rows each COPY case inserts, over all sessions (default 5000000)')
    parser.add_argument('--batch', type=int, default=1000, help='rows per INSERT statement (default 1000)')
    parser.add_argument('--copy-batch', type=int, default=100000, help='rows per COPY statement (default 100000)')
    parser.add_argument('--sessions', type=int, action='append', default=[], help='concurrent sessions; repeat for more cases (default 1 and 8)')
    parser.add_argument('--method', action='append', default=[], choices=['insert', 'copy'], help='repeat for more cases (default both)')
    parser.add_argument('--target', action='append', default=[], choices=list(TARGETS), help='repeat for more cases (default all)')
    parser.add_argument('--parallel', type=int, default=None, help='server workers (PARALLEL); the server default unless given')
    options = parser.parse_args()
    targets = options.target or list(TARGETS)
    methods = options.method or ['insert', 'copy']
    sessions_list = options.sessions or [1, 8]

    results = []
    failed = False
    # The work of each method and session count, built once for all targets
    works = {}
    for target in targets:
        for method in methods:
            for sessions in sessions_list:
                case = '%s %s' % (target, 'insert/%d' % options.batch if method == 'insert' else 'copy/%d' % options.copy_batch)
                if (method, sessions) not in works:
                    works[(method, sessions)] = session_work(options, method, sessions)
                rows = options.insert_rows if method == 'insert' else options.copy_rows
                seconds, problems = run_case(options, target, method, works[(method, sessions)])
                status = 'FAILED' if problems else ''
                results.append((case, sessions, rows, seconds, status))
                print('%-28s %2d sessions %10d rows %8.2f s %12.0f rows/s %s' % (case, sessions, rows, seconds, rows / seconds, status), flush=True)
                for problem in problems:
                    print('  ERROR: ' + problem, file=sys.stderr, flush=True)
                failed = failed or bool(problems)

    print()
    print('%-28s %8s %10s %8s %12s' % ('case', 'sessions', 'rows', 'seconds', 'rows/s'))
    for case, sessions, rows, seconds, status in results:
        print('%-28s %8d %10d %8.2f %12.0f %s' % (case, sessions, rows, seconds, rows / seconds, status))
    if failed:
        print('\nFAILED: errors or view counts that do not match the rows inserted (see above)', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
