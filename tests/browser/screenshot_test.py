"""The service's page in a real Chromium window with the bridge's own windows
over it, saved as screenshots under <build>/screenshots/ with the others
(label wx: runs under Xvfb).

The bridge shows real windows here (no SENDWELL_HEADLESS); the person's
answers come partly from the user script and partly from the keyboard.
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

import screen
from service_world import BUILD_DIR, IDYES, World, js, skip_unless_runnable, wait_until

WINDOW_MANAGER = 'jwm'
PAGE_TITLE = 'Sendwell documents - Chromium'
# Long enough to find and shoot a window on a busy machine.
LOOK_MS = 8000

OPEN_ACCOUNT = """
  document.getElementById('acct').value = %s;
  document.getElementById('use-account').click();
"""
STATE = """({busy: document.body.dataset.busy,
             notice: document.getElementById('notice').hidden ? '' :
                     document.getElementById('notice').textContent})"""


def skip_unless_display():
    skip_unless_runnable()
    if not os.environ.get('DISPLAY'):
        raise unittest.SkipTest('no display (run under xvfb-run)')
    for tool in ('xwininfo', 'xprop', 'xdotool'):
        if not shutil.which(tool):
            raise unittest.SkipTest('no %s' % tool)


def window_manager_running():
    out = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    return 'window id' in out


class ScreenshotTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_display()
        cls.window_manager = None
        # Without one, windows have no captions and Chromium no frame.
        if not window_manager_running() and shutil.which(WINDOW_MANAGER):
            cls.window_manager = subprocess.Popen([WINDOW_MANAGER], stdout=subprocess.DEVNULL,
                                                  stderr=subprocess.DEVNULL)
            try:
                wait_until(window_manager_running, 10, 'the window manager')
            except AssertionError:
                # As the wx tests do: pictures without captions still show the windows.
                print('no %s: screenshots have no captions' % WINDOW_MANAGER, file=sys.stderr)
        cls.shots = os.path.join(BUILD_DIR, 'screenshots')
        os.makedirs(cls.shots, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        if cls.window_manager is not None:
            cls.window_manager.terminate()
            cls.window_manager.wait(10)

    def setUp(self):
        self.world = World()
        self.addCleanup(self.world.close)
        self.browser = self.world.browser(headless=False, window_size=(1000, 720))
        self.addCleanup(self.browser.close)
        self.page = self.browser.open_page(self.world.base + '/')
        # The tab Chromium started with would only clutter the picture.
        for target in self.browser.send('Target.getTargets')['targetInfos']:
            if target['type'] == 'page' and target['targetId'] != self.page.target_id:
                self.browser.send('Target.closeTarget', {'targetId': target['targetId']})

    def shoot(self, dialog_title, name):
        """Saves the page's window and the dialog over it as <name>.png once
        both are on the screen; returns the dialog's window id."""
        def both():
            frames = (screen.window_frame(PAGE_TITLE), screen.window_frame(dialog_title))
            return frames if all(frames) else None
        wait_until(both, 60, 'the window "%s" over the page' % dialog_title)
        # Let both finish drawing (and the window manager place the dialog).
        time.sleep(1.0)
        frames = wait_until(both, 10, 'the window "%s" over the page' % dialog_title)
        width, height = screen.screen_size()
        x, y, w, h = screen.union(*frames)
        path = screen.grab(os.path.join(self.shots, name + '.png'),
                           (x, y, min(w, width - x), min(h, height - y)))
        self.assertGreater(os.path.getsize(path), 10000, path)
        return screen.window_id(dialog_title)

    def press(self, window, key):
        subprocess.run(['xdotool', 'windowfocus', '--sync', window, 'key', key], check=True,
                       timeout=30)

    def test_the_origin_question_over_the_page(self):
        self.world.play('')
        self.page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        question = self.shoot('Sendwell', 'browser-origin-question')
        # Escape answers the default, No.
        self.press(question, 'Escape')
        state = wait_until(lambda: (lambda s: s if s['busy'] == 'no' else None)(
            self.page.evaluate(STATE)), 60, 'the answer to reach the page')
        self.assertIn('This site may not use Sendwell', state['notice'])

    def test_the_file_list_over_the_page(self):
        paths = [self.world.write('Quarterly Report.txt', b'Quarterly figures\n' * 200),
                 self.world.write('invoice-1042.csv', b'item,amount\n' * 3000)]
        # The person adds two files, looks at the list for a while, then
        # cancels it.
        self.world.play('user.answer("Sendwell", function (w) { w.click(%d); });\n'
                        'user.answer("Sendwell File List", function (w) {\n'
                        '  user.chooseFiles(%s);\n'
                        '  w.click(4);\n'
                        '  w.after(%d, function () { w.click(1); });\n'
                        '});\n' % (IDYES, js(paths), LOOK_MS))
        self.page.evaluate(OPEN_ACCOUNT % js('ACME-7'))
        wait_until(lambda: self.page.evaluate(STATE)['busy'] == 'no', 60, 'the account to open')
        self.page.evaluate("document.getElementById('browse').click()")
        self.shoot('Sendwell File List', 'browser-file-list')
        state = wait_until(lambda: (lambda s: s if s['busy'] == 'no' else None)(
            self.page.evaluate(STATE)), 60, 'the list to close')
        self.assertEqual(state['notice'], '')

if __name__ == '__main__':
    try:
        skip_unless_display()
    except unittest.SkipTest as reason:
        print('skipped:', reason)
        sys.exit(77)  # CTest's SKIP_RETURN_CODE
    unittest.main(verbosity=2)
