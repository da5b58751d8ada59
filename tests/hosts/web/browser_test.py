#!/usr/bin/env python3
"""The web page in headless Chromium, served from 127.0.0.1, against the native build.

    browser_test.py CASE SITE CAPTURE    SITE: the web preset's build/web/; CAPTURE: tuscabi-capture

Cases:
  stills        ?t=T at the fade-in, the title, the bells, the closing captions and the fade-out: the
                canvas holds exactly the native frame's colour bytes (alpha 255), and a 960x540
                viewport shows it at 1:1 at the top-left with nothing over it; larger viewports show it
                where the letterbox puts it, bars black, twice the size pixel for pixel at 1920x1200;
                a ?t= that is no time of the piece says so, at once even when it is long and hostile
  start         before the gesture: a loading line while the soundtrack is made; then the length, the
                credit, the invitation and a word on the sound over the poster frame (the native frame
                at the page's poster time); the favicon inline; link-preview tags naming poster.png,
                which is that frame too (TUSCABI_SHOTS=FOLDER keeps a screenshot of the ready page)
  soundtrack    the WAV image made in the page's worker is the native one, byte for byte, and the
                samples handed to Web Audio are its 16-bit samples; the page's timers keep running
                while it is made
  play          a click plays: full screen, cursor hidden, sound running, frames changing at no more
                than 30 a second; Escape stops the sound and brings back the invitation; a key plays
                again and leaving full screen stops it
  end           on an audio output clock 20 times as fast, the piece ends by itself when its sound has
                been heard to 72 s, like Escape does
  sync          10 s of play: every picture for the sound heard when it is shown (the audio output's
                timestamps, read independently of the page), new pictures every second refresh at
                60 Hz, t never back; loosely enough for a busy machine (sync.py; measure.py has the
                full figures)
  unsupported   without WebAssembly or Web Audio the page says so in one line; ?t= needs no audio

Exit status 0 when the case holds, 1 when not, 77 (skipped) when the web build is absent.
"""

import base64
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

from chromium import Failure, chromium, site
import sync as output_sync

WIDTH, HEIGHT = 960, 540


class Check:
    def __init__(self):
        self.failures = 0

    def __call__(self, condition, what):
        print(("ok    " if condition else "FAIL  ") + what)
        self.failures += not condition
        return condition


check = Check()


def native_frame(capture, t):
    """The native frame for t: bgr0 bytes."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "frame.raw")
        subprocess.run([capture, "frame", t, out], check=True)
        with open(out, "rb") as f:
            return f.read()


def canvas_pixels(page):
    """The canvas's RGBA bytes as the page reads them back."""
    encoded = page.evaluate("""(() => {
        const data = document.querySelector('canvas').getContext('2d').getImageData(0, 0, 960, 540).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        return btoa(text);
    })()""")
    return base64.b64decode(encoded)


def first_difference(frame, pixel_at, width, height):
    """None, or a description of the first pixel of the native frame (bgr0) that pixel_at(x, y), an
    (r, g, b) or None for a pixel not shown, does not match."""
    for y in range(height):
        for x in range(width):
            i = (y * width + x) * 4
            expected = (frame[i + 2], frame[i + 1], frame[i])
            got = pixel_at(x, y)
            if got != expected:
                return "pixel (%d, %d): expected rgb %s, got %s" % (x, y, expected, got)
    return None


