#!/usr/bin/env python3
"""A page's round trip to the control: ctrl.get("Acct") through window.Sendwell.

The page times each of --calls sequential reads itself (performance.now(),
made fine-grained by serving the page cross-origin isolated) after a warm
up, in headless Chromium with the extension. Ours is sendwell-bridge with a
real control (headless backend); the peer is sendwell-echo-host, which
answers at once without work: the floor set by Chromium, the extension and
native messaging. Rounds alternate between the two, each in a fresh browser.

    bench/bridge/bridge_bench.py [--build DIR] [--rounds N] [--calls N]

Ends with
    RESULT bridge-get ours=<median us> peer=<median us> ratio=<ours/peer>
    RESULT bridge-get-p95 ours=<p95 us> peer=<p95 us> ratio=<ours/peer>
Lower is better here; the target is a ratio of at most 1.5.
"""

import argparse
import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'browser'))
import chromium  # noqa: E402

PROG_ID = 'SENDWELL.SendwellCtrl.2'

PAGE = b'<!doctype html><title>bridge bench</title>'

MEASURE = '''(async () => {
  const ctrl = await Sendwell.create(%(prog_id)s);
  for (let i = 0; i < %(warm)d; i++) await ctrl.get('Acct');
  const times = new Array(%(calls)d);
  for (let i = 0; i < times.length; i++) {
    const start = performance.now();
    await ctrl.get('Acct');
    times[i] = performance.now() - start;
  }
  await ctrl.release();
  return {isolated: self.crossOriginIsolated, times};
})()'''


class IsolatedPage(http.server.SimpleHTTPRequestHandler):
    # Cross-origin isolation gives performance.now() microsecond steps
    # instead of a tenth of a millisecond.
    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, *args):
        pass


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


class Side:
    def __init__(self, name, host, env):
        self.name = name
        self.host = host
        self.env = env
        self.medians = []
        self.p95s = []


def run_round(side, url, calls):
    with chromium.Browser(host=side.host, env=side.env) as browser:
        page = browser.open_page(url)
        expression = MEASURE % {'prog_id': '"%s"' % PROG_ID, 'warm': max(100, calls // 10),
                                'calls': calls}
        result = page.evaluate(expression, timeout=600)
    times_us = [t * 1000 for t in result['times']]
    median, p95 = statistics.median(times_us), percentile(times_us, 0.95)
    side.medians.append(median)
    side.p95s.append(p95)
    print('  %-5s median %7.1f us  p95 %7.1f us%s' %
          (side.name, median, p95, '' if result['isolated'] else '  (page not isolated)'))


def prepare_ours(build, work, origin):
    """The environment in which sendwell-bridge serves origin without asking."""
    bridge = os.path.join(build, 'bridge', 'sendwell-bridge')
    if not os.access(bridge, os.X_OK):
        return None, 'no %s' % bridge
    env = dict(os.environ, TMPDIR=work, SENDWELL_HEADLESS='1',
               SENDWELL_REGISTRY=os.path.join(work, 'registry'))
    host = os.path.join(build, 'host', 'sendwell-host')
    register = [host, '--register', os.path.join(build, 'SendwellNewGUI.OCX')]
    done = subprocess.run(register, env=env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        return None, '%s failed: %s' % (' '.join(register), (done.stderr or done.stdout).strip())
    # Allowed beforehand, so no question box waits for an answer mid-run.
    done = subprocess.run([bridge, '--allow', origin], env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    if done.returncode != 0:
        print('note: sendwell-bridge --allow %s failed (%s); going on' %
              (origin, (done.stderr or done.stdout).strip() or 'exit %d' % done.returncode))
    return Side('ours', bridge, env), None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--calls', type=int, default=3000)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    if not chromium.find_chromium():
        print('RESULT bridge-get not measured: no Chromium')
        return 0
    echo = os.path.join(build, 'bench', 'bridge', 'sendwell-echo-host')
    if not os.access(echo, os.X_OK):
        print('no %s: build the target sendwell_echo_host' % echo)
        return 1

    work = tempfile.mkdtemp(prefix='sendwell-bench-bridge-')
    site = os.path.join(work, 'site')
    os.makedirs(site)
    with open(os.path.join(site, 'index.html'), 'wb') as f:
        f.write(PAGE)
    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', 0), functools.partial(IsolatedPage, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = 'http://127.0.0.1:%d' % server.server_address[1]
    try:
        peer = Side('echo', echo, dict(os.environ, TMPDIR=work))
        ours, why_not = prepare_ours(build, work, origin)
        print('%d sequential ctrl.get("Acct") per round, timed in the page; %d rounds' %
              (args.calls, args.rounds))
        for r in range(args.rounds):
            print('round %d' % (r + 1))
            run_round(peer, origin + '/index.html', args.calls)
            if ours:
                run_round(ours, origin + '/index.html', args.calls)
        if not ours:
            print('RESULT bridge-get not measured: %s' % why_not)
            return 0
        for figure, pick in (('bridge-get', 'medians'), ('bridge-get-p95', 'p95s')):
            mine, floor = getattr(ours, pick), getattr(peer, pick)
            print('%s: ours %s us, echo %s us (per round)' % (
                figure, ' '.join('%.1f' % v for v in mine), ' '.join('%.1f' % v for v in floor)))
            m, p = statistics.median(mine), statistics.median(floor)
            print('RESULT %s ours=%.1f peer=%.1f ratio=%.2f' % (figure, m, p, m / p))
        return 0
    finally:
        server.shutdown()
        server.server_close()
        if not os.environ.get('SENDWELL_KEEP_BENCH_DIRS'):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
