// The browser build in Debian's chromium, headless, as a phone (touch, 360 x 800 at a device pixel ratio
// of 3), against the reference reading service serving the page at the same origin. Input goes through
// the browser's own touch and keyboard events; the app is read through the page's window.soravahoro
// (the script mode's dump). The page runs on virtual time (?clock=virtual): a frame is 1/60 s, so rests
// and waits are frames, never the test's sleeps.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFile, execFileSync } from 'node:child_process';
import { startService, launch, phone, App, workDir, find, cleanup, webDir, root, pageCopy } from './lib/harness.mjs';

const shots = process.env.SH_WEB_SHOTS || join(root, 'build/web/shots');
let work, service, browser;

before(async () => {
  assert.ok(existsSync(join(webDir, 'soravahoro.wasm')), `no web build in ${webDir} (cmake --build --preset web)`);
  mkdirSync(shots, { recursive: true });
  work = workDir('tests');
  // The clip the player test plays, made here and converted as the web build converts its clips.
  const clips = join(work, 'clips');
  mkdirSync(clips);
  execFileSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=25:duration=2',
                          '-c:v', 'flv1', join(clips, 'sample.flv')]);
  const dir = pageCopy(work);
  execFileSync(join(root, 'scripts/web-clips.sh'), [clips, join(dir, 'VDO')]);
  service = await startService(work, { dir });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await service?.stop();
  if (work) cleanup(work);
});

async function phoneApp(t, { init } = {}) {
  const context = await browser.newContext(phone);
  if (init) await context.addInitScript(init);
  // Nothing leaves the machine: an address elsewhere (the share page) gets a blank page of our own.
  await context.route((url) => !['127.0.0.1', 'localhost'].includes(url.hostname),
                      (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html>' }));
  t.after(() => context.close());
  const app = new App(await context.newPage());
  app.context = context;
  return app;
}

async function shot(app, name) {
  // At CSS pixels (360 x 800): the pictures the README shows.
  await app.page.screenshot({ path: join(shots, name + '.png'), scale: 'css' });
}

// The bounds' middle of the first node showing `text`.
function middleOf(tree, text) {
  const n = find(tree, (x) => x.text === text);
  assert.ok(n, `"${text}" is not shown`);
  return [n.bounds[0] + n.bounds[2] / 2, n.bounds[1] + n.bounds[3] / 2];
}

async function tapText(app, text) {
  const [x, y] = middleOf((await app.dump()).tree, text);
  await app.tap(x, y);
}


test('the tour: the splash, the hub, a number read and typed on the phone keyboard, back twice', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await shot(app, 'web-hub');
  const hub = (await app.dump()).tree;
  for (const name of ['choice1', 'choice2', 'choice3', 'choice4', 'choice5', 'banner'])
    assert.ok(find(hub, (n) => n.name === name), `the hub shows its ${name}`);

  await app.tap(360, 400);
  await app.screen('brc_main');
  // The number field takes the focus: the phone's numeric keyboard comes up, and typing goes to it.
  await app.tap(360, 658);
  assert.ok(await app.keyboardShown(), 'a focused text field raises the keyboard');
  assert.equal(await app.page.evaluate(() => document.getElementById('sh-keyboard').inputMode), 'numeric');
  await app.page.keyboard.type('08123456789');  // one digit more than the field takes
  await app.page.keyboard.press('Backspace');
  await app.page.keyboard.type('8');
  await app.frames(2);
  assert.ok((await app.texts()).includes('0812345678'));
  await shot(app, 'web-number-entry');

  await app.tap(360, 810);
  await app.screen('brc_predict');
  assert.ok(!(await app.keyboardShown()), 'the keyboard goes with the field');
  await app.until('คำทำนายคู่ที่ 1');
  await app.frames(30);
  await shot(app, 'web-number-reading');

  // The browser's back is the phone's back key, and so is Escape.
  await app.page.goBack();
  await app.screen('brc_main');
  await app.page.keyboard.press('Escape');
  await app.screen('chooseastro');
});

test('the daily horoscope: the wheel turned by touch, the prediction, the history and back', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await app.tap(360, 590);
  await app.screen('ml_main');
  await app.until('ที่');
  await app.tap(126, 769);  // the Tiger, turned to the bottom
  await app.frames(60);
  await app.tap(360, 634);
  await app.until('ขาล');
  await app.frames(60);
  await shot(app, 'web-horoscope-prediction');
  await app.tap(360, 1215);
  await app.frames(60);
  await app.tap(200, 1150);
  await app.screen('ml_history');
  await app.page.goBack();
  await app.screen('ml_main');
});