def png_pixels(data):
    """Width, height and a pixel reader (x, y) -> (r, g, b) of an 8-bit RGB or RGBA PNG."""
    at, chunks = 8, []
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
        elif kind == b"IDAT":
            chunks.append(body)
    step = 4 if colour == 6 else 3
    stride = width * step
    raw = zlib.decompress(b"".join(chunks))
    out = bytearray(height * stride)
    above = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - step] if i >= step else 0
            b = above[i]
            c = above[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = row
        above = row

    def pixel(x, y):
        i = y * stride + x * step
        return tuple(out[i:i + 3])
    return width, height, pixel


def state(page):
    return page.evaluate("tuscabi.state")


def stills(url, browser, capture):
    for t in ("0.8", "5", "30", "45.5", "67.5", "71"):  # fade-in, title, bells, bells and pulse, captions, fade-out
        page = browser.page(WIDTH, HEIGHT)
        page.open(url + "index.html?t=" + t)
        page.wait_for("window.tuscabi && tuscabi.state !== 'loading'")
        if not check(state(page) == "still", "?t=%s shows a still frame" % t):
            continue
        native = native_frame(capture, t)
        pixels = canvas_pixels(page)
        difference = first_difference(native, lambda x, y: tuple(pixels[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 3]),
                                      WIDTH, HEIGHT)
        check(difference is None, "t=%s: the canvas holds the native frame (%s)" % (t, difference or "identical"))
        check(all(pixels[i] == 255 for i in range(3, len(pixels), 4)), "t=%s: every alpha is 255" % t)
        # What the viewport shows: the frame at 1:1 from the top-left corner, nothing else on it.
        width, height, shown = png_pixels(page.screenshot())
        difference = first_difference(native, shown, WIDTH, HEIGHT)
        check((width, height) == (WIDTH, HEIGHT) and difference is None,
              "t=%s: the 960x540 viewport shows exactly the frame (%s)" % (t, difference or "identical"))
        layout = page.evaluate("""(() => {
            const box = document.querySelector('canvas').getBoundingClientRect();
            const on = [[0, 0], [959, 0], [0, 539], [959, 539], [480, 270]].every(([x, y]) =>
                document.elementFromPoint(x, y) === document.querySelector('canvas'));
            return [box.left, box.top, box.width, box.height, on, document.documentElement.scrollWidth,
                    document.documentElement.scrollHeight, getComputedStyle(document.querySelector('main')).display];
        })()""")
        check(layout == [0, 0, 960, 540, True, 960, 540, "none"],
              "t=%s: canvas at (0, 0), 960x540, on top everywhere, no scrolling, no text: %s" % (t, layout))

    # Larger viewports: the player's letterbox, bars black.
    native = native_frame(capture, "30")
    letterboxes = [  # viewport, where the frame goes (left, top, width, height)
        ((1920, 1200), (0, 60, 1920, 1080)),
        ((1366, 768), (0, 0, 1365, 768)),
        ((1280, 1024), (0, 152, 1280, 720)),
    ]
    for (width, height), (left, top, w, h) in letterboxes:
        page = browser.page(width, height)
        page.open(url + "index.html?t=30")
        page.wait_for("window.tuscabi && tuscabi.state === 'still'")
        box = page.evaluate("(b => [b.left, b.top, b.width, b.height])(document.querySelector('canvas').getBoundingClientRect())")
        check(box == [left, top, w, h], "%dx%d: the frame at %s, %s" % (width, height, (left, top, w, h), box))
        shot_width, shot_height, shown = png_pixels(page.screenshot())
        bars = [(x, y) for y in range(shot_height) for x in range(shot_width)
                if not (left <= x < left + w and top <= y < top + h)]
        check((shot_width, shot_height) == (width, height) and all(shown(x, y) == (0, 0, 0) for x, y in bars),
              "%dx%d: the %d pixels around the frame are black" % (width, height, len(bars)))
        if w == 2 * WIDTH:
            difference = first_difference(native, lambda x, y: shown(left + 2 * x + x % 2, top + 2 * y + y % 2),
                                          WIDTH, HEIGHT)
            check(difference is None, "%dx%d: each frame pixel shown as 2x2 pixels, unsmoothed (%s)"
                  % (width, height, difference or "identical"))

    # The last is a link made to hang the page: a check that backtracks takes minutes on its million
    # digits before the x; a linear one refuses it as soon as a short value. It is too long for the test's
    # web server, so the page's address gets it before the page's scripts run.
    for t in ("72", "-1", "abc", "0x10", "", "1" * 1000000 + "x"):
        label = t if len(t) < 20 else "%s...%s (%d characters)" % (t[:3], t[-3:], len(t))
        page = browser.page(WIDTH, HEIGHT)
        if len(t) > 1000:
            page.before_scripts("history.replaceState(null, '', '?t=' + '%s'.repeat(%d) + '%s');"
                                % (t[0], len(t) - 1, t[-1]))
            t = "1"
        page.open(url + "index.html?t=" + t)
        try:
            page.wait_for("window.tuscabi && tuscabi.state !== 'loading'")
            shown = page.evaluate("[tuscabi.state, document.getElementById('line').textContent, tuscabi.frames]")
        except Failure as e:
            shown = str(e)
        check(shown[0] == "failed" and "?t=" in shown[1] and shown[2] == 0,
              "?t=%s is refused in one line, no frame: %s" % (label, shown))


def soundtrack(url, browser, capture):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "tuscabi.wav")
        subprocess.run([capture, "wav", out], check=True)
        with open(out, "rb") as f:
            native = f.read()
    page = browser.page(WIDTH, HEIGHT)
    # The longest the page's own timers wait while the soundtrack is made.
    page.before_scripts("""window.longestGap = 0; let last = performance.now();
        const tick = setInterval(() => { const now = performance.now(); longestGap = Math.max(longestGap, now - last);
            last = now; if (window.tuscabi && tuscabi.state !== 'loading') clearInterval(tick); }, 10);""")
    page.open(url + "index.html")
    page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
    gap, synthesis = page.evaluate("[longestGap, tuscabi.synthesisMs]")
    check(gap < synthesis / 2, "the page stays responsive while the worker makes the soundtrack "
          "(longest wait of a 10 ms timer %.0f ms, synthesis %.0f ms)" % (gap, synthesis))
    digest = page.evaluate("""crypto.subtle.digest('SHA-256', tuscabi.image).then(d =>
        Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join(''))""")
    check(digest == hashlib.sha256(native).hexdigest(),
          "the page's WAV image is the native one (SHA-256 %s, native %s)" % (digest, hashlib.sha256(native).hexdigest()))
    # What Web Audio gets: the 16-bit samples, left then right, each over 32768.
    samples = page.evaluate("""(() => {
        const s = tuscabi.sound, pcm = new Int16Array(2 * s.left.length);
        for (let i = 0; i < s.left.length; i++) { pcm[2 * i] = s.left[i] * 32768; pcm[2 * i + 1] = s.right[i] * 32768; }
        return crypto.subtle.digest('SHA-256', pcm).then(d => [s.rate, s.left.length,
            Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join('')]);
    })()""")
    check(samples == [24000, 1_728_000, hashlib.sha256(native[44:]).hexdigest()],
          "the samples for Web Audio are the image's: 24000 Hz, 1,728,000 frames (%s)" % samples[:2])
    check(page.evaluate("tuscabi.readyMs > 0 && tuscabi.synthesisMs > 0"), "the page reports its load-to-ready time")


