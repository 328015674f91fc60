// The browser tests' harness: the reference reading service serving the web app (same origin), Debian's
// chromium driven over the DevTools protocol (playwright-core) as a phone (touch, 360 x 800 at a device
// pixel ratio of 3), and the app reached through the page's window.soravahoro (the script mode's dump).
//
// Settings (environment): SH_WEB_DIR (the page, default build/web/www), SH_SERVICE (the service's
// binary, default build/dev/service/soravahoro-service), SH_CHROMIUM (default chromium on PATH).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, cpSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, normalize, extname, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import http from 'node:http';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export const root = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const webDir = process.env.SH_WEB_DIR || join(root, 'build/web/www');
export const serviceBinary = process.env.SH_SERVICE || join(root, 'build/dev/service/soravahoro-service');

export function chromiumPath() {
  if (process.env.SH_CHROMIUM) return process.env.SH_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set SH_CHROMIUM)');
}

export function workDir(prefix) {
  return mkdtempSync(join(tmpdir(), `soravahoro-web-${prefix}-`));
}

// [SECTION] The service

function serviceSupportsWeb() {
  try {
    return execFileSync(serviceBinary, ['--help'], { encoding: 'utf8' }).includes('--web');
  } catch (e) {
    return String(e.stdout || '').includes('--web');
  }
}

function startProcess(args) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(serviceBinary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const onData = (d) => {
      out += d;
      const m = /listening on (\S+)/.exec(out);
      if (m) {
        child.stdout.off('data', onData);
        resolvePromise({ child, url: m[1].replace(/\/$/, '') });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (d) => { out += d; });
    child.on('exit', (code) => reject(new Error(`the service ended (${code}): ${out}`)));
  });
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.xml': 'application/xml; charset=utf-8',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.mp4': 'video/mp4',
};

