"""Drives Debian's Firefox ESR with the Sendwell extension, as chromium.py
drives Chromium, with the same Browser and Page surface (open_page,
evaluate, navigate, close, host_processes).

A Browser starts firefox-esr headless with a fresh profile and a fresh HOME
(Firefox reads native messaging manifests from
$HOME/.mozilla/native-messaging-hosts/), installs extension/ as a temporary
add-on and talks Marionette: TCP on loopback, on the port Firefox writes to
<profile>/MarionetteActivePort, each message "<length>:<JSON>", commands
[0, id, name, params] and replies [1, id, error, result].

Every wait has a deadline; closing the Browser quits Firefox, kills its
process group if it lingers, and removes the HOME it made.

Python 3 standard library only.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from chromium import (BrowserError, EvaluationError, EXTENSION_DIR,
                      descendant_processes, write_host_manifest)


# Keep a test's Firefox from reaching for the network or asking questions.
PREFS = {
    'marionette.port': 0,
    'browser.shell.checkDefaultBrowser': False,
    'browser.startup.homepage_override.mstone': 'ignore',
    'datareporting.policy.dataSubmissionEnabled': False,
    'app.update.disabledForTesting': True,
    'toolkit.telemetry.reportingpolicy.firstRun': False,
    'extensions.update.enabled': False,
    'browser.safebrowsing.update.enabled': False,
    'network.captive-portal-service.enabled': False,
}


def find_firefox():
    explicit = os.environ.get('SENDWELL_FIREFOX')
    if explicit:
        return explicit if os.access(explicit, os.X_OK) else None
    for name in ('firefox-esr', 'firefox'):
        path = shutil.which(name)
        if path:
            return path
    return None


class Page:
    """One tab; Marionette talks to one tab at a time, so each call first
    makes this one current."""

    def __init__(self, browser, handle):
        self.browser = browser
        self.handle = handle

    def _select(self):
        self.browser._select(self.handle)

    def navigate(self, url, timeout=30):
        self._select()
        self.browser.send('WebDriver:Navigate', {'url': url}, timeout=timeout)

    def back(self, timeout=30):
        self._select()
        self.browser.send('WebDriver:Back', timeout=timeout)

    def evaluate(self, expression, timeout=30):
        """Runs expression in the page and returns its (awaited) value."""
        self._select()
        self.browser.send('WebDriver:SetTimeouts', {'script': int(timeout * 1000)})
        try:
            return self.browser.send('WebDriver:ExecuteScript', {
                'script': 'return (%s);' % expression,
                'args': [],
            }, timeout=timeout + 5)['value']
        except BrowserError as e:
            raise EvaluationError('the page threw: %s' % e, str(e))

    def close(self, timeout=10):
        self._select()
        self.browser.send('WebDriver:CloseWindow', timeout=timeout)
        self.browser._current = None
        remaining = self.browser.send('WebDriver:GetWindowHandles')
        if remaining:
            self.browser._select(remaining[0])


class Browser:
    def __init__(self, host=None, env=None, headless=True, firefox=None, start_timeout=60,
                 extension_dir=EXTENSION_DIR):
        self.firefox = firefox or find_firefox()
        if not self.firefox:
            raise BrowserError('no Firefox found (install Debian firefox-esr or set SENDWELL_FIREFOX)')
        self.home = tempfile.mkdtemp(prefix='sendwell-firefox-')
        self.profile = os.path.join(self.home, 'profile')
        os.makedirs(self.profile)
        with open(os.path.join(self.profile, 'user.js'), 'w') as f:
            for name, value in PREFS.items():
                f.write('user_pref(%s, %s);\n' % (json.dumps(name), json.dumps(value)))
        if host:
            write_host_manifest(os.path.join(self.home, '.mozilla', 'native-messaging-hosts'), host,
                                firefox=True)
        self._socket = None
        self._buffer = b''
        self._next_id = 1
        self._current = None
        self._log_path = os.path.join(self.home, 'firefox.log')
        self._log = open(self._log_path, 'wb')

        env = dict(env if env is not None else os.environ, HOME=self.home)
        args = [self.firefox, '--marionette', '--no-remote', '--profile', self.profile]
        if headless:
            args.append('--headless')
            env['MOZ_HEADLESS'] = '1'
        args.append('about:blank')
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self._log, stderr=self._log,
                                        start_new_session=True)
        try:
            self._connect(start_timeout)
            self.send('WebDriver:NewSession', {'capabilities': {}}, timeout=start_timeout)
            self.send('Addon:Install', {'path': os.path.abspath(extension_dir),
                                        'temporary': True}, timeout=start_timeout)
        except BaseException:
            self.close()
            raise

    def _connect(self, timeout):
        port_file = os.path.join(self.profile, 'MarionetteActivePort')
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(port_file) as f:
                    port = int(f.read().strip())
                break
            except (OSError, ValueError):
                pass
            if self.process.poll() is not None:
                raise BrowserError('Firefox exited at start (see %s)' % self._log_path)
            if time.monotonic() > deadline:
                raise BrowserError('Firefox did not open Marionette within %ss' % timeout)
            time.sleep(0.1)
        self._socket = socket.create_connection(('127.0.0.1', port), timeout=timeout)
        self._receive(deadline)  # the greeting

    def _receive(self, deadline):
        while True:
            head, colon, rest = self._buffer.partition(b':')
            if colon:
                length = int(head)
                if len(rest) >= length:
                    self._buffer = rest[length:]
                    return json.loads(rest[:length])
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError('Firefox did not answer in time')
            self._socket.settimeout(left)
            try:
                chunk = self._socket.recv(1 << 16)
            except socket.timeout:
                raise BrowserError('Firefox did not answer in time')
            except OSError as e:
                raise BrowserError('Firefox has gone away (%s)' % e)
            if not chunk:
                raise BrowserError('Firefox has gone away')
            self._buffer += chunk

    def send(self, name, params=None, timeout=30):
        if self._socket is None:
            raise BrowserError('Firefox has gone away (before %s)' % name)
        message_id = self._next_id
        self._next_id += 1
        data = json.dumps([0, message_id, name, params or {}]).encode()
        try:
            self._socket.sendall(str(len(data)).encode() + b':' + data)
        except OSError as e:
            raise BrowserError('Firefox has gone away (writing %s: %s)' % (name, e))
        deadline = time.monotonic() + timeout
        while True:
            try:
                reply = self._receive(deadline)
            except BrowserError as e:
                raise BrowserError('%s: %s' % (name, e))
            if reply[0] == 1 and reply[1] == message_id:
                break
        if reply[2]:
            error = reply[2]
            raise BrowserError('%s failed: %s: %s' % (name, error.get('error'), error.get('message')))
        return reply[3]

    def _select(self, handle):
        if self._current != handle:
            self.send('WebDriver:SwitchToWindow', {'handle': handle})
            self._current = handle

    def open_page(self, url, timeout=30):
        handle = self.send('WebDriver:NewWindow', {'type': 'tab'}, timeout=timeout)['handle']
        page = Page(self, handle)
        page.navigate(url, timeout=timeout)
        return page

    def host_processes(self, host_path):
        return descendant_processes(self.process.pid, host_path)

    def close(self, timeout=10):
        if self._socket is not None and self.process.poll() is None:
            try:
                self.send('Marionette:Quit', {}, timeout=timeout)
            except BrowserError:
                pass
        if self._socket is not None:
            self._socket.close()
            self._socket = None
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        self._log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
