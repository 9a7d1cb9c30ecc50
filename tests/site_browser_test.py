#!/usr/bin/env python3
"""The site of the sample list in a real browser.

Compiles examples/INTERRUP.LST, writes its site with WRITER (called as
WRITER -l LIST -i INDEX --html DIR), opens index.html from disk in headless
Chromium and, through the DevTools protocol on a pipe, types into the search
box, takes the chosen topic, follows SeeAlso and table links by clicking
them and reads the headings it lands on.

Where Chromium is missing or cannot start, the test says so and exits 77,
which CTest counts as skipped.

usage: site_browser_test.py VELDIX WRITER EXAMPLES [--screenshot PNG]
"""

import argparse
import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT_SECONDS = 60


class Skip(Exception):
    pass


class Browser:
    """Chromium driven over --remote-debugging-pipe: JSON messages ended by
    a NUL byte, commands on its fd 3, answers and events on its fd 4."""

    def __init__(self, binary, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [binary, "--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--mute-audio",
                "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "--window-size=1100,900", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # the sandbox refuses to run as root

        def wire():
            # Move both ends clear of 3 and 4 first, so that neither is
            # overwritten; dup2 makes the copies survive exec.
            reads = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            writes = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(reads, 3)
            os.dup2(writes, 4)

        self.log = open(os.path.join(profile, "..", "chromium.log"), "wb")
        try:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                            stdout=self.log, stderr=self.log,
                                            preexec_fn=wire, close_fds=False)
        except OSError as e:
            raise Skip("cannot start %s: %s" % (binary, e))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        self.session = None

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self.log.close()

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=True, timeout=WAIT_SECONDS):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, what):
        """Polls until the expression is truthy; a page that is loading may
        have no context for a moment."""
        deadline = time.monotonic() + WAIT_SECONDS
        last = None
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression)
                if value:
                    return value
                last = value
            except RuntimeError as e:
                last = str(e)
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s (last: %r)" % (what, last))

    def press(self, key, code, key_code, text=None):
        params = {"type": "keyDown", "key": key, "code": code,
                  "windowsVirtualKeyCode": key_code}
        if text is not None:
            params["text"] = text
        self.send("Input.dispatchKeyEvent", params)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": key_code})

    def type_text(self, text):
        for c in text:
            self.send("Input.dispatchKeyEvent",
                      {"type": "keyDown", "key": c, "text": c, "unmodifiedText": c})
            self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": c})

    def click(self, selector_js):
        """Clicks the middle of the element the expression gives, as a user
        would: the mouse moves there, presses and lets go."""
        box = self.evaluate(
            "(function(){var e=%s; if(!e) return null; e.scrollIntoView({block:'center'});"
            "var r=e.getBoundingClientRect(); return [r.left+r.width/2, r.top+r.height/2];})()"
            % selector_js)
        if not box:
            raise AssertionError("nothing to click: " + selector_js)
        x, y = box
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            params = {"type": kind, "x": x, "y": y}
            if kind != "mouseMoved":
                params.update({"button": "left", "clickCount": 1})
            self.send("Input.dispatchMouseEvent", params)

    def exceptions(self):
        found = []
        for event in self.events:
            if event.get("method") == "Runtime.exceptionThrown":
                found.append(event["params"]["exceptionDetails"].get("text", "?"))
            if event.get("method") == "Log.entryAdded":
                entry = event["params"]["entry"]
                if entry.get("level") == "error":
                    found.append(entry.get("text", "?"))
        return found


def find_chromium():
    given = os.environ.get("VELDIX_CHROMIUM")
    if given:
        return given
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


# A list with the references of running text that the samples lack.
RUNNING_TEXT = [
    "Interrupt List\tRelease 1",
    "A list of running text.",
    "--------D-2144------------------------------------------------------",
    "INT 21 - DOS 2+ - IOCTL",
    "\tAH = 44h",
    "--------D-214402----------------------------------------------------",
    "INT 21 - DOS 2+ - IOCTL - READ FROM CHARACTER DEVICE CONTROL CHANNEL",
    "\tAX = 4402h",
    "--------D-214C------------------------------------------------------",
    "INT 21 - DOS 2+ - TERMINATE WITH RETURN CODE",
    "\tAH = 4Ch",
    "Note:\tthe usual way out (see AX=4402h\"DOS 2+\") and INT 21/AH=44h;",
    "\tsee also AH=44h",
]


