#!/usr/bin/env python3
"""Figures of the web page in headless Chromium; asserts nothing.

    measure.py [SITE] [LOADS]     SITE: build/web/ (default); LOADS: page loads to time (default 5)
    measure.py SITE --sync        the whole piece played once: how far its sound is from its pictures

Prints the page's weight (index.html + tuscabi.js + tuscabi.wasm), the time from navigation to the
invitation (the soundtrack made in the worker) over LOADS loads, and ?bench's draw and present times
over all 2,160 frames of the timeline (the second of two passes), as the page's own performance.now() measures them (Chromium
coarsens it to 0.1 ms). Compare the draw times with build/bench's scene_bench drawTimeline.

With --sync: the piece played to its end in a 960x540 viewport, and for every picture the sound
heard when it is shown against its t, from the audio output's timestamps (sync.py), the refreshes
each picture is held for, and the first and last 10 s. For figures under load, start the load
beside it first.
"""

import os
import statistics
import sys

from chromium import chromium, site
import sync


def played_through(folder):
    with site(folder) as url, chromium() as browser:
        page = browser.page(960, 540)
        page.before_scripts(sync.SAMPLER)
        page.open(url + "index.html")
        page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
        page.click(480, 270)
        page.wait_for("tuscabi.state === 'playing'", timeout=10)
        page.wait_for("tuscabi.state === 'playing' && tuscabi.pictures.length > 0 && tuscabi.pictures.at(-1)[1] > 71.8",
                      timeout=120)
        f = sync.figures(page)
        print(sync.describe(f))
        first = [lag for lag, t in zip(f["lags"], f["lag_times"]) if t < 10]
        last = [lag for lag, t in zip(f["lags"], f["lag_times"]) if t >= 62]
        if first and last:
            print("first 10 s: median %+.2f ms; last 10 s: median %+.2f ms"
                  % (statistics.median(first), statistics.median(last)))
        from collections import Counter
        print("refreshes held, after the first second: %s; in the first: %s"
              % (dict(sorted(Counter(f["holds"]).items())), dict(sorted(Counter(f["start_holds"]).items()))))


def main():
    if "--sync" in sys.argv:
        args = [a for a in sys.argv[1:] if a != "--sync"]
        played_through(args[0] if args else os.path.join(os.path.dirname(__file__), "../../../build/web"))
        return
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../build/web")
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    files = ["index.html", "tuscabi.js", "tuscabi.wasm"]
    sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in files}
    print("page weight: %d bytes (%s)" % (sum(sizes.values()), ", ".join("%s %d" % kv for kv in sizes.items())))
    with site(folder) as url, chromium() as browser:
        ready, synthesis = [], []
        for _ in range(loads):
            page = browser.page(960, 540)
            page.open(url + "index.html")
            page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
            ready.append(page.evaluate("tuscabi.readyMs"))
            synthesis.append(page.evaluate("tuscabi.synthesisMs"))
            page.send("Page.close")
        print("load to ready: median %.0f ms, worst %.0f ms (synthesis in the worker: median %.0f ms) over %d loads"
              % (statistics.median(ready), max(ready), statistics.median(synthesis), loads))
        page = browser.page(960, 540)
        page.open(url + "index.html?bench")
        page.wait_for("window.tuscabi && tuscabi.bench !== null", timeout=600)
        bench = page.evaluate("tuscabi.bench")
        for part in ("draw", "present"):
            b = bench[part]
            print("%s: median %.1f ms, worst %.1f ms (t = %.2f s) over %d frames"
                  % (part, b["median"], b["worst"], b["worstAt"], bench["frames"]))
        print("first frame, cold (draw and present): %.1f ms" % bench["coldFirstFrame"])


if __name__ == "__main__":
    main()
