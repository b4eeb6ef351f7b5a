/*
 * Looks up a command's named arguments and gives their failures one message form. Typed reads go
 * through `find` and then the decoder; channel arguments are read as text first, then parsed and
 * bound to the request's sink.
 */
#include "shell/call.h"

#include <fmt/format.h>

namespace wick {

Call::Call(Request request) : request_(std::move(request)) {
  // `resources()` dereferences this pointer without a check.
  if (!request_.resources) request_.resources = std::make_shared<ResourceTable>();
}

support::Result<const nlohmann::json*> Call::find(std::string_view key, bool required) const {
  const auto* json = std::get_if<nlohmann::json>(&request_.body);
  if (json == nullptr)
    return std::unexpected(
        invalid(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                 request_.command, key)));
  if (json->is_object()) {
    // Null counts as missing only for an optional argument: for {"rid": null}, an optional read
    // gets nullptr, while a required one gets the null itself and leaves the verdict to the
    // decoder. The returned pointer refers into the request's body.
    if (auto it = json->find(key); it != json->end() && !(it->is_null() && !required)) return &*it;
  }
  if (!required) return nullptr;
  return std::unexpected(invalid(key, fmt::format("command {} missing required key {}", request_.command, key)));
}

support::Error Call::invalid(std::string_view key, std::string_view reason) const {
  return {fmt::format("invalid args `{}` for command `{}`: {}", key, request_.command, reason)};
}

support::Result<Channel> Call::channel(std::string_view key) const {
  auto text = required<std::string>(key);
  if (!text) return support::error_of(text);
  return channel_from(key, *text);
}

support::Result<Channel> Call::channel_from(std::string_view key, std::string_view text) const {
  auto id = parse_channel_string(text);
  if (!id) return std::unexpected(invalid(key, id.error().message));
  return Channel(*id, request_.channels);
}

}  // namespace wick
