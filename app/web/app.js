// What the browser's entry (WebMain.cpp) asks of the page and tells it (page.js listens on Module).
mergeInto(LibraryManager.library, {
  sh_page_origin: function () {
    var s = location.origin, n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },
  sh_page_virtual_time: function () {
    return new URLSearchParams(location.search).get('clock') === 'virtual' ? 1 : 0;
  },
  sh_page_width: function () { return Math.max(16, Math.round(innerWidth)); },
  sh_page_height: function () { return Math.max(16, Math.round(innerHeight)); },
  sh_page_first_frame: function () { if (Module['onFirstFrame']) Module['onFirstFrame'](); },
  sh_page_screen: function (id, transitioning) {
    if (Module['onScreen']) Module['onScreen'](UTF8ToString(id), !!transitioning);
  },
  sh_page_semantics: function (json) {
    if (Module['onSemantics']) Module['onSemantics'](UTF8ToString(json));
  },
  sh_page_start_failed: function (why) {
    if (Module['onStartFailed']) Module['onStartFailed'](UTF8ToString(why));
  },
});
