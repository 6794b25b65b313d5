#!/usr/bin/env python3
"""Makes a larger TPC-H scale out of a smaller one by replication, for
benchmarks where no data generator is at hand.

Copy k of every table (region and nation are kept once) shifts its keys by k
times the key range of the source scale: parts, suppliers, customers and
orders of copy k refer only to each other, so each copy has the join fan-outs
and value distributions of the source and the whole has the row counts of
the larger scale (ten copies of sf0.1 give the row counts of scale 1).
Customer and supplier names follow their new keys. The answers differ from
those of a generated scale: use it for timings, not for checking results.

The output folder is a material folder like the source (schema.sql, load.sh,
queries/ linked to the source's) with the tables in data/NAME/*.tbl.zst:

  bench/sql/tpch_replicate.py --material /path/to/tpch --scale sf0.1 \\
      --copies 10 --name sf1r --output /tmp/tpch-sf1r
"""
import argparse
import os
import subprocess
import sys

# Per table: the key columns to shift, each with the table whose key range it
# takes, and the name column rebuilt from the row's key (prefix, key column)
KEYS = {
    'part': [(0, 'part')],
    'supplier': [(0, 'supplier')],
    'partsupp': [(0, 'part'), (1, 'supplier')],
    'customer': [(0, 'customer')],
    'orders': [(0, 'orders'), (1, 'customer')],
    'lineitem': [(0, 'orders'), (1, 'part'), (2, 'supplier')],
}
NAMES = {'supplier': (1, 'Supplier#'), 'customer': (1, 'Customer#')}
TABLES = ['region', 'nation', 'part', 'supplier', 'partsupp', 'customer', 'orders', 'lineitem']


def read_lines(path):
    """The lines of a zstd-compressed table, without line ends."""
    with subprocess.Popen(['zstd', '-dcq', path], stdout=subprocess.PIPE, text=True) as unpack:
        for line in unpack.stdout:
            yield line.rstrip('\n')
    if unpack.returncode != 0:
        raise RuntimeError('zstd could not read ' + path)


def key_range(path):
    """The largest key (first column) of a table."""
    return max(int(line.split('|', 1)[0]) for line in read_lines(path))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--material', required=True, help='source material folder (schema.sql, load.sh, queries/, data/)')
    parser.add_argument('--scale', default='sf0.1', help='source scale folder under data/ (default sf0.1)')
    parser.add_argument('--copies', type=int, default=10, help='copies of the source (default 10)')
    parser.add_argument('--name', default='sf1r', help='scale folder written under OUTPUT/data (default sf1r)')
    parser.add_argument('--output', required=True, help='material folder to write')
    options = parser.parse_args()
    if options.copies < 1:
        parser.error('--copies must be at least 1')
    material = os.path.abspath(options.material)
    source = os.path.join(material, 'data', options.scale)
    target = os.path.join(options.output, 'data', options.name)
    os.makedirs(target, exist_ok=True)
    for entry in ['schema.sql', 'load.sh', 'queries']:
        link = os.path.join(options.output, entry)
        if not os.path.lexists(link):
            os.symlink(os.path.join(material, entry), link)
    ranges = {table: key_range(os.path.join(source, table + '.tbl.zst')) for table in ['part', 'supplier', 'customer', 'orders']}
    for table in TABLES:
        path = os.path.join(target, table + '.tbl.zst')
        with open(path, 'wb') as out, subprocess.Popen(['zstd', '-q', '-1', '-c'], stdin=subprocess.PIPE, stdout=out, text=True) as pack:
            copies = options.copies if table in KEYS else 1
            lines = list(read_lines(os.path.join(source, table + '.tbl.zst')))
            for copy in range(copies):
                for line in lines:
                    if copy:
                        fields = line.split('|')
                        for column, keyed in KEYS[table]:
                            fields[column] = str(int(fields[column]) + copy * ranges[keyed])
                        if table in NAMES:
                            column, prefix = NAMES[table]
                            fields[column] = '%s%09d' % (prefix, int(fields[0]))
                        line = '|'.join(fields)
                    pack.stdin.write(line + '\n')
            pack.stdin.close()
        if pack.returncode != 0:
            raise RuntimeError('zstd could not write ' + path)
        print('%s: %d rows' % (table, len(lines) * copies), flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
