#include "shell/events.h"

namespace wick {

std::uint32_t Events::listen(std::string name, EventTarget target, Handler handler) {
  const auto id = next_id();
  std::lock_guard guard(lock_);
  core_.push_back({id, std::move(name), std::move(target), std::move(handler)});
  return id;
}

void Events::unlisten(std::uint32_t id) {
  std::lock_guard guard(lock_);
  std::erase_if(core_, [id](const CoreListener& l) { return l.id == id; });
}

void Events::emit(std::string_view name, const nlohmann::json& payload) { deliver(nullptr, name, payload); }

void Events::emit_to(const EventTarget& target, std::string_view name, const nlohmann::json& payload) {
  deliver(&target, name, payload);
}

void Events::deliver(const EventTarget* target, std::string_view name, const nlohmann::json& payload) {
  std::vector<std::pair<std::uint32_t, Handler>> chosen;
  {
    std::lock_guard guard(lock_);
    for (const auto& l : core_)
      if (l.name == name && (target == nullptr || addresses(*target, l.target))) chosen.emplace_back(l.id, l.handler);
  }
  if (chosen.empty()) return;
  const std::string text = payload.dump();
  for (auto& [id, handler] : chosen) handler(Event{std::string(name), text, id});
}

bool addresses(const EventTarget& to, const EventTarget& listener) {
  using K = EventTarget::Kind;
  switch (to.kind) {
    case K::Any: return true;
    case K::App: return listener.kind == K::App;
    case K::AnyLabel:
      return listener.label == to.label && listener.kind != K::Any && listener.kind != K::App;
    case K::Window:
    case K::Webview:
    case K::WebviewWindow:
      return listener.label == to.label && (listener.kind == K::AnyLabel || listener.kind == to.kind);
  }
  return false;
}

}  // namespace wick
