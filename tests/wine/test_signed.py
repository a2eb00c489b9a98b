"""The signed installer (scripts/sign.sh, make sign) with a throwaway certificate authority made for
the run: the signature verifies against that authority and not against another; the same key and
sources give the same bytes, by either key form; taking the signature off, or putting the detached
one on setup.exe, gives the files back; kxpack and a /quick run read the signed installer as the
unsigned one; Windows's WinVerifyTrust accepts it and finds a changed byte. A run without a key,
with a wrong password or with an unsigned file the check cannot give back leaves no output, and
the time-stamp servers are tried in order, the list twice (against a server on the loopback
interface)."""
import datetime
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import unittest

import kxextract
import kxwine

SIGN = os.path.join(kxwine.SOURCE, "scripts", "sign.sh")
KXPACK = os.environ.get("KXPACK") or os.path.join(kxwine.SOURCE, "build", "host", "kxpack")
PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "trust_probe.exe")
TRUST_OK, TRUST_E_BAD_DIGEST, TRUST_E_NOSIGNATURE = 0, 0x80096010, 0x800B0100

EXTENSIONS = """
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[stamper]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[tsa]
default_tsa = stamper_tsa
[stamper_tsa]
serial = {folder}/tsa.serial
signer_cert = {folder}/stamper.pem
signer_key = {folder}/stamper.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512, sha1
ess_cert_id_alg = sha1
accuracy = secs:1
"""


def run(args, env=None, check=True):
    """A host command's completed process, its output as text."""
    done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if check and done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (args[0], done.returncode, done.stdout, done.stderr))
    return done


class Pki:
    """RSA certificates made with openssl in folder: two authorities, a code-signing certificate
    of the first (PEM and PKCS#12 with a password file) and a time-stamping one."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder)
        self.config = self.path("openssl.cnf")
        with open(self.config, "w") as f:
            f.write(EXTENSIONS.format(folder=folder))
        with open(self.path("tsa.serial"), "w") as f:
            f.write("01\n")
        for ca in ("ca", "other_ca"):
            self.openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path(ca + ".key"),
                         "-out", self.path(ca + ".pem"), "-days", "30", "-subj", "/CN=Throwaway " + ca,
                         "-config", self.config, "-extensions", "ca")
        for leaf in ("signer", "stamper"):
            self.openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path(leaf + ".key"),
                         "-out", self.path(leaf + ".csr"), "-subj", "/CN=Throwaway " + leaf)
            self.openssl("x509", "-req", "-in", self.path(leaf + ".csr"), "-CA", self.path("ca.pem"),
                         "-CAkey", self.path("ca.key"), "-CAcreateserial", "-days", "30",
                         "-out", self.path(leaf + ".pem"), "-extfile", self.config, "-extensions", leaf)
        with open(self.path("password"), "w") as f:
            f.write("not on any command line\n")
        self.openssl("pkcs12", "-export", "-in", self.path("signer.pem"), "-inkey", self.path("signer.key"),
                     "-out", self.path("signer.p12"), "-passout", "file:" + self.path("password"))
        with open(self.path("wrong-password"), "w") as f:
            f.write("something else\n")

    def path(self, name):
        return os.path.join(self.folder, name)

    def openssl(self, *args):
        run(["openssl"] + list(args))

    def pem(self):
        return {"SIGN_CERT": self.path("signer.pem"), "SIGN_KEY": self.path("signer.key")}

    def pkcs12(self, password="password"):
        return {"SIGN_PKCS12": self.path("signer.p12"), "SIGN_PASSFILE": self.path(password)}


def sign_env(**settings):
    """The environment of a signing run: no key, time or server of the caller's, then settings."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("SIGN_") and k != "SOURCE_DATE_EPOCH"
           and not k.lower().endswith("_proxy")}
    env.update(settings)
    return env


def signing_time(signed, ca):
    """The signing time recorded in the signature, read by osslsigncode verify."""
    out = run(["osslsigncode", "verify", "-CAfile", ca, "-in", signed]).stdout
    m = re.search(r"Signing time: (\w+ +\d+ \d\d:\d\d:\d\d \d+) GMT", out)
    assert m, "no signing time in:\n" + out
    return datetime.datetime.strptime(m.group(1), "%b %d %H:%M:%S %Y").replace(tzinfo=datetime.timezone.utc)


