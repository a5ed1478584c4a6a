// The extension's background: one sendwell-bridge process per page
// connection. It is the only part that decides what reaches the bridge:
// the origin comes from the browser's record of who opened the port, every
// request is rebuilt from the fields its operation takes, and request ids on
// the wire are its own, so a page can neither speak for another origin nor
// answer for the bridge. (Firefox runs this same file as a background
// script.)
'use strict';

const api = typeof browser !== 'undefined' ? browser : chrome;

const HOST_NAME = 'org.sendwell.bridge';
const E_DISCONNECTED = 0x800706ba;
const E_TYPE_MISMATCH = 0x80020005;
const E_TOO_LARGE = 0x8007007a;
// The bridge ends the connection on a longer message, and every control of
// the page with it; such a request is refused here instead.
const MAX_MESSAGE_BYTES = 1024 * 1024;

// The fields each operation carries besides its id.
const OPERATIONS = {
  create: ['progId'],
  get: ['ctrl', 'name'],
  set: ['ctrl', 'name', 'value'],
  call: ['ctrl', 'name', 'args'],
  on: ['ctrl', 'name'],
  show: ['ctrl'],
  hide: ['ctrl'],
  release: ['ctrl'],
};

function isWireValue(v) {
  return v === null || typeof v === 'string' || typeof v === 'boolean' ||
         (typeof v === 'number' && Number.isFinite(v));
}

// Returns the request to send, or a reason to refuse it.
function buildRequest(id, m) {
  const fields = OPERATIONS[m.op];
  if (!Object.prototype.hasOwnProperty.call(OPERATIONS, m.op)) return {error: 'unknown operation'};
  const out = {id, op: m.op};
  for (const f of fields) {
    const v = m[f];
    if (f === 'args') {
      if (!Array.isArray(v) || !v.every(isWireValue)) return {error: 'arguments must be values'};
      out.args = v.slice();
    } else if (!isWireValue(v)) {
      return {error: f + ' must be a value'};
    } else {
      out[f] = v;
    }
  }
  return {request: out};
}

function tooLarge(request) {
  const text = JSON.stringify(request);
  // A UTF-16 unit is at most three bytes of UTF-8: most requests need no count.
  if (text.length * 3 <= MAX_MESSAGE_BYTES) return false;
  return new TextEncoder().encode(text).length > MAX_MESSAGE_BYTES;
}

function senderOrigin(sender) {
  if (sender.origin) return sender.origin;
  try {
    return new URL(sender.url).origin;
  } catch (e) {
    return 'null';
  }
}

function disconnectMessage(detail) {
  const unreachable = /not found|forbidden|failed to start|no such native application/i;
  if (unreachable.test(detail)) {
    return 'The Sendwell bridge is not installed or could not start (' + detail +
           '); run "sendwell-bridge --install"';
  }
  return 'The Sendwell bridge went away (' + detail + ')';
}

class PageSession {
  constructor(pagePort) {
    this.page = pagePort;
    this.origin = senderOrigin(pagePort.sender);
    this.native = null;
    this.nextWireId = 1;
    this.pending = new Map();  // wire id -> the page's id
    pagePort.onMessage.addListener((m) => this.onPageMessage(m));
    pagePort.onDisconnect.addListener(() => this.close());
  }

  openNative() {
    const native = api.runtime.connectNative(HOST_NAME);
    this.native = native;
    native.onMessage.addListener((m) => this.onNativeMessage(m));
    native.onDisconnect.addListener((p) => {
      if (this.native !== native) return;
      const error = (p && p.error) || api.runtime.lastError;
      const detail = (error && error.message) || 'the bridge closed its connection';
      this.native = null;
      this.pending.clear();
      this.postToPage({type: 'disconnected', code: E_DISCONNECTED,
                       message: disconnectMessage(detail)});
    });
    native.postMessage({hello: 1, origin: this.origin});
  }

  onPageMessage(m) {
    if (!m || typeof m !== 'object' || !Number.isSafeInteger(m.id)) return;
    const wireId = this.nextWireId++;
    const built = buildRequest(wireId, m);
    if (built.error) {
      this.postToPage({type: 'answer', id: m.id, ok: false, code: E_TYPE_MISMATCH,
                       message: 'Sendwell: ' + built.error});
      return;
    }
    if (tooLarge(built.request)) {
      this.postToPage({type: 'answer', id: m.id, ok: false, code: E_TOO_LARGE,
                       message: 'Sendwell: the request is larger than the bridge takes (1 MiB)'});
      return;
    }
    if (!this.native) this.openNative();
    this.pending.set(wireId, m.id);
    this.native.postMessage(built.request);
  }

  onNativeMessage(m) {
    if (!m || typeof m !== 'object') return;
    if (typeof m.event === 'string') {
      this.postToPage({type: 'event', ctrl: m.ctrl, name: m.event,
                       args: Array.isArray(m.args) ? m.args : []});
      return;
    }
    if (!this.pending.has(m.id)) return;
    const pageId = this.pending.get(m.id);
    this.pending.delete(m.id);
    if (m.ok === true) {
      this.postToPage({type: 'answer', id: pageId, ok: true,
                       value: m.value === undefined ? null : m.value});
    } else {
      this.postToPage({type: 'answer', id: pageId, ok: false, code: Number(m.code) >>> 0,
                       message: String(m.message)});
    }
  }

  postToPage(m) {
    if (!this.page) return;
    try {
      this.page.postMessage(m);
    } catch (e) {
      // The page went away between the answer and now.
    }
  }

  // The page closed, navigated or was discarded: ending the native port
  // closes the bridge's input, and the bridge releases its controls.
  close() {
    this.page = null;
    this.pending.clear();
    if (this.native) {
      const native = this.native;
      this.native = null;
      native.disconnect();
    }
  }
}

api.runtime.onConnect.addListener((port) => {
  if (port.name !== 'sendwell' || !port.sender || port.sender.id !== api.runtime.id) {
    port.disconnect();
    return;
  }
  new PageSession(port);
});