test('the couple match: two dates picked by dragging the columns, the reading', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await app.tap(360, 1160);
  await app.screen('cp_main');
  for (const field of [450, 680]) {
    await app.tap(360, field);
    await app.frames(48);
    await app.restingDrag(230, 640, 585);  // a day later
    await app.restingDrag(360, 640, 585);  // a month later
    await app.tap(480, 840);
    await app.frames(48);
  }
  const dates = (await app.texts()).filter((s) => /^\d+ \S+ \d{4}$/.test(s));
  assert.equal(dates.length, 2, `both partners' dates are set: ${dates}`);
  // Each picker starts where the last one was left: a day and a month on from 1 January, then again.
  assert.match(dates[0], /^2 กุมภาพันธ์ /);
  assert.match(dates[1], /^3 มีนาคม /);
  await app.tap(360, 840);
  await app.screen('cp_predict');
  await app.until('คำทำนายของคุณคือ');
  await app.frames(60);
  await shot(app, 'web-couple-reading');
});

// The member profile as the page keeps it (IndexedDB), read from outside the app.
function storedProfile(app) {
  return app.page.evaluate(() => new Promise((resolve, reject) => {
    const req = indexedDB.open('soravahoro');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const get = req.result.transaction('stores').objectStore('stores').get('memberdata');
      get.onsuccess = () => { req.result.close(); resolve(get.result ? JSON.parse(get.result) : null); };
      get.onerror = () => reject(get.error);
    };
  }));
}

test('the registration: a Thai name typed, a birth date, the profile kept across a reload', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await app.tap(360, 1160);
  await app.screen('cp_main');
  await app.ok('changescreen register');
  await app.screen('register');
  await app.tap(360, 478);
  assert.ok(await app.keyboardShown());
  assert.equal(await app.page.evaluate(() => document.getElementById('sh-keyboard').inputMode), 'text');
  await app.page.keyboard.type('สมหญิง รักดี');
  await app.frames(2);
  assert.ok((await app.texts()).includes('สมหญิง รักดี'), 'the Thai name shows as typed');
  await app.tap(360, 650);
  await app.frames(48);
  await app.restingDrag(230, 640, 530);  // two days later
  await app.tap(480, 840);
  await app.frames(48);
  await shot(app, 'web-register');
  await app.tap(360, 840);
  await app.screen('cp_main');
  const kept = await storedProfile(app);
  assert.equal(kept.name, 'สมหญิง รักดี');
  assert.ok(kept.memberid && kept.memberid !== '0', 'registered');
  assert.equal(kept.timeofbirth, '00:00');

  // A new visit introduces the device as the member it registered.
  const verify = app.page.waitForRequest((r) => r.url().endsWith('/api/VerifyAccount'));
  await app.page.reload();
  const body = JSON.parse((await verify).postData());
  assert.equal(body.MemberId, kept.memberid);
  assert.equal(body.UDID, kept.udid);
  await app.page.waitForFunction(() => window.soravahoro && window.soravahoro.ready);
  await app.screen('chooseastro');
  await app.tap(360, 1160);
  await app.frames(2);
  assert.ok(!(await app.texts()).includes('กรุณารอสักครู่ ...'), 'a member already: no registration');
  await app.screen('cp_main');
  assert.deepEqual(await storedProfile(app), kept);
});

