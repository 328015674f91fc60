// The page around the app: the Module the compiled app reads its settings from, the service worker, and
// window.soravahoro, through which a test (or a curious person at the console) reads and drives the app:
//
//   soravahoro.script('dump')        any command of the script mode, its reply line
//   soravahoro.dump()                the shown screen and the visible display tree, parsed
//   await soravahoro.screen(ID, S)   waits (on frames) until screen ID is shown, its transition over
//   await soravahoro.until(TEXT, S)  waits until a visible text contains TEXT
//   soravahoro.marks                 when the first frame came and each screen was first shown (ms after
//                                    navigation), and the bytes transferred before each
//   soravahoro.heapBytes()           the size of the app's memory (wasm grows it, never shrinks it)
// The screen reader's mirror of the shown screen is mirror.js (#sh-mirror, #sh-live).
(function () {
  'use strict';
  var marks = { firstFrame: null, screens: {}, bytesBeforeFirstFrame: null, bytesBeforeScreen: {} };
  var waiters = [];

  // Bytes the page has transferred so far (compressed, headers included), this page's own files.
  function transferred() {
    var total = 0;
    var entries = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
    entries.forEach(function (e) { total += e.transferSize || 0; });
    return total;
  }

  function notify() {
    var still = [];
    waiters.forEach(function (w) { if (!w()) still.push(w); });
    waiters = still;
  }

  window.Module = {
    canvas: document.getElementById('canvas'),
    pictureWorker: 'picture-worker.js',
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onFirstFrame: function () {
      marks.firstFrame = performance.now();
      // Entries of the files still arriving count only once they have ended.
      marks.bytesBeforeFirstFrame = transferred();
    },
    onScreen: function (id, transitioning) {
      if (id && !transitioning && marks.screens[id] === undefined) {
        marks.screens[id] = performance.now();
        marks.bytesBeforeScreen[id] = transferred();
      }
      notify();
    },
    onSemantics: function (json) { if (window.soravahoroMirror) window.soravahoroMirror.update(json); },
    onAppEnded: function () { document.getElementById('sh-ended').hidden = false; },
    onStartFailed: function (why) { console.error('the app could not start: ' + why); },
    postRun: [function () { window.soravahoro.ready = true; notify(); }],
  };

  function dumpTexts(node, out) {
    if (node.text) out.push(node.text);
    (node.children || []).forEach(function (c) { if (c.alpha > 0) dumpTexts(c, out); });
    return out;
  }

  // Resolves when test() holds, checked after each frame's screen report and each animation frame.
  function waitFor(test, seconds, what) {
    return new Promise(function (resolve, reject) {
      var done = false;
      var check = function () {
        if (done) return true;
        var v;
        try { v = test(); } catch (e) { v = false; }
        if (v) { done = true; resolve(v); }
        return done;
      };
      if (check()) return;
      var timer = setTimeout(function () {
        if (done) return;
        done = true;
        reject(new Error('not within ' + seconds + ' s: ' + what));
      }, (seconds || 10) * 1000);
      var tick = function () {
        if (check()) return clearTimeout(timer);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      waiters.push(check);
    });
  }

  window.soravahoro = {
    ready: false,
    marks: marks,
    script: function (line) { return Module.ccall('sh_script', 'string', ['string'], [line]); },
    dump: function () {
      var r = this.script('dump');
      if (r.indexOf('ok ') !== 0) throw new Error(r);
      return JSON.parse(r.slice(3));
    },
    frameStats: function () { return JSON.parse(Module.ccall('sh_frame_stats', 'string', [], [])); },
    loading: function () { return Module.ccall('sh_loading', 'number', [], []) !== 0; },
    heapBytes: function () { return Module.HEAP8 ? Module.HEAP8.length : 0; },
    texts: function () { return dumpTexts(this.dump().tree, []); },
    // The stage as a PNG (720 x 1280), base64.
    shot: function (name) {
      var r = this.script('shot ' + name);
      if (r.indexOf('ok shot ') !== 0) throw new Error(r);
      var bytes = Module.FS.readFile(r.slice(8));
      var s = '';
      for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    waitFor: waitFor,
    screen: function (id, seconds) {
      var self = this;
      return waitFor(function () {
        if (!self.ready) return false;
        var d = self.dump();
        return d.screen === id && !d.transitioning;
      }, seconds, 'screen ' + id);
    },
    until: function (text, seconds) {
      var self = this;
      return waitFor(function () {
        return self.ready && self.texts().some(function (t) { return t.indexOf(text) >= 0; });
      }, seconds, 'the text "' + text + '"');
    },
  };

  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('no service worker: ' + e); });
    });
  }
})();
