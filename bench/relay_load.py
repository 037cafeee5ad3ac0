#!/usr/bin/env python3
"""Load on a running SOCKS5 relay, loopback only: how fast new clients are answered under bursts of
connects, and what many parallel transfers carry while a new client waits for its answer.

    python3 bench/relay_load.py --port 1080 [--bursts 64,200] [--transfers 150] [--megabytes 2]
                                [--max-wait 2]

Prints one line per figure. Every wait is bounded; a client not answered within --deadline
seconds counts as never answered. The targets are this script's own servers on 127.0.0.1.
Exit status 0 when every client was answered within --max-wait seconds and every transfer
carried all its bytes.
"""
import argparse
import asyncio
import socket
import struct
import sys
import time

CHUNK = 64 * 1024


async def greet(port, deadline):
    """Connects and sends the greeting; returns (seconds until the method reply or None, streams)."""
    start = time.monotonic()
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), deadline)
        writer.write(b"\x05\x01\x00")
        await writer.drain()
        reply = await asyncio.wait_for(reader.readexactly(2), deadline - (time.monotonic() - start))
        if reply != b"\x05\x00":
            writer.close()
            return None, None
        return time.monotonic() - start, (reader, writer)
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
        return None, None


async def connect_through(port, target_port, deadline):
    elapsed, streams = await greet(port, deadline)
    if streams is None:
        return None
    reader, writer = streams
    writer.write(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", target_port))
    await writer.drain()
    reply = await asyncio.wait_for(reader.readexactly(10), deadline)
    if reply[1] != 0:
        writer.close()
        return None
    return reader, writer


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


async def burst(port, size, deadline, max_wait):
    results = await asyncio.gather(*(greet(port, deadline) for _ in range(size)))
    times = [elapsed for elapsed, _ in results if elapsed is not None]
    for _, streams in results:
        if streams:
            streams[1].close()
    missing = size - len(times)
    late = sum(1 for t in times if t > max_wait)
    if times:
        print(f"burst {size}: answered {len(times)}/{size}, median {percentile(times, 0.5) * 1000:.0f} ms, "
              f"p95 {percentile(times, 0.95) * 1000:.0f} ms, max {max(times) * 1000:.0f} ms, "
              f"over {max_wait:g} s {late}, never {missing}")
    else:
        print(f"burst {size}: answered 0/{size}")
    return missing == 0 and late == 0


async def serve_source(megabytes):
    """A target that sends `megabytes` MiB to each client and closes."""
    payload = bytes(CHUNK)

    async def handle(reader, writer):
        try:
            for _ in range(megabytes * 1024 * 1024 // CHUNK):
                writer.write(payload)
                await writer.drain()
        except OSError:
            pass
        writer.close()

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    return server, server.sockets[0].getsockname()[1]


async def download(port, target_port, deadline):
    streams = await connect_through(port, target_port, deadline)
    if streams is None:
        return 0
    reader, writer = streams
    total = 0
    try:
        while True:
            data = await asyncio.wait_for(reader.read(CHUNK), deadline)
            if not data:
                break
            total += len(data)
    except (OSError, asyncio.TimeoutError):
        pass
    writer.close()
    return total


async def transfers(port, count, megabytes, deadline, max_wait):
    server, target_port = await serve_source(megabytes)
    async with server:
        start = time.monotonic()
        tasks = [asyncio.ensure_future(download(port, target_port, deadline)) for _ in range(count)]
        # New clients while the transfers run, from a process of their own so that this one's
        # busy loop does not count: how long until each is answered.
        await asyncio.sleep(0.5)
        probe = await asyncio.create_subprocess_exec(
            sys.executable, __file__, "--port", str(port), "--probe", "5", "--deadline", str(deadline),
            stdout=asyncio.subprocess.PIPE)
        carried = sum(await asyncio.gather(*tasks))
        output, _ = await probe.communicate()
        waits = [float(w) for w in output.split()] or [float("inf")]
        seconds = time.monotonic() - start
    expected = count * megabytes * 1024 * 1024
    print(f"transfers {count} x {megabytes} MiB: {carried / seconds / 1e6:.1f} MB/s, "
          f"{carried}/{expected} bytes in {seconds:.1f} s, a new client answered meanwhile in "
          f"{', '.join(f'{w * 1000:.0f}' for w in waits)} ms")
    return carried == expected and max(waits) <= max_wait


async def probe(port, count, deadline):
    """Prints how long each of `count` new clients, one after another, waits for its answer."""
    for _ in range(count):
        elapsed, streams = await greet(port, deadline)
        if streams:
            streams[1].close()
        print(elapsed if elapsed is not None else "inf", flush=True)
        await asyncio.sleep(0.2)
    return 0


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--bursts", default="64,200")
    parser.add_argument("--transfers", type=int, default=150)
    parser.add_argument("--megabytes", type=int, default=2)
    parser.add_argument("--deadline", type=float, default=60.0)
    parser.add_argument("--max-wait", type=float, default=2.0)
    parser.add_argument("--probe", type=int, default=0, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.probe:
        return await probe(args.port, args.probe, args.deadline)
    ok = True
    for size in (int(s) for s in args.bursts.split(",") if s):
        ok = await burst(args.port, size, args.deadline, args.max_wait) and ok
        await asyncio.sleep(1)
    if args.transfers:
        ok = await transfers(args.port, args.transfers, args.megabytes, args.deadline, args.max_wait) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    raise SystemExit(asyncio.run(main()))
