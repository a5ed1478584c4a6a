"""The service's page in headless Chromium, driving the real control through
the extension and sendwell-bridge, against a real sendwell-server.

The bridge runs headless and plays the person from a user script: it answers
the origin question, chooses files in the file list and a folder for a
download. Each test has its own World (service, registry, workspace) and its
own browser profile.
"""

import os
import signal
import sys
import unittest

import chromium
from service_world import (DISP_E_UNKNOWNNAME, E_ACCESSDENIED, IDNO, IDYES, PROG_ID,
                           RPC_S_SERVER_UNAVAILABLE, SilentListener, World, closed_port, js,
                           sha256, skip_unless_runnable, wait_until)

# A stored name is hostile input for the page: it must stay text.
HOSTILE_NAME = '<img src=x onerror="document.title=\'owned\'"> & notes.txt'
REPORT_NAME = 'Quarterly Report.txt'

# The page as a person uses it: fill in the account, press buttons, wait.
OPEN_ACCOUNT = """
  document.getElementById('acct').value = %s;
  document.getElementById('use-account').click();
"""
ROWS = "[...document.querySelectorAll('#documents tbody tr')]"
STATE = """({
  busy: document.body.dataset.busy,
  status: document.getElementById('status').textContent,
  notice: document.getElementById('notice').hidden ? '' :
          document.getElementById('notice').textContent,
  rows: %s.map((r) => r.cells[0].textContent),
})""" % ROWS


def answer_origin(button):
    return 'user.answer("Sendwell", function (w) { w.click(%d); });\n' % button


def send_through_file_list(paths):
    """The person adds paths with Browse..., picks "Report" and sends."""
    return """
user.answer("Sendwell File List", function (w) {
  user.chooseFiles(%s);
  w.click(4);
  w.select(232, 1);
  w.click(5);
});
""" % js(paths)


# Creates a control for the page's own origin, set up for an upload to
# DOMAIN; the expression's value is the control.
CREATE = """
  const ctrl = await Sendwell.create(%s);
  for (const [name, value] of [["Domain", %%s], ["Acct", %%s], ["SubAcct", "main"],
                               ["FolderID", "inbox"], ["Limit", 1000]]) {
    await ctrl.set(name, value);
  }
""" % js(PROG_ID)


