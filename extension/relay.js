// The isolated-world half of window.Sendwell: passes requests from page.js
// to the service worker and answers back. It takes the page's channel from
// the first marked message this window posts to itself (page.js posts it at
// document_start, before any page script runs) and ignores all others, so
// another window cannot talk through it.
//
// The connection to the service worker opens on the first request, not on
// load: most pages never use Sendwell and must not start a bridge. Requests
// made meanwhile wait in the port's queue. What the page sends is never
// trusted here; the service worker checks it and takes the origin from the
// browser.
(() => {
  'use strict';
  const api = typeof browser !== 'undefined' ? browser : chrome;
  const E_DISCONNECTED = 0x800706ba;

  let pagePort = null;
  let worker = null;

  function connect() {
    const port = api.runtime.connect({name: 'sendwell'});
    worker = port;
    port.onMessage.addListener((m) => {
      if (m && m.type === 'disconnected' && worker === port) {
        // The bridge went away; the next request starts a new one.
        worker = null;
        port.disconnect();
      }
      pagePort.postMessage(m);
    });
    port.onDisconnect.addListener(() => {
      if (worker !== port) return;
      // Without a word from the service worker first, the extension itself
      // went away (reloaded or updated).
      worker = null;
      pagePort.postMessage({
        type: 'disconnected',
        code: E_DISCONNECTED,
        message: 'The Sendwell extension went away; reload the page',
      });
    });
  }

  function onPageMessage(event) {
    if (!worker) connect();
    worker.postMessage(event.data);
  }

  function onWindowMessage(event) {
    if (event.source !== window || !event.data || event.data.sendwellChannel !== 1) return;
    if (pagePort || !event.ports || event.ports.length !== 1) return;
    pagePort = event.ports[0];
    pagePort.onmessage = onPageMessage;
    window.removeEventListener('message', onWindowMessage, true);
    event.stopImmediatePropagation();
  }

  // A page left for the back-forward cache keeps its scripts but must not
  // keep its bridge: Firefox would hold the connection open until the entry
  // is evicted. Controls do not survive this; a page shown again learns so.
  window.addEventListener('pagehide', () => {
    if (!worker) return;
    const port = worker;
    worker = null;
    port.disconnect();
    pagePort.postMessage({
      type: 'disconnected',
      code: E_DISCONNECTED,
      message: 'The page was left, which closed its Sendwell bridge',
    });
  });

  window.addEventListener('message', onWindowMessage, true);
})();
