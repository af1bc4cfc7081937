#!/usr/bin/env python3
"""Bounded memory: lumarind --headless serves a million requests (16 clients,
a new connection each); its resident memory after the first thousand and at
the end are printed side by side. Never part of the tests.

    python3 bench/memory_soak.py [--build build] [--requests 1000000]"""
import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


class ServedCounter:
    """Counts the "Serving file" lines of the log as it grows."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.count = 0
        self.rest = b""

    def __call__(self):
        data = self.rest + self.file.read()
        cut = data.rfind(b"\n") + 1
        self.count += data[:cut].count(b"Serving file ")
        self.rest = data[cut:]
        return self.count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--requests", type=int, default=1_000_000)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="lumarind-soak-")
    try:
        os.makedirs(os.path.join(work, "album"))
        with open(os.path.join(work, "album", "pic.jpg"), "wb") as f:
            f.write(os.urandom(2048))
        program = os.path.join(work, "lumarind")
        shutil.copy(os.path.join(args.build, "lumarind"), program)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        log_path = os.path.join(work, "log.txt")
        with open(log_path, "w") as log:
            server = subprocess.Popen([program, "--headless", "--root", os.path.join(work, "album"),
                                       "--port", str(port)], stdout=log, stderr=subprocess.STDOUT,
                                      env={**os.environ, "XDG_RUNTIME_DIR": work})
        time.sleep(0.5)
        served = ServedCounter(log_path)
        wrk = subprocess.Popen(["wrk", "-t2", "-c16", "-d3600s", "-H", "Connection: close",
                                f"http://127.0.0.1:{port}/pic.jpg"], stdout=subprocess.DEVNULL)
        early = None
        while True:
            time.sleep(0.2)
            count = served()
            if early is None and count >= 1000:
                early = (count, rss_kib(server.pid))
            if count >= args.requests:
                break
        wrk.send_signal(signal.SIGINT)
        wrk.wait()
        late = (served(), rss_kib(server.pid))
        server.send_signal(signal.SIGTERM)
        server.wait(30)
        print(f"after {early[0]:>9} requests: {early[1] / 1024:7.1f} MiB resident")
        print(f"after {late[0]:>9} requests: {late[1] / 1024:7.1f} MiB resident")
        print(f"growth: {(late[1] - early[1]) / 1024:.1f} MiB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
