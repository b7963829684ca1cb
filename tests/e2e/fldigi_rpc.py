#!/usr/bin/env python3
"""fldigi's XML-RPC interface for the end-to-end scripts.

  fldigi_rpc.py PORT ready SECONDS          until fldigi answers (exit 1 at the deadline)
  fldigi_rpc.py PORT rx-has TEXT SECONDS    until its receive pane holds TEXT
  fldigi_rpc.py PORT call METHOD [ARG...]   one call; its answer printed (numbers stay numbers)
"""
import socket
import sys
import time
import xmlrpc.client


def proxy(port):
    return xmlrpc.client.ServerProxy("http://127.0.0.1:%s" % port)


def until(seconds, condition):
    deadline = time.monotonic() + float(seconds)
    while True:
        try:
            if condition():
                return 0
        except (OSError, xmlrpc.client.Error, socket.error):
            pass
        if time.monotonic() >= deadline:
            return 1
        time.sleep(0.05)


def arg(text):
    try:
        return int(text)
    except ValueError:
        return text


def main():
    port, what = sys.argv[1], sys.argv[2]
    s = proxy(port)
    if what == "ready":
        return until(sys.argv[3], lambda: s.fldigi.name() is not None)
    if what == "rx-has":
        text = sys.argv[3]

        def has():
            length = s.text.get_rx_length()
            return text in bytes(s.text.get_rx(0, length).data).decode("latin-1")

        return until(sys.argv[4], has)
    if what == "call":
        method = s
        for part in sys.argv[3].split("."):
            method = getattr(method, part)
        answer = method(*[arg(a) for a in sys.argv[4:]])
        print(answer if not isinstance(answer, xmlrpc.client.Binary) else answer.data.decode("latin-1"))
        return 0
    print("fldigi_rpc: unknown request " + what, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
