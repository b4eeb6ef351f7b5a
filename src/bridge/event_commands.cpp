#include "bridge/event_commands.h"

#include "bridge/args.h"
#include "bridge/event_args.h"
#include "bridge/json_text.h"
#include "bridge/scripts.h"

#include <fmt/format.h>

namespace wick::bridge {
namespace {

// Event names from pages are plain (see is_valid_event_name), but core code may emit any
// name: quote it so it can never end the string early.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r') {
      out += c == '\n' ? "\\n" : "\\r";
      continue;
    }
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string event_delivery_script(std::string_view name, const std::string& payload, const std::vector<std::uint32_t>& ids) {
  return fmt::format(
      "(function () {{ const deliver = window['__internal_unstable_listeners_function_id__']; "
      "if (deliver) deliver({{event: {}, payload: {}}}, {}) }})()",
      single_quoted(name), payload, write_json(ids));
}

namespace {

std::string listen_script(const std::string& event, std::uint32_t id, const EventTarget& target, std::uint32_t handler) {
  return fmt::format(
      "(function () {{"
      " if (window['__internal_unstable_listeners_object_id__'] === undefined)"
      " Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {{ value: Object.create(null) }});"
      " const listeners = window['__internal_unstable_listeners_object_id__'];"
      " if (listeners[{0}] === undefined) listeners[{0}] = Object.create(null);"
      " Object.defineProperty(listeners[{0}], {1}, {{ value: {{ target: {2}, handlerId: {3} }}, configurable: true }})"
      " }})()",
      js_string(event), id, write_json(target_json(target)), handler);
}

std::string unlisten_script(const std::string& event, std::uint32_t id) {
  return fmt::format(
      "(function () {{ const internals = window['__WICK_EVENT_PLUGIN_INTERNALS__'];"
      " if (internals) internals.unregisterListener({}, {}) }})()",
      js_string(event), id);
}

// Runs `body`, turning an argument failure into the call's rejection.
template <class F>
void with_args(const Request& request, const Reply& reply, F body) {
  Args args(request);
  if (auto failure = body(args)) reply.error(failure->message);
}

}  // namespace

std::vector<Command> event_commands(App& app, std::shared_ptr<Pages> pages) {
  Events& events = app.events();
  return {
      {"listen", true,
       [&events, pages](Request request, Reply reply) {
         with_args(request, reply, [&](const Args& args) -> std::optional<support::Error> {
           auto event = args.required<EventName>("event");
           if (!event) return event.error();
           auto target = args.required<EventTarget>("target");
           if (!target) return target.error();
           auto handler = args.required<std::uint32_t>("handler");
           if (!handler) return handler.error();
           const auto id = events.next_id();
           if (auto page = pages->find(request.caller.webview_label))
             page->eval(listen_script(event->value, id, *target, *handler));
           events.add_page_listener(request.caller.webview_label, event->value, id, std::move(*target));
           reply.ok(id);
           return std::nullopt;
         });
       }},
      {"unlisten", true,
       [&events, pages](Request request, Reply reply) {
         with_args(request, reply, [&](const Args& args) -> std::optional<support::Error> {
           auto event = args.required<EventName>("event");
           if (!event) return event.error();
           auto id = args.required<std::uint32_t>("eventId");
           if (!id) return id.error();
           events.remove_page_listener(request.caller.webview_label, event->value, *id);
           if (auto page = pages->find(request.caller.webview_label)) page->eval(unlisten_script(event->value, *id));
           reply.ok(nullptr);
           return std::nullopt;
         });
       }},
      {"emit", true,
       [&events](Request request, Reply reply) {
         with_args(request, reply, [&](const Args& args) -> std::optional<support::Error> {
           auto event = args.required<EventName>("event");
           if (!event) return event.error();
           auto payload = args.optional<nlohmann::json>("payload");
           if (!payload) return payload.error();
           events.emit(event->value, payload->value_or(nullptr));
           reply.ok(nullptr);
           return std::nullopt;
         });
       }},
      {"emit_to", true,
       [&events](Request request, Reply reply) {
         with_args(request, reply, [&](const Args& args) -> std::optional<support::Error> {
           auto target = args.required<EventTarget>("target");
           if (!target) return target.error();
           auto event = args.required<EventName>("event");
           if (!event) return event.error();
           auto payload = args.optional<nlohmann::json>("payload");
           if (!payload) return payload.error();
           events.emit_to(*target, event->value, payload->value_or(nullptr));
           reply.ok(nullptr);
           return std::nullopt;
         });
       }},
  };
}

}  // namespace wick::bridge
