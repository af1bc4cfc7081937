#!/usr/bin/env python3
"""Serving benchmark: nginx, lighttpd and lumarind --headless on 127.0.0.1, the
same files, wrk with a new connection per request (every Lumarind answer
closes its connection), interleaved server by server for every row.

Prints requests/s, MB/s, p50/p99 latency and the server's peak resident
memory for each file size and client count, and Lumarind's ratio to nginx.
Every row is measured --rounds times, the servers taking turns each round;
the table shows each figure's median (memory: the highest peak), so that one
disturbed measurement on a shared machine does not decide a ratio.

With --tls, nginx and Lumarind serve HTTPS with one ECDSA P-256 certificate
and the same TLS settings (TLS 1.2 and 1.3, the same ciphers in the same
order, no session cache and no tickets, so every connection makes a full
handshake; kernel TLS asked for on both sides), and wrk fetches over https."""
import argparse
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = [("1k", 1024), ("100k", 100 * 1024), ("5m", 5 * 1024 * 1024), ("200m", 200 * 1024 * 1024)]
CLIENTS = [1, 16, 64]
# wrk's own default of 2 s would cut off every 200 MiB download at 64 clients
# (some 6 s each on loopback) and measure reconnecting instead of serving.
WRK_TIMEOUT = "60s"
# Files this large get longer rows, so that downloads complete within them.
LONG_ROW_SIZE = 100 * 1024 * 1024
# The TLS rows: a handshake per request at 16 and 64 clients.
TLS_CLIENTS = [16, 64]
# Lumarind's TLS choices (src/tls/TlsConstants.h, TlsContext.cpp), given to nginx too.
TLS12_CIPHERS = ("ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                 "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                 "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305")
TLS13_CIPHERS = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, deadline=10.0):
    end = time.time() + deadline
    while time.time() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


def make_files(folder):
    os.makedirs(folder, exist_ok=True)
    for name, size in SIZES:
        path = os.path.join(folder, f"pic-{name}.jpg")
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as f:
                remaining = size
                while remaining:
                    chunk = os.urandom(min(remaining, 1 << 20))
                    f.write(chunk)
                    remaining -= len(chunk)


class Server:
    def __init__(self, name, port):
        self.name, self.port, self.process = name, port, None

    def pids(self):
        """The server's processes: the main one and its children (workers)."""
        pids = [self.process.pid]
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == self.process.pid:
                            pids.append(int(entry))
                except (OSError, IndexError, ValueError):
                    pass
        return pids

    def reset_peak(self):
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/clear_refs", "w") as f:
                    f.write("5")
            except OSError:
                pass

    def peak_kib(self):
        total = 0
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/status") as f:
                    total += int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))
            except (OSError, AttributeError):
                pass
        return total

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()