CANVAS_DIGEST = """crypto.subtle.digest('SHA-256',
    document.querySelector('canvas').getContext('2d').getImageData(0, 0, 960, 540).data).then(d =>
    Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join(''))"""


def play(url, browser, capture):
    page = browser.page(WIDTH, HEIGHT)
    page.open(url + "index.html")
    page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
    page.evaluate("window.seen = []")

    page.click(480, 270)
    page.wait_for("tuscabi.state === 'playing' && tuscabi.frames > 0", timeout=10)
    started, before = time.monotonic(), page.evaluate("tuscabi.frames")  # the poster counts too
    page.evaluate("seen.push(tuscabi.audio)")
    check(page.evaluate("getComputedStyle(document.body).cursor") == "none", "the cursor is hidden")
    check(page.evaluate("document.fullscreenElement === document.documentElement"), "the page went full screen")
    first = page.evaluate(CANVAS_DIGEST)
    time.sleep(1.5)
    later = page.evaluate(CANVAS_DIGEST)
    frames, seconds = page.evaluate("tuscabi.frames") - before, time.monotonic() - started
    check(first != later and frames > 1, "the canvas changes as the piece plays (%d frames)" % frames)
    check(frames <= 30 * seconds + 2, "no more than 30 frames a second: %d in %.2f s" % (frames, seconds))
    check(page.evaluate("tuscabi.audio.state === 'running' && tuscabi.audio.currentTime > 0.5"),
          "the sound plays: %s" % page.evaluate("[tuscabi.audio.state, tuscabi.audio.currentTime]"))

    page.press("Escape", "Escape", 27)
    page.wait_for("tuscabi.state === 'ready'", timeout=2)
    check(page.evaluate("seen[0].state === 'closed' && tuscabi.audio === null"), "Escape stops the sound")
    check(page.evaluate("!document.fullscreenElement && document.body.dataset.state === 'ready'"
                        " && document.getElementById('line').textContent.includes('Click')"),
          "Escape brings back the page as it was before the gesture, out of full screen")
    poster = native_frame(capture, page.evaluate("document.body.dataset.poster"))
    pixels = canvas_pixels(page)
    check(first_difference(poster, lambda x, y: tuple(pixels[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 3]),
                           WIDTH, HEIGHT) is None, "with the poster frame back")
    stopped = page.evaluate("tuscabi.frames")
    time.sleep(0.3)
    check(page.evaluate("tuscabi.frames") == stopped, "no frame is drawn after the end")

    page.press("Enter", "Enter", 13)
    page.wait_for("tuscabi.state === 'playing' && tuscabi.frames > 2 && !!document.fullscreenElement", timeout=10)
    page.evaluate("seen.push(tuscabi.audio)")
    check(page.evaluate("seen[1] !== seen[0] && seen[1].state === 'running'"), "a key plays the piece again")
    page.evaluate("document.exitFullscreen()")
    page.wait_for("tuscabi.state === 'ready'", timeout=2)
    check(page.evaluate("seen[1].state === 'closed'"), "leaving full screen stops it")


