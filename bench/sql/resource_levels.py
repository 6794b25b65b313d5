#!/usr/bin/env python3
"""Resident size, open descriptors and threads of a server over long loops
of statements of many kinds, so that what a statement, a prepared
statement, a portal, a failed or cancelled statement or a short session
keeps is seen to be given back.

Each workload runs in rounds; after each round the script prints VmRSS,
the number of entries of /proc/PID/fd and the number of threads of the
server. A figure that keeps growing round after round (rather than levelling
off after the first rounds) points at something kept per statement.

  bench/sql/resource_levels.py --pid PID --socket /tmp/x --port 15606 \\
      [--workload simple --workload prepare ...] [--rounds 6 --per-round 2000]

The server is given by its socket directory, port and process id; the
script drops and creates the tables rl_t and rl_c there.
"""
import argparse
import os
import socket
import struct
import time


def levels(pid):
    """VmRSS in KiB, open descriptors and threads of a process."""
    rss = threads = 0
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmRSS:'):
                rss = int(line.split()[1])
            elif line.startswith('Threads:'):
                threads = int(line.split()[1])
    return rss, len(os.listdir('/proc/%d/fd' % pid)), threads


class Connection:
    """A minimal client of the v3 protocol over the server's Unix socket."""

    def __init__(self, directory, port, user='postgres'):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.path.join(directory, '.s.PGSQL.%d' % port))
        self.buffer = b''
        body = struct.pack('!i', 196608) + b'user\0' + user.encode() + b'\0database\0postgres\0\0'
        self.sock.sendall(struct.pack('!i', len(body) + 4) + body)
        self.backend = None
        while True:
            kind, payload = self.read()
            if kind == b'K':
                self.backend = struct.unpack('!ii', payload)
            elif kind == b'E':
                raise RuntimeError(self.error_text(payload))
            elif kind == b'Z':
                break

    def close(self):
        try:
            self.sock.sendall(b'X' + struct.pack('!i', 4))
        except OSError:
            pass
        self.sock.close()

    def read(self):
        while len(self.buffer) < 5 or len(self.buffer) < 1 + struct.unpack('!i', self.buffer[1:5])[0]:
            data = self.sock.recv(1 << 16)
            if not data:
                raise EOFError('connection closed')
            self.buffer += data
        length = struct.unpack('!i', self.buffer[1:5])[0]
        kind, payload = self.buffer[:1], self.buffer[5:1 + length]
        self.buffer = self.buffer[1 + length:]
        return kind, payload

    @staticmethod
    def error_text(payload):
        fields = dict((f[:1], f[1:].decode(errors='replace')) for f in payload.split(b'\0') if f)
        return '%s %s' % (fields.get(b'C', '?'), fields.get(b'M', ''))

    def send(self, kind, body=b''):
        self.sock.sendall(kind + struct.pack('!i', len(body) + 4) + body)

    def until_ready(self):
        """Reads until ReadyForQuery; returns the first error text or None,
        and whether COPY IN was asked for."""
        error = None
        while True:
            kind, payload = self.read()
            if kind == b'E' and error is None:
                error = self.error_text(payload)
            elif kind == b'G':
                return error, True
            elif kind == b'Z':
                return error, False

    def query(self, sql):
        self.send(b'Q', sql.encode() + b'\0')
        return self.until_ready()[0]

    def value(self, sql):
        """The first column of the first row of a simple query, as text"""
        self.send(b'Q', sql.encode() + b'\0')
        result = None
        while True:
            kind, payload = self.read()
            if kind == b'D' and result is None:
                length = struct.unpack('!i', payload[2:6])[0]
                result = payload[6:6 + length].decode()
            elif kind == b'Z':
                return result

    def copy_in(self, sql, rows):
        self.send(b'Q', sql.encode() + b'\0')
        while True:
            kind, payload = self.read()
            if kind == b'G':
                break
            if kind == b'E':
                self.until_ready()
                return self.error_text(payload)
        for start in range(0, len(rows), 500):
            self.send(b'd', ''.join(rows[start:start + 500]).encode())
        self.send(b'c')
        return self.until_ready()[0]

    def parse(self, name, sql):
        self.send(b'P', name.encode() + b'\0' + sql.encode() + b'\0' + struct.pack('!h', 0))

    def bind(self, portal, name, values):
        body = portal.encode() + b'\0' + name.encode() + b'\0' + struct.pack('!hh', 0, len(values))
        for value in values:
            if value is None:
                body += struct.pack('!i', -1)
            else:
                data = str(value).encode()
                body += struct.pack('!i', len(data)) + data
        body += struct.pack('!h', 0)
        self.send(b'B', body)

    def execute(self, portal, limit=0):
        self.send(b'E', portal.encode() + b'\0' + struct.pack('!i', limit))

    def close_object(self, what, name):
        self.send(b'C', what + name.encode() + b'\0')

    def sync(self):
        self.send(b'S')
        return self.until_ready()[0]


def cancel(directory, port, backend):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.path.join(directory, '.s.PGSQL.%d' % port))
    sock.sendall(struct.pack('!iiii', 16, 80877102, backend[0], backend[1]))
    sock.close()


def expect_ok(error, what):
    if error is not None:
        raise RuntimeError('%s: %s' % (what, error))


# Each workload: function(options, connection, number of statements) run per round
def simple(o, c, n):
    for i in range(n):
        expect_ok(c.query('select count(*), sum(a + %d) from rl_t where b = %d' % (i, i % 97)), 'simple')


def distinct_texts(o, c, n):
    # texts the statement cache does not lift: each is compiled anew
    for i in range(n):
        expect_ok(c.query("select count(*), max(c || '%d') from rl_t where b = %d" % (i, i % 97)), 'distinct')


