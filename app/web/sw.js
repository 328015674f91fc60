// The page's service worker: phones' browsers show notifications only through one, and a tap on a
// notification brings the app's tab forward (or opens it). It serves no files: the page loads as usual.
self.addEventListener('install', function () { self.skipWaiting(); });
self.addEventListener('activate', function (e) { e.waitUntil(self.clients.claim()); });
self.addEventListener('notificationclick', function (e) {
  e.notification.close();
  e.waitUntil(self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then(function (list) {
    var tag = e.notification.tag || '';
    if (list.length) {
      list[0].postMessage({ type: 'sh-notification', tag: tag });
      return list[0].focus();
    }
    return self.clients.openWindow('./?notification=' + encodeURIComponent(tag));
  }));
});
