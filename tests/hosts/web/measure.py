#!/usr/bin/env python3
"""Figures of the web page in headless Chromium; asserts nothing.

    measure.py [SITE] [LOADS]     SITE: build/web/ (default); LOADS: page loads to time (default 5)

Prints the page's weight (index.html + tuscabi.js + tuscabi.wasm), the time from navigation to the
invitation (the soundtrack made in the worker) over LOADS loads, and ?bench's draw and present times
over all 2,160 frames of the timeline (the second of two passes), as the page's own performance.now() measures them (Chromium
coarsens it to 0.1 ms). Compare the draw times with build/bench's scene_bench drawTimeline.
"""

import os
import statistics
import sys

from chromium import chromium, site


def main():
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
