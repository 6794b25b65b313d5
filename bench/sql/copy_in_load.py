#!/usr/bin/python3
"""COPY of a large CSV or text file, through psql's \\copy or (--server-file) by the server, run by hand.

Writes a file of about --megabytes MB in --format csv (one morsel) or text
(tab-separated, read in parallel morsels), rows of an integer, a text and a
double, unless it exists, starts a private talvo server on an in-memory
database with statementmemorylimit set to --limit, creates a mapped table
and loads the file --runs times into a fresh table each time. Prints each
load's outcome and time, the load rate, the server's timing line (the
transmission is the time the client took to send its data), and the
server's resident size at rest and at its peak (VmHWM), then SELECT 1 to
show that the server goes on. With a --limit below the file's size the COPY fails with 53200 while
the server's resident size stays near the limit.

  /usr/bin/python3 bench/sql/copy_in_load.py --binary build/talvo [--megabytes 1500] [--format csv] [--server-file] [--limit 0] [--runs 3]

--limit 0 lifts the statement limit. Needs psql.
"""
import argparse
import os
import sys
import time

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer  # noqa: E402


def status_megabytes(pid, field):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith(field + ':'):
                return int(line.split()[1]) // 1024
    return 0


def copy_timing(log_path):
    """The server's timing line of the last COPY that loaded: its durations in parentheses."""
    found = ''
    with open(log_path, errors='replace') as log:
        for line in log:
            if ' rows (' in line and 'transmission' in line:
                found = line.strip()
    return found[found.find('(') + 1:found.rfind(')')] if found else 'none'


def write_rows(path, megabytes, delimiter):
    """Rows 'n,text of row n,n/4' up to the size, in blocks of 100,000 rows."""
    target = megabytes * 1000 * 1000
    written = 0
    row = 0
    with open(path + '.part', 'w') as out:
        while written < target:
            block = ''.join('%d%stext of row %d%s%d.25\n' % (n, delimiter, n, delimiter, n // 4) for n in range(row, row + 100000))
            out.write(block)
            written += len(block)
            row += 100000
    os.rename(path + '.part', path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--megabytes', type=int, default=1500)
    parser.add_argument('--format', choices=['csv', 'text'], default='csv')
    parser.add_argument('--server-file', action='store_true', help='COPY FROM the file by the server instead of \\copy')
    parser.add_argument('--limit', default='0')
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--file', default=None, help='the input file (default: /tmp/talvo-copy-<megabytes>M.csv or .txt)')
    arguments = parser.parse_args()

    csv = arguments.format == 'csv'
    path = arguments.file or '/tmp/talvo-copy-%dM.%s' % (arguments.megabytes, 'csv' if csv else 'txt')
    if not os.path.exists(path):
        write_rows(path, arguments.megabytes, ',' if csv else '\t')
    size = os.path.getsize(path)

    server = TalvoServer(arguments.binary, settings={'statementmemorylimit': arguments.limit})
    try:
        pid = server.process.pid
        limit = server.psql('SHOW debug.statementmemorylimit', arguments=['-t', '-A']).stdout.strip()
        print('%s: %.0f MB; statementmemorylimit %s; resident at rest %d MB'
              % (path, size / 1e6, limit, status_megabytes(pid, 'VmRSS')))
        for run in range(arguments.runs):
            table = 't%d' % run
            server.check('CREATE TABLE %s (a bigint, b text, c double precision)' % table)
            began = time.monotonic()
            command = "%scopy %s from '%s' with (format %s)" % ('' if arguments.server_file else '\\', table, path, arguments.format)
            result = server.psql(arguments=['-c', command], stop_on_error=False)
            seconds = time.monotonic() - began
            outcome = (result.stdout.strip() or result.stderr.strip()).splitlines()
            print('  run %d: %6.2f s, %6.0f MB/s, peak resident %d MB, now %d MB: %s'
                  % (run, seconds, size / 1e6 / seconds, status_megabytes(pid, 'VmHWM'), status_megabytes(pid, 'VmRSS'), outcome[0][:160] if outcome else ''))
            rows = server.psql('SELECT count(*) FROM %s' % table, arguments=['-t', '-A'], stop_on_error=False).stdout.strip()
            print('         rows in the table: %s; the server\'s timing: %s' % (rows, copy_timing(server.log_path)))
            server.check('DROP TABLE %s' % table)
        print('SELECT 1 afterwards: %s; server %s' % (server.psql('SELECT 1', arguments=['-t', '-A']).stdout.strip(), 'alive' if server.alive() else 'dead'))
    finally:
        server.stop()


if __name__ == '__main__':
    main()