// Until the service serves the page itself: its files beside /api/, which goes to the service.
function standIn(dir, serviceUrl) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname.startsWith('/api/') || url.pathname.startsWith('/static/')) {
      const target = new URL(serviceUrl());
      const p = http.request({ host: target.hostname, port: target.port, path: req.url, method: req.method,
                               headers: req.headers }, (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); });
      p.on('error', () => { res.writeHead(502); res.end(); });
      req.pipe(p);
      return;
    }
    const rel = normalize(decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    const file = join(dir, rel);
    if (!file.startsWith(dir + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    const type = types[extname(file)] || 'application/octet-stream';
    let body = readFileSync(file);
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache' };
    if (!/png|mp4/.test(type) && /gzip/.test(req.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

// The reading service with the web app at the same origin. `dir` defaults to the built page.
export async function startService(work, { dir = webDir } = {}) {
  const args = ['--port', '0', '--db', join(work, 'service.db'), '--quiet'];
  if (serviceSupportsWeb()) {
    const { child, url } = await startProcess([...args, '--web', dir]);
    return { url, stop: () => stopChild(child) };
  }
  // The stand-in listens first: the service's banner addresses point at it, as at one origin.
  let serviceUrl = '';
  const server = await standIn(dir, () => serviceUrl);
  const port = server.address().port;
  const { child, url } = await startProcess([...args, '--public-address', `127.0.0.1:${port}`]);
  serviceUrl = url;
  return {
    url: `http://127.0.0.1:${port}`,
    stop: async () => { await new Promise((r) => server.close(r)); await stopChild(child); },
  };
}

function stopChild(child) {
  return new Promise((r) => {
    if (child.exitCode !== null) return r();
    child.removeAllListeners('exit');
    child.on('exit', () => r());
    child.kill('SIGTERM');
  });
}

// A copy of the page with more files in it (clips).
export function pageCopy(work) {
  const dir = join(work, 'www');
  cpSync(webDir, dir, { recursive: true });
  return dir;
}

// [SECTION] The browser

export async function launch() {
  const asRoot = process.getuid?.() === 0;
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Without the sandbox only as root, where chromium refuses to start with it.
    chromiumSandbox: !asRoot,
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
           '--autoplay-policy=no-user-gesture-required'],
  });
}

export const phone = {
  viewport: { width: 360, height: 800 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  locale: 'th-TH',
  userAgent: 'Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 ' +
             'Mobile Safari/537.36',
};

// [SECTION] The app in a page

export class App {
  constructor(page) {
    this.page = page;
    this.logs = [];
    page.on('console', (m) => this.logs.push(m.text()));
    page.on('pageerror', (e) => this.logs.push('page error: ' + e.message));
  }

  async open(url) {
    await this.page.goto(url);
    await this.page.waitForFunction(() => window.soravahoro && window.soravahoro.ready, null, { timeout: 30000 });
  }

  script(line) { return this.page.evaluate((l) => window.soravahoro.script(l), line); }
  async ok(line) {
    const reply = await this.script(line);
    if (!reply.startsWith('ok')) throw new Error(`${line}: ${reply}\n${this.logs.slice(-20).join('\n')}`);
    return reply;
  }
  dump() { return this.page.evaluate(() => window.soravahoro.dump()); }
  texts() { return this.page.evaluate(() => window.soravahoro.texts()); }
  async screen(id, seconds = 30) {
    try {
      await this.page.evaluate(([i, s]) => window.soravahoro.screen(i, s), [id, seconds]);
    } catch (e) {
      const d = await this.dump().catch(() => ({}));
      throw new Error(`${e.message} (shown: ${d.screen})\n${this.logs.slice(-20).join('\n')}`);
    }
  }
  until(text, seconds = 30) { return this.page.evaluate(([t, s]) => window.soravahoro.until(t, s), [text, seconds]); }
  frames(n) { return this.ok(`frames ${n}`); }
  // Waits until the display tree holds an object of that name; its dump node.
  async named(name, seconds = 30) {
    await this.page.evaluate(([n, s]) => window.soravahoro.waitFor(() => {
      const find = (x) => x.name === n || (x.children || []).some(find);
      return window.soravahoro.ready && find(window.soravahoro.dump().tree);
    }, s, 'an object named ' + n), [name, seconds]);
    return find((await this.dump()).tree, (x) => x.name === name);
  }
  frameStats() { return this.page.evaluate(() => window.soravahoro.frameStats()); }

  // Where a stage point is on the page: the stage fitted show-all into the canvas, centred.
  async toPage(x, y) {
    const r = await this.page.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return { left: b.left, top: b.top, width: b.width, height: b.height };
    });
    const s = Math.min(r.width / 720, r.height / 1280);
    return { x: r.left + (r.width - 720 * s) / 2 + x * s, y: r.top + (r.height - 1280 * s) / 2 + y * s };
  }

  // A finger's tap, through the browser's touch events.
  async tap(x, y) {
    const p = await this.toPage(x, y);
    await this.page.touchscreen.tap(p.x, p.y);
    await this.frames(1);
  }

  async touch(type, x, y) {
    const p = await this.toPage(x, y);
    const cdp = await this.cdp();
    await cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1 }],
    });
  }
  async cdp() {
    if (!this.session) this.session = await this.page.context().newCDPSession(this.page);
    return this.session;
  }

  // A finger's slow drag that rests before it lets go (pickers settle on the row under it); on virtual
  // time the rests are frames.
  async restingDrag(x, y0, y1) {
    await this.touch('touchStart', x, y0);
    await this.frames(1);
    await this.touch('touchMove', x, y1);
    await this.frames(18);
    await this.touch('touchEnd', x, y1);
    await this.frames(72);
  }

  // A finger's quick swipe over a few frames (a flick: a list goes on scrolling after it).
  async swipe(x, y0, y1, steps = 6) {
    await this.touch('touchStart', x, y0);
    await this.frames(1);
    for (let i = 1; i <= steps; i++) {
      await this.touch('touchMove', x, y0 + ((y1 - y0) * i) / steps);
      await this.frames(1);
    }
    await this.touch('touchEnd', x, y1);
    await this.frames(1);
  }

  // The control that has the stage's focus gets what the phone's keyboard types.
  async keyboardShown() {
    return this.page.evaluate(() => document.activeElement && document.activeElement.id === 'sh-keyboard');
  }
}

// The first node of the dump whose class, name or text matches.
export function find(node, test) {
  if (test(node)) return node;
  for (const c of node.children || []) {
    const f = find(c, test);
    if (f) return f;
  }
  return null;
}

export function cleanup(dir) {
  rmSync(dir, { recursive: true, force: true });
}
