#pragma once
// The JavaScript half of the browser's platform services (web/platform.js), and the calls it makes back
// (defined beside the service each belongs to). Strings cross as UTF-8; a string the script returns is
// malloc'd and freed by the caller (takeJsString).

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
// Key-value stores in IndexedDB: the committed record of a store as JSON text (0 when there is none),
// and one atomic write of a whole record; the outcome comes back through sh_store_written.
int sh_store_available();
char* sh_store_record(const char* name);
void sh_store_write(int token, const char* name, const char* json);

// fetch(): a transfer and its abort; outcomes through sh_http_delivered / sh_http_failed, pictures
// decoded by the browser through sh_picture_size / sh_picture_done.
void sh_http_start(int id, const char* url, const char* method, const char* contentType, const char* body,
                   int bodyLength, const char* headersJson, int picture, int maxBytes, int connectMs,
                   int stallMs, int deadlineMs, int maxPixels);
void sh_http_abort(int id);

// Files of the installation: fetched into the file system at `path`, then (pictures) decoded by the
// browser; outcomes through sh_file_fetched and sh_picture_size / sh_picture_done.
void sh_file_fetch(int token, const char* url, const char* path);
void sh_file_decode(int token, const char* path, int maxPixels);

// Notifications API.
int sh_notify_supported();
void sh_notify_request_permission();
void sh_notify_show(const char* id, const char* title, const char* body);
// Listens for taps on the app's notifications (the page's own and the service worker's, and the one that
// opened the page); each comes back through sh_notification_opened.
void sh_notify_listen();

// Web Share API, else the share page in a new tab; the outcome through sh_share_done.
void sh_share(int token, const char* title, const char* text, const char* url, const char* fallbackUrl);
// The PNG at path (in the file system, removed after) through the Web Share API with a file where the
// browser can share files, else downloaded as fileName; the outcome through sh_share_picture_done.
void sh_share_picture(int token, const char* path, const char* fileName, const char* text);
int sh_open_url(const char* url);

// The device.
char* sh_device_info();          // {"kind": "android"|"ios"|"other", "model": "..."}
void sh_device_model_request();  // the model from the browser's client hints, through sh_device_model
char* sh_random_id();

// The application.
void sh_wake_lock(int on);
void sh_app_ended();

// Clips on a <video> element above the canvas; statuses through sh_video_status.
void sh_video_play(int token, const char* url);
void sh_video_pause(int token);
void sh_video_resume(int token);
void sh_video_close(int token);
// The shown frame of a paused clip, handed over at once as a decoded picture under `picture`; 1 when
// taken.
int sh_video_take_frame(int token, int picture);
}

namespace platform::web {

// Takes a string the script returned (may be null) and frees it.
inline std::string takeJsString(char* s) {
  std::string out = s ? s : "";
  if (s) free(s);
  return out;
}

}  // namespace platform::web