def prepare(o, c, n):
    for i in range(n):
        expect_ok(c.query('prepare p%d as select count(*) from rl_t where b = $1 + %d' % (i, i)), 'prepare')
        expect_ok(c.query('execute p%d(%d)' % (i, i % 97)), 'execute')
        expect_ok(c.query('deallocate p%d' % i), 'deallocate')


def extended(o, c, n):
    for i in range(n):
        c.parse('s', 'select count(*), sum(a) from rl_t where b = $1 and a > %d' % (i % 1000))
        c.bind('', 's', [i % 97])
        c.execute('')
        c.close_object(b'S', 's')
        expect_ok(c.sync(), 'extended')


def open_portals(o, c, n):
    # portals bound and executed, left open; their statement closed later
    for i in range(n):
        c.parse('q%d' % (i % 50), 'select a from rl_t where b = $1 limit 3')
        c.bind('pt%d' % i, 'q%d' % (i % 50), [i % 97])
        c.execute('pt%d' % i, 1)
        expect_ok(c.sync(), 'portal')
        if i % 50 == 49:
            for k in range(50):
                c.close_object(b'S', 'q%d' % k)
            expect_ok(c.sync(), 'close')


def failing(o, c, n):
    # division by zero on the 1000th row, with the workers of the server
    for i in range(n):
        error = c.query('select sum(a / (case when a = 1000 then 0 else 1 end + %d)) from rl_t' % (i * 0))
        if error is None or not error.startswith('22012'):
            raise RuntimeError('expected a division by zero, got %r' % error)


def cancelled(o, c, n):
    for i in range(n):
        # a new text each time, so that some cancels reach the compilation
        c.send(b'Q', b"select count(*) from rl_t x, rl_t y where x.a + y.a = -1 and x.c <> '%d'\0" % i)
        time.sleep(0.002 * (i % 20))
        cancel(o.socket, o.port, c.backend)
        c.until_ready()


def disconnected(o, c, n):
    for i in range(n):
        d = Connection(o.socket, o.port)
        if o.mode:
            expect_ok(d.query("set debug.compilationmode = '%s'" % o.mode), 'mode')
        d.send(b'Q', b"select count(*) from rl_t x, rl_t y where x.a + y.a = -1 and x.c <> '%d'\0" % i)
        time.sleep(0.002 * (i % 20))
        d.sock.close()
    expect_ok(c.query('select 1'), 'after disconnects')


def short_sessions(o, c, n):
    for i in range(n):
        d = Connection(o.socket, o.port)
        expect_ok(d.query('select count(*) from rl_t where b = %d' % (i % 97)), 'short')
        d.parse('x', 'select $1::int + 1')
        d.bind('y', 'x', [i])
        d.execute('y')
        expect_ok(d.sync(), 'short extended')
        d.close()


def copy(o, c, n):
    rows = ['%d\t%d\tc%d\n' % (k, k % 7, k) for k in range(2000)]
    for i in range(n):
        expect_ok(c.copy_in('copy rl_c from stdin', rows), 'copy in')
        expect_ok(c.query('copy rl_c to stdout'), 'copy out')
        expect_ok(c.query('drop table rl_c'), 'drop')
        expect_ok(c.query('create table rl_c (a bigint, b bigint, c text)'), 'create')


def big(o, c, n):
    for i in range(n):
        expect_ok(c.query('select count(*) from (select a, c from rl_t order by c desc, a limit 100000 offset %d) s' % (i % 3)), 'sort')
        expect_ok(c.query('select count(*) from rl_t x join rl_t y on x.a = y.a + %d' % (i % 3)), 'join')


WORKLOADS = {
    'simple': simple, 'distinct': distinct_texts, 'prepare': prepare, 'extended': extended,
    'portals': open_portals, 'failing': failing, 'cancelled': cancelled, 'disconnected': disconnected,
    'short': short_sessions, 'copy': copy, 'big': big,
}
# fraction of --per-round for the slow kinds
SCALE = {'cancelled': 0.05, 'disconnected': 0.05, 'short': 0.5, 'copy': 0.05, 'big': 0.01, 'failing': 0.1}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--pid', type=int, required=True)
    parser.add_argument('--socket', required=True)
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--workload', action='append', choices=sorted(WORKLOADS))
    parser.add_argument('--mode', default=None, help='debug.compilationmode for the session')
    parser.add_argument('--rounds', type=int, default=6)
    parser.add_argument('--per-round', type=int, default=2000)
    parser.add_argument('--rows', type=int, default=200000)
    options = parser.parse_args()
    c = Connection(options.socket, options.port)
    c.query('drop table if exists rl_t')
    c.query('drop table if exists rl_c')
    expect_ok(c.query('create table rl_t (a bigint, b bigint, c text)'), 'create')
    expect_ok(c.query("insert into rl_t select g, g %% 97, 'v' || g from generate_series(1, %d) g" % options.rows), 'fill')
    expect_ok(c.query('create table rl_c (a bigint, b bigint, c text)'), 'create')
    if options.mode:
        expect_ok(c.query("set debug.compilationmode = '%s'" % options.mode), 'mode')
    for name in options.workload or sorted(WORKLOADS):
        count = max(1, int(options.per_round * SCALE.get(name, 1)))
        def report(label):
            print('%-12s %-9s rss %8d KiB  fds %4d  threads %4d  code modules %s' % ((name, label) + levels(options.pid) + (c.value('show debug.codemodules'),)), flush=True)
        report('before')
        for r in range(1, options.rounds + 1):
            WORKLOADS[name](options, c, count)
            report('round %d' % r)
    c.close()


if __name__ == '__main__':
    main()
