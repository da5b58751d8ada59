"""How far the page's pictures are from its sound, as the audio output's own timestamps tell.

    page.before_scripts(sync.SAMPLER)       # before the page is opened
    ... the piece plays ...
    figures = sync.figures(page)

SAMPLER reads getOutputTimestamp() of the playing context in every animation frame, keyed by the
frame's time, independently of the page's own reading. For each picture the page drew (its frame
time, t) the sound heard when it is shown, a refresh later, follows from the stamp of the same frame:
contextTime + (frame time + refresh - performanceTime) - the context time the sound started at. The
sound is behind the picture by t - that. A picture is held for the refreshes until the next.
"""

import statistics

SAMPLER = """window.outputStamps = {};
(function sample(at) {
    const audio = window.tuscabi && tuscabi.audio;
    if (audio && audio.getOutputTimestamp) {
        const s = audio.getOutputTimestamp();
        outputStamps[at] = [s.contextTime, s.performanceTime, performance.now()];
    }
    requestAnimationFrame(sample);
})(0);"""


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, max(0, int(round(p / 100 * (len(s) - 1)))))]


def figures(page, settled=1.0):
    """Lags (ms, sound behind picture) and holds (refreshes) of the pictures so far; those with t
    below `settled` seconds (the start, while the page is still held up by its own start) apart."""
    pictures, stamps, period, start = page.evaluate(
        "[tuscabi.pictures, outputStamps, tuscabi.refreshMs, tuscabi.startAt]")
    each = max(1, -(-33.333333 * 0.99 // period))  # refreshes a picture, as the player has it
    lags, lag_times, holds, start_holds, backwards = [], [], [], [], 0
    for k, (at, t, _) in enumerate(pictures):
        if k + 1 < len(pictures):
            held = round((pictures[k + 1][0] - at) / period)
            (holds if t >= settled else start_holds).append(held)
            backwards += pictures[k + 1][1] < t and pictures[k + 1][1] >= 0
        stamp = stamps.get(repr(at)) or stamps.get(str(at)) or stamps.get("%g" % at)
        if t >= settled and stamp and abs(stamp[2] - stamp[1]) <= 100:
            heard = stamp[0] + (at + period - stamp[1]) / 1000 - start
            lags.append((t - heard) * 1000)
            lag_times.append(t)
    return {
        "pictures": len(pictures), "refresh": period, "each": int(each), "lags": lags, "lag_times": lag_times,
        "holds": holds,
        "start_holds": start_holds, "backwards": backwards,
        "median": statistics.median(lags) if lags else float("nan"),
        "p5": percentile(lags, 5) if lags else float("nan"),
        "p95": percentile(lags, 95) if lags else float("nan"),
        "abs_p95": percentile([abs(x) for x in lags], 95) if lags else float("nan"),
        "held_each": sum(h == each for h in holds) / len(holds) if holds else 0,
        "held_each_all": sum(h == each for h in holds + start_holds) / max(1, len(holds) + len(start_holds)),
        "fewer": sum(h < each for h in holds + start_holds),
    }


def describe(f):
    return ("%d pictures, refresh %.3f ms, a picture every %d: sound behind picture median %+.2f ms, 5th %+.2f, "
            "95th %+.2f, |behind| 95th %.2f ms over %d; held exactly %d refreshes: %.1f%% after the first second, "
            "%.1f%% of all; held fewer: %d; t back: %d"
            % (f["pictures"], f["refresh"], f["each"], f["median"], f["p5"], f["p95"], f["abs_p95"], len(f["lags"]),
               f["each"], 100 * f["held_each"], 100 * f["held_each_all"], f["fewer"], f["backwards"]))