def make_certificate(work):
    """One ECDSA P-256 certificate (SHA-256) for 127.0.0.1, as Lumarind makes its own."""
    certificate, key = os.path.join(work, "certificate.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-sha256",
                    "-days", "30", "-nodes", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    return certificate, key


def nginx_tls(tls):
    if not tls:
        return ""
    certificate, key = tls
    return f"""ssl_certificate {certificate}; ssl_certificate_key {key};
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_ciphers {TLS12_CIPHERS}; ssl_prefer_server_ciphers on;
    ssl_conf_command Ciphersuites {TLS13_CIPHERS};
    ssl_conf_command Options PrioritizeChaCha,KTLS;
    ssl_session_cache off; ssl_session_tickets off;
"""


def start_nginx(work, root, tls=None):
    port = free_port()
    prefix = os.path.join(work, "nginx")
    os.makedirs(os.path.join(prefix, "logs"), exist_ok=True)
    conf = os.path.join(prefix, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""worker_processes auto;
pid {prefix}/nginx.pid;
error_log {prefix}/logs/error.log;
events {{ worker_connections 4096; }}
http {{
    include /etc/nginx/mime.types;
    access_log {prefix}/logs/access.log;
    client_body_temp_path {prefix}; proxy_temp_path {prefix}; fastcgi_temp_path {prefix};
    uwsgi_temp_path {prefix}; scgi_temp_path {prefix};
    sendfile on; tcp_nopush on;
    {nginx_tls(tls)}
    server {{ listen 127.0.0.1:{port}{" ssl" if tls else ""}; root {root}; }}
}}
""")
    server = Server("nginx", port)
    server.process = subprocess.Popen(["nginx", "-p", prefix, "-c", conf, "-g", "daemon off;"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(port)
    return server


def start_lighttpd(work, root):
    port = free_port()
    folder = os.path.join(work, "lighttpd")
    os.makedirs(folder, exist_ok=True)
    conf = os.path.join(folder, "lighttpd.conf")
    with open(conf, "w") as f:
        f.write(f"""server.document-root = "{root}"
server.bind = "127.0.0.1"
server.port = {port}
server.modules = ("mod_accesslog")
accesslog.filename = "{folder}/access.log"
server.max-connections = 4096
mimetype.assign = (".jpg" => "image/jpeg")
""")
    server = Server("lighttpd", port)
    server.process = subprocess.Popen(["lighttpd", "-D", "-f", conf],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(port)
    return server


def start_lumarind(work, root, build, tls=None):
    folder = os.path.join(work, "lumarind")
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, "lumarind")
    shutil.copy(os.path.join(build, "lumarind"), program)
    if tls:  # the settings file beside the program copy
        with open(os.path.join(folder, "vellisto.ini"), "w") as f:
            f.write(f"[internet]\nhttps=1\ncertificate={tls[0]}\nkey={tls[1]}\n")
    port = free_port()
    log = open(os.path.join(folder, "log.txt"), "w")
    server = Server("lumarind", port)
    server.process = subprocess.Popen([program, "--headless", "--root", root, "--port", str(port)],
                                      stdout=log, stderr=subprocess.STDOUT,
                                      env={**os.environ, "XDG_RUNTIME_DIR": folder})
    wait_listening(port)
    return server


def unit(value, text):
    factor = {"": 1, "k": 1e3, "m": 1e6, "g": 1e9, "K": 1024, "M": 1024 ** 2, "G": 1024 ** 3}
    return float(value) * factor.get(text, 1)


def to_ms(value, suffix):
    return float(value) * {"us": 1e-3, "ms": 1, "s": 1000}[suffix]


def run_wrk(port, path, clients, seconds, scheme="http"):
    threads = min(clients, 2)
    out = subprocess.run(["wrk", "-t", str(threads), "-c", str(clients), "-d", f"{seconds}s", "--latency",
                          "--timeout", WRK_TIMEOUT, "-H", "Connection: close", f"{scheme}://127.0.0.1:{port}{path}"],
                         capture_output=True, text=True, timeout=seconds + 120).stdout
    requests = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    transfer = re.search(r"Transfer/sec:\s+([\d.]+)([KMG]?)B", out)
    p50 = re.search(r"50%\s+([\d.]+)(us|ms|s)", out)
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    socket_errors = re.search(r"Socket errors: (.*)", out)
    return {
        "rps": requests,
        "mbps": unit(transfer.group(1), transfer.group(2)) / 1e6 if transfer else 0.0,
        "p50": to_ms(*p50.groups()) if p50 else float("nan"),
        "p99": to_ms(*p99.groups()) if p99 else float("nan"),
        "bad": int(errors.group(1)) if errors else 0,
        "socket_errors": socket_errors.group(1) if socket_errors else "",
    }


def summary(runs):
    """Median of every figure over the rounds; the highest memory peak."""
    median = lambda key: statistics.median(r[key] for r in runs)
    return {
        "rps": median("rps"), "mbps": median("mbps"), "p50": median("p50"), "p99": median("p99"),
        "peak_mib": max(r["peak_mib"] for r in runs), "bad": sum(r["bad"] for r in runs),
    }


def size_list(text):
    wanted = text.split(",")
    unknown = set(wanted) - {name for name, _ in SIZES}
    if unknown:
        raise argparse.ArgumentTypeError(
            f"unknown file size {', '.join(sorted(unknown))}; known: {', '.join(n for n, _ in SIZES)}")
    return [entry for entry in SIZES if entry[0] in wanted]


def client_list(text):
    try:
        counts = [int(c) for c in text.split(",")]
    except ValueError:
        counts = []
    if not counts or min(counts) < 1:
        raise argparse.ArgumentTypeError(f"client counts are whole numbers from 1, got {text!r}")
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="1 KiB and 100 KiB only, 3 s each, one round")
    parser.add_argument("--servers", help="default nginx,lighttpd,lumarind; with --tls nginx,lumarind")
    parser.add_argument("--files", type=size_list, help="only these file sizes, e.g. 200m or 1k,100k")
    parser.add_argument("--clients", type=client_list,
                        help="only these client counts, e.g. 1 or 16,64 (default 1,16,64; with --tls 16,64)")
    parser.add_argument("--tls", action="store_true", help="HTTPS: nginx and Lumarind with the same certificate")
    args = parser.parse_args()
    if args.servers is None:
        args.servers = "nginx,lumarind" if args.tls else "nginx,lighttpd,lumarind"
    if args.tls and "lighttpd" in args.servers.split(","):
        parser.error("--tls measures nginx and lumarind only")
    sizes = args.files or (SIZES[:2] if args.quick else SIZES)
    clients_list = args.clients or (TLS_CLIENTS if args.tls else CLIENTS)
    scheme = "https" if args.tls else "http"
    seconds = 3 if args.quick else args.seconds
    rounds = 1 if args.quick else max(1, args.rounds)

    work = tempfile.mkdtemp(prefix="lumarind-bench-")
    os.chmod(work, 0o755)  # the servers' workers may run as another user
    root = os.path.join(work, "album")
    make_files(root)
    for entry in os.listdir(root):
        os.chmod(os.path.join(root, entry), 0o644)
    tls = make_certificate(work) if args.tls else None
    starters = {"nginx": lambda: start_nginx(work, root, tls), "lighttpd": lambda: start_lighttpd(work, root),
                "lumarind": lambda: start_lumarind(work, root, args.build, tls)}
    servers = [starters[name]() for name in args.servers.split(",")]
    results = {}
    try:
        for name, size in sizes:
            row_seconds = seconds * 3 if size >= LONG_ROW_SIZE else seconds
            for clients in clients_list:
                runs = {server.name: [] for server in servers}
                for _ in range(rounds):
                    for server in servers:  # interleaved: every server for this row, then the next row
                        server.reset_peak()
                        result = run_wrk(server.port, f"/pic-{name}.jpg", clients, row_seconds, scheme)
                        result["peak_mib"] = server.peak_kib() / 1024
                        runs[server.name].append(result)
                        print(f"{name:>5} {clients:>3} {server.name:<9} {result['rps']:>10.0f} req/s "
                              f"{result['mbps']:>9.1f} MB/s p50 {result['p50']:>8.2f} ms p99 {result['p99']:>8.2f} ms "
                              f"peak {result['peak_mib']:>7.1f} MiB {result['socket_errors']}", file=sys.stderr)
                for server in servers:
                    results[(name, clients, server.name)] = summary(runs[server.name])
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)

    if args.tls:
        print("over TLS (a full handshake per request)")
    print(f"{'file':>5} {'cl':>3} {'server':<9} {'req/s':>9} {'MB/s':>9} {'p50 ms':>8} {'p99 ms':>8} "
          f"{'peak MiB':>9} | ratio to nginx: req/s MB/s p99 peak")
    for name, _ in sizes:
        for clients in clients_list:
            base = results.get((name, clients, "nginx"))
            for server in servers:
                r = results[(name, clients, server.name)]
                line = (f"{name:>5} {clients:>3} {server.name:<9} {r['rps']:>9.0f} {r['mbps']:>9.1f} "
                        f"{r['p50']:>8.2f} {r['p99']:>8.2f} {r['peak_mib']:>9.1f}")
                if base and server.name != "nginx":
                    ratio = lambda a, b: a / b if b else float("nan")
                    line += (f" | {ratio(r['rps'], base['rps']):5.2f} {ratio(r['mbps'], base['mbps']):5.2f} "
                             f"{ratio(r['p99'], base['p99']):5.2f} {ratio(r['peak_mib'], base['peak_mib']):5.2f}")
                if r["bad"]:
                    line += f"  ({r['bad']} answers not 2xx)"
                print(line)


if __name__ == "__main__":
    main()
