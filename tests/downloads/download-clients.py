#!/usr/bin/env python3
"""Real download clients fetch the address list against a stand-in decoder on 127.0.0.1.

    download-clients.py BIN_DIR

The real Markhaul runs on groups whose names hold the bytes a URL treats specially; then wget,
curl and aria2c each fetch actuallist.txt. Each address must reach the decoder exactly once per
client, and its query, percent-decoded, must give back the group name, "/" and the article
number as processed.txt gives them. Exits 77 (skipped) when a client, Xvfb or iconv is missing.
"""
import collections
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ARTICLES = 2
# Group names as the catalogue stores them (any byte but CR and NUL).
GROUP_NAMES = [
    b"alt.with space",
    b"alt.question?mark",
    b"alt.amp&ersand=1",
    b"alt.hash#tag",
    b"alt.percent%41%zz",  # decoded twice, %41 would turn into "A"
    b"alt.plus+sign",
    b"alt.slash/inside",
    b"alt.dots/../up",  # a client that normalised the query as a path would drop a part
    b"alt.back\\slash",
    b"alt.quotes\"double'single",
    b"alt.<angle>",
    b"alt.tab\there",
    b"alt.semi;comma,",
    b"alt.caf\xe9",  # Windows-1252
]
CLIENT_DEADLINE = 60
MARKHAUL_DEADLINE = 60


class Failure(Exception):
    pass


class Decoder(http.server.BaseHTTPRequestHandler):
    """Answers every GET with a small body and logs the request target exactly as received."""

    # Kept-alive connections, which clients reuse; a 1.0 server closing them races the next request.
    protocol_version = "HTTP/1.1"
    log = []
    lock = threading.Lock()

    def do_GET(self):
        with Decoder.lock:
            Decoder.log.append((self.headers.get("User-Agent", ""), self.path))
        body = b"article\n"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

    @classmethod
    def take(cls):
        with cls.lock:
            taken, cls.log = cls.log, []
        return taken


def server_log(requests):
    return "\n".join(f"  {agent!r} {path!r}" for agent, path in requests) or "  (no request)"


def run(args, deadline, what, **kwargs):
    """(status, output). The output goes through a file: the clipboard keeper that Markhaul leaves
    behind must not hold a pipe of ours open."""
    with tempfile.TemporaryFile() as out:
        try:
            status = subprocess.run(args, timeout=deadline, stdout=out, stderr=subprocess.STDOUT, **kwargs).returncode
        except subprocess.TimeoutExpired:
            status = None
        out.seek(0)
        output = out.read().decode(errors="replace")
    if status is None:
        raise Failure(f"{what} still ran after {deadline} s; its output: {output}\n"
                      f"the decoder's log:\n{server_log(Decoder.take())}")
    return status, output


def start_xvfb(tmp):
    """A private X server; Markhaul's clipboard keeper stays on it, not on a shared display."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(tmp, "xvfb.log"), "wb"))
    os.close(write_end)
    deadline = time.monotonic() + 10
    number = b""
    os.set_blocking(read_end, False)
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or xvfb.poll() is not None:
            raise Failure("Xvfb did not start within 10 s")
        try:
            number += os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def journal_entries(processed):
    """(group, number) of each line of the last run's section of processed.txt."""
    section = processed.split(b"*" * 58 + b"\r\n")[-1]
    entries = []
    for line in section.split(b"\r\n"):
        if line:
            group, number, _ = line.split(b" : ", 2)
            entries.append((group, number))
    return entries


def curl_config(addresses, out_dir):
    def quoted(text):
        return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'

    lines = ["globoff", "fail", "silent", "show-error", "noproxy = \"*\"", f"max-time = {CLIENT_DEADLINE // 2}"]
    for i, address in enumerate(addresses):
        lines += [f"url = {quoted(address)}", f"output = {quoted(os.path.join(out_dir, str(i)))}"]
    return "\n".join(lines) + "\n"


