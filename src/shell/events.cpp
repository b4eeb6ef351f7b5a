/*
 * Keeps the listener registry and delivers events from it. Emits of every kind reach deliver with
 * a predicate that picks listeners by target; it copies the matches under the lock, releases it,
 * and then calls the core handlers and the page sink. Window events go first to typed listeners
 * and then through the same path as JSON. The one mutex guards the listener lists and the sink,
 * while ids come from an atomic counter outside it.
 */
#include "shell/events.h"

#include <utility>

namespace wick {

std::uint32_t Events::listen(std::string name, EventTarget target, Handler handler) {
  const auto id = next_id();
  std::lock_guard guard(lock_);
  core_.push_back({id, std::move(name), std::move(target), std::move(handler)});
  return id;
}

std::uint32_t Events::listen_window(std::string label, WindowListener listener) {
  const auto id = next_id();
  std::lock_guard guard(lock_);
  window_listeners_.push_back({id, std::move(label), std::move(listener)});
  return id;
}

void Events::unlisten(std::uint32_t id) {
  std::lock_guard guard(lock_);
  // Ids are unique across both lists, so at most one of these two erases finds something. Page
  // listeners are left alone even when the id is theirs.
  std::erase_if(core_, [id](const CoreListener& l) { return l.id == id; });
  std::erase_if(window_listeners_, [id](const TypedWindowListener& l) { return l.id == id; });
}

void Events::add_page_listener(std::string webview_label, std::string name, std::uint32_t id, EventTarget target) {
  std::lock_guard guard(lock_);
  // Indexing creates the web view's and the event's entries on first use; remove_page_listener
  // drops them again when they become empty.
  pages_[std::move(webview_label)][std::move(name)].push_back({id, std::move(target)});
}

bool Events::remove_page_listener(std::string_view webview_label, std::string_view name, std::uint32_t id) {
  std::lock_guard guard(lock_);
  auto page = pages_.find(webview_label);
  if (page == pages_.end()) return false;
  auto event = page->second.find(name);
  if (event == page->second.end()) return false;
  const auto removed = std::erase_if(event->second, [id](const PageListener& l) { return l.id == id; });
  // Inner entry first: erasing the page invalidates the event iterator. Without this pruning,
  // empty entries would pile up for names no longer listened to.
  if (event->second.empty()) page->second.erase(event);
  if (page->second.empty()) pages_.erase(page);
  return removed > 0;
}

void Events::remove_page_listeners(std::string_view webview_label) {
  std::lock_guard guard(lock_);
  if (auto page = pages_.find(webview_label); page != pages_.end()) pages_.erase(page);
}

void Events::set_page_sink(PageSink sink) {
  std::lock_guard guard(lock_);
  page_sink_ = std::move(sink);
}

void Events::emit(std::string_view name, const Json& payload) {
  deliver(name, payload, [](const EventTarget&) { return true; });
}

// The predicate holds target by reference, which is fine because deliver uses it only before
// returning.
void Events::emit_to(const EventTarget& target, std::string_view name, const Json& payload) {
  deliver(name, payload, [&target](const EventTarget& listener) { return addresses(target, listener); });
}

namespace {

// The page-facing name and payload of a window event.
std::pair<std::string_view, Json> as_json(const WindowEvent& event) {
  using Kind = WindowEvent::Kind;
  switch (event.kind) {
    case Kind::resized:
      return {window_events::kResize, {{"width", event.size.width}, {"height", event.size.height}}};
    case Kind::moved:
      return {window_events::kMove, {{"x", event.position.x}, {"y", event.position.y}}};
    case Kind::close_requested:
      return {window_events::kCloseRequested, nullptr};
    case Kind::destroyed:
      return {window_events::kDestroyed, nullptr};
    case Kind::focused:
      return {window_events::kFocus, nullptr};
    case Kind::blurred:
      return {window_events::kBlur, nullptr};
    case Kind::scale_changed:
      return {window_events::kScaleChange,
              {{"scaleFactor", event.scale_factor},
               {"size", {{"width", event.size.width}, {"height", event.size.height}}}}};
    case Kind::load_finished:
      return {window_events::kLoadFinished, nullptr};
  }
  return {"", nullptr};
}

}  // namespace

void Events::emit_window_event(const WindowEvent& event) {
  // Listeners are copied out because they run without the lock; the mutex is not recursive, so one
  // that called listen or unlisten under it would deadlock.
  std::vector<WindowListener> typed;
  {
    std::lock_guard guard(lock_);
    for (const auto& l : window_listeners_)
      if (l.label == event.label) typed.push_back(l.listener);
  }
  for (const auto& listener : typed) listener(event);
  using K = EventTarget::Kind;
  const auto [name, payload] = as_json(event);
  // Narrower than emit and not the same as addresses: listeners with an Any, App or Webview target
  // are skipped even when they listen for this name. For a window "main", a Window target labelled
  // "main" matches and a Webview target with that label does not.
  deliver(name, payload, [&event](const EventTarget& listener) {
    return listener.label == event.label &&
           (listener.kind == K::AnyLabel || listener.kind == K::Window || listener.kind == K::WebviewWindow);
  });
}

bool Events::close_is_prevented(std::string_view window_label) const {
  using K = EventTarget::Kind;
  std::lock_guard guard(lock_);
  // Pages of all web views are searched, so a page elsewhere can hold this window's close by
  // naming its label. Core listeners, and AnyLabel targets, do not count.
  for (const auto& [webview, events] : pages_) {
    auto it = events.find(window_events::kCloseRequested);
    if (it == events.end()) continue;
    for (const auto& l : it->second)
      if ((l.target.kind == K::Window || l.target.kind == K::WebviewWindow) && l.target.label == window_label)
        return true;
  }
  return false;
}

void Events::deliver(std::string_view name, const Json& payload,
                     const std::function<bool(const EventTarget&)>& chosen) {
  // These are snapshots taken under the lock. A listener removed after that, even by an earlier
  // handler of this delivery, may still be called once for this event.
  std::vector<std::pair<std::uint32_t, Handler>> core;
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> pages;
  PageSink sink;
  {
    std::lock_guard guard(lock_);
    for (const auto& l : core_)
      if (l.name == name && chosen(l.target)) core.emplace_back(l.id, l.handler);
    for (const auto& [webview, events] : pages_) {
      auto it = events.find(name);
      if (it == events.end()) continue;
      std::vector<std::uint32_t> ids;
      for (const auto& l : it->second)
        if (chosen(l.target)) ids.push_back(l.id);
      if (!ids.empty()) pages.emplace_back(webview, std::move(ids));
    }
    // Copied only when a page matched; if no sink is installed it stays empty and the page part is
    // skipped.
    if (!pages.empty()) sink = page_sink_;
  }
  // Returns before the payload is serialized, so an event nobody listens for costs only the
  // lookup.
  if (core.empty() && pages.empty()) return;
  // Payloads may carry text from anywhere (a file name, a page's emit): never let one
  // invalid UTF-8 sequence throw inside a delivery.
  const std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (auto& [id, handler] : core) handler(Event{std::string(name), text, id});
  if (sink)
    for (const auto& [webview, ids] : pages) sink(webview, name, text, ids);
}

bool addresses(const EventTarget& to, const EventTarget& listener) {
  using K = EventTarget::Kind;
  switch (to.kind) {
    case K::Any:
      return true;
    case K::App:
      return listener.kind == K::App;
    case K::AnyLabel:
      // The label alone decides here, but Any and App listeners are left out, so an emit with an
      // empty label cannot match them through their empty labels.
      return listener.label == to.label && listener.kind != K::Any && listener.kind != K::App;
    case K::Window:
    case K::Webview:
    case K::WebviewWindow:
      // The kind must match unless the listener took AnyLabel: an emit to Window "main" reaches
      // Window "main" and AnyLabel "main", but not WebviewWindow "main".
      return listener.label == to.label && (listener.kind == K::AnyLabel || listener.kind == to.kind);
  }
  return false;
}

}  // namespace wick