test('sharing: the browser share sheet, its outcome told truthfully, and the new tab without one', async (t) => {
  const shares = [];
  const app = await phoneApp(t, {
    init: () => {
      window.__shareAnswer = 'ok';
      navigator.canShare = () => true;
      navigator.share = (data) => {
        window.__shared = data;
        return window.__shareAnswer === 'ok' ? Promise.resolve()
          : Promise.reject(new DOMException('dismissed', 'AbortError'));
      };
    },
  });
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await app.tap(360, 400);
  await app.screen('brc_main');
  await app.tap(360, 658);
  await app.page.keyboard.type('0812345678');
  await app.tap(360, 810);
  await app.screen('brc_predict');
  await app.until('คำทำนายคู่ที่ 1');
  // The wheel scrolls the reading as a drag does.
  const top = async () => find((await app.dump()).tree, (n) => n.text && n.text.startsWith('คำทำนายคู่ที่ 1')).bounds[1];
  const before = await top();
  const at = await app.toPage(360, 700);
  await app.page.mouse.move(at.x, at.y);
  await app.page.mouse.wheel(0, 300);
  await app.frames(30);
  const afterWheel = await top();
  assert.ok(afterWheel < before, `the wheel scrolls the reading (${before} -> ${afterWheel})`);
  // Swipes to the end, where the verdict and the share button are.
  for (let i = 0; i < 16; i++) {
    await app.swipe(360, 1200, 100);
    await app.frames(12);
  }
  await app.frames(120);
  await app.named('share');
  const share = async () => {
    const b = find((await app.dump()).tree, (n) => n.name === 'share').bounds;
    await app.tap(b[0] + b[2] / 2, b[1] + b[3] / 2);
    await app.frames(30);
    await tapText(app, 'ตกลง');
    await app.frames(30);
  };
  await share();
  await app.until('แชร์บนเฟซบุ๊กเรียบร้อยแล้ว');
  const shared = await app.page.evaluate(() => window.__shared);
  assert.ok(shared.title && shared.text, 'the post has its name and message');
  assert.match(shared.url, /^https:\/\//);
  await tapText(app, 'ตกลง');
  await app.frames(30);

  // Dismissed: nothing said.
  await app.page.evaluate(() => { window.__shareAnswer = 'no'; });
  await share();
  await app.frames(30);
  assert.ok(!(await app.texts()).some((s) => s.startsWith('แชร์บนเฟซบุ๊กเรียบ') || s.startsWith('แชร์ไม')));

  // No share sheet: Facebook's share page in a new tab.
  await app.page.evaluate(() => { delete navigator.share; navigator.share = undefined; });
  const tab = app.context.waitForEvent('page');
  await share();
  assert.match((await tab).url(), /facebook\.com\/sharer/);
  await app.until('แชร์บนเฟซบุ๊กเรียบร้อยแล้ว');
});

test('a clip on the browser video element above the canvas: pause, play, its end', async (t) => {
  const app = await phoneApp(t, {
    init: () => {
      window.__locks = [];
      if (navigator.wakeLock) {
        const request = navigator.wakeLock.request.bind(navigator.wakeLock);
        navigator.wakeLock.request = (type) => { window.__locks.push(type); return request(type); };
      }
    },
  });
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await app.ok('playvdo sample');
  await app.page.waitForFunction(() => {
    const v = document.querySelector('video.sh-clip');
    return v && v.currentTime > 0 && !v.paused;
  });
  assert.match(await app.page.evaluate(() => document.querySelector('video.sh-clip').currentSrc), /\/VDO\/sample\.mp4$/);
  // Over the stage (360 x 640 at 80), turned a quarter turn.
  const box = await app.page.evaluate(() => {
    const r = document.querySelector('video.sh-clip').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map(Math.round);
  });
  assert.deepEqual(box, [0, 80, 360, 640]);
  // A tap pauses it and shows the controls (drawn by the app, the video element aside).
  await app.tap(360, 640);
  await app.frames(2);
  assert.ok(await app.page.evaluate(() => document.querySelector('video.sh-clip').paused));
  assert.ok(find((await app.dump()).tree, (n) => n.name === 'play'), 'the play control shows');
  await app.tap(360, 640);  // the play control, in the middle
  await app.page.waitForFunction(() => !document.querySelector('video.sh-clip').paused);
  await app.page.waitForFunction(() => !document.querySelector('video.sh-clip'), null, { timeout: 20000 });
  if (await app.page.evaluate(() => 'wakeLock' in navigator))
    assert.ok((await app.page.evaluate(() => window.__locks)).includes('screen'), 'awake while the clip plays');
  // A clip that is not there ends at once, as a missing file does on a phone.
  await app.ok('playvdo nothing');
  await app.page.waitForFunction(() => !document.querySelector('video.sh-clip'));
});

test('notifications: the first start schedules one; one due while the page was closed shows on the next visit', async (t) => {
  const app = await phoneApp(t, {
    init: () => {
      window.__shown = [];
      const show = (title, options) => window.__shown.push({ title, tag: options && options.tag });
      if (window.ServiceWorkerRegistration)
        ServiceWorkerRegistration.prototype.showNotification = function (title, options) {
          show(title, options);
          return Promise.resolve();
        };
      window.Notification = class { constructor(title, options) { show(title, options); } };
      window.Notification.permission = 'granted';
      window.Notification.requestPermission = () => Promise.resolve('granted');
    },
  });
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  const scheduled = await app.page.evaluate(() => new Promise((resolve) => {
    indexedDB.open('soravahoro').onsuccess = (e) => {
      const get = e.target.result.transaction('stores').objectStore('stores').get('localnotifications');
      get.onsuccess = () => resolve(JSON.parse(get.result || '{}'));
    };
  }));
  assert.ok(scheduled.SoravaHoroscopeNotice100, 'the first-start notification is in the schedule');
  // Made due while the page is away, it shows when the page comes back.
  await app.page.evaluate((all) => new Promise((resolve) => {
    const entry = JSON.parse(all.SoravaHoroscopeNotice100);
    entry.fireTimeMs = Date.now() - 1000;
    all.SoravaHoroscopeNotice100 = JSON.stringify(entry);
    indexedDB.open('soravahoro').onsuccess = (e) => {
      const tx = e.target.result.transaction('stores', 'readwrite');
      tx.objectStore('stores').put(JSON.stringify(all), 'localnotifications');
      tx.oncomplete = resolve;
    };
  }), scheduled);
  await app.page.goto('about:blank');
  await app.open(service.url + '/?clock=virtual');
  await app.page.waitForFunction(() => window.__shown.length > 0);
  const shown = await app.page.evaluate(() => window.__shown);
  assert.ok(shown[0].title, 'with its title');
  assert.equal(shown[0].tag, 'SoravaHoroscopeNotice100');
});

test('a reminder tapped while the page is closed opens the page at the daily reading it tells of', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  // A reading read once is the one the reminder tells of.
  await app.tap(360, 590);
  await app.screen('ml_main');
  await app.until('ที่');
  await app.tap(126, 769);  // the Tiger
  await app.frames(60);
  await app.tap(360, 634);
  await app.until('ขาล');
  // The service worker opens a new page with the notification's tag in its address.
  await app.page.goto('about:blank');
  await app.open(service.url + '/?clock=virtual&notification=SoravaHoroscopeNotice101');
  await app.screen('ml_main');
  await app.until('ขาล');
});

