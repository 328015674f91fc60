// The notifications module: libnotify (and with it GLib, GIO and D-Bus) behind DesktopNotifier, loaded
// by DesktopNotifications with the first notification shown on the desktop.

#include "platform/desktop/DesktopNotifier.h"

#include <libnotify/notify.h>

#include <map>
#include <new>
#include <type_traits>

namespace {

using platform::LocalNotification;

class LibnotifyNotifier final : public platform::desktop::DesktopNotifier {
 public:
  ~LibnotifyNotifier() override {
    for (auto& [id, note] : shown_) g_object_unref(G_OBJECT(note));
  }

  bool show(const LocalNotification& n, std::string* why) override {
    if (!notify_is_initted() && !notify_init("SoravaHoro")) return fail(why, "notify_init failed");
    ready_ = true;
    // Notification servers read the body as markup; texts from the reading service are plain text.
    gchar* body = g_markup_escape_text(n.text.c_str(), -1);
    NotifyNotification* note = notify_notification_new(n.title.c_str(), body, "dialog-information");
    g_free(body);
    if (!note) return fail(why, "cannot create a notification");
    // A click ("default") is kept for the next takeClicks().
    struct Click {
      LibnotifyNotifier* self;
      std::string id;
    };
    notify_notification_add_action(
        note, "default", "OK",
        [](NotifyNotification*, char*, gpointer data) {
          auto* click = static_cast<Click*>(data);
          click->self->clicked_.push_back(click->id);
        },
        new Click{this, n.id}, [](gpointer data) { delete static_cast<Click*>(data); });
    GError* error = nullptr;
    if (!notify_notification_show(note, &error)) {
      fail(why, error && error->message ? error->message : "unknown error");
      if (error) g_error_free(error);
      g_object_unref(G_OBJECT(note));
      return false;
    }
    if (auto it = shown_.find(n.id); it != shown_.end()) {
      g_object_unref(G_OBJECT(it->second));
      shown_.erase(it);
    }
    shown_.emplace(n.id, note);
    return true;
  }

  std::vector<std::string> takeClicks() override {
    // The server's answers (clicks) arrive on the default main context.
    if (ready_)
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    std::vector<std::string> clicked;
    clicked.swap(clicked_);
    return clicked;
  }

 private:
  static bool fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
  }

  bool ready_ = false;
  // Shown and still able to report a click, by id.
  std::map<std::string, NotifyNotification*> shown_;
  std::vector<std::string> clicked_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) platform::desktop::DesktopNotifier*
soravahoro_make_notifier(const platform::desktop::NotifierModuleArgs* args) noexcept {
  if (!args || args->abi != platform::desktop::kNotifierModuleAbi) return nullptr;
  return new (std::nothrow) LibnotifyNotifier();
}

static_assert(std::is_same_v<decltype(&soravahoro_make_notifier), platform::desktop::NotifierModuleFactory>,
              "the factory the loader looks up");
