/*
 * Builds the commands through which pages listen to and emit events, and the JavaScript that goes
 * with them. A listener lives in two places under one id: in Events on the core side, and in a
 * table on the page's window that is filled by an evaluated script. Listening hands the page its
 * script first and registers with Events second; unlistening goes the other way round. So Events
 * never knows a listener whose page script has not yet been handed over. The two emit commands
 * touch Events alone.
 */
#include "bridge/event_commands.h"

#include "bridge/event_args.h"
#include "bridge/scripts.h"
#include "support/json_text.h"

#include <fmt/format.h>

namespace wick::bridge {
namespace {

// Event names from pages are plain (see is_valid_event_name), but core code may emit any
// name: quote it so it can never end the string early.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // A quote or backslash gets a backslash in front and is then added itself by the last line of
    // the loop, so it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    // A raw line break inside a quoted JavaScript string is a syntax error, so it is written as an
    // escape instead of being copied.
    if (c == '\n' || c == '\r') {
      out += c == '\n' ? "\\n" : "\\r";
      continue;
    }
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string event_delivery_script(std::string_view name, const std::string& payload,
                                  const std::vector<std::uint32_t>& ids) {
  // The payload is pasted in as an expression, so it must already be JSON text. Name "tick",
  // payload 5 and ids 3 and 4 give deliver({event: 'tick', payload: 5}, [3,4]). A page without the
  // delivery function skips the call.
  return fmt::format(
      "(function () {{ const deliver = window['__internal_unstable_listeners_function_id__']; "
      "if (deliver) deliver({{event: {}, payload: {}}}, {}) }})()",
      single_quoted(name), payload, support::write_json(Json(ids)));
}

namespace {

std::string listen_script(const std::string& event, std::uint32_t id, const EventTarget& target,
                          std::uint32_t handler) {
  // The tables have no prototype, so a valid event name such as "constructor" starts out undefined
  // instead of finding an inherited member. `configurable` is what allows the entry to be deleted
  // later.
  return fmt::format(
      "(function () {{"
      " if (window['__internal_unstable_listeners_object_id__'] === undefined)"
      " Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {{ value: Object.create(null) }});"
      " const listeners = window['__internal_unstable_listeners_object_id__'];"
      " if (listeners[{0}] === undefined) listeners[{0}] = Object.create(null);"
      " Object.defineProperty(listeners[{0}], {1}, {{ value: {{ target: {2}, handlerId: {3} }}, configurable: true }})"
      " }})()",
      js_string(event), id, support::write_json(target_json(target)), handler);
}

std::string unlisten_script(const std::string& event, std::uint32_t id) {
  return fmt::format(
      "(function () {{ const internals = window['__WICK_EVENT_PLUGIN_INTERNALS__'];"
      " if (internals) internals.unregisterListener({}, {}) }})()",
      js_string(event), id);
}

}  // namespace

std::vector<Command> event_commands(App& app, const EvalInPage& eval_in_page) {
  // The commands keep this reference, so the application's Events must outlive them.
  Events& events = app.events();
  return {
      {"listen", Runs::on_worker,
       [&events, eval_in_page](const Call& call) -> support::Result<Payload> {
         auto event = call.required<EventName>("event");
         if (!event) return support::error_of(event);
         auto target = call.required<EventTarget>("target");
         if (!target) return support::error_of(target);
         auto handler = call.required<std::uint32_t>("handler");
         if (!handler) return support::error_of(handler);
         const auto& webview = call.caller().webview_label;
         const auto id = events.next_id();
         eval_in_page(webview, listen_script(event->value, id, *target, *handler));
         // The target is moved away here, so the script that also needs it has to be built before
         // this line.
         events.add_page_listener(webview, event->value, id, std::move(*target));
         return id;
       }},
      {"unlisten", Runs::on_worker,
       [&events, eval_in_page](const Call& call) -> support::Result<Payload> {
         auto event = call.required<EventName>("event");
         if (!event) return support::error_of(event);
         auto id = call.required<std::uint32_t>("eventId");
         if (!id) return support::error_of(id);
         const auto& webview = call.caller().webview_label;
         events.remove_page_listener(webview, event->value, *id);
         eval_in_page(webview, unlisten_script(event->value, *id));
         return nullptr;
       }},
      {"emit", Runs::on_worker,
       [&events](const Call& call) -> support::Result<Payload> {
         auto event = call.required<EventName>("event");
         if (!event) return support::error_of(event);
         auto payload = call.optional<nlohmann::json>("payload");
         if (!payload) return support::error_of(payload);
         // An emit without a payload reaches listeners as JSON null.
         events.emit(event->value, payload->value_or(nullptr));
         return nullptr;
       }},
      {"emit_to", Runs::on_worker,
       [&events](const Call& call) -> support::Result<Payload> {
         auto target = call.required<EventTarget>("target");
         if (!target) return support::error_of(target);
         auto event = call.required<EventName>("event");
         if (!event) return support::error_of(event);
         auto payload = call.optional<nlohmann::json>("payload");
         if (!payload) return support::error_of(payload);
         events.emit_to(*target, event->value, payload->value_or(nullptr));
         return nullptr;
       }},
  };
}

}  // namespace wick::bridge
