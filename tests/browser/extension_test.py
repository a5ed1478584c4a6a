#!/usr/bin/env python3
"""The extension in a real browser against the echo host (bench/bridge).

The echo host answers at once and plays the bridge's parts by name (see
bench/bridge/echo_host.cc), so these tests pin what the extension itself
does: window.Sendwell's shape, requests and answers, errors, events, and
what happens when the host is missing or goes away.

    extension_test.py [--browser chromium|firefox] [unittest options]
    (SENDWELL_ECHO_HOST=path to the host)

Exits 77 (CTest's skip) with a message when that browser is not installed.
"""

import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402
import firefox  # noqa: E402

E_UNKNOWN_NAME = 0x80020006
E_TYPE_MISMATCH = 0x80020005
E_EXCEPTION = 0x80020009
E_UNEXPECTED = 0x8000FFFF
E_DISCONNECTED = 0x800706BA
E_TOO_LARGE = 0x8007007A

# The head's script runs right after document_start, before anything else
# the page does: what it sees is what any page script sees first.
TEST_PAGE = b'''<!doctype html>
<html><head><script>
window.seenAtStart = typeof window.Sendwell;
window.earlyGet = window.Sendwell.create('Echo.Ctrl').then((c) => c.get('Acct'));
</script></head><body>extension test</body></html>
'''

# Wraps body (an async function's body) for evaluation in the page, with
# settle(promise) giving {ok, value} or {ok: false, name, code, message,
# isError}. isError is tested across realms: a driver may run the script in
# a sandbox of its own (Firefox's Marionette does) with its own Error.
SETTLE = '''(async () => {
  const settle = (p) => p.then((value) => ({ok: true, value}),
      (e) => ({ok: false, name: e.name, code: e.code, message: e.message,
               isError: Object.prototype.toString.call(e) === '[object Error]'}));
  %s
})()'''


def settle(body):
    return SETTLE % body


