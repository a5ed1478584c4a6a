"""Drives Debian's Chromium with the Sendwell extension for tests and benches.

A Browser starts Chromium with a fresh profile (its own --user-data-dir),
the extension in extension/ loaded, the native messaging manifest for
org.sendwell.bridge installed into that profile and pointing at the host the
caller names, and the environment the caller gives (Chromium passes it on to
the host). It talks to Chromium over the DevTools protocol on
--remote-debugging-pipe (fd 3: commands in, fd 4: replies and events out,
each a JSON message ended by a NUL byte).

Every wait has a deadline; when one passes, BrowserError says what was
awaited. Closing the Browser (or leaving its `with` block) asks Chromium to
quit, kills its whole process group if it does not, and removes the profile
unless keep_profile is set, so no browser outlives its test.

Python 3 standard library only.
"""

import base64
import fcntl
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXTENSION_DIR = os.path.join(ROOT, 'extension')
EXTENSION_ID = 'nfjeohmglppjldafdneflgohmfchfoin'
HOST_NAME = 'org.sendwell.bridge'

# The network is closed here; without these Chromium keeps trying to reach
# Google's services and its refused connections pile up.
QUIET_FLAGS = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--password-store=basic', '--use-mock-keychain',
]


class BrowserError(Exception):
    pass


class EvaluationError(BrowserError):
    """A script threw or its promise rejected; `details` is what CDP reported."""

    def __init__(self, message, details):
        super().__init__(message)
        self.details = details


def find_chromium():
    """Returns the Chromium executable, or None when there is none."""
    explicit = os.environ.get('SENDWELL_CHROMIUM')
    if explicit:
        return explicit if os.access(explicit, os.X_OK) else None
    for name in ('chromium', 'chromium-browser'):
        path = shutil.which(name)
        if path:
            return path
    return None


def bridge_binary():
    """The sendwell-bridge that writes manifests: $SENDWELL_BRIDGE, else the
    build folder's ($SENDWELL_BUILD_DIR, else ./build)."""
    explicit = os.environ.get('SENDWELL_BRIDGE')
    if explicit:
        return explicit
    build = os.environ.get('SENDWELL_BUILD_DIR') or os.path.join(ROOT, 'build')
    return os.path.join(build, 'bridge', 'sendwell-bridge')


def write_host_manifest(directory, host_path, firefox=False):
    """Has sendwell-bridge write, as it writes every manifest, the one that
    lets the extension start host_path (the bridge, or a test's host)."""
    command = [bridge_binary(), '--install-into', directory, '--path', os.path.abspath(host_path)]
    if firefox:
        command.append('--firefox')
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, timeout=60)
    return os.path.join(directory, HOST_NAME + '.json')


