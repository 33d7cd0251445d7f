"""A small HTTPS server on loopback for the update tests.

Answers from a routes file (JSON: path -> {"status", "body" | "file", "hang"}) that is read again
at every request, so a test can change the answers while the server runs. Writes one JSON line
per request to the log file. Prints "listening PORT" once it accepts connections.
"""
import argparse
import http.server
import json
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--routes", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"host": self.headers.get("Host"), "path": self.path,
                                      "headers": [k for k in self.headers.keys()],
                                      "user_agent": self.headers.get("User-Agent"),
                                      "accept": self.headers.get("Accept")}) + "\n")
            with open(args.routes, encoding="utf-8") as f:
                routes = json.load(f)
            route = routes.get(self.path)
            if route is None:
                route = {"status": 404, "body": "not found"}
            if route.get("hang"):
                time.sleep(3600)
                return
            if "file" in route:
                with open(route["file"], "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").encode("utf-8") if isinstance(route.get("body", ""), str) \
                    else bytes(route["body"])
            self.send_response(route.get("status", 200))
            if "location" in route:
                self.send_header("Location", route["location"])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
