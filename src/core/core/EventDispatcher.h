#pragma once
// Listener lists keyed by event type.
//
// Safe re-entrancy rules, relied on all over the app:
// - a listener may add or remove any listener, its own included; a listener added during a dispatch
//   does not receive that dispatch, a removed one is not called any more;
// - a listener may destroy the dispatching object (a screen releasing its request from inside the
//   request's "complete" listener is the normal case); the dispatch then stops at once and nothing
//   touches the dead object again. The same holds for parents along a bubbling path.

#include "core/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core {

using ListenerId = std::uint64_t;  // 0 is never a valid id
using Listener = std::function<void(Event&)>;

class EventDispatcher {
 public:
  EventDispatcher();
  virtual ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  ListenerId addEventListener(const std::string& type, Listener listener);
  // Unknown or already removed ids are ignored.
  void removeEventListener(ListenerId id);
  void removeEventListeners(const std::string& type);
  void removeAllEventListeners();
  bool hasEventListener(const std::string& type) const;

  // Runs this object's listeners, then bubbles through bubbleParent() if the event bubbles.
  void dispatchEvent(Event& event);
  void dispatchEventWith(const std::string& type, bool bubbles = false, EventData data = {});

  // A token that expires when this object is destroyed; lets callers check liveness after a callback.
  std::weak_ptr<void> aliveToken() const { return alive_; }

 protected:
  // The next object on the bubbling path; display objects return their parent.
  virtual EventDispatcher* bubbleParent() const { return nullptr; }

 private:
  struct Entry {
    ListenerId id;
    std::string type;
    std::shared_ptr<Listener> fn;  // shared so a running listener survives its own removal
  };
  // Runs the listeners of one object; false when the object died during the run.
  bool invokeListeners(Event& event);

  std::vector<Entry> entries_;
  std::shared_ptr<int> alive_;
  static ListenerId nextId_;
};

// Removes its listener when it goes out of scope, if the dispatcher still exists.
class Subscription {
 public:
  Subscription() = default;
  Subscription(EventDispatcher& dispatcher, const std::string& type, Listener listener);
  ~Subscription() { reset(); }
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void reset();
  bool active() const { return id_ != 0 && !alive_.expired(); }

 private:
  EventDispatcher* dispatcher_ = nullptr;
  std::weak_ptr<void> alive_;
  ListenerId id_ = 0;
};

}  // namespace core
