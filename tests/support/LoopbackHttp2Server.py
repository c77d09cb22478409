#!/usr/bin/python3
"""An HTTP/2 server over TLS on 127.0.0.1, for tests and benchmarks of the HTTP transport.

Usage: LoopbackHttp2Server.py CERTIFICATE KEY

Prints "port N" once it listens, then serves until its standard input closes. Offers only "h2"
through ALPN, so a client that cannot speak HTTP/2 fails instead of falling back. Routes (GET):
  /endless   an answer without a length that never ends: DATA frames as fast as the client's
             flow-control window lets them go (with "?stop=N", it ends after N bytes: a guard that
             keeps a client that does not stop from filling the machine's memory)
  /sized/N   N bytes with a Content-Length
  /held      the headers of an answer whose body never comes
  /away/REST a redirect (302) to /REST on the same server, or to REST when it is a whole address
  anything   "ok"
When a request comes, prints "request PATH"; when its stream ends, however it ends, prints
"sent PATH BYTES": the body bytes it sent on it (the last frame may still be on its way), which
bounds what the client can have taken in.
"""

import select
import socket
import socketserver
import ssl
import sys
import threading

import h2.config
import h2.connection
import h2.events
import h2.exceptions

BLOCK = b"x" * (1 << 20)
report_lock = threading.Lock()


def report(line):
    with report_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Stream:
    def __init__(self, path):
        self.path = path
        self.sent = 0
        self.remaining = None  # None: endless
        self.open = True
        self.held = False


class Connection(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        try:
            sock.do_handshake()
        except (ssl.SSLError, OSError):
            return
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False))
        conn.initiate_connection()
        streams = {}
        try:
            self.serve(sock, conn, streams)
        except (ssl.SSLError, OSError, h2.exceptions.ProtocolError):
            pass
        finally:
            for stream in streams.values():
                if stream.open:
                    report(f"sent {stream.path} {stream.sent}")
            try:
                sock.close()
            except OSError:
                pass

    def serve(self, sock, conn, streams):
        while True:
            pending = conn.data_to_send()
            if pending:
                sock.sendall(pending)
            sending = [sid for sid, s in streams.items()
                       if s.open and not s.held and conn.local_flow_control_window(sid) > 0]
            # Waits for the client only when nothing can be sent; otherwise looks in passing.
            if sending and not sock.pending():
                readable, _, _ = select.select([sock], [], [], 0)
            else:
                readable = [sock]
            if readable:
                data = sock.recv(65536)
                if not data:
                    return
                for event in conn.receive_data(data):
                    self.on_event(conn, streams, event)
                continue
            for sid in sending:
                self.send_some(conn, streams[sid], sid)

    def on_event(self, conn, streams, event):
        if isinstance(event, h2.events.RequestReceived):
            headers = dict(event.headers)
            path = headers.get(b":path", b"/").decode()
            stream = Stream(path)
            streams[event.stream_id] = stream
            report(f"request {path}")
            route, _, query = path.partition("?")
            if route == "/endless":
                if query.startswith("stop="):
                    stream.remaining = int(query[len("stop="):])
                conn.send_headers(event.stream_id, [(":status", "200"), ("content-type", "application/octet-stream")])
            elif route == "/held":
                stream.held = True
                conn.send_headers(event.stream_id, [(":status", "200"), ("content-type", "application/octet-stream")])
            elif route.startswith("/away/"):
                target = path[len("/away/"):]
                location = target if target.startswith(("http:", "https:")) else "/" + target
                conn.send_headers(event.stream_id, [(":status", "302"), ("location", location)], end_stream=True)
                self.close(stream)
            elif route.startswith("/sized/"):
                stream.remaining = int(route[len("/sized/"):])
                conn.send_headers(event.stream_id, [(":status", "200"), ("content-type", "application/octet-stream"),
                                                    ("content-length", str(stream.remaining))])
            else:
                conn.send_headers(event.stream_id, [(":status", "200"), ("content-type", "text/plain")])
                conn.send_data(event.stream_id, b"ok", end_stream=True)
                stream.sent = 2
                self.close(stream)
        elif isinstance(event, (h2.events.StreamReset, h2.events.StreamEnded)):
            stream = streams.get(event.stream_id)
            if stream and isinstance(event, h2.events.StreamReset):
                self.close(stream)
        elif isinstance(event, h2.events.ConnectionTerminated):
            raise OSError("terminated")

    def send_some(self, conn, stream, sid):
        size = min(conn.local_flow_control_window(sid), conn.max_outbound_frame_size)
        if stream.remaining is not None:
            size = min(size, stream.remaining)
        end = stream.remaining is not None and size == stream.remaining
        conn.send_data(sid, BLOCK[:size], end_stream=end)
        stream.sent += size
        if stream.remaining is not None:
            stream.remaining -= size
        if end:
            self.close(stream)

    @staticmethod
    def close(stream):
        if stream.open:
            stream.open = False
            report(f"sent {stream.path} {stream.sent}")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Connection)
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    context.set_alpn_protocols(["h2"])
    server = Server(context)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    report(f"port {server.server_address[1]}")
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
