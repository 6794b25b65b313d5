#!/usr/bin/env python3
"""Times catalog changes on a database file: CREATE VIEW, DROP VIEW, CREATE
TABLE, CREATE INDEX, DROP TABLE, each in its own implicit transaction, as the
server's timing lines report them (parsing, compilation, scheduling and
execution, which includes the durable commit). With --against, a second
binary runs the same rounds on its own database file, interleaved with the
first round by round, and the table gives the ratio of the medians (above 1
the first binary is faster).

    python3 bench/sql/catalog_change_bench.py --binary build/talvo \
        --against /tmp/old/talvo --data-dir /tmp/me/ddl --runs 20 --cpus 1

Each run of a round reconnects, so the rounds see a freshly woken log writer
as a client with one statement per connection does."""
import argparse
import os
import re
import shutil
import statistics
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer, psql_error  # noqa: E402

TIMING = re.compile(r'^(?:(\d+) rows?|[A-Z ]+) \(([\d.e+-]+) s parsing, ([\d.e+-]+) s compilation, '
                    r'([\d.e+-]+) s scheduling, ([\d.e+-]+) s execution')

SETUP = 'create table base (k integer not null, v numeric(12,2), d date)'
ROUND = [
    ('create view', 'create view revenue0 (k, total) as select k, sum(v) from base where d >= date \'1996-01-01\' group by k'),
    ('drop view', 'drop view revenue0'),
    ('create table', 'create table scratch (a integer not null, b varchar(20), primary key (a))'),
    ('create index', 'create index scratch_b on scratch (b)'),
    ('drop table', 'drop table scratch'),
]


class Side:
    """One binary's server on its own database file."""

    def __init__(self, binary, directory, cpus):
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        self.server = TalvoServer(binary, 1, arguments=[os.path.join(directory, 'catalog.db')], cpus=cpus)
        self.server.check(SETUP)
        self.times = {name: [] for name, _ in ROUND}

    def round(self):
        for name, sql in ROUND:
            offset = os.path.getsize(self.server.log_path)
            result = self.server.psql(sql)
            if error := psql_error(result):
                raise RuntimeError(error)
            with open(self.server.log_path) as log:
                log.seek(offset)
                figures = [m for m in map(TIMING.match, log.read().splitlines()) if m]
            self.times[name].append(sum(float(m.group(i)) for m in figures for i in range(2, 6)) * 1000)

    def close(self):
        self.server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--against', help='a second talvo binary, interleaved with the first')
    parser.add_argument('--data-dir', required=True, help='scratch folder for the database files (emptied)')
    parser.add_argument('--runs', type=int, default=20)
    parser.add_argument('--cpus', help='CPU list the servers are pinned to (taskset)')
    options = parser.parse_args()
    sides = [('binary', Side(options.binary, os.path.join(options.data_dir, 'first'), options.cpus))]
    if options.against:
        sides.append(('against', Side(options.against, os.path.join(options.data_dir, 'second'), options.cpus)))
    try:
        for _ in range(options.runs):
            for _, side in sides:
                side.round()
    finally:
        for _, side in sides:
            side.close()
    head = '%-13s' % 'statement' + ''.join('%12s %9s' % (label + ' med', 'best') for label, _ in sides)
    print(head + ('    ratio' if len(sides) == 2 else ''))
    for name, _ in ROUND:
        line = '%-13s' % name
        medians = []
        for _, side in sides:
            medians.append(statistics.median(side.times[name]))
            line += '%12.2f %9.2f' % (medians[-1], min(side.times[name]))
        if len(sides) == 2:
            line += '%9.2f' % (medians[1] / medians[0])
        print(line)


if __name__ == '__main__':
    main()
