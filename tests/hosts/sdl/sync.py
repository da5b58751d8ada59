#!/usr/bin/env python3
"""How far the sound heard was behind the picture shown, frame by frame, in a run of tuscabi on
sound-card (sound_card.cpp) with present-log.so preloaded.

    sync.py CARD_LOG PRESENT_LOG IMAGE [--median MS] [--p95 MS] [--drift MS]

For each frame presented (present-log's "frame" lines: the instant and the frame's t) the sample the
card was playing at that instant is looked up in its log; the sound is behind the picture by
t - (that sample / 24,000 s). The samples are counted from the piece's first: the stream's first
audible frame is the WAV image's (IMAGE). In a gap of the card's sound (an underrun or a stall) the sample heard
is the next one to come. Prints the median, 5th and 95th percentiles and the worst, the medians of
the first and the last 10 s of t, the player's latency estimate and the frame intervals.

With --median, --p95 or --drift it is a test: exit status 1 unless |median| <= MS, the 95th
percentile of |behind| <= MS, and |last 10 s median - first 10 s median| <= MS.
"""

import bisect
import re
import statistics
import sys

RATE = 24000


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, max(0, int(round(p / 100 * (len(s) - 1)))))]


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    card_log, present_log, image, limits = args[0], args[1], args[2], {}
    for i in range(3, len(args), 2):
        limits[args[i].lstrip("-")] = float(args[i + 1])
    at, first, count = [], [], []
    with open(image, "rb") as f:
        samples = f.read()[44:]
    first_audible = next(i for i in range(0, len(samples), 4) if samples[i:i + 4] != b"\0\0\0\0") // 4
    offset = None
    with open(card_log) as f:
        for line in f:
            if line.startswith("audible "):
                offset = int(line.split()[1]) - first_audible
                continue
            a, b, c = line.split()
            at.append(int(a))
            first.append(int(b))
            count.append(int(c))
    frames, debug = [], []
    with open(present_log) as f:
        for line in f:
            parts = line.split(" ", 2)
            if parts[0] == "frame":
                frames.append((int(parts[1]), float(parts[2])))
            elif parts[0] == "debug":
                debug.append(parts[2].strip())
    if not at or not frames:
        print("FAIL: no sound played (%d ms of sound) or no frame presented (%d)" % (len(at), len(frames)))
        return 1

    behind = []  # (t, ms)
    for instant, t in frames:
        i = bisect.bisect_right(at, instant) - 1
        if i < 0:
            heard = 0.0
        else:
            into = (instant - at[i]) * RATE / 1e9
            heard = first[i] + min(into, count[i]) - offset
        behind.append((t, (t - heard / RATE) * 1000))
    ms = [b for _, b in behind]
    head = [b for t, b in behind if 0 < t < 10]
    tail = [b for t, b in behind if t >= 62]
    intervals = [(b[0] - a[0]) / 1e6 for a, b in zip(frames, frames[1:])]
    estimate = next((m.group(1) for d in debug for m in [re.search(r"latency estimate ([\d.]+) ms", d)] if m), None)
    median = statistics.median(ms)
    p95 = percentile([abs(b) for b in ms], 95)
    drift = statistics.median(tail) - statistics.median(head) if head and tail else float("nan")

    print("frames presented: %d, t from %.3f to %.3f s; the driver wrote %d frames before the piece's first"
          % (len(frames), frames[0][1], frames[-1][1], offset))
    print("sound behind picture: median %+.1f ms, 5th %+.1f, 95th %+.1f, |behind| 95th %.1f, worst %+.1f / %+.1f ms"
          % (median, percentile(ms, 5), percentile(ms, 95), p95, min(ms), max(ms)))
    print("first 10 s: median %+.1f ms; last 10 s: median %+.1f ms; difference %+.1f ms"
          % (statistics.median(head) if head else float("nan"), statistics.median(tail) if tail else float("nan"), drift))
    print("the player's latency estimate: %s ms (the true latency is the estimate plus the median above)" % estimate)
    print("frame intervals: median %.2f ms, 5th %.2f, 95th %.2f, worst %.2f"
          % (statistics.median(intervals), percentile(intervals, 5), percentile(intervals, 95), max(intervals)))
    for d in debug:
        print("player: " + d)

    failed = []
    if "median" in limits and not abs(median) <= limits["median"]:
        failed.append("|median| %.1f ms > %.1f" % (abs(median), limits["median"]))
    if "p95" in limits and not p95 <= limits["p95"]:
        failed.append("95th percentile of |behind| %.1f ms > %.1f" % (p95, limits["p95"]))
    if "drift" in limits and not abs(drift) <= limits["drift"]:
        failed.append("last 10 s against first 10 s %.1f ms, more than %.1f" % (drift, limits["drift"]))
    for f in failed:
        print("FAIL: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