test('the stage refits the viewport on rotation, drawn at the device pixel ratio; taps land where they show', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  const backing = () => app.page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  assert.deepEqual(await backing(), [1080, 2400]);
  await app.page.setViewportSize({ width: 800, height: 360 });
  await app.page.waitForFunction(() => document.getElementById('canvas').width === 2400);
  assert.deepEqual(await backing(), [2400, 1080]);
  await app.frames(2);
  await shot(app, 'web-landscape');
  await app.tap(360, 400);  // the stage is now 202.5 x 360 in the middle
  await app.screen('brc_main');
  await app.page.setViewportSize({ width: 360, height: 800 });
  await app.page.waitForFunction(() => document.getElementById('canvas').width === 1080);
  await app.page.keyboard.press('Escape');
  await app.screen('chooseastro');
});

test('the installable page: manifest, icons, service worker', async (t) => {
  const app = await phoneApp(t);
  await app.open(service.url + '/');
  const manifest = await app.page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    return (await fetch(link.href)).json();
  });
  assert.equal(manifest.display, 'fullscreen');
  for (const icon of manifest.icons) {
    const size = await app.page.evaluate(async (src) => {
      const b = await createImageBitmap(await (await fetch(src)).blob());
      return `${b.width}x${b.height}`;
    }, icon.src);
    assert.equal(size, icon.sizes);
  }
  assert.ok(manifest.icons.some((i) => i.purpose === 'maskable'));
  await app.page.waitForFunction(() => navigator.serviceWorker.getRegistration().then((r) => !!r));
});