def descendant_processes(root_pid, executable):
    """The ids of the live processes running executable that descend from root_pid."""
    target = os.path.realpath(executable)
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath('/proc/%s/exe' % entry) != target:
                continue
        except OSError:
            continue
        pid = int(entry)
        while pid > 1 and pid != root_pid:
            try:
                with open('/proc/%d/stat' % pid) as f:
                    # The parent follows the command name, which may hold spaces.
                    pid = int(f.read().rsplit(')', 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                break
        if pid == root_pid:
            found.append(int(entry))
    return found


class Page:
    """One tab, attached through a flat CDP session."""

    def __init__(self, browser, target_id, session_id):
        self.browser = browser
        self.target_id = target_id
        self.session_id = session_id
        self.console = []  # (type, text) of console calls and uncaught exceptions

    def send(self, method, params=None, timeout=None):
        return self.browser.send(method, params, session_id=self.session_id, timeout=timeout)

    def navigate(self, url, timeout=30):
        """Loads url and returns once its load event has fired."""
        loaded = self.browser._expect('Page.loadEventFired', self.session_id)
        result = self.send('Page.navigate', {'url': url}, timeout=timeout)
        if result.get('errorText'):
            raise BrowserError('loading %s failed: %s' % (url, result['errorText']))
        self.browser._await_expected(loaded, timeout, 'the load event of %s' % url)

    def back(self, timeout=30):
        """Goes one step back in the tab's history and returns once that
        document is complete (loaded again, or shown from the cache)."""
        history = self.send('Page.getNavigationHistory', timeout=timeout)
        entry = history['entries'][history['currentIndex'] - 1]
        self.send('Page.navigateToHistoryEntry', {'entryId': entry['id']}, timeout=timeout)
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.evaluate('location.href + " " + document.readyState',
                                 timeout=timeout) == entry['url'] + ' complete':
                    return
            except BrowserError:
                pass  # the old document went away under the script
            if time.monotonic() > deadline:
                raise BrowserError('going back to %s took over %ss' % (entry['url'], timeout))
            time.sleep(0.05)

    def evaluate(self, expression, timeout=30):
        """Runs expression in the page, awaits it if it is a promise, and
        returns its value as JSON. A throw or a rejection raises
        EvaluationError."""
        result = self.send('Runtime.evaluate', {
            'expression': expression,
            'awaitPromise': True,
            'returnByValue': True,
            'userGesture': True,
            'timeout': int(timeout * 1000),
        }, timeout=timeout + 5)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            described = details.get('exception', {}).get('description') or details.get('text')
            raise EvaluationError('the page threw: %s' % described, details)
        return result['result'].get('value')

    def screenshot(self, path, timeout=30):
        """Writes a PNG of the page's viewport to path."""
        data = self.send('Page.captureScreenshot', {'format': 'png'}, timeout=timeout)['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))
        return path

    def close(self, timeout=10):
        self.browser.send('Target.closeTarget', {'targetId': self.target_id}, timeout=timeout)


class Browser:
    """A running Chromium; use as a context manager.

    host: the native messaging host executable to install, or None for no
      manifest (the extension then finds no bridge).
    env: the whole environment for Chromium and, through it, the host.
    headless: False opens real windows (run under Xvfb, DISPLAY set in env).
    extra_args: more Chromium switches (--window-position=0,0, say).
    extension_dir: the unpacked extension to load, or None for the one the
      browser installed itself (from a package's external-extension file).
    """

    def __init__(self, host=None, env=None, headless=True, chromium=None, window_size=(1024, 768),
                 keep_profile=False, start_timeout=30, extension_dir=EXTENSION_DIR, extra_args=()):
        self.chromium = chromium or find_chromium()
        if not self.chromium:
            raise BrowserError('no Chromium found (install Debian chromium or set SENDWELL_CHROMIUM)')
        self.profile = tempfile.mkdtemp(prefix='sendwell-chromium-')
        self.keep_profile = keep_profile
        self.host_manifest_dir = os.path.join(self.profile, 'NativeMessagingHosts')
        if host:
            write_host_manifest(self.host_manifest_dir, host)
        self._next_id = 1
        self._lock = threading.Lock()
        self._replies = {}
        self._reply_ready = threading.Condition(self._lock)
        self._expectations = []
        self._pages = {}
        self._closed = False
        self._stderr_path = os.path.join(self.profile, 'chromium.stderr')

        quiet = QUIET_FLAGS
        if not extension_dir:
            # It also keeps the browser from installing external extensions.
            quiet = [flag for flag in quiet if flag != '--disable-default-apps']
        args = [self.chromium, '--user-data-dir=' + self.profile, '--remote-debugging-pipe',
                '--no-sandbox', '--window-size=%d,%d' % window_size] + quiet + list(extra_args)
        if extension_dir:
            args += ['--load-extension=' + extension_dir,
                     '--disable-extensions-except=' + extension_dir]
        if headless:
            args.append('--headless=new')
        args.append('about:blank')

        commands_read, self._commands = os.pipe()
        self._replies_fd, replies_write = os.pipe()

        def wire_pipe():
            # Lift both ends clear of 3 and 4 first: either may be one of them.
            high_read = fcntl.fcntl(commands_read, fcntl.F_DUPFD, 10)
            high_write = fcntl.fcntl(replies_write, fcntl.F_DUPFD, 10)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        self._stderr = open(self._stderr_path, 'wb')
        try:
            self.process = subprocess.Popen(
                args, env=env, stdin=subprocess.DEVNULL, stdout=self._stderr, stderr=self._stderr,
                preexec_fn=wire_pipe, pass_fds=(3, 4),
                start_new_session=True)
        finally:
            os.close(commands_read)
            os.close(replies_write)
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()
        try:
            self.send('Target.setDiscoverTargets', {'discover': True}, timeout=start_timeout)
            self.wait_for_extension(timeout=start_timeout)
        except BaseException:
            self.close()
            raise

    # -- protocol ---------------------------------------------------------

    def _read_loop(self):
        buffer = b''
        while True:
            try:
                chunk = os.read(self._replies_fd, 1 << 16)
            except OSError:
                chunk = b''
            if not chunk:
                break
            buffer += chunk
            while b'\0' in buffer:
                raw, buffer = buffer.split(b'\0', 1)
                self._dispatch(json.loads(raw))
        with self._lock:
            self._closed = True
            self._reply_ready.notify_all()

    def _dispatch(self, message):
        with self._lock:
            if 'id' in message:
                self._replies[message['id']] = message
                self._reply_ready.notify_all()
                return
            page = self._pages.get(message.get('sessionId'))
            if page is not None:
                self._record_console(page, message)
            for expectation in self._expectations:
                if (expectation['method'] == message['method'] and
                        expectation['session'] in (None, message.get('sessionId')) and
                        expectation['match'](message.get('params', {}))):
                    expectation['hits'].append(message)
            self._reply_ready.notify_all()

    @staticmethod
    def _record_console(page, message):
        method = message['method']
        params = message.get('params', {})
        if method == 'Runtime.consoleAPICalled':
            text = ' '.join(str(a.get('value', a.get('description', ''))) for a in params['args'])
            page.console.append((params['type'], text))
        elif method == 'Runtime.exceptionThrown':
            details = params['exceptionDetails']
            text = details.get('exception', {}).get('description') or details.get('text')
            page.console.append(('exception', text))

    def send(self, method, params=None, session_id=None, timeout=30):
        """Sends one command and returns its result; raises BrowserError on an
        error reply, on a closed browser or when timeout seconds pass."""
        timeout = 30 if timeout is None else timeout
        with self._lock:
            if self._closed:
                raise BrowserError('Chromium has gone away (before %s)' % method)
            message_id = self._next_id
            self._next_id += 1
        message = {'id': message_id, 'method': method, 'params': params or {}}
        if session_id:
            message['sessionId'] = session_id
        data = json.dumps(message).encode() + b'\0'
        try:
            while data:
                data = data[os.write(self._commands, data):]
        except OSError as e:
            raise BrowserError('Chromium has gone away (writing %s: %s)' % (method, e))
        deadline = time.monotonic() + timeout
        with self._lock:
            while message_id not in self._replies:
                left = deadline - time.monotonic()
                if self._closed:
                    raise BrowserError('Chromium has gone away (awaiting %s)' % method)
                if left <= 0:
                    raise BrowserError('Chromium did not answer %s within %ss' % (method, timeout))
                self._reply_ready.wait(left)
            reply = self._replies.pop(message_id)
        if 'error' in reply:
            raise BrowserError('%s failed: %s' % (method, reply['error'].get('message')))
        return reply.get('result', {})

    def _expect(self, method, session_id=None, match=lambda params: True):
        expectation = {'method': method, 'session': session_id, 'match': match, 'hits': []}
        with self._lock:
            self._expectations.append(expectation)
        return expectation

    def _await_expected(self, expectation, timeout, what):
        deadline = time.monotonic() + timeout
        with self._lock:
            try:
                while not expectation['hits']:
                    left = deadline - time.monotonic()
                    if self._closed:
                        raise BrowserError('Chromium has gone away (awaiting %s)' % what)
                    if left <= 0:
                        raise BrowserError('no %s within %ss' % (what, timeout))
                    self._reply_ready.wait(left)
                return expectation['hits'][0]
            finally:
                self._expectations.remove(expectation)

    # -- targets ----------------------------------------------------------

    def wait_for_extension(self, timeout=30):
        """Returns once the extension's service worker runs, so its content
        scripts are registered before the first page loads."""
        prefix = 'chrome-extension://%s/' % EXTENSION_ID
        deadline = time.monotonic() + timeout
        while True:
            targets = self.send('Target.getTargets', timeout=timeout)['targetInfos']
            if any(t['type'] == 'service_worker' and t['url'].startswith(prefix) for t in targets):
                return
            if time.monotonic() > deadline:
                raise BrowserError('the Sendwell extension did not start within %ss (see %s)' %
                                   (timeout, self._stderr_path))
            time.sleep(0.05)

    def open_page(self, url, timeout=30):
        """Opens a new tab at url, waits for its load event and returns its Page."""
        target_id = self.send('Target.createTarget', {'url': 'about:blank'},
                              timeout=timeout)['targetId']
        session_id = self.send('Target.attachToTarget', {'targetId': target_id, 'flatten': True},
                               timeout=timeout)['sessionId']
        page = Page(self, target_id, session_id)
        with self._lock:
            self._pages[session_id] = page
        page.send('Page.enable', timeout=timeout)
        page.send('Runtime.enable', timeout=timeout)
        page.navigate(url, timeout=timeout)
        return page

    def host_processes(self, host_path):
        """The ids of the running processes of host_path that this Chromium
        started (native hosts, one per open native port)."""
        return descendant_processes(self.process.pid, host_path)

    # -- ending -----------------------------------------------------------

    def close(self, timeout=10):
        """Quits Chromium; kills its process group if it has not exited
        within timeout seconds. Safe to call twice."""
        if self.process.poll() is None:
            try:
                self.send('Browser.close', timeout=timeout)
            except BrowserError:
                pass
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        self._kill_group()
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        os.close(self._commands)
        # The reader ends at end of file, once every holder of the pipe is gone.
        self._reader.join(timeout)
        if not self._reader.is_alive():
            os.close(self._replies_fd)
        self._stderr.close()
        if not self.keep_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def _kill_group(self):
        # Helpers can outlive the main process; the group was made at start,
        # so this reaches only what this Browser started.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def stderr_tail(self, lines=40):
        try:
            with open(self._stderr_path, 'rb') as f:
                return b''.join(f.readlines()[-lines:]).decode(errors='replace')
        except OSError:
            return ''

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
