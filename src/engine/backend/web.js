// The page's input for the engine's browser back end (backend/WebPlatform.cpp): the phone's on-screen
// keyboard through a hidden text field, keys, the browser's back, and the page's visibility.
//
// The hidden field holds one placeholder character and whatever the keyboard is composing after it; each
// change of its value becomes, against the value before, the backspaces and the text that turn one into
// the other (then, out of a composition, the field holds the placeholder alone again), so word-by-word keyboards (composition) and plain key presses both arrive as the app
// expects. Taps are processed at once, inside the browser's own touch event, so the keyboard a tap on a
// text field asks for is raised by that very gesture (which phones' browsers insist on), and so is a share
// sheet or a new tab.

mergeInto(LibraryManager.library, {
  $SHInput: {
    field: null,
    wanted: false,
    placeholder: '\u200b',
    last: '',
    composing: false,

    send: function (text) {
      if (!text) return;
      var n = lengthBytesUTF8(text) + 1, p = _malloc(n);
      stringToUTF8(text, p, n);
      _sh_input_text(p);
      _free(p);
    },
    reset: function () {
      SHInput.field.value = SHInput.placeholder;
      SHInput.last = SHInput.placeholder;
    },
    // The edit from the last value to this one: backspaces over what changed, then the new text.
    changed: function () {
      var now = SHInput.field.value, before = SHInput.last;
      var a = Array.from(before), b = Array.from(now), same = 0;
      while (same < a.length && same < b.length && a[same] === b[same]) same++;
      for (var i = same; i < a.length; i++) _sh_input_key(2);
      SHInput.send(b.slice(same).join(''));
      SHInput.last = now;
      if (!SHInput.composing) SHInput.reset();
    },
    frameNow: function () {
      if (Module['_sh_frame_now']) Module['_sh_frame_now']();
    },
    init: function () {
      if (SHInput.field || typeof document === 'undefined') return;
      var f = document.createElement('input');
      f.id = 'sh-keyboard';
      f.type = 'text';
      f.setAttribute('autocomplete', 'off');
      f.setAttribute('autocorrect', 'off');
      f.setAttribute('autocapitalize', 'off');
      f.setAttribute('spellcheck', 'false');
      f.setAttribute('enterkeyhint', 'done');
      f.setAttribute('aria-hidden', 'true');
      // Present for the keyboard, invisible to the eye; 16px keeps phones from zooming in on it.
      f.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;opacity:0;border:0;padding:0;' +
        'font-size:16px;color:transparent;background:transparent;caret-color:transparent;z-index:-1;';
      document.body.appendChild(f);
      SHInput.field = f;
      SHInput.reset();
      f.addEventListener('compositionstart', function () { SHInput.composing = true; });
      f.addEventListener('compositionend', function () { SHInput.composing = false; SHInput.changed(); });
      f.addEventListener('input', function () { SHInput.changed(); });
      f.addEventListener('keydown', function (e) {
        var keys = { Enter: 1, ArrowLeft: 3, ArrowRight: 4, Home: 5, End: 6, Delete: 7, Escape: 0 };
        if (e.isComposing) return;
        if (e.key in keys) {
          e.preventDefault();
          e.stopPropagation();
          _sh_input_key(keys[e.key]);
        } else if (e.key === 'Backspace' && SHInput.field.value === '') {
          e.preventDefault();
          _sh_input_key(2);
        }
      });
      f.addEventListener('blur', function () {
        // The user closed the keyboard: the next tap on the control raises it again.
        SHInput.last = SHInput.field.value;
      });
      window.addEventListener('keydown', function (e) {
        if (e.target === f) return;
        if (e.key === 'Escape' || e.key === 'BrowserBack' || e.key === 'GoBack') {
          e.preventDefault();
          _sh_input_key(0);
        }
      });
      // The browser's back: a guard entry in the history, put back after each use.
      var guard = function () {
        if (!history.state || !history.state.soravahoro) history.pushState({ soravahoro: 1 }, '');
      };
      guard();
      window.addEventListener('popstate', function () {
        _sh_input_key(0);
        guard();
      });
      var visible = function () { _sh_input_visible(document.visibilityState === 'visible' ? 1 : 0); };
      document.addEventListener('visibilitychange', visible);
      window.addEventListener('pagehide', function () { _sh_input_visible(0); });
      window.addEventListener('pageshow', function (e) { if (e.persisted) _sh_input_visible(1); });
      // After SDL's own listeners on the canvas have queued the touch.
      var gesture = function () {
        guard();
        SHInput.frameNow();
        if (SHInput.wanted && document.activeElement !== f) f.focus({ preventScroll: true });
      };
      window.addEventListener('touchend', gesture);
      window.addEventListener('mouseup', gesture);
    },
  },

  sh_input_init__deps: ['$SHInput'],
  sh_input_init: function () { SHInput.init(); },
  sh_input_focus__deps: ['$SHInput'],
  sh_input_focus: function (on, numeric) {
    var f = SHInput.field;
    if (!f) return;
    SHInput.wanted = !!on;
    if (on) {
      f.setAttribute('inputmode', numeric ? 'numeric' : 'text');
      if (document.activeElement !== f) {
        SHInput.reset();
        f.focus({ preventScroll: true });
      }
    } else if (document.activeElement === f) {
      f.blur();
      SHInput.reset();
    }
  },
});
