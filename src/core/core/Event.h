#pragma once
// Events typed by their text ("complete", "error", "changescreen", ...), with a small map of text data.
// Subclasses (touch events, request errors) add typed fields; listeners reach them with dynamic_cast.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace core {

class EventDispatcher;

using EventData = std::map<std::string, std::string>;

class Event {
 public:
  explicit Event(std::string type, bool bubbles = false, EventData data = {});
  virtual ~Event() = default;
  Event(const Event&) = default;
  Event& operator=(const Event&) = default;

  const std::string& type() const { return type_; }
  bool bubbles() const { return bubbles_; }
  const EventData& data() const { return data_; }
  EventData& data() { return data_; }
  // The value under key, or "" when there is none.
  std::string get(const std::string& key) const;

  // The object that dispatched the event first, and the one whose listeners run now.
  EventDispatcher* target() const { return target_; }
  EventDispatcher* currentTarget() const { return currentTarget_; }

  // Stops bubbling after the current object's listeners.
  void stopPropagation() { stopped_ = true; }
  // Stops bubbling and the remaining listeners of the current object.
  void stopImmediatePropagation() { stopped_ = stoppedNow_ = true; }
  bool isPropagationStopped() const { return stopped_; }

 private:
  friend class EventDispatcher;
  std::string type_;
  bool bubbles_;
  EventData data_;
  EventDispatcher* target_ = nullptr;
  EventDispatcher* currentTarget_ = nullptr;
  bool stopped_ = false;
  bool stoppedNow_ = false;
};

}  // namespace core
