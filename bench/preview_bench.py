#!/usr/bin/env python3
"""Measures Lumarind's preview pipeline against vipsthumbnail (see preview_bench.sh).

Every picture gets a preview that fits in 2048x2048 and a thumbnail that fits
in 512x512, both JPEG quality 85, 4:2:0, baseline, without metadata, turned
upright. Both sides use both cores; each side's peak resident memory is the
sum over its processes that run at the same time.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

PREVIEW, THUMB, QUALITY = 2048, 512, 85


def timed(command, env=None):
    """Starts `command` under GNU time; returns the process and its report file."""
    report = tempfile.NamedTemporaryFile(prefix="preview-bench-", suffix=".time", delete=False)
    report.close()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%U %S %M", "-o", report.name] + command,
                               env=env, stdout=subprocess.DEVNULL)
    return process, report.name


def finish(process, report):
    """Waits for a process from timed(); returns (cpu seconds, peak KB)."""
    if process.wait() != 0:
        sys.exit("failed: %s" % " ".join(process.args))
    with open(report) as f:
        user, system, peak = f.read().split()[-3:]
    os.unlink(report)
    return float(user) + float(system), int(peak)


def make_photos(build, folder, count):
    """Two generator processes, one per core, each making half of what is missing."""
    os.makedirs(folder, exist_ok=True)
    half = (count + 1) // 2
    ranges = [(1, half), (half + 1, count)]
    processes = [subprocess.Popen([os.path.join(build, "bench", "make_photos"), folder, str(a), str(b)])
                 for a, b in ranges if a <= b]
    for process in processes:
        if process.wait() != 0:
            sys.exit("make_photos failed")
    return [os.path.join(folder, "photo%04d.jpg" % i) for i in range(1, count + 1)]


def run_lumarind(build, photos, work):
    cache = os.path.join(work, "lumarind-cache")
    shutil.rmtree(cache, ignore_errors=True)
    start = time.monotonic()
    cpu, peak = finish(*timed([os.path.join(build, "bench", "preview_bench"), cache] + photos))
    seconds = time.monotonic() - start
    previews = [f for f in os.listdir(cache) if f.endswith(".preview.jpg")]
    if len(previews) != len(photos):
        sys.exit("Lumarind made %d previews of %d" % (len(previews), len(photos)))
    return seconds, cpu, peak


def vips_thumbnail(files, size, out, threads):
    env = dict(os.environ, VIPS_CONCURRENCY=str(threads))
    # Lanczos-3 and autorotation are vipsthumbnail's defaults; Q below 90
    # gives 4:2:0; strip drops the metadata.
    return timed(["vipsthumbnail", "--size", str(size), "-o", "%s/%%s.jpg[Q=%d,strip]" % (out, QUALITY)] + files,
                 env=env)


def run_vips(photos, work, mode):
    """mode "processes": two single-threaded processes over halves of the list;
    "threads": one process with two vips threads. The thumbnail is made from
    vips's own preview, which is faster for vips than from the original."""
    out = os.path.join(work, "vips-" + mode)
    shutil.rmtree(out, ignore_errors=True)
    previews, thumbs = os.path.join(out, "previews"), os.path.join(out, "thumbs")
    os.makedirs(previews)
    os.makedirs(thumbs)
    parts = [photos[0::2], photos[1::2]] if mode == "processes" else [photos]
    threads = 1 if mode == "processes" else 2
    start = time.monotonic()
    cpu, peak = 0.0, 0
    # Each part in a chain of two processes: previews, then thumbnails of them.
    stage = [vips_thumbnail(part, PREVIEW, previews, threads) for part in parts]
    results = [finish(*running) for running in stage]
    stage = []
    for part in parts:
        made = [os.path.join(previews, os.path.basename(p)) for p in part]
        stage.append(vips_thumbnail(made, THUMB, thumbs, threads))
    results2 = [finish(*running) for running in stage]
    seconds = time.monotonic() - start
    cpu = sum(c for c, _ in results + results2)
    # The parts run side by side: their peaks add up; the two stages follow each other.
    peak = max(sum(p for _, p in results), sum(p for _, p in results2))
    for folder in (previews, thumbs):
        if len(os.listdir(folder)) != len(photos):
            sys.exit("vips made %d of %d in %s" % (len(os.listdir(folder)), len(photos), folder))
    return seconds, cpu, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--counts", default="100,1000")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "lumarind-preview-bench"))
    parser.add_argument("--vips-modes", default="processes,threads",
                        help="measured for the first count; the faster one is used for the others")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds for counts up to 100, the sides taking turns; the median counts")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    modes = args.vips_modes.split(",")

    print("Making %d photos of 4032x3024 in %s ..." % (max(counts), args.work), flush=True)
    all_photos = make_photos(args.build, os.path.join(args.work, "photos"), max(counts))
    megabytes = sum(os.path.getsize(p) for p in all_photos) / len(all_photos) / 1e6
    print("Photos: %.2f MB each on average, every fourth with EXIF orientation 6; %d cores\n"
          % (megabytes, os.cpu_count()))

    rows = []
    for count in counts:
        photos = all_photos[:count]
        # The files come from the page cache for both sides alike.
        for photo in photos:
            with open(photo, "rb") as f:
                while f.read(1 << 20):
                    pass
        # On a shared machine a neighbour's burst can halve one side's
        # speed: the sides take turns, and each one's median round counts.
        rounds = args.rounds if count <= 100 else 1
        runs = {}
        for _ in range(rounds):
            runs.setdefault("lumarind", []).append(run_lumarind(args.build, photos, args.work))
            for mode in modes:
                runs.setdefault(mode, []).append(run_vips(photos, args.work, mode))
        median = {name: sorted(results)[len(results) // 2] for name, results in runs.items()}
        lumarind = median.pop("lumarind")
        vips = median
        best = min(vips, key=lambda mode: vips[mode][0])
        modes = [best]
        rows.append((count, "Lumarind", lumarind, None))
        for mode, result in vips.items():
            rows.append((count, "vipsthumbnail (%s)" % mode, result, lumarind))

    print("| pictures | program | seconds | pictures/s | wall ms/picture | CPU ms/picture | peak RSS MB "
          "| Lumarind speed ratio | Lumarind memory ratio |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|")
    for count, name, (seconds, cpu, peak), ours in rows:
        speed = memory = ""
        if ours:
            speed = "%.2f" % (seconds / ours[0])
            memory = "%.2f" % (ours[2] / peak)
        print("| %d | %s | %.2f | %.1f | %.1f | %.1f | %.0f | %s | %s |"
              % (count, name, seconds, count / seconds, 1000 * seconds / count, 1000 * cpu / count, peak / 1024,
                 speed, memory))
    print("\nMedian of %d rounds for counts up to 100, one round above." % args.rounds)
    print("speed ratio: Lumarind's pictures/s over vips's (>= 1.0: Lumarind is as fast or faster);"
          "\nmemory ratio: Lumarind's peak over vips's (<= 1.0: Lumarind needs no more).")


if __name__ == "__main__":
    main()
