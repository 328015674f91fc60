// The browser build's figures, in Debian's headless chromium as a phone (360 x 800 at DPR 3, touch) on
// loopback, against the reference service serving the page:
//   - bytes transferred before the first frame (compressed, headers included: the page's resource timing)
//   - time to the first frame, to the splash and to the hub, after navigation (a fresh profile each run)
//   - the wasm heap at its peak over the tour (it grows and never shrinks: its size at the end)
//   - frame time on the heaviest screen: the engine's own time per frame, and the browser's frame interval
//
//   node bench/web/figures.mjs [RUNS]        (after cmake --build --preset web and the dev build)
import { startService, launch, phone, App, workDir, cleanup } from '../../tests/web/lib/harness.mjs';

const runs = Number(process.argv[2] || 3);
const work = workDir('figures');
const service = await startService(work);
const browser = await launch();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs, unit, k = 1) => `${median(xs.map((x) => x / k)).toFixed(k === 1 ? 0 : 2)} ${unit} (runs: ${xs.map((x) => (x / k).toFixed(k === 1 ? 0 : 2)).join(', ')})`;

const start = { bytes: [], splashBytes: [], first: [], splash: [], hub: [] };
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext(phone);
  const app = new App(await context.newPage());
  await app.open(service.url + '/');
  await app.screen('chooseastro', 60);
  const m = await app.page.evaluate(() => window.soravahoro.marks);
  start.bytes.push(m.bytesBeforeFirstFrame);
  start.splashBytes.push(m.bytesBeforeScreen.initial);
  start.first.push(m.firstFrame);
  start.splash.push(m.screens.initial);
  start.hub.push(m.screens.chooseastro);
  await context.close();
}
console.log(`bytes before the first frame: ${fmt(start.bytes, 'MB', 1e6)}`);
console.log(`bytes before the splash (its pictures too): ${fmt(start.splashBytes, 'MB', 1e6)}`);
console.log(`first frame: ${fmt(start.first, 'ms')}`);
console.log(`splash shown: ${fmt(start.splash, 'ms')}`);
console.log(`hub shown: ${fmt(start.hub, 'ms')}`);

// The tour on virtual time: every reading, each screen of it; then the memory it took.
{
  const context = await browser.newContext(phone);
  const app = new App(await context.newPage());
  await app.open(service.url + '/?clock=virtual');
  await app.screen('chooseastro');
  const back = async (to) => { await app.page.keyboard.press('Escape'); await app.screen(to); };
  await app.tap(360, 400); await app.screen('brc_main');
  await app.tap(360, 658); await app.page.keyboard.type('0812345678');
  await app.tap(360, 810); await app.screen('brc_predict'); await app.until('คำทำนายคู่ที่ 1'); await app.frames(60);
  await back('brc_main'); await back('chooseastro');
  for (const y of [590, 780, 970]) {
    await app.tap(360, y); await app.screen('ml_main'); await app.until('ที่');
    await app.tap(360, 634); await app.frames(90); await app.tap(360, 1215); await app.frames(30);
    await back('chooseastro');
  }
  await app.tap(360, 1160); await app.screen('cp_main');
  await app.ok('changescreen register'); await app.screen('register');
  await app.ok('changescreen cp_predict'); await app.screen('cp_predict');
  await app.ok('changescreen brc_wangber'); await app.screen('brc_wangber');
  await back('brc_predict').catch(() => {});
  const heap = await app.page.evaluate(() => window.soravahoro.heapBytes());
  const stats = JSON.parse((await app.script('stats')).slice(3));
  console.log(`wasm heap after the tour (its peak): ${(heap / 1048576).toFixed(1)} MiB; in use by malloc ${(stats.heapBytes / 1048576).toFixed(1)} MiB; GPU pictures ${(stats.gpuBytes / 1048576).toFixed(1)} MiB`);
  await context.close();
}

// Frame times on real time, two seconds on each screen that draws the most.
{
  const context = await browser.newContext(phone);
  const app = new App(await context.newPage());
  await app.open(service.url + '/');
  await app.screen('chooseastro', 60);
  const sample = async (name) => {
    const r = await app.page.evaluate(() => new Promise((resolve) => {
      const cpu = [], gaps = [];
      let last = performance.now();
      const t0 = last;
      const tick = (now) => {
        cpu.push(window.soravahoro.frameStats().lastFrameMs);
        gaps.push(now - last);
        last = now;
        if (now - t0 < 3000) requestAnimationFrame(tick); else resolve({ cpu, gaps });
      };
      requestAnimationFrame(tick);
    }));
    const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    console.log(`frame on ${name}: engine ${med(r.cpu).toFixed(2)} ms median; browser frame interval ${med(r.gaps.slice(1)).toFixed(1)} ms median over ${r.gaps.length} frames`);
  };
  await sample('the hub');
  await app.tap(360, 400); await app.screen('brc_main', 60);
  await app.tap(360, 658); await app.page.keyboard.type('0812345678');
  await app.tap(360, 810); await app.screen('brc_predict', 60); await app.until('คำทำนายคู่ที่ 1');
  await sample('the number reading');
  await context.close();
}

await browser.close();
await service.stop();
cleanup(work);