def end(url, browser, capture):
    page = browser.page(WIDTH, HEIGHT)
    page.before_scripts("""const stamp = AudioContext.prototype.getOutputTimestamp;
        AudioContext.prototype.getOutputTimestamp = function () {
            const s = stamp.call(this);
            return { contextTime: 20 * s.contextTime, performanceTime: s.performanceTime };
        };""")
    page.open(url + "index.html")
    page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
    page.click(480, 270)
    page.wait_for("tuscabi.state === 'playing'", timeout=10)
    page.evaluate("window.playing = tuscabi.audio")
    page.wait_for("tuscabi.state === 'ready'", timeout=20)
    frames = page.evaluate("tuscabi.frames")
    check(page.evaluate("playing.state === 'closed' && !document.fullscreenElement"),
          "at 72 s the sound stops and full screen ends (%d frames at 20 times the speed)" % frames)
    check(0 < frames <= 72 * 30 + 1, "no more frames than one a thirtieth of a second of that clock")
    check(page.evaluate("tuscabi.pictures.at(-2)[1] < 72 && tuscabi.pictures.at(-1)[2] >= 72 - 0.07"),
          "the last picture shown is below 72 s, and the sound was heard to 72 s when it ended")
    page.click(480, 270)
    page.wait_for("tuscabi.state === 'playing' && tuscabi.frames > 0", timeout=10)
    check(page.evaluate("tuscabi.audio.state") == "running", "and it plays again")


def start(url, browser, capture):
    page = browser.page(1280, 720)
    page.before_scripts("""window.lines = [];
        new MutationObserver(() => {
            const line = document.getElementById('line');
            if (line && line.textContent !== lines[lines.length - 1]) lines.push(line.textContent);
        }).observe(document, {subtree: true, childList: true, characterData: true});""")
    page.open(url + "index.html")
    page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
    lines = [line for line in page.evaluate("lines") if line]
    check(lines[:1] == ["Making the soundtrack\u2026"], "while the soundtrack is made, a line says so: %s" % lines)
    shown = page.evaluate("[...document.querySelectorAll('main > :not(noscript)')]"
                          ".filter(e => getComputedStyle(e).display !== 'none').map(e => e.textContent)")
    check(len(shown) == 4 and shown[0] == "Tuscabi" and "1:12" in shown[1] and "YUTOSHA" in shown[1]
          and "Click" in shown[2] and "sound" in shown[3], "the title, length and credit, invitation, sound: %s" % shown)

    poster = page.evaluate("document.body.dataset.poster")
    native = native_frame(capture, poster)
    pixels = canvas_pixels(page)
    difference = first_difference(native, lambda x, y: tuple(pixels[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 3]),
                                  WIDTH, HEIGHT)
    check(difference is None, "the canvas holds the native frame at %s s (%s)" % (poster, difference or "identical"))
    behind = page.evaluate("""(() => {
        const canvas = document.querySelector('canvas'), box = canvas.getBoundingClientRect();
        return [getComputedStyle(canvas).display, box.left, box.top, box.width, box.height,
                document.elementFromPoint(640, 100) !== canvas];
    })()""")
    check(behind == ["block", 0, 0, 1280, 720, True], "the poster fills the letterbox, under the text: %s" % behind)

    tags = page.evaluate("Object.fromEntries([...document.querySelectorAll('meta[property], meta[name]')]"
                         ".map(m => [m.getAttribute('property') || m.name, m.content]))")
    check(tags.get("og:image") == "poster.png" and tags.get("twitter:image") == "poster.png"
          and tags.get("twitter:card") == "summary_large_image" and tags.get("og:title") == "Tuscabi"
          and "YUTOSHA" in tags.get("og:description", ""), "link-preview tags name the poster: %s" % tags)
    check(page.evaluate("document.querySelector('link[rel=icon]').href.startsWith('data:image/svg+xml,')"),
          "the favicon is inline: no request for one")
    with urllib.request.urlopen(url + "poster.png") as response:
        width, height, at = png_pixels(response.read())
    difference = first_difference(native, at, WIDTH, HEIGHT)
    check((width, height) == (WIDTH, HEIGHT) and difference is None,
          "poster.png is the native frame at %s s (%s)" % (poster, difference or "identical"))
    shots = os.environ.get("TUSCABI_SHOTS")
    if shots:
        with open(os.path.join(shots, "ready.png"), "wb") as f:
            f.write(page.screenshot())