// The desktop build's picture of the same moments: its headless script mode against the same service.
function desktopShots(script, dir) {
  const bin = process.env.SH_DESKTOP_APP || join(root, 'build/dev/app/soravahoro');
  writeFileSync(join(dir, 'same.script'), script);
  return new Promise((resolve, reject) => {
    execFile(bin, ['--headless', '--host', service.url, '--data-dir', join(dir, 'data'), '--script',
                   join(dir, 'same.script'), '--shots', dir], { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen' } },
             (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stdout}${stderr}`)) : resolve()));
  });
}

// At most 0.5 % of the pixels may differ by more than 24 in a channel (the goldens' tolerance).
async function differingPixels(page, a, b) {
  return page.evaluate(async ([x, y]) => {
    const pixels = async (b64) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, c.width, c.height);
    };
    const [p, q] = [await pixels(x), await pixels(y)];
    if (p.width !== q.width || p.height !== q.height) return { size: [p.width, p.height, q.width, q.height] };
    let bad = 0;
    for (let i = 0; i < p.data.length; i += 4)
      for (let ch = 0; ch < 3; ch++) if (Math.abs(p.data[i + ch] - q.data[i + ch]) > 24) { bad++; break; }
    return { bad, total: p.width * p.height };
  }, [a, b]);
}

test('the same screens as the desktop build, pixel for pixel within the goldens\' tolerance', async (t) => {
  const dir = workDir('same');
  t.after(() => cleanup(dir));
  const moments = ['hub', 'number-entry', 'number-reading'];
  const desktop = desktopShots(['screen chooseastro 30', 'at 6', 'shot hub', 'tap 360 400', 'screen brc_main 30', 'tap 360 658',
                'type 0812345678', 'at 10', 'shot number-entry', 'tap 360 810', 'screen brc_predict 30',
                'until คำทำนายคู่ที่ 1 30', 'at 15', 'shot number-reading', 'quit', ''].join('\n'), dir);
  desktop.catch(() => {});
  const app = await phoneApp(t);
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  await app.page.waitForFunction(() => {
    const banner = (function find(n) { return n.name === 'banner' ? n : (n.children || []).map(find).find(Boolean); })(
      window.soravahoro.dump().tree);
    return banner && (banner.children || []).length > 0 && !window.soravahoro.loading();
  });
  const web = {};
  await app.ok('at 6');
  web.hub = await app.page.evaluate(() => window.soravahoro.shot('hub'));
  await app.tap(360, 400);
  await app.screen('brc_main');
  await app.tap(360, 658);
  await app.page.keyboard.type('0812345678');
  await app.ok('at 10');
  web['number-entry'] = await app.page.evaluate(() => window.soravahoro.shot('number-entry'));
  await app.tap(360, 810);
  await app.screen('brc_predict');
  await app.until('คำทำนายคู่ที่ 1');
  await app.ok('at 15');
  web['number-reading'] = await app.page.evaluate(() => window.soravahoro.shot('number-reading'));
  await desktop;
  for (const name of moments) {
    const desktopPng = readFileSync(join(dir, name + '.png')).toString('base64');
    writeFileSync(join(shots, `same-${name}-web.png`), Buffer.from(web[name], 'base64'));
    const d = await differingPixels(app.page, web[name], desktopPng);
    assert.ok(!d.size, `${name}: the pictures differ in size ${d.size}`);
    t.diagnostic(`${name}: ${d.bad} of ${d.total} pixels differ by more than 24`);
    assert.ok(d.bad * 200 <= d.total, `${name}: ${d.bad} of ${d.total} pixels differ (see ${shots})`);
  }
});

// What a screen reader finds in the page's mirror of the shown screen: every button labelled in plain Thai
// (no presentation forms), as many buttons as the app's semantic tree has, the canvas hidden from it.
async function mirrored(app, what) {
  await app.page.waitForFunction((s) => window.soravahoro.dump().screen === s &&
    document.querySelector('#sh-mirror .sh-m'), (await app.dump()).screen, { timeout: 10000 });
  // The mirror looks at the app every few of the page's own frames (script frames tell it nothing).
  await app.page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const step = () => (++n >= 14 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }));
  const m = await app.page.evaluate(() => {
    const all = [...document.querySelectorAll('#sh-mirror .sh-m')];
    const shown = all.filter((e) => !e.closest('[aria-hidden=true]'));
    const label = (e) => e.getAttribute('aria-label') || e.textContent || '';
    return {
      canvasHidden: document.getElementById('canvas').getAttribute('aria-hidden') === 'true',
      live: !!document.querySelector('#sh-live[aria-live]'),
      buttons: all.filter((e) => e.tagName === 'BUTTON').map((e) => ({ name: e.dataset.name || '', label: label(e),
                                                                    role: e.getAttribute('role') || 'button' })),
      roles: [...new Set(shown.map((e) => e.getAttribute('role') || e.tagName.toLowerCase()))],
      labels: all.map(label),
      dialogs: document.querySelectorAll('#sh-mirror [role=dialog][aria-modal=true]').length,
      dialogTexts: [...document.querySelectorAll('#sh-mirror [role=dialog] p')].map((e) => e.textContent),
      announced: document.getElementById('sh-live').textContent,
    };
  });
  const d = await app.dump();
  let expected = 0;
  const count = (ns) => ns.forEach((n) => { if (n.role === 'button' || n.role === 'textbox') expected++; count(n.children || []); });
  count(d.semantics);
  assert.ok(m.canvasHidden && m.live, `${what}: the canvas is hidden from readers and a live region is there`);
  assert.equal(m.buttons.length, expected, `${what}: one mirrored button per control of the app`);
  for (const b of m.buttons) assert.ok(b.label.trim(), `${what}: the ${b.role} ${b.name} has a label`);
  for (const l of m.labels) assert.doesNotMatch(l, /[\uF700-\uF71F]/, `${what}: "${l}" is plain Thai`);
  return m;
}

// A reader's activation of a mirrored button (TalkBack's double tap is a click on the element).
async function activate(app, name) {
  await app.page.waitForFunction((n) => document.querySelector(`#sh-mirror [data-name="${n}"]`), name, { timeout: 10000 });
  await app.page.evaluate((n) => document.querySelector(`#sh-mirror [data-name="${n}"]`).click(), name);
}

test('can be heard: the mirror of every screen, its buttons acting as taps, the reading shared as a picture', async (t) => {
  const app = await phoneApp(t, {
    init: () => {
      window.__canShareFiles = true;
      navigator.canShare = (data) => !data.files || window.__canShareFiles;
      navigator.share = (data) => {
        window.__sharedFile = data.files && data.files[0];
        return Promise.resolve();
      };
    },
  });
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  let m = await mirrored(app, 'hub');
  assert.ok(m.buttons.some((b) => b.label === 'เบอร์มงคล'), 'the hub\'s cards are read by their titles');
  assert.ok(m.roles.includes('h1'), 'the hub has a heading');

  // The number card, through the mirror: the app goes where a tap goes, and says so.
  await activate(app, 'choice1');
  await app.screen('brc_main');
  m = await mirrored(app, 'number entry');
  assert.ok(m.buttons.some((b) => b.role === 'textbox' && b.label.includes('เบอร์')), 'the number field is a labelled textbox');
  await app.page.waitForFunction(() => document.getElementById('sh-live').textContent === 'เบอร์มงคล', null, { timeout: 10000 });
  await app.ok('changescreen brc_wangber');
  await app.screen('brc_wangber');
  await mirrored(app, 'designer');
  await app.ok('key back');
  await app.screen('brc_main');
  await app.ok('key back');
  await app.screen('chooseastro');

  // The daily horoscope: the wheel's signs by name, the prediction as a dialog over a hidden screen.
  await activate(app, 'choice2');
  await app.screen('ml_main');
  await app.until('ที่');
  m = await mirrored(app, 'wheel');
  assert.ok(m.buttons.some((b) => b.label === 'ปีขาล'), 'the wheel\'s signs are read by name');
  await activate(app, 'disc');
  await app.until('ชวด');
  await app.frames(60);
  m = await mirrored(app, 'prediction');
  assert.equal(m.dialogs, 1, 'the prediction is a dialog');
  assert.ok(m.dialogTexts.some((s) => s.includes('ชวด')), 'the reading is text in the dialog');
  await app.page.waitForFunction(() => document.getElementById('sh-live').textContent.includes('ชวด'), null, { timeout: 10000 });
  const hidden = await app.page.evaluate(() => document.querySelector('#sh-mirror [data-name=disc]').closest('[aria-hidden=true]') !== null);
  assert.ok(hidden, 'the screen under the dialog is hidden from readers');

  // The reading as a picture, through the Web Share API with a file.
  await activate(app, 'sharepicture');
  await app.until('ส่งรูปคำทำนายแล้ว');
  const file = await app.page.evaluate(async () => {
    const f = window.__sharedFile;
    const bitmap = await createImageBitmap(f);
    return { name: f.name, type: f.type, width: bitmap.width, height: bitmap.height };
  });
  assert.deepEqual(file, { name: 'soravahoro-1-1.png', type: 'image/png', width: 720, height: 1280 });
  await tapText(app, 'ตกลง');
  await app.frames(40);
  // A browser that cannot share files downloads the picture.
  await app.page.evaluate(() => { window.__canShareFiles = false; });
  const download = app.page.waitForEvent('download');
  await activate(app, 'sharepicture');
  assert.equal((await download).suggestedFilename(), 'soravahoro-1-1.png');
  await app.until('ส่งรูปคำทำนายแล้ว');
  await tapText(app, 'ตกลง');
  await app.frames(40);
  await activate(app, 'close');
  await app.frames(40);
  await activate(app, 'history');
  await app.screen('ml_history');
  await mirrored(app, 'history');
  await app.ok('key back');
  await app.screen('ml_main');
  await app.ok('key back');
  await app.screen('chooseastro');

  await activate(app, 'choice5');
  await app.screen('cp_main');
  await mirrored(app, 'couple entry');
  await app.ok('changescreen register');
  await app.screen('register');
  await mirrored(app, 'registration');
});
