/*
 * Delivers events synchronously to the listeners of an object and, for bubbling events, to those
 * of its ancestors. Listeners may add or remove listeners, or destroy dispatchers, while an event
 * is under way. To survive that, each dispatcher owns a token whose weak copies expire with it,
 * and code that runs after a listener tests such a copy before touching the object. Subscription
 * uses the same token to remove its listener only from a dispatcher that still exists. Nothing
 * here locks, so calls must not overlap across threads.
 */
#include "core/EventDispatcher.h"

#include <algorithm>

namespace core {

Event::Event(std::string type, bool bubbles, EventData data)
    : type_(std::move(type)), bubbles_(bubbles), data_(std::move(data)) {}

// A missing key and a stored empty string give the same answer.
std::string Event::get(const std::string& key) const {
  auto it = data_.find(key);
  return it == data_.end() ? std::string() : it->second;
}

// Shared by all dispatchers, so an id from one never matches a listener of another. Starting at 1
// leaves 0 to mean "no listener" in Subscription.
ListenerId EventDispatcher::nextId_ = 1;

// The number is never read; only the token's lifetime matters.
EventDispatcher::EventDispatcher() : alive_(std::make_shared<int>(0)) {}

EventDispatcher::~EventDispatcher() = default;

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener) {
  ListenerId id = nextId_++;
  entries_.push_back(Entry{id, type, std::make_shared<Listener>(std::move(listener))});
  return id;
}

void EventDispatcher::removeEventListener(ListenerId id) {
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void EventDispatcher::removeEventListeners(const std::string& type) {
  std::erase_if(entries_, [&type](const Entry& e) { return e.type == type; });
}

void EventDispatcher::removeAllEventListeners() {
  entries_.clear();
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  return std::any_of(entries_.begin(), entries_.end(), [&type](const Entry& e) { return e.type == type; });
}

bool EventDispatcher::invokeListeners(Event& event) {
  // Snapshot the ids: listeners added now wait for the next dispatch, removed ones are skipped.
  std::vector<ListenerId> ids;
  for (const Entry& e : entries_)
    if (e.type == event.type_) ids.push_back(e.id);
  if (ids.empty()) return true;

  // A local copy, because a listener may destroy this object and its members with it.
  std::weak_ptr<int> alive = alive_;
  event.currentTarget_ = this;
  for (ListenerId id : ids) {
    // Looked up afresh each time, as the previous listener may have changed the vector and
    // invalidated iterators into it.
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) continue;
    std::shared_ptr<Listener> fn = it->fn;  // keeps the closure alive while it runs
    (*fn)(event);
    // Must come before the next pass reads entries_. False tells dispatchEvent that this object is
    // gone.
    if (alive.expired()) return false;
    if (event.stoppedNow_) break;
  }
  return true;
}

void EventDispatcher::dispatchEvent(Event& event) {
  event.target_ = this;
  // Cleared so that an event stopped in an earlier dispatch can be sent again.
  event.stopped_ = event.stoppedNow_ = false;

  // The bubbling path is fixed before any listener runs, as each listener may change the tree.
  std::vector<std::pair<EventDispatcher*, std::weak_ptr<int>>> path;
  path.emplace_back(this, alive_);
  if (event.bubbles_) {
    for (EventDispatcher* p = bubbleParent(); p != nullptr; p = p->bubbleParent())
      path.emplace_back(p, p->alive_);
  }
  for (auto& [object, alive] : path) {
    // With a path of button, panel and root, a button listener that destroys the panel makes the
    // loop skip it, and root still hears the event.
    if (alive.expired()) continue;
    if (!object->invokeListeners(event)) {
      // An ancestor that dies in its own listener does not end the bubbling; the target doing so
      // does.
      if (object == this) return;  // the dispatcher itself is gone
      continue;
    }
    if (event.stopped_) break;
  }
}

void EventDispatcher::dispatchEventWith(const std::string& type, bool bubbles, EventData data) {
  Event event(type, bubbles, std::move(data));
  dispatchEvent(event);
}

Subscription::Subscription(EventDispatcher& dispatcher, const std::string& type, Listener listener)
    : dispatcher_(&dispatcher),
      alive_(dispatcher.aliveToken()),
      id_(dispatcher.addEventListener(type, std::move(listener))) {}

Subscription::Subscription(Subscription&& other) noexcept
    : dispatcher_(other.dispatcher_), alive_(std::move(other.alive_)), id_(other.id_) {
  // Emptied so that a later reset() of the source does not remove the listener that now belongs
  // here.
  other.dispatcher_ = nullptr;
  other.id_ = 0;
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  // Without this test, a self-move would remove the listener it is meant to keep.
  if (this != &other) {
    reset();
    dispatcher_ = other.dispatcher_;
    alive_ = std::move(other.alive_);
    id_ = other.id_;
    other.dispatcher_ = nullptr;
    other.id_ = 0;
  }
  return *this;
}

void Subscription::reset() {
  // The token is tested before the raw pointer is used, so a Subscription may outlive its
  // dispatcher. Clearing the fields makes a second reset() do nothing.
  if (id_ != 0 && !alive_.expired()) dispatcher_->removeEventListener(id_);
  dispatcher_ = nullptr;
  alive_.reset();
  id_ = 0;
}

}  // namespace core
