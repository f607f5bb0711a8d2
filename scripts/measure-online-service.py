#!/usr/bin/env python3
"""Measures the development online service on loopback: the time of N registrations, and how fast
a bystander is answered while four clients guess passwords (or register, which hashes unthrottled).

    scripts/measure-online-service.py build/bin/zd_dev_online_service [--registrations 1000]
                                      [--iterations 310000] [--seconds 20]

Starts the service itself in a temporary folder with free ports, sends only to 127.0.0.0/8, and
stops it at the end. Every loop is bounded in count and time.
"""

import argparse
import http.client
import json
import re
import socket
import statistics
import subprocess
import tempfile
import threading
import time


def request(port, method, path, body=None, token=None, source="127.0.0.1"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120, source_address=(source, 0))
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    started = time.monotonic()
    connection.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
    reply = connection.getresponse()
    data = reply.read()
    elapsed = time.monotonic() - started
    connection.close()
    return reply.status, json.loads(data or b"null"), elapsed


def register(port, name, source="127.0.0.1"):
    return request(port, "POST", "/api/auth/register",
                   {"username": name, "email": name + "@bench", "password": "password1"}, source=source)


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def oversized_body(port, pid):
    """A 300 MB Content-Length, then as much of the body as the service takes in 5 s."""
    before = resident_mb(pid)
    connection = socket.create_connection(("127.0.0.1", port), timeout=5)
    connection.sendall(b"POST /api/auth/register HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       b"Content-Type: application/json\r\nContent-Length: 300000000\r\n\r\n")
    reply = connection.recv(4096).split(b"\r\n")[0].decode()
    sent = 0
    chunk = b" " * (1 << 20)
    stop = time.monotonic() + 5
    connection.settimeout(0.5)
    try:
        while sent < 300000000 and time.monotonic() < stop:
            sent += connection.send(chunk)
    except OSError:
        pass
    connection.close()
    print("300 MB Content-Length: %s before any body byte; %.0f MB of the body then taken; service resident "
          "memory %.0f MB before, %.0f MB after" % (reply, sent / 1e6, before, resident_mb(pid)))


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def bystander_under(port, label, load, seconds, token):
    """Runs four load threads for the time given while a bystander asks for its profile and logs in."""
    stop = time.monotonic() + seconds
    counts = [0] * 4

    def worker(index):
        source = "127.0.0.%d" % (20 + index)
        for attempt in range(100000):
            if time.monotonic() >= stop:
                return
            load(index, attempt, source)
            counts[index] += 1

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    profile, login = [], []
    time.sleep(0.5)
    for _ in range(1000):
        if time.monotonic() >= stop:
            break
        status, _, elapsed = request(port, "GET", "/api/auth/profile", token=token, source="127.0.0.10")
        assert status == 200, status
        profile.append(elapsed)
        status, _, elapsed = request(port, "POST", "/api/auth/login",
                                     {"username": "bystander", "password": "password1"}, source="127.0.0.10")
        assert status == 200, status
        login.append(elapsed)
        time.sleep(0.1)
    for thread in threads:
        thread.join()
    for name, values in (("profile", profile), ("login", login)):
        print("%s: bystander %s p50 %.0f ms, p95 %.0f ms, worst %.0f ms over %d requests; load requests %d" %
              (label, name, 1000 * statistics.median(values), 1000 * percentile(values, 0.95),
               1000 * max(values), len(values), sum(counts)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--registrations", type=int, default=1000)
    parser.add_argument("--iterations", type=int, default=310000)
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        service = subprocess.Popen([args.program, "--data-dir", folder, "--api-port", "0", "--game-port", "0",
                                    "--hash-iterations", str(args.iterations)],
                                   stdout=subprocess.PIPE, text=True)
        try:
            port = None
            for _ in range(100):
                line = service.stdout.readline()
                found = re.search(r"API listening on http://127\.0\.0\.1:(\d+)", line)
                if found:
                    port = int(found.group(1))
                    break
            assert port, "the service printed no port"
            threading.Thread(target=lambda: [None for _ in service.stdout], daemon=True).start()
            oversized_body(port, service.pid)

            started = time.monotonic()
            for i in range(args.registrations):
                status, body, _ = register(port, "reg%05d" % i)
                assert status == 200, body
            print("%d registrations one after the other: %.1f s" % (args.registrations, time.monotonic() - started))

            started = time.monotonic()
            names = iter(range(args.registrations))
            lock = threading.Lock()

            def registerer():
                while True:
                    with lock:
                        index = next(names, None)
                    if index is None:
                        return
                    status, body, _ = register(port, "par%05d" % index)
                    assert status == 200, body

            threads = [threading.Thread(target=registerer) for _ in range(4)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            print("%d registrations by 4 clients side by side: %.1f s" % (args.registrations,
                                                                          time.monotonic() - started))

            token = register(port, "bystander")[1]["token"]
            for i in range(4):
                register(port, "target%d" % i)

            def guess(index, attempt, source):
                status, _, _ = request(port, "POST", "/api/auth/login",
                                       {"username": "target%d" % index, "password": "guess%d" % attempt},
                                       source=source)
                assert status in (401, 429), status

            bystander_under(port, "4 guessers", guess, args.seconds, token)

            def registers(index, attempt, source):
                register(port, "load%d_%05d" % (index, attempt), source=source)

            bystander_under(port, "4 registering clients", registers, args.seconds, token)
        finally:
            service.terminate()
            service.wait(10)


if __name__ == "__main__":
    main()