def caught(body):
    """An async body whose error comes back as {name, code, message}."""
    return """(async () => {
  try { %s } catch (e) { return {name: e.name, code: e.code, message: e.message}; }
})()""" % body


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_runnable()

    def setUp(self):
        self.world = World()
        self.addCleanup(self.world.close)

    def browser(self, **options):
        browser = self.world.browser(**options)
        self.addCleanup(browser.close)
        return browser

    def settle(self, page, check, timeout=60, what='the page to settle'):
        """Waits until the page is idle and check(state) holds; returns state."""
        def ready():
            state = page.evaluate(STATE)
            return state if state['busy'] == 'no' and check(state) else None
        return wait_until(ready, timeout, what)

    def test_uploads_two_documents_through_the_file_list_and_fetches_one_back(self):
        world = self.world
        documents = {
            REPORT_NAME: b'Quarterly figures\r\nrevenue 1042\r\n',
            HOSTILE_NAME: bytes(range(256)) * 300,
        }
        paths = [world.write(name, data) for name, data in documents.items()]
        fetched = world.path('fetched')
        os.makedirs(fetched)
        world.play(answer_origin(IDYES) + send_through_file_list(paths) +
                   'user.chooseFolder(%s);\n' % js(fetched))
        page = self.browser().open_page(world.base + '/')

        page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        state = self.settle(page, lambda s: s['status'], what='the account to open')
        self.assertEqual(state['status'], 'Account ACME-7 is open.')
        self.assertEqual(state['notice'], '')

        page.evaluate("document.getElementById('browse').click()")
        state = self.settle(page, lambda s: len(s['rows']) == 2, what='two stored documents')
        self.assertEqual(state['status'], 'Your documents were sent.')
        self.assertEqual(sorted(state['rows']), sorted(documents))
        self.assertEqual(page.evaluate('document.title'), 'Sendwell documents')
        self.assertEqual(page.evaluate("document.querySelectorAll('#documents img').length"), 0)

        stored = {d['name']: d for d in world.stored('ACME-7')}
        self.assertEqual(sorted(stored), sorted(documents))
        for name, data in documents.items():
            self.assertEqual((stored[name]['size'], stored[name]['sha256']),
                             (len(data), sha256(data)), name)
            self.assertEqual(stored[name]['doc_type'], 'RPT', name)

        page.evaluate("%s.find((r) => r.cells[0].textContent === %s).querySelector('button')"
                      ".click()" % (ROWS, js(HOSTILE_NAME)))
        state = self.settle(page, lambda s: 'etched' in s['status'], what='the fetch')
        self.assertEqual(state['status'],
                         'Fetched \u201c%s\u201d into the folder you chose.' % HOSTILE_NAME)
        self.assertEqual(os.listdir(fetched), [HOSTILE_NAME])
        with open(os.path.join(fetched, HOSTILE_NAME), 'rb') as f:
            copy = f.read()
        self.assertEqual(copy, documents[HOSTILE_NAME])
        self.assertEqual(sha256(copy), stored[HOSTILE_NAME]['sha256'])

        # The drop window comes and goes.
        for caption in ('Hide drop window', 'Show drop window'):
            page.evaluate("document.getElementById('show').click()")
            self.settle(page, lambda s: True, what='the drop window')
            self.assertEqual(page.evaluate("document.getElementById('show').textContent"),
                             caption)
        self.assertEqual(page.evaluate(STATE)['notice'], '')

    def test_files_the_service_refused_wait_for_their_own_account_only(self):
        self.world.close()
        self.world = World(server_args=['--max-unpacked-bytes', '10'])
        self.addCleanup(self.world.close)
        self.world.play(answer_origin(IDYES) +
                        send_through_file_list([self.world.write('a.txt', b'more than ten bytes')]))
        page = self.browser().open_page(self.world.base + '/')
        page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        self.settle(page, lambda s: s['status'], what='the account to open')
        page.evaluate("document.getElementById('browse').click()")
        state = self.settle(page, lambda s: 'not sent' in s['status'], what='the refusal')
        self.assertEqual(state['status'], '1 file was not sent.')
        resend = "(({hidden, textContent}) => ({hidden, textContent}))(" \
                 "document.getElementById('resend'))"
        self.assertEqual(page.evaluate(resend),
                         {'hidden': False, 'textContent': 'Send 1 waiting file'})
        self.assertEqual(self.world.stored('ACME-7'), [])

        page.evaluate(OPEN_ACCOUNT % js('OTHER-1'))
        state = self.settle(page, lambda s: s['status'] == 'Account OTHER-1 is open.',
                            what='the other account')
        self.assertEqual(state['notice'], '')
        self.assertTrue(page.evaluate(resend)['hidden'])

    def test_a_refused_site_may_not_create_the_control_and_nothing_is_made(self):
        self.world.play(answer_origin(IDNO))
        page = self.browser().open_page(self.world.base + '/')
        refused = page.evaluate(caught("""
          const errors = [];
          for (let i = 0; i < 2; i++) {
            try { await Sendwell.create(%s); } catch (e) { errors.push([e.name, e.code]); }
          }
          return errors;""" % js(PROG_ID)))
        # The person is asked once; the answer stands for the second try.
        self.assertEqual(refused, [['SendwellError', E_ACCESSDENIED]] * 2)
        self.assertFalse(self.world.workspace_exists())

        page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        state = self.settle(page, lambda s: s['notice'], what='the notice')
        self.assertIn('This site may not use Sendwell on this computer.', state['notice'])
        self.assertIn('sendwell-bridge --allow ' + self.world.base, state['notice'])
        self.assertEqual(page.evaluate("document.getElementById('browse').disabled"), True)

    def test_an_unknown_name_rejects_and_the_control_goes_on_serving(self):
        self.world.play(answer_origin(IDYES))
        page = self.browser().open_page(self.world.base + '/')
        result = page.evaluate(caught(CREATE % (js(self.world.host_port), js('ACME-7')) + """
          const errors = [];
          for (const attempt of [() => ctrl.get("Acount"), () => ctrl.set("Nope", 1),
                                 () => ctrl.call("Sendfiles2"),
                                 () => ctrl.on("SendFilesDone", () => {})]) {
            try { await attempt(); errors.push(null); }
            catch (e) { errors.push([e.name, e.code, e.message]); }
          }
          return {errors, acct: await ctrl.get("Acct")};"""))
        self.assertEqual(result.get('acct'), 'ACME-7', result)
        for name, error in zip(['Acount', 'Nope', 'Sendfiles2', 'SendFilesDone'],
                               result['errors']):
            self.assertIsNotNone(error, name)
            self.assertEqual(error[:2], ['SendwellError', DISP_E_UNKNOWNNAME], name)
            self.assertIn(name, error[2])

    def test_send_files_complete_reaches_the_page_before_the_call_answers(self):
        world = self.world
        paths = [world.write('a.txt', b'first\n'), world.write('b.txt', b'second\n')]
        # The first try goes to a port nothing listens on: the upload fails and
        # the files stay queued for SendFiles.
        world.play(answer_origin(IDYES) + send_through_file_list(paths))
        page = self.browser().open_page(world.base + '/')
        result = page.evaluate(caught(CREATE % (js('127.0.0.1:%d' % closed_port()),
                                                js('ACME-7')) + """
          const order = [];
          await ctrl.on("SendFilesComplete", () => order.push("SendFilesComplete"));
          await ctrl.call("Browse");
          order.push("Browse answered");
          const waiting = await ctrl.call("GetFileCount");
          await ctrl.set("Domain", %s);
          await ctrl.call("SendFiles");
          order.push("SendFiles answered");
          return {order, waiting, left: await ctrl.call("GetFileCount")};""" %
                                        js(world.host_port)), timeout=120)
        self.assertEqual(result.get('order'), ['SendFilesComplete', 'Browse answered',
                                               'SendFilesComplete', 'SendFiles answered'], result)
        self.assertEqual((result['waiting'], result['left']), (2, 0))
        self.assertEqual(sorted(d['name'] for d in world.stored('ACME-7')), ['a.txt', 'b.txt'])

    def test_the_bridge_gone_mid_call_rejects_the_call_and_the_page_says_so(self):
        world = self.world
        listener = SilentListener()
        self.addCleanup(listener.close)
        world.play(answer_origin(IDYES) + send_through_file_list([world.write('a.txt', b'a\n')]))
        page = self.browser().open_page(world.base + '/')
        page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        self.settle(page, lambda s: s['status'], what='the account to open')
        # The upload goes to a service that never answers: Browse stays
        # inside the control until the bridge is killed.
        page.evaluate(caught(CREATE % (js('127.0.0.1:%d' % listener.port), js('ACME-7')) + """
          window.pending = ctrl.call("Browse").then(() => null,
              (e) => ({name: e.name, code: e.code, message: e.message}));"""))
        self.assertTrue(listener.accepted(timeout=60))
        pids = world.bridge_pids()
        self.assertEqual(len(pids), 1, 'one bridge per page')
        os.kill(pids[0], signal.SIGKILL)
        error = page.evaluate('window.pending')
        self.assertIsNotNone(error)
        self.assertEqual((error['name'], error['code']),
                         ('SendwellError', RPC_S_SERVER_UNAVAILABLE))

        # The page's own control went with the same bridge: the page says what
        # to do, and opening the account again starts a new bridge.
        page.evaluate("document.getElementById('browse').click()")
        state = self.settle(page, lambda s: s['notice'], what='the notice')
        self.assertIn('sendwell-bridge --install', state['notice'])
        page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        state = self.settle(page, lambda s: not s['notice'], what='the account to open again')
        self.assertEqual(state['status'], 'Account ACME-7 is open.')
        self.assertFalse(page.evaluate("document.getElementById('browse').disabled"))

    def test_says_what_is_missing_when_the_bridge_or_the_extension_is(self):
        browser = self.browser(host=None)
        page = browser.open_page(self.world.base + '/')
        page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        state = self.settle(page, lambda s: s['notice'], what='the notice')
        self.assertIn("Sendwell's program on this computer is not installed, or it stopped. "
                      'Run sendwell-bridge --install in a terminal', state['notice'])

        # Extensions do not run in a new browser context unless allowed there.
        context = browser.send('Target.createBrowserContext')['browserContextId']
        target = browser.send('Target.createTarget', {'url': 'about:blank',
                                                      'browserContextId': context})['targetId']
        session = browser.send('Target.attachToTarget',
                               {'targetId': target, 'flatten': True})['sessionId']
        bare = chromium.Page(browser, target, session)
        bare.send('Page.enable')
        bare.navigate(self.world.base + '/')
        self.assertEqual(bare.evaluate('typeof window.Sendwell'), 'undefined')
        notice = bare.evaluate("document.getElementById('notice').textContent")
        self.assertIn('Sendwell is not installed in this browser.', notice)


if __name__ == '__main__':
    try:
        skip_unless_runnable()
    except unittest.SkipTest as reason:
        print('skipped:', reason)
        sys.exit(77)  # CTest's SKIP_RETURN_CODE
    unittest.main(verbosity=2)
