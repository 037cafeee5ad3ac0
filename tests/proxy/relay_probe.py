#!/usr/bin/env python3
"""One connection relayed by a running SOCKS5 relay on 127.0.0.1, looked at from outside.

    python3 tests/proxy/relay_probe.py --port 1080 [--during COMMAND...]

Opens a connection through the relay to a listener of its own and sends bytes both ways. It then
prints the TCP keepalive options the system holds for the relay's two sockets of that connection
(read from whichever process holds them, through pidfd_getfd: root only), one line per side, once
keepalive is on for both (the relay arms it a moment after relaying starts) or the wait is over:

    client SO_KEEPALIVE 1 TCP_KEEPIDLE 60 TCP_KEEPINTVL 10 TCP_KEEPCNT 5 TCP_USER_TIMEOUT 110000
    target ...

With --during, runs COMMAND while the connection is open and then sends bytes both ways again: the
connection must carry on across it. Exit status 0 when every exchange arrived whole and COMMAND
succeeded. Every wait is bounded.
"""
import argparse
import ctypes
import os
import socket
import struct
import subprocess
import sys
import time

DEADLINE_S = 60
POLL_S = 0.1
SYS_PIDFD_OPEN = 434
SYS_PIDFD_GETFD = 438
OPTIONS = [
    ("SO_KEEPALIVE", socket.SOL_SOCKET, socket.SO_KEEPALIVE),
    ("TCP_KEEPIDLE", socket.IPPROTO_TCP, socket.TCP_KEEPIDLE),
    ("TCP_KEEPINTVL", socket.IPPROTO_TCP, socket.TCP_KEEPINTVL),
    ("TCP_KEEPCNT", socket.IPPROTO_TCP, socket.TCP_KEEPCNT),
    ("TCP_USER_TIMEOUT", socket.IPPROTO_TCP, socket.TCP_USER_TIMEOUT),
]


def receive_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise ConnectionError(f"closed after {len(data)} of {size} bytes")
        data += chunk
    return data


def open_relayed(proxy_port, target_port):
    client = socket.create_connection(("127.0.0.1", proxy_port), timeout=DEADLINE_S)
    client.sendall(b"\x05\x01\x00")
    if receive_exactly(client, 2) != b"\x05\x00":
        raise ConnectionError("the relay refused the greeting")
    client.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", target_port))
    reply = receive_exactly(client, 10)
    if reply[1] != 0:
        raise ConnectionError(f"the relay answered the request with {reply[1]}")
    return client


def exchange(client, target, label):
    for sender, receiver, direction in ((client, target, "to the target"), (target, client, "to the client")):
        payload = os.urandom(4096)
        sender.sendall(payload)
        if receive_exactly(receiver, len(payload)) != payload:
            raise ConnectionError(f"{label}: bytes {direction} arrived changed")


def socket_inode(local, remote):
    """The inode of the loopback TCP socket with these (address, port) ends, from /proc/net/tcp."""
    def encode(end):
        address, port = end
        return f"{struct.unpack('<I', socket.inet_aton(address))[0]:08X}:{port:04X}"

    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if (local is None or fields[1] == encode(local)) and fields[2] == encode(remote):
                return fields[9]
    raise LookupError(f"no socket with the remote end {remote}")


def holder_of(inode):
    """(pid, fd) of a process holding the socket with this inode."""
    wanted = f"socket:[{inode}]"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") == wanted:
                    return int(pid), int(fd)
        except OSError:
            continue
    raise LookupError(f"no process holds {wanted}")


def options_line(inode):
    """The options of the socket with this inode, once SO_KEEPALIVE is on or DEADLINE_S have passed."""
    deadline = time.monotonic() + DEADLINE_S
    while True:
        line = current_options_line(inode)
        if line.startswith("SO_KEEPALIVE 1 ") or time.monotonic() >= deadline:
            return line
        time.sleep(POLL_S)


def current_options_line(inode):
    pid, fd = holder_of(inode)
    libc = ctypes.CDLL(None, use_errno=True)
    pidfd = libc.syscall(SYS_PIDFD_OPEN, pid, 0)
    if pidfd < 0:
        raise OSError(ctypes.get_errno(), f"pidfd_open of {pid}")
    try:
        local_fd = libc.syscall(SYS_PIDFD_GETFD, pidfd, fd, 0)
        if local_fd < 0:
            raise OSError(ctypes.get_errno(), f"pidfd_getfd of {pid}'s descriptor {fd}")
    finally:
        os.close(pidfd)
    with socket.socket(fileno=local_fd) as copy:
        return " ".join(f"{name} {copy.getsockopt(level, option)}" for name, level, option in OPTIONS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--during", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    with socket.create_server(("127.0.0.1", 0)) as listener:
        listener.settimeout(DEADLINE_S)
        target_port = listener.getsockname()[1]
        client = open_relayed(args.port, target_port)
        target, _ = listener.accept()
        target.settimeout(DEADLINE_S)
        with client, target:
            exchange(client, target, "first exchange")
            client_end = client.getsockname()
            print("client", options_line(socket_inode(("127.0.0.1", args.port), client_end)))
            print("target", options_line(socket_inode(None, ("127.0.0.1", target_port))))
            sys.stdout.flush()
            if args.during:
                status = subprocess.run(args.during, timeout=DEADLINE_S * 2).returncode
                if status != 0:
                    print(f"{args.during[0]} ended with {status}", file=sys.stderr)
                    return 1
                exchange(client, target, "exchange after the command")
    return 0


if __name__ == "__main__":
    sys.exit(main())
