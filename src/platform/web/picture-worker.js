// Decodes pictures for the app off the page's thread: the browser's own decoder, its pixels read back
// as straight-alpha RGBA without any colour conversion, as the desktop's decoder gives them.
self.onmessage = function (e) {
  var token = e.data.token;
  createImageBitmap(new Blob([e.data.bytes]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' })
    .then(function (bitmap) {
      var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      var g = canvas.getContext('2d', { willReadFrequently: true });
      g.drawImage(bitmap, 0, 0);
      if (bitmap.close) bitmap.close();
      var data = g.getImageData(0, 0, canvas.width, canvas.height).data;
      self.postMessage({ token: token, ok: true, width: canvas.width, height: canvas.height, pixels: data.buffer },
                       [data.buffer]);
    })
    .catch(function (err) {
      self.postMessage({ token: token, ok: false, error: String((err && err.message) || err) });
    });
};
