"""Usage: scripted_server.py <chain> <key> <script> [<authority>] <port>

A TLS server for one connection, which chooses how its records fall into TCP segments. With the script "asks" it asks
for a client's certificate, and prints the subject of the one that it is shown, if it is one of the authority's.
"""

import socket
import ssl
import sys
import time
import warnings

chain, key, script, *authority, port = sys.argv[1:]

warnings.simplefilter("ignore", DeprecationWarning)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2 if script == "modern" else ssl.TLSVersion.TLSv1
context.set_ciphers("DEFAULT@SECLEVEL=0")
context.load_cert_chain(chain, key)
if script == "asks":
    context.verify_mode = ssl.CERT_OPTIONAL
    context.load_verify_locations(*authority)
incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
tls = context.wrap_bio(incoming, outgoing, server_side=True)

peer, _ = socket.create_server(("127.0.0.1", int(port))).accept()
peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, True)


def send(data):
    size = 50 if script == "trickle" else 1 << 20
    for start in range(0, len(data), size):
        peer.sendall(data[start : start + size])
        time.sleep(0.002)


def complete(step):
    """What the last try has written stays in `outgoing`."""
    while True:
        try:
            return step()
        except ssl.SSLWantReadError:
            send(outgoing.read())
            incoming.write(peer.recv(65536) or sys.exit("cut off"))


try:
    complete(tls.do_handshake)
except ssl.SSLError:
    send(outgoing.read())
    raise

if script == "asks":
    subject = dict(part[0] for part in (tls.getpeercert() or {}).get("subject", ()))
    print("shown:", subject.get("commonName", "nothing"), flush=True)

# The end of the handshake and both records go out together.
tls.write(b"first")
tls.write(b"second" * 20)
data = bytearray(outgoing.read())
if script == "altered":
    data[-30] ^= 1
if script == "truncated":
    del data[-30:]
if script == "closing":
    try:
        tls.unwrap()
    except ssl.SSLWantReadError:
        data += outgoing.read()
send(data)

if script in ("together", "trickle", "asks"):
    received = b""
    while block := complete(tls.read):
        received += block
    print(tls.version(), received.decode(), "then close_notify")