class LoopbackSite:
    """The test page over http on 127.0.0.1, an origin the extension serves."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix='sendwell-site-')
        with open(os.path.join(self.root, 'index.html'), 'wb') as f:
            f.write(TEST_PAGE)
        with open(os.path.join(self.root, 'quiet.html'), 'wb') as f:
            f.write(b'<!doctype html><title>no calls</title>')
        handler = functools.partial(Quiet, directory=self.root)
        self.server = QuietServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.origin = 'http://127.0.0.1:%d' % self.server.server_address[1]
        self.url = self.origin + '/index.html'

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.root, ignore_errors=True)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    # A tab closed mid-request is no failure of the test.
    def handle_error(self, request, client_address):
        pass


ECHO_HOST = os.environ.get('SENDWELL_ECHO_HOST', '')
BROWSERS = {
    'chromium': (chromium.Browser, chromium.find_chromium),
    'firefox': (firefox.Browser, firefox.find_firefox),
}
browser_name = 'chromium'
site = None


def start_browser(host):
    return BROWSERS[browser_name][0](host=host, env=browser_env())


def setUpModule():
    global site
    site = LoopbackSite()


def tearDownModule():
    site.close()


def browser_env():
    env = dict(os.environ)
    env.setdefault('TMPDIR', tempfile.gettempdir())
    return env


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError('%s within %ss' % (what, timeout))
        time.sleep(0.05)


class WithEchoHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = start_browser(ECHO_HOST)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.page = self.browser.open_page(site.url)
        self.addCleanup(self.close_page)

    def close_page(self):
        try:
            self.page.close()
        except chromium.BrowserError:
            pass

    def run_in_page(self, body):
        return self.page.evaluate(settle(body))

    def test_interface_is_there_at_document_start_and_cannot_be_replaced(self):
        self.assertEqual(self.page.evaluate('window.seenAtStart'), 'object')
        result = self.page.evaluate('''(() => {
          const original = window.Sendwell, create = original.create;
          const attempts = [
            () => { window.Sendwell = {}; },
            () => { delete window.Sendwell; },
            () => Object.defineProperty(window, 'Sendwell', {value: {}}),
            () => { 'use strict'; window.Sendwell.create = () => 1; },
            () => { 'use strict'; window.Sendwell.extra = 1; },
          ];
          let threw = 0;
          for (const a of attempts) { try { a(); } catch (e) { threw++; } }
          return {same: window.Sendwell === original && original.create === create,
                  frozen: Object.isFrozen(original),
                  extra: 'extra' in original, threw};
        })()''')
        self.assertEqual(result, {'same': True, 'frozen': True, 'extra': False, 'threw': 3})

    def test_control_methods_resolve_with_the_answers(self):
        result = self.run_in_page('''
          const ctrl = await Sendwell.create('Echo.Ctrl');
          const frozen = Object.isFrozen(ctrl);
          return [frozen, await ctrl.get('Acct'), await ctrl.set('Acct', '1002'),
                  await ctrl.call('Echo', 'text'), await ctrl.call('Echo', 2.5),
                  await ctrl.call('Echo', -7), await ctrl.call('Echo', true),
                  await ctrl.call('Echo', undefined), await ctrl.call('Echo'),
                  await ctrl.show(), await ctrl.hide(), await ctrl.release()];''')
        self.assertEqual(result, [True, '1001', None, 'text', 2.5, -7, True, None, None,
                                  None, None, None])

    def test_origin_comes_from_the_browser(self):
        self.assertEqual(
            self.run_in_page("return (await Sendwell.create('Echo.Ctrl')).get('Origin');"),
            site.origin)

    def test_calls_made_before_the_connection_is_up_are_answered(self):
        self.assertEqual(self.page.evaluate('window.earlyGet'), '1001')

    def test_failures_reject_with_a_sendwell_error(self):
        cases = [
            # (what the page does, the code it gets)
            ("ctrl.get('Fail')", E_UNKNOWN_NAME),
            ("ctrl.call('Fail', %d)" % E_EXCEPTION, E_EXCEPTION),
            ("ctrl.set('Acct', {a: 1})", E_TYPE_MISMATCH),
            ("ctrl.call('Echo', [1])", E_TYPE_MISMATCH),
            ("ctrl.call('Echo', () => 1)", E_TYPE_MISMATCH),
            ("ctrl.call('Echo', NaN)", E_TYPE_MISMATCH),
            ("ctrl.on('Done', 'not a function')", E_TYPE_MISMATCH),
        ]
        for action, code in cases:
            with self.subTest(action=action):
                result = self.run_in_page(
                    "const ctrl = await Sendwell.create('Echo.Ctrl'); return settle(%s);" % action)
                self.assertFalse(result['ok'])
                self.assertEqual(result['name'], 'SendwellError')
                self.assertTrue(result['isError'])
                self.assertEqual(result['code'], code)
                self.assertTrue(result['message'])

    def test_a_request_too_large_for_the_bridge_is_refused_and_loses_nothing(self):
        result = self.run_in_page('''
          const ctrl = await Sendwell.create('Echo.Ctrl');
          const big = 'x'.repeat(1024 * 1024), justFits = '\u00e9'.repeat(400 * 1024);
          return [await settle(ctrl.set('Acct', big)), await settle(ctrl.set('Acct', justFits)),
                  await ctrl.get('Acct')];''')
        self.assertEqual((result[0]['ok'], result[0]['code']), (False, E_TOO_LARGE))
        self.assertEqual(result[1], {'ok': True, 'value': None})
        self.assertEqual(result[2], '1001', 'the control outlives the refused request')

    def test_released_control_refuses_calls(self):
        result = self.run_in_page('''
          const ctrl = await Sendwell.create('Echo.Ctrl');
          await ctrl.release();
          return [await settle(ctrl.get('Acct')), await settle(ctrl.release()),
                  await settle(ctrl.on('Done', () => 0))];''')
        for r in result:
            self.assertEqual((r['ok'], r['code']), (False, E_UNEXPECTED))

    def test_events_reach_every_handler_of_their_control_only(self):
        result = self.run_in_page('''
          const a = await Sendwell.create('Echo.Ctrl'), b = await Sendwell.create('Echo.Ctrl');
          const seen = [];
          await a.on('Done', (...args) => seen.push(['a1', ...args]));
          await a.on('Done', (...args) => seen.push(['a2', ...args]));
          await b.on('Done', () => { throw new Error('handler fault'); });
          await b.on('Done', (...args) => seen.push(['b', ...args]));
          await a.call('Fire', 'Done', 1, 'x', null);
          await a.call('Fire', 'Other');
          await b.call('Fire', 'Done');
          return seen;''')
        # The event is sent before the call's answer, so it has been handled
        # by the time the call resolves; a throwing handler stops no other.
        self.assertEqual(result, [['a1', 1, 'x', None], ['a2', 1, 'x', None], ['b']])

    def test_events_for_a_released_control_are_dropped(self):
        result = self.run_in_page('''
          const a = await Sendwell.create('Echo.Ctrl'), b = await Sendwell.create('Echo.Ctrl');
          const seen = [];
          const handle = await a.get('Handle');
          await a.on('Done', () => seen.push('a'));
          await a.call('Fire', 'Done');
          await a.release();
          await b.call('FireAt', handle, 'Done');
          return seen;''')
        self.assertEqual(result, ['a'])

    def test_another_channel_offered_by_the_page_is_ignored(self):
        result = self.run_in_page('''
          const channel = new MessageChannel();
          let answered = false;
          channel.port1.onmessage = () => { answered = true; };
          window.postMessage({sendwellChannel: 1}, '*', [channel.port2]);
          await new Promise((r) => setTimeout(r, 100));
          channel.port1.postMessage({id: 1, op: 'create', progId: 'Echo.Ctrl'});
          await new Promise((r) => setTimeout(r, 300));
          const ctrl = await Sendwell.create('Echo.Ctrl');
          return [answered, await ctrl.get('Acct')];''')
        self.assertEqual(result, [False, '1001'])

    def test_host_exiting_mid_call_rejects_every_pending_call(self):
        result = self.run_in_page('''
          const ctrl = await Sendwell.create('Echo.Ctrl');
          const [exit, queued] = await Promise.all(
              [settle(ctrl.call('Exit')), settle(ctrl.get('Acct'))]);
          const after = await settle(ctrl.get('Acct'));
          const again = await (await Sendwell.create('Echo.Ctrl')).get('Acct');
          return {exit, queued, after, again};''')
        for name in ('exit', 'queued'):
            self.assertEqual((result[name]['name'], result[name]['code']),
                             ('SendwellError', E_DISCONNECTED), name)
            # Chromium's own words vary with when it noticed the exit.
            self.assertIn('bridge went away', result[name]['message'])
        self.assertEqual(result['after']['code'], E_UNEXPECTED)
        self.assertEqual(result['again'], '1001', 'a later create starts a new host')

    def test_closing_or_leaving_the_page_ends_its_host(self):
        for leave in ('close', 'navigate'):
            with self.subTest(leave=leave):
                page = self.browser.open_page(site.url)
                page.evaluate("Sendwell.create('Echo.Ctrl').then((c) => c.get('Acct'))")
                before = set(self.browser.host_processes(ECHO_HOST))
                self.assertTrue(before)
                if leave == 'close':
                    page.close()
                else:
                    page.navigate('about:blank')
                wait_until(lambda: len(set(self.browser.host_processes(ECHO_HOST))) <
                           len(before), 10, 'no host ended')
                if leave == 'navigate':
                    page.close()

    def test_a_page_shown_again_from_the_cache_learns_its_controls_are_gone(self):
        self.page.evaluate('''Sendwell.create('Echo.Ctrl').then((c) => {
          window.kept = c; return c.get('Acct'); })''')
        self.page.navigate(site.origin + '/quiet.html')
        self.page.back()
        if self.page.evaluate('window.kept === undefined'):
            self.skipTest('%s loaded the page again instead of keeping it' % browser_name)
        result = self.page.evaluate(settle('''
          return [await settle(window.kept.get('Acct')),
                  await (await Sendwell.create('Echo.Ctrl')).get('Acct')];'''))
        self.assertEqual(result[0]['code'], E_UNEXPECTED)
        self.assertEqual(result[1], '1001')

    def test_a_page_that_never_calls_starts_no_host(self):
        self.page.evaluate('window.earlyGet')  # the head script's call: its host is up
        self.page.close()
        wait_until(lambda: not self.browser.host_processes(ECHO_HOST), 10,
                   'the calling page\'s host still runs')
        self.page = self.browser.open_page(site.origin + '/quiet.html')
        self.assertEqual(self.page.evaluate('typeof Sendwell'), 'object')
        time.sleep(0.3)
        self.assertEqual(self.browser.host_processes(ECHO_HOST), [])


class WithoutHost(unittest.TestCase):
    def test_create_rejects_and_says_how_to_install_the_bridge(self):
        with start_browser(None) as browser:
            page = browser.open_page(site.url)
            result = page.evaluate(settle("return settle(Sendwell.create('Echo.Ctrl'));"))
        self.assertEqual((result['ok'], result['name'], result['code']),
                         (False, 'SendwellError', E_DISCONNECTED))
        self.assertIn('sendwell-bridge --install', result['message'])


if __name__ == '__main__':
    if len(sys.argv) > 2 and sys.argv[1] == '--browser' and sys.argv[2] in BROWSERS:
        browser_name = sys.argv[2]
        del sys.argv[1:3]
    if not BROWSERS[browser_name][1]():
        print('SKIP: no %s installed (Debian package %s)' %
              (browser_name, {'chromium': 'chromium', 'firefox': 'firefox-esr'}[browser_name]))
        sys.exit(77)
    if not os.access(ECHO_HOST, os.X_OK):
        print('SENDWELL_ECHO_HOST must name the built sendwell-echo-host')
        sys.exit(2)
    unittest.main()
