// window.Sendwell, in the page's own world. Everything that talks to the
// extension lives in this closure: the page sees only frozen objects whose
// methods answer with promises, and cannot reach the channel behind them.
//
// Requests go over a private MessageChannel to relay.js (the isolated
// world), which opens the connection to the service worker on the first
// request. Nothing the page sends can choose the origin: the service worker
// takes it from the browser.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'Sendwell')) return;

  const E_UNEXPECTED = 0x8000ffff;  // released, or never created
  const E_TYPE_MISMATCH = 0x80020005;

  const freeze = Object.freeze;

  class SendwellError extends Error {
    constructor(code, message) {
      super(message);
      this.code = code >>> 0;
    }
  }
  Object.defineProperty(SendwellError.prototype, 'name', {value: 'SendwellError'});
  freeze(SendwellError.prototype);
  freeze(SendwellError);

  const channel = new MessageChannel();
  const port = channel.port1;
  // The marker tells relay.js which message carries the channel; only the
  // first such message is taken, and this one is queued before any page
  // script can run.
  window.postMessage({sendwellChannel: 1}, '*', [channel.port2]);

  let nextId = 1;
  const pending = new Map();   // request id -> {resolve, reject}
  const controls = new Map();  // handle -> per-control state

  function fail(code, message) {
    return Promise.reject(new SendwellError(code, message));
  }

  // Values travel as JSON; undefined becomes null as it did in the old
  // hosts. Anything that JSON cannot carry faithfully is refused here
  // rather than silently turned into something else.
  function wireValue(value) {
    if (value === undefined || value === null) return null;
    const type = typeof value;
    if (type === 'string' || type === 'boolean') return value;
    if (type === 'number' && Number.isFinite(value)) return value;
    throw new SendwellError(
        E_TYPE_MISMATCH,
        'Sendwell passes strings, finite numbers, booleans and null; got ' +
            (type === 'number' ? String(value) : (Array.isArray(value) ? 'an array' : type)));
  }

  function request(message) {
    const id = nextId++;
    message.id = id;
    return new Promise((resolve, reject) => {
      pending.set(id, {resolve, reject});
      port.postMessage(message);
    });
  }

  function rejectAll(code, message) {
    const calls = [...pending.values()];
    pending.clear();
    for (const call of calls) call.reject(new SendwellError(code, message));
  }

  function dispatchEvent(handle, name, args) {
    const state = controls.get(handle);
    if (!state) return;  // released: its events are dropped
    const handlers = state.handlers.get(name);
    if (!handlers) return;
    for (const fn of [...handlers.fns]) {
      try {
        fn.apply(undefined, Array.isArray(args) ? args : []);
      } catch (e) {
        // One handler's fault must not stop the others nor the channel.
        if (typeof reportError === 'function') reportError(e);
      }
    }
  }

  port.onmessage = (event) => {
    const m = event.data;
    if (!m || typeof m !== 'object') return;
    if (m.type === 'answer') {
      const call = pending.get(m.id);
      if (!call) return;
      pending.delete(m.id);
      if (m.ok) {
        call.resolve(m.value === undefined ? null : m.value);
      } else {
        call.reject(new SendwellError(m.code, String(m.message)));
      }
    } else if (m.type === 'event') {
      dispatchEvent(m.ctrl, m.name, m.args);
    } else if (m.type === 'disconnected') {
      // The bridge is gone and with it every control it held.
      for (const state of controls.values()) state.released = true;
      controls.clear();
      rejectAll(m.code, String(m.message));
    }
  };

  function makeControl(handle) {
    const state = {released: false, handlers: new Map()};
    controls.set(handle, state);

    function released() {
      return fail(E_UNEXPECTED, 'This Sendwell control was released');
    }
    function send(op, fields) {
      if (state.released) return released();
      return request(Object.assign({op, ctrl: handle}, fields));
    }
    function withValues(build) {
      try {
        return build();
      } catch (e) {
        return Promise.reject(e);
      }
    }

    const ctrl = {
      get(name) {
        return withValues(() => send('get', {name: wireValue(name)}));
      },
      set(name, value) {
        return withValues(() => send('set', {name: wireValue(name), value: wireValue(value)}));
      },
      call(name, ...args) {
        return withValues(() => send('call', {name: wireValue(name), args: args.map(wireValue)}));
      },
      on(eventName, fn) {
        if (state.released) return released();
        if (typeof fn !== 'function') {
          return fail(E_TYPE_MISMATCH, 'Sendwell: the handler for ' + String(eventName) +
                                           ' is not a function');
        }
        let name;
        try {
          name = wireValue(eventName);
        } catch (e) {
          return Promise.reject(e);
        }
        let entry = state.handlers.get(name);
        if (!entry) {
          // The bridge hears of a name once; later handlers share the answer.
          entry = {fns: [], subscribed: null};
          state.handlers.set(name, entry);
          entry.subscribed = request({op: 'on', ctrl: handle, name}).catch((e) => {
            if (state.handlers.get(name) === entry) state.handlers.delete(name);
            throw e;
          });
        }
        entry.fns.push(fn);
        return entry.subscribed;
      },
      show() {
        return send('show', {});
      },
      hide() {
        return send('hide', {});
      },
      release() {
        if (state.released) return released();
        state.released = true;
        controls.delete(handle);
        return request({op: 'release', ctrl: handle});
      },
    };
    for (const key of Object.keys(ctrl)) {
      Object.defineProperty(ctrl, key, {writable: false, enumerable: true, configurable: false});
    }
    return freeze(ctrl);
  }

  const Sendwell = freeze({
    create(progId) {
      let id;
      try {
        id = wireValue(progId);
      } catch (e) {
        return Promise.reject(e);
      }
      return request({op: 'create', progId: id}).then((handle) => makeControl(handle));
    },
  });

  Object.defineProperty(window, 'Sendwell', {
    value: Sendwell,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
