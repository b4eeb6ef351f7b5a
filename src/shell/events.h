#pragma once
// Named events with a JSON payload. Core listeners run synchronously on the emitting thread;
// the registry lock is not held while they run, so a listener may listen or emit itself.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wick {

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // empty for Any and App
};

struct Event {
  std::string name;
  std::string payload;  // JSON text
  std::uint32_t id;     // the listener's event id
};

class Events {
 public:
  using Handler = std::function<void(const Event&)>;

  // Registers a core listener; returns its event id (one counter per run, from 0).
  std::uint32_t listen(std::string name, EventTarget target, Handler handler);
  void unlisten(std::uint32_t id);

  // Delivers to every listener of `name`, whatever its target.
  void emit(std::string_view name, const nlohmann::json& payload);
  // Delivers to the listeners that `target` addresses.
  void emit_to(const EventTarget& target, std::string_view name, const nlohmann::json& payload);

  std::uint32_t next_id() { return next_id_++; }

 private:
  struct CoreListener {
    std::uint32_t id;
    std::string name;
    EventTarget target;
    Handler handler;
  };
  void deliver(const EventTarget* target, std::string_view name, const nlohmann::json& payload);

  std::atomic<std::uint32_t> next_id_{0};
  std::mutex lock_;
  std::vector<CoreListener> core_;
};

// Whether an emit to `to` reaches a listener registered with target `listener`.
bool addresses(const EventTarget& to, const EventTarget& listener);

}  // namespace wick