class StampServer(http.server.ThreadingHTTPServer):
    """An RFC 3161 time-stamp authority on the loopback interface, answered by openssl ts: /down
    always fails, /flaky fails its first request; it records the paths asked for."""

    def __init__(self, pki):
        self.pki, self.asked, self.lock = pki, [], threading.Lock()
        super().__init__(("127.0.0.1", 0), StampHandler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server_address[1], path)


class StampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with self.server.lock:
            self.server.asked.append(self.path)
            first = self.server.asked.count(self.path) == 1
        if self.path == "/down" or (self.path == "/flaky" and first):
            self.send_error(503)
            return
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "query"), "wb") as f:
                f.write(query)
            run(["openssl", "ts", "-reply", "-config", self.server.pki.config, "-queryfile",
                 os.path.join(folder, "query"), "-out", os.path.join(folder, "reply")])
            reply = kxwine.read_bytes(os.path.join(folder, "reply"))
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


class SilentServer:
    """A server on the loopback interface that takes every connection, reads what comes and never
    answers; it notes the first connection, and its end (the client gone)."""

    def __init__(self):
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.connected, self.closed = threading.Event(), threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d/" % self.sock.getsockname()[1]

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.connected.set()
            threading.Thread(target=self.drain, args=(conn,), daemon=True).start()

    def drain(self, conn):
        with conn:
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass
        self.closed.set()

    def close(self):
        self.sock.close()


EARLIER = {"setup-signed.exe": b"MZ an earlier good signed file", "setup-signed.sig": b"its signature"}


def earlier_pair(folder):
    """An earlier run's output in a new folder."""
    os.makedirs(folder)
    for name, data in EARLIER.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


