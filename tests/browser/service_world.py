"""The small world a browser test of the service's page needs.

A World owns one private folder holding the test's TMPDIR (the control's
workspace), its registry file with the control's module registered, a
running sendwell-server with a fresh data folder, and the user script the
bridge runs to play the person. env() is the whole environment for Chromium,
which hands it on to sendwell-bridge. Closing the World stops the service and
removes the folder.

Binaries come from SENDWELL_BUILD_DIR (CTest sets it), else ./build. With
SENDWELL_INSTALLED=1 everything is the installed package's instead: its
commands, its module registered for the machine, the extension Chromium
installed from the package's packed copy, and the system's manifest.
Python 3 standard library only.
"""

import hashlib
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

import chromium

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALLED = os.environ.get('SENDWELL_INSTALLED') == '1'
BUILD_DIR = os.path.abspath(os.environ.get('SENDWELL_BUILD_DIR') or os.path.join(ROOT, 'build'))
if INSTALLED:
    BRIDGE = '/usr/bin/sendwell-bridge'
    HOST = '/usr/bin/sendwell-host'
    SERVER = '/usr/bin/sendwell-server'
    MODULE = '/usr/lib/sendwell/SendwellNewGUI.OCX'
else:
    BRIDGE = os.path.join(BUILD_DIR, 'bridge', 'sendwell-bridge')
    HOST = os.path.join(BUILD_DIR, 'host', 'sendwell-host')
    SERVER = os.path.join(BUILD_DIR, 'server', 'sendwell-server')
    MODULE = os.path.join(BUILD_DIR, 'SendwellNewGUI.OCX')
PROG_ID = 'SENDWELL.SendwellCtrl.2'

# HRESULTs a page sees as SendwellError.code.
E_ACCESSDENIED = 0x80070005
DISP_E_UNKNOWNNAME = 0x80020006
RPC_S_SERVER_UNAVAILABLE = 0x800706BA

# Answers of the origin question box, as its buttons' ids.
IDYES = 6
IDNO = 7


def skip_unless_runnable():
    """Raises SkipTest when this machine cannot run the tests at all."""
    if not chromium.find_chromium():
        raise unittest.SkipTest('no Chromium (install Debian chromium)')
    for path in (BRIDGE, HOST, SERVER, MODULE):
        if not os.path.exists(path):
            raise unittest.SkipTest('%s is not built' % path)


def js(value):
    """value as a JavaScript literal, for scripts the tests write."""
    return json.dumps(value)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class World:
    def __init__(self, server_args=()):
        self.dir = tempfile.mkdtemp(prefix='sendwell-browser-')
        self.tmp = os.path.join(self.dir, 'tmp')
        self.registry = os.path.join(self.dir, 'registry')
        self.user_script = os.path.join(self.dir, 'user.js')
        os.makedirs(self.tmp)
        self.server = None
        self.base = None
        try:
            self._register()
            self._start_server(server_args)
        except BaseException:
            self.close()
            raise

    def _register(self):
        if INSTALLED:
            return  # the package registered it for the machine
        # Loading the module makes a workspace; the bridge's must start absent.
        env = self._env()
        env['TMPDIR'] = os.path.join(self.dir, 'register')
        os.makedirs(env['TMPDIR'])
        subprocess.run([HOST, '--register', MODULE], env=env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL)

    def _start_server(self, args, timeout=30):
        self.server = subprocess.Popen(
            [SERVER, '--port', '0', '--data', os.path.join(self.dir, 'service')] + list(args),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        ready, _, _ = select.select([self.server.stdout], [], [], timeout)
        line = self.server.stdout.readline().decode() if ready else ''
        # "listening https://127.0.0.1:PORT ca=CERT.pem"
        if not line.startswith('listening https://'):
            raise RuntimeError('sendwell-server did not start: %r' % line)
        address, ca = line.split()[1:3]
        self.base = address
        self.host_port = address[len('https://'):]
        self.ca = ca[len('ca='):]

    def _env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith('SENDWELL_') and k not in ('TMPDIR', 'SSL_CERT_FILE')}
        env.update({
            'TMPDIR': self.tmp,
            'SENDWELL_REGISTRY': self.registry,
            'no_proxy': '127.0.0.1,localhost',
        })
        if not INSTALLED:
            # Whatever an installed package registered for the machine stays out.
            env['SENDWELL_MACHINE_REGISTRY'] = os.path.join(self.dir, 'machine-registry')
        return env

    def env(self, headless=True):
        """The environment for Chromium and, through it, the bridge."""
        env = self._env()
        env.update({'SSL_CERT_FILE': self.ca, 'SENDWELL_USER_SCRIPT': self.user_script})
        if headless:
            env['SENDWELL_HEADLESS'] = '1'
            env.pop('DISPLAY', None)
            env.pop('WAYLAND_DISPLAY', None)
        else:
            # No session bus here to keep GTK's settings in.
            env.setdefault('GSETTINGS_BACKEND', 'memory')
        return env

    def play(self, script):
        """What the person does, as a script the bridge runs before serving."""
        with open(self.user_script, 'w') as f:
            f.write(script)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, data):
        """A file the person may choose, under documents/; returns its path."""
        folder = self.path('documents')
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def stored(self, account):
        """The service's listing for account (its JSON, decoded)."""
        context = ssl.create_default_context(cafile=self.ca)
        url = '%s/api/documents?acct=%s' % (self.base, urllib.parse.quote(account))
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                             urllib.request.HTTPSHandler(context=context))
        with opener.open(url, timeout=30) as reply:
            return json.load(reply)['documents']

    def workspace_exists(self):
        return os.path.exists(os.path.join(self.tmp, 'Kelmarsh'))

    def bridge_pids(self):
        """The sendwell-bridge processes that run with this World's folder."""
        pids = []
        marker = ('SENDWELL_REGISTRY=' + self.registry).encode()
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath('/proc/%s/exe' % entry) != os.path.realpath(BRIDGE):
                    continue
                with open('/proc/%s/environ' % entry, 'rb') as f:
                    if marker in f.read().split(b'\0'):
                        pids.append(int(entry))
            except OSError:
                pass
        return pids

    def browser(self, headless=True, host=BRIDGE, **options):
        """A Chromium with the extension, the bridge installed into its profile,
        and the service's own certificate accepted."""
        if INSTALLED:
            # The package's: Chromium installs the extension from the packed
            # copy it names and finds the bridge through the system manifest.
            options.setdefault('extension_dir', None)
            host = None
        browser = chromium.Browser(host=host, env=self.env(headless), headless=headless, **options)
        try:
            # Chromium keeps its own trust store; SSL_CERT_FILE is for the bridge.
            browser.send('Security.setIgnoreCertificateErrors', {'ignore': True})
        except BaseException:
            browser.close()
            raise
        return browser

    def close(self):
        if self.server is not None and self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        if self.server is not None:
            self.server.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class SilentListener:
    """A loopback port that takes connections and never answers: an upload
    to it hangs until the test acts. accepted() waits for the first one."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(('127.0.0.1', 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]
        self.connections = []

    def accepted(self, timeout):
        self.socket.settimeout(timeout)
        connection, _ = self.socket.accept()
        self.connections.append(connection)
        return True

    def close(self):
        for connection in self.connections:
            connection.close()
        self.socket.close()


def closed_port():
    """A loopback port nothing listens on: connections are refused at once."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_until(check, timeout, what):
    """Polls check() until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('no %s within %ss' % (what, timeout))
        time.sleep(0.05)
