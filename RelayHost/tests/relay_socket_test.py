#!/usr/bin/env python3
"""The service library in its test host, over a real TCP socket on 127.0.0.1.

    relay_socket_test.py <host program> <program folder> <scratch folder> [TestClass...]
"""

import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

HOST, PROGRAM, SCRATCH = sys.argv[1:4]
PREFIX = b"Response:"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Host:
    """One test host process with its own configuration and log folder."""

    def __init__(self, name, enabled=True, port=None, extra=""):
        self.folder = os.path.join(SCRATCH, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(os.path.join(self.folder, "logs"))
        self.port = port or free_port()
        self.config = os.path.join(self.folder, "zirk.xml")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write("<config><Common><CommandServer>%s</CommandServer><port>%d</port>%s</Common></config>\n"
                    % ("true" if enabled else "false", self.port, extra))
        self.process = subprocess.Popen([HOST, PROGRAM, self.config, os.path.join(self.folder, "logs")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def do(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer.startswith("ok"), "host answered %r to %r" % (answer, line)

    def log(self):
        with open(os.path.join(self.folder, "logs", "RelayHost.log"), "rb") as f:
            return f.read().decode("utf-16-le", errors="replace")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
        self.process.wait(timeout=30)
        return self.process.returncode


class Client:
    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.sock.sendall(data)

    def replies(self, count, timeout=10):
        """Reads until count answers came (each begins with the prefix)."""
        data = b""
        deadline = time.monotonic() + timeout
        while data.count(PREFIX) < count and time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            data += chunk
        return [PREFIX + part for part in data.split(PREFIX)[1:]]

    def ask(self, data, count=1):
        self.send(data)
        return self.replies(count)

    def close(self):
        self.sock.close()


def request(*settings):
    import json
    return json.dumps({"settings": [dict(action=a, option=o) for a, o in settings]})


MARKER = request(("savepcapdata", ""))
MARKER_ANSWER = PREFIX + b"Pcap file path is null, confim and try it please."


def listening(port):
    """The local addresses (hex, as /proc/net/tcp writes them) listening on the port."""
    found = []
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            address, hexport = fields[1].split(":")
            if int(hexport, 16) == port and fields[3] == "0A":
                found.append(address)
    return found


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return False
    except ConnectionRefusedError:
        return True


class RequestsTest(unittest.TestCase):
    def setUp(self):
        self.host = Host(self.id().split(".")[-1])
        self.host.do("init")

    def tearDown(self):
        self.assertEqual(self.host.close(), 0)

    def test_answers_arrive_in_order_with_the_modules_texts(self):
        self.host.do("answer 50 Update database failed")
        client = Client(self.host.port)
        self.assertEqual(client.ask(request(("updatedb", "/db/r.txt"), ("start", ""), ("START", "")), 3),
                         [PREFIX + b"Update database failed", PREFIX + b"OK",
                          PREFIX + b"Invalid operation. current state is START"])
        client.close()

    def test_an_answer_before_the_wait_and_an_unsolicited_one(self):
        self.host.do("unsolicited stray")
        self.host.do("answer now")
        client = Client(self.host.port)
        self.assertEqual(client.ask(request(("save", "a b/\u00e4.zip"), ("updatedb", "x")), 2),
                         [PREFIX + b"OK", PREFIX + b"OK"])
        self.host.do("unsolicited stray")
        self.assertEqual(client.ask(MARKER), [MARKER_ANSWER])
        client.close()

    def test_a_client_that_vanishes_costs_only_its_batch(self):
        self.host.do("answer 300")
        gone = Client(self.host.port)
        gone.send(request(("save", "a.zip"), ("updatedb", "b"), ("save", "c.zip")))
        time.sleep(0.05)
        gone.close()
        client = Client(self.host.port)
        self.assertEqual(client.ask(request(("updatedb", "d")) + "\0" + "ignored"), [PREFIX + b"OK"])
        self.assertEqual(client.ask(MARKER), [MARKER_ANSWER])
        client.close()

    def test_more_commands_than_the_queue_holds(self):
        self.host.do("answer never")
        client = Client(self.host.port)
        client.send(request(("save", "a.zip")))
        time.sleep(0.1)
        answers = client.ask(request(*[("noop", "")] * 70), 6)
        self.assertEqual(len(answers), 6)
        for answer in answers:
            self.assertTrue(answer.startswith(PREFIX + b"Too many commands waiting"), answer)
        client.close()


class HostileTest(unittest.TestCase):
    def setUp(self):
        self.host = Host(self.id().split(".")[-1])
        self.host.do("init")
        self.client = Client(self.host.port)

    def tearDown(self):
        self.client.close()
        self.assertEqual(self.host.close(), 0)

    def test_65535_bytes_in_one_send_are_one_text(self):
        head = '{"settings":[{"action":"savepcapdata","option":""}],"pad":"'
        text = head + "x" * (65535 - len(head) - 2) + '"}'
        self.assertEqual(len(text), 65535)
        self.assertEqual(self.client.ask(text), [MARKER_ANSWER])

    def test_bytes_after_a_zero_byte_are_ignored(self):
        self.assertEqual(self.client.ask(MARKER.encode() + b"\0{not json"), [MARKER_ANSWER])

    def test_malformed_texts_get_their_error_answers(self):
        for data, answer in [(b"\xff\xfe{", b"Unknown JSON format"),
                             (b"[1,2]", b"Unexpected JSON format"),
                             (b'{"settings":[{"action":{"x":1}}]}', b"Unknown error when parsering Json String.")]:
            self.assertEqual(self.client.ask(data), [PREFIX + answer], data[:20])
        # 100,000 deep comes in two receives or more, each answered.
        self.client.send(b"[" * 100000)
        answers = self.client.replies(10, timeout=1)
        self.assertGreaterEqual(len(answers), 2)
        self.assertEqual(set(answers), {PREFIX + b"Unknown JSON format"})
        # Invalid UTF-8 inside a text is passed on; the answer stays UTF-8.
        self.assertEqual(self.client.ask(b'{"settings":[{"action":"savecallflowtotxt","option":"\xff.txt"}]}'),
                         [PREFIX + b"OK"])
        self.assertEqual(self.client.ask(MARKER), [MARKER_ANSWER])


class PortsTest(unittest.TestCase):
    def test_off_until_enabled_then_moved_50_times(self):
        host = Host("ports", enabled=False)
        host.do("init")
        self.assertTrue(refused(host.port))
        host.do("port 1 %d" % host.port)
        self.assertEqual(listening(host.port), ["0100007F"])
        client = Client(host.port)
        host.do("port 1 %d" % host.port)
        self.assertEqual(client.ask(MARKER), [MARKER_ANSWER], "the same port changes nothing")
        client.close()
        port = host.port
        for _ in range(50):
            new = free_port()
            host.do("port 1 %d" % new)
            self.assertTrue(refused(port))
            client = Client(new)
            self.assertEqual(client.ask(MARKER), [MARKER_ANSWER])
            client.close()
            port = new
        host.do("port 0 0")
        self.assertTrue(refused(port))
        host.do("port 1 %d" % port)
        host.do("term")
        self.assertTrue(refused(port))
        self.assertEqual(host.close(), 0)

    def test_a_port_another_process_holds_is_logged_not_fatal(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            port = holder.getsockname()[1]
            host = Host("held", port=port)
            host.do("init")
            host.do("term")
            self.assertIn("Unable to bind to port %d" % port, host.log())
            self.assertEqual(host.close(), 0)

    def test_another_address_when_the_setting_names_one(self):
        host = Host("address", extra="<CommandServerAddress>127.0.0.2</CommandServerAddress>")
        host.do("init")
        self.assertEqual(listening(host.port), ["0200007F"])
        host.do("term")
        self.assertEqual(host.close(), 0)


if __name__ == "__main__":
    names = sys.argv[4:]
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for name in names or ["RequestsTest", "HostileTest", "PortsTest"]:
        suite.addTests(loader.loadTestsFromTestCase(globals()[name]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