class Signed(kxwine.ScenarioTest):
    @classmethod
    def setUpClass(cls):
        os.makedirs(kxwine.SCRATCH, exist_ok=True)
        # Below the build folder, so that Wine reaches the signed files on the build drive.
        cls.folder = tempfile.mkdtemp(prefix="signed-", dir=kxwine.SCRATCH)
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.pki = Pki(os.path.join(cls.folder, "pki"))
        cls.signed, cls.signature = cls.sign_into("first", cls.pki.pem())

    @classmethod
    def sign_into(cls, name, settings, unsigned=kxwine.SETUP, check=True):
        """Signs unsigned into folder/name; returns the two output paths (or the failed run)."""
        out = os.path.join(cls.folder, name)
        os.makedirs(out, exist_ok=True)
        signed, signature = os.path.join(out, "setup-signed.exe"), os.path.join(out, "setup-signed.sig")
        done = run([SIGN, unsigned, signed, signature, kxwine.SOURCE], env=sign_env(**settings), check=check)
        return (signed, signature) if check else (done, signed, signature)

    def test_verifies_against_its_authority_only(self):
        ok = run(["osslsigncode", "verify", "-CAfile", self.pki.path("ca.pem"), "-in", self.signed], check=False)
        self.assertEqual(ok.returncode, 0, ok.stdout + ok.stderr)
        other = run(["osslsigncode", "verify", "-CAfile", self.pki.path("other_ca.pem"), "-in", self.signed],
                    check=False)
        self.assertNotEqual(other.returncode, 0, other.stdout)
        self.assertEqual(os.stat(self.signed).st_mode & 0o777, 0o755, "the signed installer keeps its run bit")

    def test_same_key_and_sources_give_the_same_bytes(self):
        # Over an earlier pair, which a run that passed replaces.
        earlier_pair(os.path.join(self.folder, "again"))
        again, again_signature = self.sign_into("again", self.pki.pem())
        self.assertEqual(kxwine.read_bytes(again_signature), kxwine.read_bytes(self.signature))
        self.assertEqual(sorted(os.listdir(os.path.dirname(again))), sorted(EARLIER))
        self.assertEqual(kxwine.read_bytes(again), kxwine.read_bytes(self.signed))
        from_pkcs12, _ = self.sign_into("pkcs12", self.pki.pkcs12())
        self.assertEqual(kxwine.read_bytes(from_pkcs12), kxwine.read_bytes(self.signed), "PKCS#12 and PEM")
        # The time: the last commit's by default, SOURCE_DATE_EPOCH when set.
        commit = int(run(["git", "-C", kxwine.SOURCE, "log", "-1", "--format=%ct"]).stdout)
        self.assertEqual(signing_time(self.signed, self.pki.path("ca.pem")).timestamp(), commit)
        dated, _ = self.sign_into("dated", dict(self.pki.pem(), SOURCE_DATE_EPOCH="946684800"))
        self.assertEqual(signing_time(dated, self.pki.path("ca.pem")).timestamp(), 946684800)

    def test_signature_comes_off_and_goes_on_again(self):
        removed = os.path.join(self.folder, "removed.exe")
        run(["osslsigncode", "remove-signature", "-in", self.signed, "-out", removed])
        self.assertEqual(kxwine.read_bytes(removed), kxwine.read_bytes(kxwine.SETUP))
        attached = os.path.join(self.folder, "attached.exe")
        run(["osslsigncode", "attach-signature", "-sigin", self.signature, "-CAfile", self.pki.path("ca.pem"),
             "-in", kxwine.SETUP, "-out", attached])
        self.assertEqual(kxwine.read_bytes(attached), kxwine.read_bytes(self.signed))

    def test_kxpack_lists_the_same(self):
        listing = run([KXPACK, "list", self.signed]).stdout
        for path, _ in kxextract.entries():
            self.assertIn(path, listing)
        self.assertEqual(listing, run([KXPACK, "list", kxwine.SETUP]).stdout)

    def test_quick_run_writes_every_file(self):
        root = self.fresh_dir()
        code, output = kxwine.run_robot(kxextract.start(self.signed) + "exit 0\n", root, env=kxextract.wine_env())
        self.assertEqual(code, 0, "robot failed:\n" + output)
        self.assertEqual(kxwine.tree(root), kxwine.tree(kxwine.CONTENT))

    def test_winverifytrust_accepts_it_and_finds_a_changed_byte(self):
        changed = os.path.join(self.folder, "changed.exe")
        data = bytearray(kxwine.read_bytes(self.signed))
        data[len(kxwine.read_bytes(kxwine.SETUP)) // 2] ^= 0x01  # inside the payload resource
        with open(changed, "wb") as f:
            f.write(data)
        for program, want in ((self.signed, TRUST_OK), (changed, TRUST_E_BAD_DIGEST),
                              (kxwine.SETUP, TRUST_E_NOSIGNATURE)):
            with self.subTest(program=os.path.basename(program)):
                done = run([kxwine.WINE_RUN, PROBE, kxwine.winpath(program)])
                self.assertEqual(done.stdout.strip(), "trust 0x%08x" % want)

    def assert_earlier_pair(self, folder):
        """The folder holds the earlier pair as it was, and nothing else (no temporary file)."""
        self.assertEqual(kxwine.tree(folder), {name: data for name, data in EARLIER.items()})

    def test_failures_keep_the_earlier_pair(self):
        bad_checksum = os.path.join(self.folder, "bad-checksum.exe")
        data = bytearray(kxwine.read_bytes(kxwine.SETUP))
        pe = int.from_bytes(data[0x3C:0x40], "little")
        data[pe + 24 + 64] ^= 0xFF  # the optional header's CheckSum
        with open(bad_checksum, "wb") as f:
            f.write(data)
        server = StampServer(self.pki)
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        cases = [
            ("no key", {}, kxwine.SETUP, "no signing key"),
            ("wrong password", self.pki.pkcs12("wrong-password"), kxwine.SETUP, "could not sign"),
            ("servers that refuse", dict(self.pki.pem(), SIGN_TIMESTAMP=server.url("/down")), kxwine.SETUP,
             "no time-stamp server answered"),
            ("bad checksum", self.pki.pem(), bad_checksum, "does not give"),
        ]
        for name, settings, unsigned, message in cases:
            with self.subTest(name):
                folder = os.path.join(self.folder, name.replace(" ", "-"))
                earlier_pair(folder)
                done, signed, signature = self.sign_into(name.replace(" ", "-"), settings, unsigned, check=False)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
                self.assert_earlier_pair(folder)

    def test_an_output_that_names_the_input_is_refused(self):
        # (case, the input, the signed file, the signature, links made first: {link: target}),
        # each a path below a fresh folder holding a copy of setup.exe as "in.exe" and a folder "d".
        cases = [
            ("the same path", "in.exe", "in.exe", "out.sig", {}),
            ("another spelling", "in.exe", "./d/../in.exe", "out.sig", {}),
            ("the signature", "in.exe", "out.exe", "d/../in.exe", {}),
            ("a symbolic link to the input", "in.exe", "link.exe", "out.sig", {"link.exe": "in.exe"}),
            ("a hard link of the input", "in.exe", "hard.exe", "out.sig", {"hard.exe": None}),
            ("the input's link itself", "link.exe", "link.exe", "out.sig", {"link.exe": "in.exe"}),
            ("the file the input's link leads to", "d/link.exe", "in.exe", "out.sig", {"d/link.exe": "../in.exe"}),
            ("the two outputs the same", "in.exe", "out.exe", "d/../out.exe", {}),
        ]
        setup = kxwine.read_bytes(kxwine.SETUP)
        for case, unsigned, signed, signature, links in cases:
            with self.subTest(case):
                folder = tempfile.mkdtemp(prefix="names-", dir=self.folder)
                os.makedirs(os.path.join(folder, "d"))
                with open(os.path.join(folder, "in.exe"), "wb") as f:
                    f.write(setup)
                for link, target in links.items():
                    if target is None:
                        os.link(os.path.join(folder, "in.exe"), os.path.join(folder, link))
                    else:
                        os.symlink(target, os.path.join(folder, link))
                before = {path: os.path.islink(os.path.join(folder, path)) for path in kxwine.tree(folder)}
                done = run([SIGN] + [os.path.join(folder, path) for path in (unsigned, signed, signature)]
                           + [kxwine.SOURCE], env=sign_env(**self.pki.pem()), check=False)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("the same file" if case == "the two outputs the same" else "names the input",
                              done.stderr)
                files = kxwine.tree(folder)
                self.assertEqual(files, {path: setup for path in before}, "the input and its links as they were")
                self.assertEqual({path: os.path.islink(os.path.join(folder, path)) for path in files}, before)

    def test_a_signal_ends_the_run_at_once(self):
        # A terminal's Ctrl-C reaches the whole process group in the foreground; a SIGTERM (kill)
        # reaches the script alone. Either while the script waits on a server that never answers.
        for case, sig, group in (("Ctrl-C", signal.SIGINT, True), ("SIGTERM", signal.SIGTERM, False)):
            with self.subTest(case):
                server = SilentServer()
                self.addCleanup(server.close)
                folder = os.path.join(self.folder, "interrupted-" + sig.name)
                earlier_pair(folder)
                env = sign_env(SIGN_TIMESTAMP=server.url(), **self.pki.pem())
                script = subprocess.Popen([SIGN, kxwine.SETUP, os.path.join(folder, "setup-signed.exe"),
                                           os.path.join(folder, "setup-signed.sig"), kxwine.SOURCE],
                                          env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, start_new_session=True)
                self.addCleanup(self.end_group, script)
                self.assertTrue(server.connected.wait(60), "osslsigncode never reached the server")
                if group:
                    os.killpg(script.pid, sig)
                else:
                    script.send_signal(sig)
                # Bounded well below a signing attempt's 120 seconds, which an unheard signal waits out.
                try:
                    output = script.communicate(timeout=30)[0].decode()
                except subprocess.TimeoutExpired:
                    self.fail("the run went on after %s" % case)
                self.assertEqual(script.returncode, -sig, output)
                self.assertTrue(server.closed.wait(30), "osslsigncode still waits on the server")
                self.assertNotIn("time stamp from", output)
                self.assert_earlier_pair(folder)

    @staticmethod
    def end_group(process):
        """Ends a run that a failed case left behind, with everything it started."""
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=30)

    def test_time_stamp_servers_in_order_and_a_second_round(self):
        server = StampServer(self.pki)
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        stamped, _ = self.sign_into("stamped", dict(self.pki.pem(),
                                                    SIGN_TIMESTAMP=server.url("/down") + " " + server.url("/flaky")))
        self.assertEqual(server.asked, ["/down", "/flaky", "/down", "/flaky"])
        out = run(["osslsigncode", "verify", "-CAfile", self.pki.path("ca.pem"), "-TSA-CAfile",
                   self.pki.path("ca.pem"), "-in", stamped]).stdout
        self.assertIn("Timestamp Server Signature verification: ok", out)
        removed = os.path.join(self.folder, "stamped-removed.exe")
        run(["osslsigncode", "remove-signature", "-in", stamped, "-out", removed])
        self.assertEqual(kxwine.read_bytes(removed), kxwine.read_bytes(kxwine.SETUP))


if __name__ == "__main__":
    unittest.main()
