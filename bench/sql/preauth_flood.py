#!/usr/bin/python3
"""What connections that never log in can make the server hold, run by hand.

Starts a private talvo server and opens --connections TCP connections at
once. Each sends a startup packet, answers the MD5 challenge with a password
message that declares --declared bytes and then tries to send --megabytes of
it. Prints the server's resident size and address space before, two seconds
into the flood and after it, what each connection was answered, how much it
could send before the server closed it, and whether SELECT 1 still answers.

  /usr/bin/python3 bench/sql/preauth_flood.py --binary build/talvo [--connections 20] [--megabytes 300]

Needs psycopg2 (Debian's python3-psycopg2, for /usr/bin/python3).
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time

import psycopg2

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import TalvoServer  # noqa: E402

PROTOCOL_3 = 196608
MD5_REQUEST = 5


def memory(pid):
    """Resident size and address space of a process in MB."""
    sizes = {}
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            key, _, value = line.partition(':')
            if key in ('VmRSS', 'VmSize'):
                sizes[key] = int(value.split()[0]) // 1024
    return 'resident %d MB, address space %d MB' % (sizes['VmRSS'], sizes['VmSize'])


def select_one(server):
    connection = psycopg2.connect(host=server.directory, port=server.port, user='postgres', dbname='postgres')
    try:
        cursor = connection.cursor()
        cursor.execute('SELECT 1')
        return cursor.fetchone()[0] == 1
    finally:
        connection.close()


def startup_packet():
    body = struct.pack('!I', PROTOCOL_3) + b'user\0postgres\0database\0postgres\0\0'
    return struct.pack('!I', len(body) + 4) + body


def error_fields(reply):
    """The severity, code and message of an ErrorResponse, or the reply's first bytes."""
    if reply[:1] != b'E':
        return repr(reply[:40])
    fields = {field[:1]: field[1:].decode(errors='replace') for field in reply[5:].split(b'\0') if field}
    return '%s %s %s' % (fields.get(b'S', '?'), fields.get(b'C', '?'), fields.get(b'M', '?'))


class Flooder(threading.Thread):
    def __init__(self, port, declared, megabytes):
        super().__init__()
        self.port = port
        self.declared = declared
        self.megabytes = megabytes
        self.sent = 0
        self.reply = b''
        self.failure = None

    def run(self):
        try:
            with socket.create_connection(('127.0.0.1', self.port)) as connection:
                connection.sendall(startup_packet())
                challenge = connection.recv(64)
                if challenge[:1] != b'R' or struct.unpack('!I', challenge[5:9])[0] != MD5_REQUEST:
                    self.failure = 'no MD5 challenge: %r' % challenge[:40]
                    return
                connection.sendall(b'p' + struct.pack('!I', self.declared))
                chunk = b'p' * (1 << 20)
                try:
                    for _ in range(self.megabytes):
                        connection.sendall(chunk)
                        self.sent += 1
                except OSError:
                    pass
                connection.settimeout(5)
                try:
                    while True:
                        data = connection.recv(4096)
                        if not data:
                            break
                        self.reply += data
                except OSError:
                    pass
        except OSError as error:
            self.failure = str(error)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'))
    parser.add_argument('--connections', type=int, default=20)
    parser.add_argument('--declared', type=lambda text: int(text, 0), default=0x3FFFFFF0)
    parser.add_argument('--megabytes', type=int, default=300)
    arguments = parser.parse_args()

    # The server asks for an MD5 password over TCP; the flood never gets past it.
    server = TalvoServer(arguments.binary)
    try:
        pid = server.process.pid
        select_one(server)
        print('before:      ', memory(pid))
        flooders = [Flooder(server.port, arguments.declared, arguments.megabytes) for _ in range(arguments.connections)]
        for flooder in flooders:
            flooder.start()
        time.sleep(2)
        print('2 s into it: ', memory(pid))
        for flooder in flooders:
            flooder.join()
        print('after:       ', memory(pid))
        replies = {}
        for flooder in flooders:
            answer = flooder.failure or error_fields(flooder.reply)
            replies[answer] = replies.get(answer, 0) + 1
        for answer, count in sorted(replies.items()):
            print('%3d connections answered: %s' % (count, answer))
        print('MB sent before the close, per connection:', sorted(flooder.sent for flooder in flooders))
        print('SELECT 1 afterwards: %s; server %s' % ('answers' if select_one(server) else 'wrong answer', 'alive' if server.alive() else 'dead'))
    finally:
        server.stop()


if __name__ == '__main__':
    main()