def compile_list(veldix, work):
    compiled = subprocess.run([veldix], cwd=work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if compiled.returncode != 0 or not os.path.exists(os.path.join(work, "INTERRUP.IDX")):
        raise AssertionError("veldix failed: " + compiled.stdout.decode(errors="replace"))


def write_site(veldix, writer, examples, work, lines=None):
    os.makedirs(work, exist_ok=True)
    if lines is None:
        shutil.copy(os.path.join(examples, "INTERRUP.LST"), work)
    else:
        with open(os.path.join(work, "INTERRUP.LST"), "wb") as out:
            out.write("".join(line + "\r\n" for line in lines).encode())
    compile_list(veldix, work)
    site = os.path.join(work, "site")
    written = subprocess.run([writer, "-l", "INTERRUP.LST", "-i", "INTERRUP.IDX",
                              "--html", site], cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if written.returncode != 0:
        raise AssertionError("writing the site failed: " +
                             written.stdout.decode(errors="replace"))
    return site


def heading_at_hash(browser):
    return browser.wait_for(
        "(function(){var e=document.getElementById(decodeURIComponent(location.hash.slice(1)));"
        "return e ? e.textContent : null;})()", "the heading of " + "the target")


def check(browser, site, screenshot):
    index_url = "file://" + os.path.join(site, "index.html")
    target = browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
    attached = browser.send("Target.attachToTarget",
                            {"targetId": target["targetId"], "flatten": True}, session=False)
    browser.session = attached["sessionId"]
    for domain in ("Page.enable", "Runtime.enable", "Log.enable"):
        browser.send(domain)
    browser.send("Page.navigate", {"url": index_url})
    browser.wait_for("document.readyState === 'complete' && window.veldixSearch",
                     "index.html and its search script")

    # Search: typing finds the words, the title's first; Enter goes to the
    # first answer.
    browser.evaluate("document.getElementById('search').focus()")
    browser.type_text("set device")
    wanted = "21/44/01 \u2014 INT 21 - DOS 2+ - IOCTL - SET DEVICE INFORMATION"
    browser.wait_for(
        "(function(){var a=document.querySelector('#search-results a');"
        "return a && a.textContent === %s;})()" % json.dumps(wanted),
        "the answers to 'set device'")
    browser.press("Enter", "Enter", 13, "\r")
    browser.wait_for("location.href.endsWith('/int-21.html#21-44-01') &&"
                     " document.readyState === 'complete'", "the chosen topic's page")
    heading = heading_at_hash(browser)
    if heading != wanted:
        raise AssertionError("the search lands on %r" % heading)

    # A SeeAlso link on the same page.
    browser.click("[].find.call(document.getElementById('21-44-01').nextElementSibling"
                  ".querySelectorAll('a'),"
                  "function(a){return a.textContent === 'AX=4400h';})")
    browser.wait_for("location.hash === '#21-44-00'", "the SeeAlso target")
    heading = heading_at_hash(browser)
    if heading != "21/44/00 \u2014 INT 21 - DOS 2+ - IOCTL - GET DEVICE INFORMATION":
        raise AssertionError("the SeeAlso link lands on %r" % heading)

    # A SeeAlso link to another interrupt's page, and a table link.
    browser.click("document.querySelector('a[rel=prev]')")
    browser.wait_for("location.href.endsWith('/int-20.html') &&"
                     " document.readyState === 'complete'", "the previous page")
    browser.send("Page.navigate", {"url": "file://" + os.path.join(site, "int-05.html")})
    browser.wait_for("location.href.endsWith('/int-05.html') &&"
                     " document.readyState === 'complete'", "int-05.html")
    browser.click("[].find.call(document.querySelectorAll('pre a'),"
                  "function(a){return a.textContent === 'INT 17/AH=00h';})")
    browser.wait_for("location.href.endsWith('/int-17.html#17-00') &&"
                     " document.readyState === 'complete'", "the page of INT 17")
    heading = heading_at_hash(browser)
    if not heading.startswith("17/00 \u2014 INT 17 - "):
        raise AssertionError("the link to INT 17/AH=00h lands on %r" % heading)
    browser.send("Page.navigate", {"url": "file://" + os.path.join(site, "int-10.html")})
    browser.wait_for("location.href.endsWith('/int-10.html') &&"
                     " document.readyState === 'complete'", "int-10.html")
    browser.click("[].find.call(document.querySelectorAll('pre a'),"
                  "function(a){return a.textContent === '#0002';})")
    browser.wait_for("location.hash === '#t0002'", "the table link")
    line = browser.evaluate("(function(){var n=document.getElementById('t0002');"
                            "while(n && n.textContent === '') n=n.nextSibling;"
                            "return n && n.textContent.split('\\n')[0];})()")
    if line != "(Table 0002)":
        raise AssertionError("the table anchor stands before %r" % line)

    # The stylesheet loads from disk: list text in monospace, 80 columns, a
    # dark scheme when asked for.
    font = browser.evaluate("getComputedStyle(document.querySelector('pre.list')).fontFamily")
    if "monospace" not in font:
        raise AssertionError("list text is in %r" % font)
    columns = browser.evaluate(
        "(function(){var p=document.querySelector('pre.list:not(.sep)'), s=document.createElement('span');"
        "s.textContent='0000000000'; p.appendChild(s); var w=s.getBoundingClientRect().width/10;"
        "p.removeChild(s); var c=getComputedStyle(p);"
        "return Math.round((p.clientWidth-parseFloat(c.paddingLeft)-parseFloat(c.paddingRight))/w);})()")
    if columns != 80:
        raise AssertionError("the list column is %r characters wide" % columns)
    light = browser.evaluate("getComputedStyle(document.body).backgroundColor")
    browser.send("Emulation.setEmulatedMedia",
                 {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    dark = browser.evaluate("getComputedStyle(document.body).backgroundColor")
    if light == dark:
        raise AssertionError("no dark scheme: the background stays %s" % light)

    browser.send("Emulation.setEmulatedMedia",
                 {"features": [{"name": "prefers-color-scheme", "value": "light"}]})
    check_front_page(browser, site)
    check_back_link_and_keys(browser, site)
    check_narrow_and_print(browser, site)

    if screenshot:
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 1100, "height": 900, "deviceScaleFactor": 1, "mobile": False})
        open_page(browser, site, "index.html")
        shot = browser.send("Page.captureScreenshot", {"format": "png"})
        with open(screenshot, "wb") as out:
            out.write(base64.b64decode(shot["data"]))

    problems = browser.exceptions()
    if problems:
        raise AssertionError("the pages reported errors: %r" % problems)


def open_page(browser, site, page):
    browser.send("Page.navigate", {"url": "file://" + os.path.join(site, page)})
    name = page.split("#")[0]
    browser.wait_for("location.pathname.endsWith('/%s') && document.readyState === 'complete'"
                     % name, page)


def check_front_page(browser, site):
    """The front page shows the list's title, not a path, and its front
    matter; the page's title is the list's too."""
    open_page(browser, site, "index.html")
    title = "Interrupt List  Release 7   Last change 2/9/26"
    shown = browser.evaluate("document.querySelector('h1').textContent")
    # A browser folds the blanks of a page's title.
    if shown != title or browser.evaluate("document.title") != " ".join(title.split()):
        raise AssertionError("the front page is titled %r (%r)"
                             % (shown, browser.evaluate("document.title")))
    if not browser.evaluate("document.querySelector('main pre.list').textContent"
                            ".indexOf('Category letters used') >= 0"):
        raise AssertionError("the front matter is not on the front page")


def check_back_link_and_keys(browser, site):
    """A back-link lands on the topic that refers; j and k move from topic
    to topic."""
    open_page(browser, site, "int-21.html#21-25")
    browser.click("[].find.call(document.querySelectorAll('p.refs a'),"
                  "function(a){return a.textContent === '21/35';})")
    browser.wait_for("location.hash === '#21-35'", "the back-link's target")
    heading = heading_at_hash(browser)
    if not heading.startswith("21/35 \u2014 INT 21 - DOS 2+ - GET INTERRUPT VECTOR"):
        raise AssertionError("the back-link lands on %r" % heading)
    if not browser.evaluate("[].some.call(document.getElementById('21-35').parentNode.querySelectorAll('pre a'),"
                            "function(a){return a.getAttribute('href') === '#21-25';})"):
        raise AssertionError("21/35 does not link to 21/25, which names it as a referrer")
    browser.evaluate("document.activeElement.blur()")
    browser.press("j", "KeyJ", 74, "j")
    browser.wait_for("location.hash === '#21-3D'", "the next topic after j")
    browser.press("k", "KeyK", 75, "k")
    browser.wait_for("location.hash === '#21-35'", "the previous topic after k")


# Elements past the window's right edge, leaving out what a text block that
# scrolls inside itself clips.
OVERFLOW = """(function(){
  var out = [];
  var all = document.querySelectorAll('body *');
  for (var i = 0; i < all.length; i++) {
    var e = all[i];
    var clip = e.parentElement && e.parentElement.closest('pre');
    if (clip && getComputedStyle(clip).overflowX !== 'visible') continue;
    var r = e.getBoundingClientRect();
    if (r.width > 0 && r.right > window.innerWidth + 0.5)
      out.push(e.tagName + '.' + e.className + ' ' + Math.round(r.right));
  }
  if (document.documentElement.scrollWidth > window.innerWidth)
    out.push('the page scrolls sideways: ' + document.documentElement.scrollWidth);
  return out.slice(0, 5);
})()"""


def check_narrow_and_print(browser, site):
    """At 390 px nothing runs past the window's edge; printed at 700 px no
    text block is cut, and neither search nor navigation shows."""
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": 390, "height": 800, "deviceScaleFactor": 1, "mobile": True})
    for page in ("int-21.html", "index.html", "tables.html", "sections.html"):
        open_page(browser, site, page)
        past = browser.evaluate(OVERFLOW)
        if past:
            raise AssertionError("at 390 px on %s: %r" % (page, past))
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": 700, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    browser.send("Emulation.setEmulatedMedia", {"media": "print"})
    try:
        open_page(browser, site, "int-21.html")
        cut = browser.evaluate(
            "[].filter.call(document.querySelectorAll('pre.list'),"
            "function(p){return p.scrollWidth > p.clientWidth;}).length")
        blocks = browser.evaluate("document.querySelectorAll('pre.list').length")
        if cut or not blocks:
            raise AssertionError("printed at 700 px, %r of %r text blocks are cut"
                                 % (cut, blocks))
        shown = browser.evaluate(
            "[].filter.call(document.querySelectorAll('#search, nav, header, footer'),"
            "function(e){return e.getClientRects().length > 0;}).map("
            "function(e){return e.tagName + '#' + e.id + '.' + e.className;})")
        if shown:
            raise AssertionError("printed, these still show: %r" % shown)
    finally:
        browser.send("Emulation.setEmulatedMedia", {"media": ""})
        browser.send("Emulation.clearDeviceMetricsOverride")


def check_running_text(browser, site):
    """A "(see ...)" in running text, and INT NN/REG=VALUE, land on their
    topics."""
    open_page(browser, site, "int-21.html")
    browser.click("[].find.call(document.querySelectorAll('pre a'),"
                  "function(a){return a.textContent === 'AX=4402h\"DOS 2+\"';})")
    browser.wait_for("location.hash === '#21-44-02'", "the (see ...) target")
    heading = heading_at_hash(browser)
    if not heading.startswith("21/44/02 \u2014 INT 21 - DOS 2+ - IOCTL - READ"):
        raise AssertionError("the (see ...) link lands on %r" % heading)
    links = browser.evaluate("[].map.call(document.querySelectorAll('pre a'),"
                             "function(a){return a.textContent + ' ' + a.getAttribute('href');})")
    for wanted in ("INT 21/AH=44h #21-44", "AH=44h #21-44"):
        if wanted not in links:
            raise AssertionError("no link %r among %r" % (wanted, links))


def check_table_index(browser, site):
    """The table index finds a five-digit table, by its own digits."""
    open_page(browser, site, "tables.html")
    browser.click("[].find.call(document.querySelectorAll('ul.tables a'),"
                  "function(a){return a.textContent === '#01679';})")
    browser.wait_for("location.hash === '#t01679' && document.readyState === 'complete'",
                     "the table from the index")
    line = browser.evaluate("document.getElementById('t01679').parentNode.textContent"
                            ".indexOf('(Table 01679)') >= 0")
    if not line:
        raise AssertionError("#t01679 is not on the table's lines")
    open_page(browser, site, "int-10.html#t1679")
    if not browser.evaluate("document.getElementById('t1679') !== null"):
        raise AssertionError("the four-digit spelling #t1679 lands nowhere")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("veldix")
    parser.add_argument("writer")
    parser.add_argument("examples")
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    chromium = find_chromium()
    if chromium is None:
        print("SKIPPED: no Chromium found (install the chromium package)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="site_browser_test.") as work:
        veldix = os.path.abspath(args.veldix)
        writer = os.path.abspath(args.writer)
        examples = os.path.abspath(args.examples)
        site = write_site(veldix, writer, examples, os.path.join(work, "sample"))
        five = write_site(veldix, writer, os.path.join(examples, "five-digit"),
                          os.path.join(work, "five"))
        running = write_site(veldix, writer, examples, os.path.join(work, "running"),
                             RUNNING_TEXT)
        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        browser = Browser(chromium, profile)
        try:
            try:
                browser.send("Browser.getVersion", session=False, timeout=30)
            except (EOFError, TimeoutError, BrokenPipeError) as e:
                browser.close()
                with open(os.path.join(work, "chromium.log"), "rb") as log:
                    tail = log.read()[-2000:].decode(errors="replace")
                print("SKIPPED: Chromium cannot run here (%s):\n%s" % (e, tail))
                return SKIP
            check(browser, site, args.screenshot)
            check_running_text(browser, running)
            check_table_index(browser, five)
        finally:
            browser.close()
    print("ok: search, links in SeeAlso and running text, back-links, the table index,"
          " keys, phone width and print work in Chromium")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Skip as e:
        print("SKIPPED: %s" % e)
        sys.exit(SKIP)
