"""Usage: wire_tap.py <folder> <server's port> <own port>

Relays one connection to a server, and keeps what each end sent in the files `client` and `server`.
"""

import contextlib
import socket
import sys
import threading
from pathlib import Path


def relay(source, target, copy):
    with open(copy, "wb", buffering=0) as file, contextlib.suppress(OSError):
        while block := source.recv(65536):
            file.write(block)
            target.sendall(block)
    with contextlib.suppress(OSError):
        target.shutdown(socket.SHUT_WR)


folder, server_port, own_port = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
client, _ = socket.create_server(("127.0.0.1", own_port)).accept()
server = socket.create_connection(("127.0.0.1", server_port))
answers = threading.Thread(target=relay, args=(server, client, folder / "server"))
answers.start()
relay(client, server, folder / "client")
answers.join()
print("closed")
