#!/usr/bin/env python3
"""A local stand-in for the framework's XML-RPC server, for development and tests.

It answers "CreateComputerInformation", "LogMessage" and "ReturnUpdateInformation",
listens on 127.0.0.1 only, and can record every POST it receives to a JSON-lines
file. Options make it misbehave on purpose: slow answers, faults, HTTP statuses,
redirects and raw reply bodies. It can also serve installer files to GET requests,
and names their SHA-256 in the update answer. Python standard library only.

Once it listens it prints one line, "listening <address>", and flushes stdout.
"""

import argparse
import base64
import datetime
import hashlib
import json
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

MAX_BODY = 1024 * 1024
RPC_PATHS = ("/", "/RPC2")


def to_json(value):
    if isinstance(value, (bytes, bytearray)):
        return base64.b64encode(bytes(value)).decode("ascii")
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y%m%dT%H:%M:%S")
    if isinstance(value, dict):
        return {k: to_json(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [to_json(v) for v in value]
    return value


def parse_pairs(items, convert):
    """Turns KEY=VALUE options into a dict, VALUE converted by `convert`."""
    result = {}
    for item in items or []:
        key, sep, value = item.partition("=")
        if not sep:
            raise SystemExit(f"expected KEY=VALUE, found {item!r}")
        result[key] = convert(value)
    return result


def parse_code_text(value):
    code, _, text = value.partition(":")
    return int(code), text


class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = RPC_PATHS

    def log_message(self, format, *args):  # noqa: A002 - keeps test output quiet
        if self.server.options.verbose:
            super().log_message(format, *args)

    def send_body(self, status, body, content_type="text/xml", headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("content-length", "0"))
        if length < 0 or length > MAX_BODY:
            return None
        return self.rfile.read(length)

    def do_POST(self):
        options = self.server.options
        body = self.read_body()
        if body is None:
            self.send_body(413, b"Request too large", "text/plain")
            return
        entry = self.server.describe(self.path, self.headers, body)
        self.server.record(entry)
        if self.path in options.redirect:
            code, location = options.redirect[self.path]
            headers = {"Location": self.server.expand(location)} if location else {}
            self.send_body(code, b"", "text/plain", headers)
        elif self.path in options.status:
            self.send_body(options.status[self.path], b"Status page", "text/plain")
        elif self.path in options.raw:
            self.send_body(200, options.raw[self.path])
        elif self.path not in RPC_PATHS and self.path not in options.delay and self.path not in options.fault:
            self.send_body(404, b"No such page", "text/plain")
        else:
            self.send_body(200, self.answer(entry.get("method"), body))

    def do_GET(self):
        options = self.server.options
        if self.path in options.redirect:
            code, location = options.redirect[self.path]
            headers = {"Location": self.server.expand(location)} if location else {}
            self.send_body(code, b"", "text/plain", headers)
        elif self.path in options.status:
            self.send_body(options.status[self.path], b"Status page", "text/plain")
        elif self.path in options.file:
            self.send_file(options.file[self.path], options.stall.get(self.path, 0))
        else:
            self.send_body(404, b"No such file", "text/plain")

    def send_file(self, content, stall):
        """Sends `content`; with `stall`, half of it, a pause, then the rest."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        half = len(content) // 2 if stall else len(content)
        try:
            self.wfile.write(content[:half])
            self.wfile.flush()
            if stall:
                time.sleep(stall)
                self.wfile.write(content[half:])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client went away, as a cancelled download does

    def answer(self, method, body):
        options = self.server.options
        delay = options.delay.get(self.path, options.delay.get(method))
        if delay:
            time.sleep(delay)
        fault = options.fault.get(self.path, options.fault.get(method))
        if fault:
            code, text = fault
            return xmlrpc.client.dumps(xmlrpc.client.Fault(code, text), methodresponse=True).encode("utf-8")
        return self.server._marshaled_dispatch(body, getattr(self, "_dispatch", None), "/")


class Server(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, options):
        super().__init__(("127.0.0.1", options.port), Handler, logRequests=False, allow_none=False)
        self.options = options
        self._lock = threading.Lock()
        self.register_function(lambda *params: True, "CreateComputerInformation")
        self.register_function(lambda *params: True, "LogMessage")
        self.register_function(lambda *params: self.update_answer(), "ReturnUpdateInformation")
        self.scheme = "http"

    def expand(self, text):
        """Replaces "{server}" by this server's own address (scheme, host and port), and
        "{localhost}" by the same address under the host name "localhost", which a
        client takes for another host."""
        if not isinstance(text, str):
            return text
        port = self.server_address[1]
        return (text.replace("{server}", f"{self.scheme}://127.0.0.1:{port}")
                .replace("{localhost}", f"{self.scheme}://localhost:{port}"))

    def update_answer(self):
        """The update struct with "{server}" expanded and, for an offer whose download
        this server serves, the SHA-256 of the file unless the struct names one."""
        answer = {key: self.expand(value) for key, value in self.options.update.items()}
        for offer in ("Free", "Paid"):
            path = urllib.parse.urlsplit(answer.get(offer + "DownloadUrl", "")).path
            digest_key = offer + "DownloadSha256"
            if path in self.options.file and digest_key not in answer and not self.options.no_digest:
                answer[digest_key] = hashlib.sha256(self.options.file[path]).hexdigest()
        return answer

    def describe(self, path, headers, body):
        entry = {
            "path": path,
            "user_agent": headers.get("user-agent", ""),
            "content_type": headers.get("content-type", ""),
            "body_sha256": hashlib.sha256(body).hexdigest(),
        }
        try:
            params, method = xmlrpc.client.loads(body, use_builtin_types=True)
            entry.update(method=method, params=to_json(list(params)), types=[type(p).__name__ for p in params])
        except Exception as error:  # a request we cannot read is recorded, not fatal
            entry.update(method=None, error=str(error))
        return entry

    def record(self, entry):
        if not self.options.record:
            return
        with self._lock, open(self.options.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")


def parse_arguments(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    p.add_argument("--record", help="append one JSON line per POST to this file")
    p.add_argument("--cert", help="PEM certificate chain: serve HTTPS")
    p.add_argument("--key", help="PEM private key of --cert")
    p.add_argument("--delay", action="append", metavar="KEY=SECONDS",
                   help="sleep before answering; KEY is a method name or a path such as /slow")
    p.add_argument("--fault", action="append", metavar="KEY=CODE:TEXT",
                   help="answer with a fault; KEY is a method name or a path such as /fault")
    p.add_argument("--status", action="append", metavar="PATH=CODE", help="answer POSTs to PATH with an HTTP status")
    p.add_argument("--redirect", action="append", metavar="PATH=CODE:LOCATION",
                   help="answer POSTs to PATH with 301/302 and a Location header (none when empty)")
    p.add_argument("--raw", action="append", metavar="PATH=FILE", help="answer POSTs to PATH with the bytes of FILE")
    p.add_argument("--update", metavar="FILE",
                   help='JSON object returned by ReturnUpdateInformation; "{server}" in its texts '
                        "becomes this server's address")
    p.add_argument("--file", action="append", metavar="PATH=FILE",
                   help="answer GETs of PATH with the bytes of FILE (--status and --redirect apply to GETs too)")
    p.add_argument("--stall", action="append", metavar="PATH=SECONDS",
                   help="send half of a --file, pause SECONDS, then send the rest")
    p.add_argument("--no-digest", action="store_true",
                   help="leave the SHA-256 of served files out of the update answer")
    p.add_argument("--verbose", action="store_true", help="log every request to stderr")
    options = p.parse_args(argv)
    options.delay = parse_pairs(options.delay, float)
    options.fault = parse_pairs(options.fault, parse_code_text)
    options.status = parse_pairs(options.status, int)
    options.redirect = parse_pairs(options.redirect, parse_code_text)
    options.raw = parse_pairs(options.raw, lambda path: open(path, "rb").read())
    options.file = parse_pairs(options.file, lambda path: open(path, "rb").read())
    options.stall = parse_pairs(options.stall, float)
    options.update = json.load(open(options.update, encoding="utf-8")) if options.update else {
        "FreeVersion": "", "FreeDescription": "", "FreeDownloadUrl": "",
        "PaidVersion": "", "PaidDescription": "", "PaidDownloadUrl": "",
        "FreeForceUpdate": False, "PaidForceUpdate": False,
    }
    if bool(options.cert) != bool(options.key):
        p.error("--cert and --key go together")
    return options


def main(argv):
    options = parse_arguments(argv)
    server = Server(options)
    scheme = "http"
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    server.scheme = scheme
    print(f"listening {scheme}://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