def main():
    bin_dir = os.path.realpath(sys.argv[1])
    for tool in ("wget", "curl", "aria2c", "Xvfb"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (scripts/setup.sh)")
            return 77

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Decoder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    tmp = tempfile.mkdtemp(prefix="markhaul-downloads.")
    xvfb = None
    try:
        work = os.path.join(tmp, "work")
        os.mkdir(work)
        subprocess.run([os.path.join(bin_dir, "markhaul-fixture"), "groups", os.path.join(work, "data"), str(ARTICLES),
                        *GROUP_NAMES], check=True, timeout=30)
        with open(os.path.join(work, "Markhaul.ini"), "wb") as f:
            f.write(b"data\r\n")

        xvfb, display = start_xvfb(tmp)
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
               and not k.lower().endswith("_proxy")}
        env.update(DISPLAY=display, MARKHAUL_DECODE_SERVICE_BASE=base)
        status, output = run([os.path.join(bin_dir, "Markhaul")], MARKHAUL_DEADLINE, "Markhaul", cwd=work, env=env)
        if status != 0:
            raise Failure(f"Markhaul exited with status {status}: {output}")

        listed = open(os.path.join(work, "actuallist.txt"), "rb").read().decode("ascii").split("\r\n")
        addresses = [a for a in listed if a]
        entries = journal_entries(open(os.path.join(work, "processed.txt"), "rb").read())
        expected = sorted(g + b"/" + n for g, n in entries)
        made = sorted(g + b"/" + str(n).encode() for g in GROUP_NAMES for n in range(1, ARTICLES + 1))
        if expected != made:
            raise Failure(f"the journal lists {expected!r}, not the fixture's articles {made!r}")
        if len(addresses) != len(entries):
            raise Failure(f"{len(addresses)} addresses for {len(entries)} journal lines")
        prefix = base + "/news-bin/wwwdecode?"
        if not all(a.startswith(prefix) for a in addresses):
            raise Failure(f"an address does not start with {prefix}: {addresses!r}")
        # A decoder that reads the raw query relies on '+' staying a plus, not a blank.
        plus = [a for a in addresses if "alt.plus" in a]
        if len(plus) != ARTICLES or not all("alt.plus+sign/" in a for a in plus):
            raise Failure(f"the '+' group's addresses are {plus!r}")

        downloads = os.path.join(tmp, "downloads")
        list_file = os.path.join(work, "actuallist.txt")
        config = os.path.join(tmp, "curl.config")
        with open(config, "w") as f:
            f.write(curl_config(addresses, downloads))
        clients = {
            "wget": ["wget", "--no-config", "--no-proxy", "-q", "--tries=1", f"--timeout={CLIENT_DEADLINE // 2}",
                     "-i", list_file, "-O", os.path.join(downloads, "wget.out")],
            "curl": ["curl", "-q", "--config", config],
            # One at a time: every address saves to the same name, which aria2c renames.
            "aria2c": ["aria2c", "--no-conf", "--all-proxy=", "-j1", "--max-tries=1",
                       f"--timeout={CLIENT_DEADLINE // 2}", "--console-log-level=error", "--summary-interval=0",
                       "--download-result=hide", "-d", downloads, "-i", list_file],
        }
        problems = []
        for client, args in clients.items():
            shutil.rmtree(downloads, ignore_errors=True)
            os.mkdir(downloads)
            Decoder.take()
            found = len(problems)
            status, output = run(args, CLIENT_DEADLINE, client, env=env)
            requests = Decoder.take()
            if status != 0:
                problems.append(f"{client} exited with status {status}: {output}")
            sent = collections.Counter(path for _, path in requests)
            wanted = collections.Counter(a[len(base):] for a in addresses)
            if sent != wanted:
                problems.append(f"{client} did not request each address exactly once; the decoder's log:\n"
                                f"{server_log(requests)}\nmissing: {sorted((wanted - sent).elements())!r}\n"
                                f"extra: {sorted((sent - wanted).elements())!r}")
            queries = sorted(urllib.parse.unquote_to_bytes(path.split("?", 1)[1]) for path in sent.elements()
                             if "?" in path)
            if queries != expected:
                problems.append(f"{client}'s decoded queries {queries!r} are not the journal's {expected!r}")
            print(f"{client}: {len(requests)} requests,", "as listed" if len(problems) == found else "FAILED")
        if problems:
            raise Failure("\n".join(problems))
        print(f"every client fetched each of the {len(addresses)} addresses once, queries as in the journal")
        return 0
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        server.shutdown()
        if xvfb:
            xvfb.terminate()
            try:
                xvfb.wait(10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
