// The browser's platform services, the script half (the C++ half is beside this file: web/*.cpp).
// Every answer goes back to C++ later, from the browser's own event (never inside the call that asked),
// through an exported function named in the C++ file that owns it.

mergeInto(LibraryManager.library, {
  $SH__postset: 'SH.init();',
  $SH: {
    // (Made in init(): the library keeps plain values only.)
    records: null,  // the stores' committed records, read before the app starts
    db: null,
    transfers: null,
    videos: null,
    worker: null,
    workerFailed: false,
    wantAwake: false,
    lock: null,

    init: function () {
      SH.records = new Map();
      SH.transfers = new Map();
      SH.videos = new Map();
      if (typeof Module === 'undefined') return;
      Module['preRun'] = Module['preRun'] || [];
      if (typeof Module['preRun'] === 'function') Module['preRun'] = [Module['preRun']];
      Module['preRun'].push(function () {
        addRunDependency('sh-stores');
        SH.openStores().then(function () { removeRunDependency('sh-stores'); });
      });
      if (typeof document !== 'undefined') {
        document.addEventListener('visibilitychange', function () { SH.applyWakeLock(); });
        window.addEventListener('resize', function () { SH.videos.forEach(function (v) { SH.placeVideo(v); }); });
      }
    },

    // A string into the wasm heap for one call; freed after it.
    withString: function (s, f) {
      s = s == null ? '' : String(s);
      var n = lengthBytesUTF8(s) + 1;
      var p = _malloc(n);
      stringToUTF8(s, p, n);
      try { f(p); } finally { _free(p); }
    },
    newString: function (s) {
      var n = lengthBytesUTF8(s) + 1;
      var p = _malloc(n);
      stringToUTF8(s, p, n);
      return p;
    },
    later: function (f) { setTimeout(f, 0); },
    notificationOpened: function (tag) {
      SH.withString(String(tag), function (p) { _sh_notification_opened(p); });
    },
    reason: function (e) { return String((e && (e.message || e.name)) || e || 'unknown'); },

    // [SECTION] Key-value stores: IndexedDB "soravahoro", object store "stores", a record per store.
    openStores: function () {
      return new Promise(function (resolve) {
        var req;
        try {
          if (typeof indexedDB === 'undefined') return resolve();
          req = indexedDB.open('soravahoro', 1);
        } catch (e) {
          return resolve();
        }
        req.onupgradeneeded = function () { req.result.createObjectStore('stores'); };
        req.onerror = function () { resolve(); };
        req.onblocked = function () { resolve(); };
        req.onsuccess = function () {
          var db = req.result;
          db.onversionchange = function () { db.close(); SH.db = null; };
          try {
            var tx = db.transaction('stores', 'readonly');
            var os = tx.objectStore('stores');
            var keys = os.getAllKeys(), values = os.getAll();
            tx.oncomplete = function () {
              keys.result.forEach(function (k, i) {
                if (typeof values.result[i] === 'string') SH.records.set(String(k), values.result[i]);
              });
              SH.db = db;
              resolve();
            };
            tx.onerror = tx.onabort = function () { resolve(); };
          } catch (e) {
            resolve();
          }
        };
      });
    },

    // [SECTION] Pictures: decoded by the browser (createImageBitmap in a worker), the size checked first.
    pictureSize: function (b) {
      if (b.length >= 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47 &&
          b[12] === 0x49 && b[13] === 0x48 && b[14] === 0x44 && b[15] === 0x52) {
        var be = function (i) { return ((b[i] << 24) >>> 0) + (b[i + 1] << 16) + (b[i + 2] << 8) + b[i + 3]; };
        return { w: be(16), h: be(20) };
      }
      if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
        var i = 2;
        while (i + 9 < b.length) {
          if (b[i] !== 0xff) return null;
          var m = b[i + 1];
          if (m === 0xff) { i++; continue; }
          if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc)
            return { w: (b[i + 7] << 8) + b[i + 8], h: (b[i + 5] << 8) + b[i + 6] };
          i += 2 + ((b[i + 2] << 8) + b[i + 3]);
        }
      }
      return null;
    },
    decode: function (token, bytes, maxPixels) {
      var size = SH.pictureSize(bytes);
      if (!size) return SH.later(function () { SH.pictureFailed(token, 'not a PNG or JPEG picture'); });
      if (size.w <= 0 || size.h <= 0 || size.w > 4096 || size.h > 4096 || size.w * size.h > maxPixels)
        return SH.later(function () {
          SH.pictureFailed(token, 'the picture is too large to show (' + size.w + ' x ' + size.h + ')');
        });
      if (!SH.worker && !SH.workerFailed && typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined') {
        try {
          SH.worker = new Worker(Module['pictureWorker'] || 'picture-worker.js');
          SH.worker.onmessage = function (e) { SH.decoded(e.data); };
          SH.worker.onerror = function () { SH.workerFailed = true; };
        } catch (e) {
          SH.workerFailed = true;
        }
      }
      if (SH.worker && !SH.workerFailed) {
        SH.worker.postMessage({ token: token, bytes: bytes }, [bytes.buffer]);
        return;
      }
      // No worker with a canvas of its own: the browser still decodes off the frame, the copy is here.
      createImageBitmap(new Blob([bytes]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' })
        .then(function (bitmap) {
          var c = document.createElement('canvas');
          c.width = bitmap.width;
          c.height = bitmap.height;
          var g = c.getContext('2d', { willReadFrequently: true });
          g.drawImage(bitmap, 0, 0);
          if (bitmap.close) bitmap.close();
          var data = g.getImageData(0, 0, c.width, c.height).data;
          SH.decoded({ token: token, ok: true, width: c.width, height: c.height, pixels: data.buffer });
        })
        .catch(function (e) { SH.decoded({ token: token, ok: false, error: SH.reason(e) }); });
    },
    decoded: function (d) {
      if (!d.ok) return SH.pictureFailed(d.token, d.error || 'not decoded');
      var ptr = _sh_picture_size(d.token, d.width, d.height);
      if (!ptr) return;  // no longer wanted
      HEAPU8.set(new Uint8Array(d.pixels), ptr);
      _sh_picture_done(d.token, 1, 0);
    },
    pictureFailed: function (token, why) {
      SH.withString(why, function (p) { _sh_picture_done(token, 0, p); });
    },

    // [SECTION] Clips
    placeVideo: function (v) {
      // Over the stage as the app's viewport rule fits it into the canvas: show-all, centred.
      var canvas = Module['canvas'];
      var r = canvas ? canvas.getBoundingClientRect() : { left: 0, top: 0, width: innerWidth, height: innerHeight };
      var s = Math.min(r.width / 720, r.height / 1280);
      var cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      v.style.width = 1280 * s + 'px';
      v.style.height = 720 * s + 'px';
      v.style.left = cx - 640 * s + 'px';
      v.style.top = cy - 360 * s + 'px';
    },
    videoReport: function (token, status) {
      SH.later(function () { _sh_video_status(token, status); });
    },

    applyWakeLock: function () {
      if (typeof navigator === 'undefined' || !('wakeLock' in navigator)) return;
      if (SH.wantAwake && !SH.lock && document.visibilityState === 'visible') {
        navigator.wakeLock.request('screen').then(function (lock) {
          if (!SH.wantAwake) { lock.release(); return; }
          SH.lock = lock;
          lock.addEventListener('release', function () { if (SH.lock === lock) SH.lock = null; });
        }).catch(function () {});
      } else if (!SH.wantAwake && SH.lock) {
        var l = SH.lock;
        SH.lock = null;
        l.release().catch(function () {});
      }
    },
  },

  // [SECTION] Key-value stores
  sh_store_available__deps: ['$SH'],
  sh_store_available: function () { return SH.db ? 1 : 0; },
  sh_store_record__deps: ['$SH'],
  sh_store_record: function (name) {
    var r = SH.records.get(UTF8ToString(name));
    return r === undefined ? 0 : SH.newString(r);
  },
  sh_store_write__deps: ['$SH'],
  sh_store_write: function (token, name, json) {
    var n = UTF8ToString(name), text = UTF8ToString(json), answered = false;
    var answer = function (ok, why) {
      if (answered) return;
      answered = true;
      if (ok) SH.records.set(n, text);
      if (!token) return;
      if (ok) _sh_store_written(token, 1, 0);
      else SH.withString(why, function (p) { _sh_store_written(token, 0, p); });
    };
    if (!SH.db) return SH.later(function () { answer(false, 'no IndexedDB'); });
    try {
      // One transaction per write: the whole record or nothing; strict: on the disk when it completes.
      var tx = SH.db.transaction('stores', 'readwrite', { durability: 'strict' });
      tx.objectStore('stores').put(text, n);
      tx.oncomplete = function () { answer(true); };
      tx.onabort = tx.onerror = function () { answer(false, SH.reason(tx.error)); };
      if (tx.commit) tx.commit();
    } catch (e) {
      SH.later(function () { answer(false, SH.reason(e)); });
    }
  },

  // [SECTION] HTTP
  sh_http_start__deps: ['$SH'],
  sh_http_start: function (id, url, method, contentType, body, bodyLength, headersJson, picture, maxBytes,
                           connectMs, stallMs, deadlineMs, maxPixels) {
    var u = UTF8ToString(url), m = UTF8ToString(method), ct = UTF8ToString(contentType);
    var data = bodyLength > 0 ? HEAPU8.slice(body, body + bodyLength) : null;
    var headers = new Headers();
    try {
      JSON.parse(UTF8ToString(headersJson)).forEach(function (h) { headers.append(h[0], h[1]); });
      if (ct) headers.set('Content-Type', ct);
    } catch (e) {
      return SH.later(function () { SH.withString(SH.reason(e), function (p) { _sh_http_failed(id, 0, p); }); });
    }
    var controller = new AbortController();
    var t = { controller: controller, timer: 0, done: false };
    SH.transfers.set(id, t);
    var end = function () {
      t.done = true;
      clearTimeout(t.timer);
      clearTimeout(t.deadline);
      SH.transfers.delete(id);
    };
    var fail = function (status, why) {
      if (t.done) return;
      end();
      if (picture) SH.pictureFailed(id, why);
      else SH.withString(why, function (p) { _sh_http_failed(id, status, p); });
    };
    var watch = function (ms, why, status) {
      clearTimeout(t.timer);
      t.timer = setTimeout(function () { fail(status, why); controller.abort(); }, ms);
    };
    watch(connectMs, 'no answer within ' + connectMs / 1000 + ' s', 0);
    // The whole transfer, sent once and never repeated, ends by its deadline.
    t.deadline = setTimeout(function () {
      fail(0, 'no complete answer within the deadline of ' + deadlineMs + ' ms');
      controller.abort();
    }, deadlineMs);
    var init = { method: m, headers: headers, signal: controller.signal, redirect: 'follow', credentials: 'same-origin' };
    if (data && m !== 'GET' && m !== 'HEAD') init.body = data;
    if (m !== 'GET') init.cache = 'no-store';
    fetch(u, init).then(function (res) {
      if (t.done) return;
      if (res.status >= 400) {
        controller.abort();
        return fail(res.status, 'HTTP status ' + res.status);
      }
      var chunks = [], total = 0;
      var finish = function () {
        if (t.done) return;
        end();
        var bytes = new Uint8Array(total), at = 0;
        chunks.forEach(function (c) { bytes.set(c, at); at += c.length; });
        if (picture) return SH.decode(id, bytes, maxPixels);
        var p = _malloc(Math.max(1, total));
        HEAPU8.set(bytes, p);
        _sh_http_delivered(id, res.status, p, total);
        _free(p);
      };
      if (!res.body || !res.body.getReader) {
        return res.arrayBuffer().then(function (b) {
          if (b.byteLength > maxBytes) return fail(res.status, 'the answer is larger than ' + maxBytes + ' bytes');
          chunks.push(new Uint8Array(b));
          total = b.byteLength;
          finish();
        });
      }
      var reader = res.body.getReader();
      var next = function () {
        watch(stallMs, 'the answer stalled for ' + stallMs / 1000 + ' s', res.status);
        return reader.read().then(function (r) {
          if (t.done) return;
          if (r.done) return finish();
          total += r.value.length;
          if (total > maxBytes) {
            controller.abort();
            return fail(res.status, 'the answer is larger than ' + maxBytes + ' bytes');
          }
          chunks.push(r.value);
          return next();
        });
      };
      return next();
    }).catch(function (e) {
      fail(0, e && e.name === 'AbortError' ? 'aborted' : 'cannot connect: ' + SH.reason(e));
    });
  },
  sh_http_abort__deps: ['$SH'],
  sh_http_abort: function (id) {
    var t = SH.transfers.get(id);
    if (!t) return;
    t.done = true;
    clearTimeout(t.timer);
    clearTimeout(t.deadline);
    SH.transfers.delete(id);
    t.controller.abort();
  },

  // [SECTION] Files of the installation
  sh_file_fetch__deps: ['$SH', '$FS'],
  sh_file_fetch: function (token, url, path) {
    var u = UTF8ToString(url), p = UTF8ToString(path);
    fetch(u).then(function (res) {
      if (!res.ok) throw new Error('HTTP status ' + res.status);
      return res.arrayBuffer();
    }).then(function (b) {
      var dir = p.substring(0, p.lastIndexOf('/'));
      if (dir) FS.mkdirTree(dir);
      FS.writeFile(p, new Uint8Array(b));
      _sh_file_fetched(token, 1, 0);
    }).catch(function (e) {
      SH.withString(SH.reason(e), function (why) { _sh_file_fetched(token, 0, why); });
    });
  },
  sh_file_decode__deps: ['$SH', '$FS'],
  sh_file_decode: function (token, path, maxPixels) {
    var bytes;
    try {
      bytes = FS.readFile(UTF8ToString(path));
    } catch (e) {
      return SH.later(function () { SH.pictureFailed(token, 'cannot read the file'); });
    }
    SH.decode(token, bytes, maxPixels);
  },

  // [SECTION] Notifications
  sh_notify_supported: function () { return typeof Notification !== 'undefined' ? 1 : 0; },
  sh_notify_request_permission: function () {
    if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
    try {
      var p = Notification.requestPermission();
      if (p && p.catch) p.catch(function () {});
    } catch (e) {}
  },
  sh_notify_listen__deps: ['$SH'],
  sh_notify_listen: function () {
    // A tap the service worker saw comes as a message; the one that opened this page, in its address.
    if (navigator.serviceWorker && navigator.serviceWorker.addEventListener) {
      navigator.serviceWorker.addEventListener('message', function (e) {
        if (e.data && e.data.type === 'sh-notification' && typeof e.data.tag === 'string') SH.notificationOpened(e.data.tag);
      });
    }
    try {
      var tag = new URLSearchParams(location.search).get('notification');
      if (tag) SH.later(function () { SH.notificationOpened(tag); });
    } catch (e) {}
  },
  sh_notify_show__deps: ['$SH'],
  sh_notify_show: function (id, title, body) {
    var t = UTF8ToString(title), options = { body: UTF8ToString(body), tag: UTF8ToString(id), icon: 'icons/icon-192.png' };
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') {
      console.log('notification not shown (no permission): ' + options.tag);
      return;
    }
    var plain = function () {
      try {
        var n = new Notification(t, options);
        n.onclick = function () {
          try { window.focus(); n.close(); } catch (e) {}
          SH.notificationOpened(options.tag);
        };
      } catch (e) { console.log('notification not shown: ' + e); }
    };
    // Phones' browsers show notifications only through the page's service worker.
    if (navigator.serviceWorker && navigator.serviceWorker.getRegistration) {
      navigator.serviceWorker.getRegistration().then(function (reg) {
        if (reg && reg.showNotification) return reg.showNotification(t, options);
        plain();
      }).catch(plain);
    } else {
      plain();
    }
  },

  // [SECTION] Share and links
  sh_share__deps: ['$SH'],
  sh_share: function (token, title, text, url, fallbackUrl) {
    var data = { title: UTF8ToString(title), text: UTF8ToString(text), url: UTF8ToString(url) };
    var report = function (outcome, why) {
      SH.later(function () { SH.withString(why, function (p) { _sh_share_done(token, outcome, p); }); });
    };
    var canShare = typeof navigator !== 'undefined' && navigator.share &&
      (!navigator.canShare || navigator.canShare(data));
    if (canShare) {
      navigator.share(data).then(function () { report(0, ''); }).catch(function (e) {
        report(e && e.name === 'AbortError' ? 1 : 2, SH.reason(e));
      });
      return;
    }
    var w = window.open(UTF8ToString(fallbackUrl), '_blank');
    if (w) {
      try { w.opener = null; } catch (e) {}
      report(0, '');
    } else {
      report(2, 'the browser opened no tab for the share page');
    }
  },
  sh_share_picture__deps: ['$SH'],
  sh_share_picture: function (token, path, fileName, text) {
    var p = UTF8ToString(path), name = UTF8ToString(fileName), t = UTF8ToString(text);
    var report = function (outcome, why) {
      SH.later(function () { SH.withString(why, function (s) { _sh_share_picture_done(token, outcome, s); }); });
    };
    var bytes;
    try {
      bytes = FS.readFile(p);
      FS.unlink(p);
    } catch (e) {
      report(2, 'the picture could not be read');
      return;
    }
    var file = new File([bytes], name, { type: 'image/png' });
    var files = { files: [file] };
    if (typeof navigator !== 'undefined' && navigator.share && navigator.canShare && navigator.canShare(files)) {
      navigator.share({ files: [file], text: t }).then(function () { report(0, ''); }).catch(function (e) {
        report(e && e.name === 'AbortError' ? 1 : 2, SH.reason(e));
      });
      return;
    }
    // No file sharing here: the picture is downloaded.
    try {
      var url = URL.createObjectURL(file);
      var a = document.createElement('a');
      a.href = url;
      a.download = name;
      a.style.display = 'none';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
      report(3, '');
    } catch (e) {
      report(2, SH.reason(e));
    }
  },
  sh_open_url: function (url) {
    var w = window.open(UTF8ToString(url), '_blank');
    if (!w) return 0;
    try { w.opener = null; } catch (e) {}
    return 1;
  },

  // [SECTION] The device
  sh_device_info__deps: ['$SH'],
  sh_device_info: function () {
    var ua = navigator.userAgent || '';
    var ios = /iPhone|iPad|iPod/.test(ua) || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
    var model = '';
    var a = /Android[^;)]*;\s*([^;)]+?)(?:\s+Build\/[^;)]*)?\)/.exec(ua);
    if (a && a[1] !== 'K') model = a[1];
    else if (ios) model = (/iPhone|iPad|iPod/.exec(ua) || ['iPad'])[0];
    return SH.newString(JSON.stringify({ kind: ios ? 'ios' : /Android/.test(ua) ? 'android' : 'other', model: model }));
  },
  sh_device_model_request__deps: ['$SH'],
  sh_device_model_request: function () {
    var answer = function (m) { SH.withString(m || '', function (p) { _sh_device_model(p); }); };
    var hints = navigator.userAgentData;
    if (hints && hints.getHighEntropyValues) {
      hints.getHighEntropyValues(['model']).then(function (v) { answer(v.model); }).catch(function () { answer(''); });
    } else {
      SH.later(function () { answer(''); });
    }
  },
  sh_random_id__deps: ['$SH'],
  sh_random_id: function () {
    var b = new Uint8Array(16);
    crypto.getRandomValues(b);
    return SH.newString(Array.from(b, function (x) { return (x < 16 ? '0' : '') + x.toString(16); }).join(''));
  },

  // [SECTION] The application
  sh_wake_lock__deps: ['$SH'],
  sh_wake_lock: function (on) {
    SH.wantAwake = !!on;
    SH.applyWakeLock();
  },
  sh_app_ended: function () {
    if (Module['onAppEnded']) Module['onAppEnded']();
  },

  // [SECTION] Clips
  sh_video_play__deps: ['$SH'],
  sh_video_play: function (token, url) {
    var u = UTF8ToString(url).split('/').map(encodeURIComponent).join('/');
    var v = document.createElement('video');
    v.className = 'sh-clip';
    v.playsInline = true;
    v.setAttribute('playsinline', '');
    v.preload = 'auto';
    v.style.cssText = 'position:fixed;transform:rotate(90deg);transform-origin:50% 50%;background:#000;' +
      'object-fit:contain;pointer-events:none;z-index:2;';
    SH.videos.set(token, v);
    SH.placeVideo(v);
    v.addEventListener('ended', function () { SH.videoReport(token, 2); });
    v.addEventListener('error', function () {
      fetch(u, { method: 'HEAD' }).then(function (r) { SH.videoReport(token, r.status === 404 ? 3 : 4); })
        .catch(function () { SH.videoReport(token, 4); });
    });
    v.src = u;
    document.body.appendChild(v);
    var start = function (muted) {
      v.muted = muted;
      var p = v.play();
      if (p && p.catch) p.catch(function (e) {
        // Sound needs the user's gesture in most browsers: the clip then plays silent.
        if (e && e.name === 'NotAllowedError' && !muted) start(true);
      });
    };
    start(false);
  },
  sh_video_pause__deps: ['$SH'],
  sh_video_pause: function (token) {
    var v = SH.videos.get(token);
    if (!v) return;
    v.pause();
    v.style.visibility = 'hidden';
  },
  sh_video_resume__deps: ['$SH'],
  sh_video_resume: function (token) {
    var v = SH.videos.get(token);
    if (!v) return;
    v.style.visibility = 'visible';
    var p = v.play();
    if (p && p.catch) p.catch(function () {});
  },
  sh_video_close__deps: ['$SH'],
  sh_video_close: function (token) {
    var v = SH.videos.get(token);
    if (!v) return;
    SH.videos.delete(token);
    v.pause();
    v.removeAttribute('src');
    v.load();
    v.remove();
  },
  sh_video_take_frame__deps: ['$SH'],
  sh_video_take_frame: function (token, picture) {
    var v = SH.videos.get(token);
    if (!v || v.readyState < 2 || !v.videoWidth) return 0;
    var s = Math.min(1, 1280 / v.videoWidth, 720 / v.videoHeight);
    var w = Math.max(1, Math.round(v.videoWidth * s)), h = Math.max(1, Math.round(v.videoHeight * s));
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    var g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(v, 0, 0, w, h);
    var data = g.getImageData(0, 0, w, h).data;
    var ptr = _sh_picture_size(picture, w, h);
    if (!ptr) return 0;
    HEAPU8.set(data, ptr);
    _sh_picture_done(picture, 1, 0);
    return 1;
  },
});
