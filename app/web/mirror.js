// The shown screen for screen readers (TalkBack, VoiceOver): a DOM mirror of the app's semantic tree over
// the canvas, with ARIA roles and plain-Thai labels, pop-ups as dialogs, the reading as text, and a live
// region announcing a new screen and a new pop-up. It is transparent and takes no pointer: fingers reach
// the canvas as before; a reader's activation of a mirrored button taps the app's control at its middle,
// at the engine's layer. Rebuilt when the tree's roles or labels change, moved when only places do.
(function () {
  'use strict';
  var screenNames = {
    initial: 'SoravaHoro กำลังเริ่ม', chooseastro: 'หน้าหลัก เลือกคำทำนาย', register: 'ลงทะเบียน',
    ml_main: 'ดวงรายวัน', ml_history: 'คำทำนายย้อนหลัง', brc_main: 'เบอร์มงคล', brc_predict: 'คำทำนายเบอร์มงคล',
    brc_wangber: 'ออกแบบเบอร์', cp_main: 'ดูดวงคู่รัก', cp_predict: 'คำทำนายคู่รัก',
  };
  var root, live, lastKey = '', lastScreen = '', lastDialogText = '', canvas;

  function setUp() {
    canvas = document.getElementById('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    root = document.createElement('div');
    root.id = 'sh-mirror';
    root.setAttribute('lang', 'th');
    document.body.appendChild(root);
    live = document.createElement('div');
    live.id = 'sh-live';
    live.setAttribute('aria-live', 'polite');
    live.setAttribute('role', 'status');
    document.body.appendChild(live);
  }

  // Roles, labels and actions only: what a reader would hear differently.
  function keyOf(nodes) {
    return JSON.stringify(nodes, function (k, v) { return k === 'bounds' ? undefined : v; });
  }

  function place(el, b, view) {
    // Stage points to CSS pixels: the viewport is in the canvas's drawing pixels.
    var css = canvas.clientWidth > 0 && canvas.width > 0 ? canvas.clientWidth / canvas.width : 1;
    var s = view[2] * css;
    el.style.left = (view[0] * css + b[0] * s) + 'px';
    el.style.top = (view[1] * css + b[1] * s) + 'px';
    el.style.width = Math.max(1, b[2] * s) + 'px';
    el.style.height = Math.max(1, b[3] * s) + 'px';
  }

  function tap(b) {
    var x = Math.round(b[0] + b[2] / 2), y = Math.round(b[1] + b[3] / 2);
    x = Math.min(719, Math.max(1, x));
    y = Math.min(1279, Math.max(1, y));
    window.soravahoro.script('tap ' + x + ' ' + y);
  }

  function build(node, view, into, placed) {
    var el;
    switch (node.role) {
      case 'button':
      case 'textbox':
        el = document.createElement('button');
        el.type = 'button';
        if (node.role === 'textbox') el.setAttribute('role', 'textbox');
        el.setAttribute('aria-label', node.label);
        if (!node.actionable) el.setAttribute('aria-disabled', 'true');
        el.addEventListener('click', function (e) {
          e.preventDefault();
          if (node.actionable) tap(node.bounds);
        });
        break;
      case 'heading':
        el = document.createElement('h1');
        el.textContent = node.label;
        break;
      case 'image':
        el = document.createElement('div');
        el.setAttribute('role', 'img');
        el.setAttribute('aria-label', node.label);
        break;
      case 'dialog':
        el = document.createElement('div');
        el.setAttribute('role', 'dialog');
        el.setAttribute('aria-modal', 'true');
        if (node.label) el.setAttribute('aria-label', node.label);
        break;
      case 'list':
        el = document.createElement('div');
        el.setAttribute('role', 'list');
        break;
      default:
        el = document.createElement('p');
        el.textContent = node.label;
    }
    if (node.name) el.dataset.name = node.name;
    el.className = 'sh-m';
    if (node.role === 'dialog' || node.role === 'list') {
      (node.children || []).forEach(function (c) {
        var item = into;
        if (node.role === 'list') {
          item = document.createElement('div');
          item.setAttribute('role', 'listitem');
          el.appendChild(item);
        }
        build(c, view, node.role === 'list' ? item : el, placed);
      });
    } else {
      placed.push([el, node.bounds]);
    }
    into.appendChild(el);
    return el;
  }

  function announce(text) {
    if (!text) return;
    // A new text node each time, so the same words said twice are heard twice.
    live.textContent = '';
    setTimeout(function () { live.textContent = text; }, 50);
  }

  function labelsIn(nodes, out) {
    nodes.forEach(function (n) {
      if ((n.role === 'text' || n.role === 'heading') && n.label) out.push(n.label);
      if (n.children) labelsIn(n.children, out);
    });
    return out;
  }

  // The leaves' rectangles in the order build() places them.
  function flatBounds(nodes, out) {
    nodes.forEach(function (n) {
      if (n.role === 'dialog' || n.role === 'list') flatBounds(n.children || [], out);
      else out.push(n.bounds);
    });
    return out;
  }

  var placedNow = [];
  function update(json) {
    if (!root) setUp();
    var tree = JSON.parse(json);
    var key = keyOf(tree.nodes);
    if (key === lastKey) {
      var flat = flatBounds(tree.nodes, []);
      placedNow.forEach(function (p, i) { place(p[0], flat[i] || p[1], tree.viewport); });
      return;
    }
    lastKey = key;
    root.textContent = '';
    placedNow = [];
    var top = [];
    tree.nodes.forEach(function (n) { top.push(build(n, tree.viewport, root, placedNow)); });
    placedNow.forEach(function (p) { place(p[0], p[1], tree.viewport); });
    // Under a pop-up, the screen is not there for a reader.
    var dialogs = tree.nodes.filter(function (n) { return n.role === 'dialog'; });
    var lastDialog = -1;
    tree.nodes.forEach(function (n, i) { if (n.role === 'dialog') lastDialog = i; });
    top.forEach(function (el, i) {
      if (i < lastDialog) {
        el.setAttribute('aria-hidden', 'true');
        el.inert = true;
      }
    });
    // A new screen by its name; a pop-up, or a new reading in it, by its texts once they show.
    var dialogText = dialogs.length ? labelsIn([dialogs[dialogs.length - 1]], []).join(' ').slice(0, 300) : '';
    if (tree.screen !== lastScreen) {
      lastScreen = tree.screen;
      announce(screenNames[tree.screen] || tree.screen);
    } else if (dialogText && dialogText !== lastDialogText) {
      announce(dialogText);
    }
    lastDialogText = dialogText;
  }

  window.soravahoroMirror = { update: update };
})();
