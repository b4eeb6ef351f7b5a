#pragma once
// One call of a page command, as its function sees it: the named arguments, read typed,
//
//   auto protocol = call.required<std::string>("protocol");
//   auto rid = call.optional<std::uint32_t>("rid");      // missing or null: std::nullopt
//   auto progress = call.channel("onEvent");
//   if (!protocol) return support::error_of(protocol);
//
// (every argument failure reads "invalid args `<key>` for command `<command>`: <reason>";
// JsonDecoder<T> in shell/json_decode.h reads a T and can be specialised), who made the call,
// and the calling web view's resource table.
#include "shell/channel.h"
#include "shell/json_decode.h"
#include "shell/payload.h"
#include "shell/resource_table.h"
#include "support/error.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wick {

// Who made the call.
struct Caller {
  std::string window_label;
  std::string webview_label;
};

// What the bridge (or a test) hands a command.
struct Request {
  std::string command;                         // the name after "|"
  Body body;                                   // JSON arguments or raw bytes
  std::map<std::string, std::string> headers;  // request headers, lower-case names
  Caller caller;
  std::shared_ptr<ChannelSink> channels;     // where channel arguments deliver (none: dropped)
  std::shared_ptr<ResourceTable> resources;  // the calling web view's table (none: an empty one)
};

class Call {
 public:
  explicit Call(Request request);

  const std::string& command() const { return request_.command; }
  const Caller& caller() const { return request_.caller; }
  const Body& body() const { return request_.body; }
  const std::map<std::string, std::string>& headers() const { return request_.headers; }
  ResourceTable& resources() const { return *request_.resources; }

  template <class T>
  support::Result<T> required(std::string_view key) const {
    auto value = find(key, true);
    if (!value) return support::error_of(value);
    return decode<T>(key, **value);
  }

  template <class T>
  support::Result<std::optional<T>> optional(std::string_view key) const {
    auto value = find(key, false);
    if (!value) return support::error_of(value);
    if (*value == nullptr) return std::optional<T>();
    auto decoded = decode<T>(key, **value);
    if (!decoded) return support::error_of(decoded);
    return std::optional<T>(std::move(*decoded));
  }

  // A channel the page passed as "__CHANNEL__:<id>"; its messages go to the calling page.
  support::Result<Channel> channel(std::string_view key) const;
  // The same, from a channel string found inside the argument `key`.
  support::Result<Channel> channel_from(std::string_view key, std::string_view text) const;

  // The failure of argument `key` for `reason`, for commands that look inside an argument.
  support::Error invalid(std::string_view key, std::string_view reason) const;

 private:
  // The argument's value; nullptr for an optional argument that is missing or null.
  support::Result<const nlohmann::json*> find(std::string_view key, bool required) const;

  template <class T>
  support::Result<T> decode(std::string_view key, const nlohmann::json& value) const {
    auto decoded = JsonDecoder<T>::decode(value);
    if (!decoded) return std::unexpected(invalid(key, decoded.error().message));
    return decoded;
  }

  Request request_;
};

}  // namespace wick
