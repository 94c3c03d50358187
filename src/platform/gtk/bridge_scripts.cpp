// The page and the relay talk through two DOM events on the top window. Only scripts with
// access to that window (its own document, or a same-origin frame: the same principal) can
// dispatch them; a cross-origin or sandboxed frame gets a SecurityError, and the relay does not
// listen to postMessage at all. Details are JSON text, which crosses script worlds unchanged.
#include "platform/gtk/bridge_scripts.h"

namespace vo::gtk {

// Installs window.vo once per document: a second run finds it and returns. Each call takes the
// next id, parks its resolve and reject in waiting, and dispatches __vo_call with JSON text. The
// __vo_answer listener ignores ids it is not waiting for, then parses the inner answer: an error
// key rejects, anything else resolves with its value. For example, the first call invoke('open')
// sends {"id":1,"command":"open","args":null}, and an answer of {"value":3} resolves it with 3.
// deliver copies each listener set before looping and rethrows a handler's exception from a timer,
// so the other handlers still run.
const char* const kPageBridgeScript = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'vo')) return;
  // Setting document.domain, even to the value it has (document.domain = document.domain),
  // lets every frame of that domain that does the same reach this window, from any host or
  // port; such a frame could then call the shell as this page. The engine reports no such
  // setting to the relay, so the top document never makes it: the setter does nothing here,
  // as in browsers that keep each origin to itself, and the page's script goes on.
  const warn = console.warn.bind(console);
  for (let p = Object.getPrototypeOf(document); p; p = Object.getPrototypeOf(p)) {
    const d = Object.getOwnPropertyDescriptor(p, 'domain');
    if (!d) continue;
    if (d.configurable && d.get) {
      Object.defineProperty(p, 'domain', {
        get: d.get,
        set() { warn('document.domain cannot be changed in this window'); },
        enumerable: d.enumerable,
        configurable: false,
      });
    }
    break;
  }
  const CALL = '__vo_call', ANSWER = '__vo_answer';
  const parse = JSON.parse, stringify = JSON.stringify, Ev = CustomEvent;
  const send = EventTarget.prototype.dispatchEvent.bind(window);
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const waiting = new Map();
  const listeners = new Map();
  let next = 0;

  window.addEventListener(ANSWER, (e) => {
    let m;
    try { m = parse(e.detail); } catch (_) { return; }
    const w = m && waiting.get(m.id);
    if (!w) return;
    waiting.delete(m.id);
    let a;
    try { a = parse(m.answer); } catch (_) { w.reject('malformed bridge answer'); return; }
    if (a && has(a, 'error')) w.reject(a.error); else w.resolve(a ? a.value : null);
  });

  const invoke = (command, args) => new Promise((resolve, reject) => {
    const id = ++next;
    let detail;
    try {
      detail = stringify({id, command: String(command), args: args === undefined ? null : args});
    } catch (e) {
      reject(String((e && e.message) || e));
      return;
    }
    waiting.set(id, {resolve, reject});
    send(new Ev(CALL, {detail}));
  });

  // A window drag is no command: its own message, which the relay marks as such.
  const keo = () => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, {resolve, reject});
    send(new Ev(CALL, {detail: stringify({id, drag: true})}));
  });

  // A primary press on an element marked data-vo-keo (that element itself, so that buttons and
  // links inside a bar keep their clicks) moves the window. A page that handled the press
  // itself (preventDefault) keeps it; the second press of a double click is no drag.
  const hasAttribute = Element.prototype.hasAttribute;
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.detail > 1 || e.defaultPrevented) return;
    const target = e.target;
    if (!(target instanceof Element) || !hasAttribute.call(target, 'data-vo-keo')) return;
    e.preventDefault();  // no text selection left behind once the window manager has the pointer
    keo().catch(() => {});
  });

  const listen = (event, handler) => {
    if (typeof handler !== 'function') throw new TypeError('vo.listen: handler must be a function');
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = {handler};
    listeners.get(name).add(entry);
    return () => { const set = listeners.get(name); if (set) set.delete(entry); };
  };

  const deliver = (event, payload) => {
    const set = listeners.get(String(event));
    if (!set) return;
    for (const entry of [...set]) {
      try { entry.handler(payload); } catch (e) { setTimeout(() => { throw e; }); }
    }
  };

  Object.defineProperty(window, '__vo_event', {value: deliver});
  Object.defineProperty(window, 'vo', {value: Object.freeze({invoke, listen, keo}), enumerable: true});
})();
)js";

// Runs only where window.webkit.messageHandlers.vo exists. A detail is dropped with no answer when
// it is not a string, is longer than 2097152 units, or does not parse to an object. A call is
// refused with an error answer under the caller's id when document.domain differs from the
// hostname, when the message cannot be stringified, or when it exceeds 1048576 UTF-16 units. The
// shell's resolved text is passed back unchanged, so it must itself be the JSON the page parses; a
// rejection becomes an error answer. A drag message carries only the origin.
const char* const kRelayScript = R"js((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const shell = handlers && handlers.vo;
  if (!shell) return;
  const MAX_TEXT = 1048576;
  const TOO_LARGE = 'bridge call larger than 1 MiB of JSON text';
  const DOMAIN_CHANGED = 'bridge refused: document.domain was changed';
  const answer = (id, text) =>
    window.dispatchEvent(new CustomEvent('__vo_answer', {detail: JSON.stringify({id, answer: text})}));
  const refuse = (id, text) => answer(id, JSON.stringify({error: text}));
  window.addEventListener('__vo_call', (e) => {
    if (typeof e.detail !== 'string') return;
    // Junk far over the bound is not even parsed; the message itself is measured below.
    if (e.detail.length > 2 * MAX_TEXT) return;
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || typeof m !== 'object') return;
    const id = m.id;
    // The page's world keeps document.domain as it is (see the page script); a page that went
    // round that to widen it shares its window with frames of the whole domain.
    if (document.domain !== window.location.hostname) { refuse(id, DOMAIN_CHANGED); return; }
    // The origin comes from this world's own view of the document, never from the page.
    let message;
    try {
      message = m.drag === true ? JSON.stringify({drag: true, origin: window.location.origin}) : JSON.stringify({
        command: typeof m.command === 'string' ? m.command : String(m.command),
        args: m.args === undefined ? null : m.args,
        origin: window.location.origin,
      });
    } catch (err) {
      refuse(id, String((err && err.message) || err));
      return;
    }
    // Counted in UTF-16 units here; the shell counts the bytes again.
    if (message.length > MAX_TEXT) { refuse(id, TOO_LARGE); return; }
    shell.postMessage(message).then(
      (text) => answer(id, String(text)),
      (err) => refuse(id, String((err && err.message) || err)));
  });
})();
)js";

}  // namespace vo::gtk
