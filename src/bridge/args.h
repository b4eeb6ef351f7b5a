#pragma once
// Reading a command's named arguments from its request:
//
//   wick::Args args(request);
//   auto protocol = args.required<std::string>("protocol");
//   auto rid = args.optional<std::uint32_t>("rid");     // missing or null: std::nullopt
//   auto progress = args.channel("onEvent");
//   if (!protocol) return reply.error(protocol.error().message);
//
// Every failure reads "invalid args `<key>` for command `<command>`: <reason>".
#include "bridge/json_decode.h"
#include "shell/command.h"
#include "support/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace wick {

class Args {
 public:
  // Keeps a reference: the request must outlive the reader.
  explicit Args(const Request& request) : request_(request) {}

  template <class T>
  support::Result<T> required(std::string_view key) const {
    auto value = find(key, true);
    if (!value) return std::unexpected(value.error());
    return decode<T>(key, **value);
  }

  template <class T>
  support::Result<std::optional<T>> optional(std::string_view key) const {
    auto value = find(key, false);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr) return std::optional<T>();
    auto decoded = decode<T>(key, **value);
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional<T>(std::move(*decoded));
  }

  // A channel the page passed as "__CHANNEL__:<id>"; its messages go to the calling page.
  support::Result<Channel> channel(std::string_view key) const;

 private:
  // The argument's value; nullptr for an optional argument that is missing or null.
  support::Result<const nlohmann::json*> find(std::string_view key, bool required) const;
  support::Error invalid(std::string_view key, std::string_view reason) const;

  template <class T>
  support::Result<T> decode(std::string_view key, const nlohmann::json& value) const {
    auto decoded = JsonDecoder<T>::decode(value);
    if (!decoded) return std::unexpected(invalid(key, decoded.error().message));
    return decoded;
  }

  const Request& request_;
};

}  // namespace wick
