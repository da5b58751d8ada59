"""A served folder and a headless Chromium driven over the DevTools protocol, standard library only.

    with site(folder) as url, chromium() as browser:
        page = browser.page(960, 540)                 # a tab with that viewport, 1 device pixel a pixel
        page.before_scripts("delete window.WebAssembly")
        page.open(url + "index.html?t=5")
        page.wait_for("tuscabi.state === 'still'")
        page.evaluate("document.title")

The folder is served by Python's http.server on 127.0.0.1 at a free port. Chromium speaks the protocol
over the pipe pair of --remote-debugging-pipe (its fds 3 and 4: JSON messages ending in a zero byte),
so no websocket and no port of its own. Run as root it needs --no-sandbox; the background-networking
flags keep it from calling out of a machine with no network.
"""

import base64
import contextlib
import fcntl
import functools
import http.server
import json
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time


@contextlib.contextmanager
def site(folder):
    """The folder served on a free port of 127.0.0.1; yields its address, ending in '/'."""
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Failure(Exception):
    pass


FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--mute-audio", "--remote-debugging-pipe",
]


@contextlib.contextmanager
def chromium(executable=os.environ.get("CHROMIUM", "/usr/bin/chromium")):
    profile = tempfile.mkdtemp(prefix="tuscabi-chromium-")
    commands_read, commands_write = os.pipe()
    events_read, events_write = os.pipe()

    def wire():  # in the child: its fds 3 and 4 are the pipe ends, kept across exec
        inbound = fcntl.fcntl(commands_read, fcntl.F_DUPFD, 10)
        outbound = fcntl.fcntl(events_write, fcntl.F_DUPFD, 10)
        os.dup2(inbound, 3)
        os.dup2(outbound, 4)
        os.close(inbound)
        os.close(outbound)

    log = open(os.path.join(profile, "chromium.log"), "wb")
    process = subprocess.Popen([executable, *FLAGS, "--user-data-dir=" + profile, "about:blank"],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               preexec_fn=wire, close_fds=False)
    os.close(commands_read)
    os.close(events_write)
    browser = Browser(commands_write, events_read)
    try:
        yield browser
    finally:
        with contextlib.suppress(Exception):
            browser.send("Browser.close", timeout=5)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        os.close(commands_write)
        os.close(events_read)
        log.close()
        shutil.rmtree(profile, ignore_errors=True)


class Browser:
    def __init__(self, write_fd, read_fd):
        self.write_fd, self.read_fd = write_fd, read_fd
        self.pending = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.write_fd, data):]
        deadline = time.monotonic() + timeout
        while True:
            reply = self.receive(deadline)
            if reply is None:
                raise Failure("no answer to %s within %d s" % (method, timeout))
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def receive(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.read_fd], [], [], left)[0]:
                return None
            chunk = os.read(self.read_fd, 1 << 20)
            if not chunk:
                raise Failure("Chromium closed the pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def page(self, width, height):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        page.send("Page.enable")
        page.send("Page.bringToFront")
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        return page


class Page:
    def __init__(self, browser, session):
        self.browser, self.session = browser, session

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def before_scripts(self, source):
        """Runs source in every document this page opens, before the document's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def open(self, url):
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression (a promise is awaited), as JSON."""
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise Failure("%s: %s" % (expression, details.get("exception", {}).get("description", details.get("text"))))
        return result["result"].get("value")

    def wait_for(self, condition, timeout=60):
        """Polls a JavaScript condition until it holds; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            with contextlib.suppress(Failure):  # the document may be between two navigations
                if self.evaluate(condition):
                    return
            if time.monotonic() > deadline:
                raise Failure("still not true after %d s: %s (state %r)"
                              % (timeout, condition, self.evaluate("window.tuscabi && tuscabi.state")))
            time.sleep(0.05)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def press(self, key, code, key_code):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": key_code})

    def screenshot(self):
        """The viewport as PNG bytes."""
        return base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