def sync(url, browser, capture):
    page = browser.page(WIDTH, HEIGHT)
    page.before_scripts(output_sync.SAMPLER)
    page.open(url + "index.html")
    page.wait_for("window.tuscabi && tuscabi.state === 'ready'", timeout=120)
    page.click(480, 270)
    page.wait_for("tuscabi.state === 'playing' && tuscabi.frames > 0", timeout=10)
    time.sleep(10)
    f = output_sync.figures(page)
    print("       " + output_sync.describe(f))
    check(page.evaluate("tuscabi.state") == "playing", "still playing after 10 s")
    check(f["each"] == 2 if abs(f["refresh"] - 1000 / 60) < 0.5 else f["each"] >= 1,
          "at %.2f ms a refresh, a new picture every %d refreshes" % (f["refresh"], f["each"]))
    check(len(f["lags"]) > 200 and abs(f["median"]) <= 4 and f["abs_p95"] <= 20,
          "the sound is with the picture: behind it by %+.2f ms (median), |%.2f| ms (95th)" % (f["median"], f["abs_p95"]))
    check(f["held_each"] >= 0.85 and f["fewer"] == 0,
          "%.1f%% of the pictures after the first second held exactly %d refreshes, none fewer"
          % (100 * f["held_each"], f["each"]))
    check(f["backwards"] == 0, "t never goes back")


def unsupported(url, browser, capture):
    cases = [  # injected before the page's scripts, query, state, line
        ("delete window.WebAssembly;", "", "unsupported", "This browser cannot play Tuscabi: it has no WebAssembly."),
        ("delete window.AudioContext; delete window.webkitAudioContext;", "", "unsupported",
         "This browser cannot play Tuscabi: it has no Web Audio."),
        ("delete window.Worker;", "", "unsupported", "This browser cannot play Tuscabi: it has no Web Workers."),
        ("delete window.WebAssembly;", "?t=5", "unsupported", "This browser cannot play Tuscabi: it has no WebAssembly."),
        ("delete window.AudioContext; delete window.webkitAudioContext;", "?t=5", "still", ""),
    ]
    for removed, query, expected_state, expected_line in cases:
        page = browser.page(WIDTH, HEIGHT)
        page.before_scripts(removed)
        page.open(url + "index.html" + query)
        page.wait_for("window.tuscabi && tuscabi.state !== 'loading'")
        shown = page.evaluate("[tuscabi.state, document.getElementById('line').textContent]")
        check(shown == [expected_state, expected_line], "%s%s: %s" % (removed, query, shown))


CASES = {f.__name__: f for f in (stills, start, soundtrack, play, end, sync, unsupported)}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, folder, capture = sys.argv[1:]
    if not os.path.exists(os.path.join(folder, "index.html")):
        print("skipped: no web build in %s (cmake --preset web && cmake --build --preset web)" % folder)
        return 77
    with site(folder) as url, chromium() as browser:
        CASES[case](url, browser, capture)
    print("%d failed" % check.failures if check.failures else "all held")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
