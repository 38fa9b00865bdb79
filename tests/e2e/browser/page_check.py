#!/usr/bin/env python3
"""Opens a report page in headless Chromium through ChromeDriver's WebDriver
protocol and prints what the end-to-end tests hold it to, one fact a line:

    rows N            the scene table's rows
    table_images N    the images in those rows
    class_images N    the images of the classes section
    bands N           the timeline's bands
    marks N           the keyframe links over the plot
    band_tip TEXT     what the second band shows when focused (empty: nothing)
    focused_overflow N   pixels the page is wider than the window then
    band_target ID    the row its link leads to
    mark_target ID    the row the first keyframe's link leads to
    loaded N          images that loaded, of those scrolled to
    overflow N        pixels the page is wider than the window (its layout
                      viewport: an emulated phone's window widens to its page)
    console_error MESSAGE   for each error the browser's console shows
    request URL       for each request outside the page's folder

and writes a screenshot of the window. Only the standard library is used,
so that the tests need Chromium, its driver and Python alone.
Exits 2, with a line saying why, when the browser cannot be driven."""

import argparse
import base64
import json
import os
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request


def call(port, method, path, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return json.loads(answer.read() or b"{}").get("value")
    except urllib.error.HTTPError as error:
        raise RuntimeError(f"{method} {path}: {error.read().decode(errors='replace')[:400]}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_driver(driver, port):
    process = subprocess.Popen([driver, f"--port={port}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            if call(port, "GET", "/status", timeout=2).get("ready"):
                return process
        except (OSError, RuntimeError):
            pass
        time.sleep(0.1)
    process.kill()
    raise RuntimeError(f"{driver} did not answer on port {port}")


# Scrolls each image into view in turn and waits for it (a lazy image loads
# only near the window), then back to the top; answers how many loaded.
LOAD_ALL = """
const done = arguments[arguments.length - 1];
(async () => {
  for (const img of document.images) {
    img.scrollIntoView();
    if (!img.complete)
      await new Promise(r => { img.addEventListener('load', r); img.addEventListener('error', r); });
  }
  window.scrollTo(0, 0);
  done([...document.images].filter(i => i.complete && i.naturalWidth > 0).length);
})();
"""

# Focuses the timeline's second band, reads its tip as shown, follows the
# band's link and then the first keyframe mark's.
LINKS = """
const band = document.querySelectorAll('.timeline a.band')[1];
band.focus();
const tip = band.querySelector('.tip');
const page = document.documentElement;
const facts = {band_tip: getComputedStyle(tip).display === 'none' ? '' : tip.textContent,
               focused_overflow: Math.max(0, page.scrollWidth - page.clientWidth)};
const target = () => { const t = document.querySelector(':target'); return t ? t.id : ''; };
band.click();
facts.band_target = target();
const mark = document.querySelector('.plot a.mark');
if (mark) { mark.click(); facts.mark_target = target(); }
history.replaceState(null, '', location.pathname);
window.scrollTo(0, 0);
return facts;
"""

COUNTS = """
return {
  rows: document.querySelectorAll('#scenes tbody tr[id^="scene-"]').length,
  table_images: document.querySelectorAll('#scenes tbody img').length,
  class_images: document.querySelectorAll('#classes img').length,
  bands: document.querySelectorAll('.timeline a.band').length,
  marks: document.querySelectorAll('.plot a.mark').length,
  overflow: Math.max(0, document.documentElement.scrollWidth - document.documentElement.clientWidth),
};
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromedriver", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--size", default="1280x900")
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--load-all", action="store_true", help="scroll to every image and wait for it")
    options = parser.parse_args()

    page = os.path.realpath(options.page)
    folder_uri = "file://" + urllib.parse.quote(os.path.dirname(page)) + "/"
    width, height = options.size.split("x")
    port = free_port()
    driver = start_driver(options.chromedriver, port)
    session = None
    try:
        capabilities = {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {
                "binary": options.chromium,
                "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--no-first-run", "--disable-extensions", "--hide-scrollbars",
                         f"--window-size={width},{height}"]},
            "goog:loggingPrefs": {"browser": "ALL", "performance": "ALL"}}}
        # A headless window is at least 500 pixels wide: a phone's width is
        # had as a phone has it, emulated.
        if int(width) < 500:
            capabilities["alwaysMatch"]["goog:chromeOptions"]["mobileEmulation"] = {"deviceMetrics": {
                "width": int(width), "height": int(height), "pixelRatio": 1, "mobile": True, "touch": True}}
        session = call(port, "POST", "/session", {"capabilities": capabilities})["sessionId"]
        call(port, "POST", f"/session/{session}/timeouts", {"script": 60000, "pageLoad": 60000})
        call(port, "POST", f"/session/{session}/url", {"url": "file://" + urllib.parse.quote(page)})
        counts = call(port, "POST", f"/session/{session}/execute/sync", {"script": COUNTS, "args": []})
        links = call(port, "POST", f"/session/{session}/execute/sync", {"script": LINKS, "args": []})
        loaded = None
        if options.load_all:
            loaded = call(port, "POST", f"/session/{session}/execute/async", {"script": LOAD_ALL, "args": []})
        else:
            time.sleep(0.5)  # what the first screen shows loads
        shot = call(port, "GET", f"/session/{session}/screenshot")
        os.makedirs(os.path.dirname(os.path.abspath(options.screenshot)), exist_ok=True)
        with open(options.screenshot, "wb") as out:
            out.write(base64.b64decode(shot))
        browser_log = call(port, "POST", f"/session/{session}/se/log", {"type": "browser"})
        network_log = call(port, "POST", f"/session/{session}/se/log", {"type": "performance"})
    finally:
        if session:
            try:
                call(port, "DELETE", f"/session/{session}", timeout=20)
            except (OSError, RuntimeError):
                pass
        driver.kill()
        driver.wait()

    for name, value in list(counts.items()) + list(links.items()):
        print(name, value)
    if loaded is not None:
        print("loaded", loaded)
    for entry in browser_log:
        if entry.get("level") == "SEVERE":
            print("console_error", entry.get("message", "").replace("\n", " "))
    for entry in network_log:
        message = json.loads(entry["message"])["message"]
        if message.get("method") != "Network.requestWillBeSent":
            continue
        url = message["params"]["request"]["url"]
        if not (url.startswith(folder_uri) or url.startswith("data:")):
            print("request", url)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, KeyError, ValueError) as problem:
        print(f"cannot drive the browser: {problem}")
        sys.exit(2)
