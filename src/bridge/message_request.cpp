/*
 * Converts between the text of script messages and the bridge's call types. parse_message reads
 * the fields of a posted JSON object in a fixed order and returns the first failure it meets;
 * answer_script goes the other way and builds the script that delivers the result.
 */
#include "bridge/message_request.h"

#include "bridge/scripts.h"
#include "bridge/text.h"
#include "shell/json_decode.h"
#include "support/json_text.h"

#include <fmt/format.h>

namespace wick::bridge {
namespace {

// A missing field and one of the wrong type are both failures, the first naming the field.
template <class T>
support::Result<T> field(const nlohmann::json& message, std::string_view name) {
  auto it = message.find(name);
  if (it == message.end()) return support::fail(fmt::format("missing field `{}`", name));
  return JsonDecoder<T>::decode(*it);
}

}  // namespace

support::Result<InvokeRequest> parse_message(std::string_view text, std::string_view page_url) {
  auto message = support::read_json(text);
  if (!message) return support::error_of(message);
  if (!message->is_object()) return std::unexpected(json_decode::invalid_type(*message, "struct Message"));

  InvokeRequest request;
  // Taken from the caller's argument, so no field in the message can change it.
  request.origin = page_url;
  auto command = field<std::string>(*message, "cmd");
  if (!command) return support::error_of(command);
  request.command = std::move(*command);
  auto callback = field<std::uint32_t>(*message, "callback");
  if (!callback) return support::error_of(callback);
  request.callback = *callback;
  auto error = field<std::uint32_t>(*message, "error");
  if (!error) return support::error_of(error);
  request.error = *error;
  auto key = field<std::string>(*message, "__WICK_INVOKE_KEY__");
  if (!key) return support::error_of(key);
  request.invoke_key = std::move(*key);

  // Moved out of the parsed message, which is not read for it again. Without a payload the body
  // keeps its default.
  if (auto payload = message->find("payload"); payload != message->end()) request.body = std::move(*payload);

  // Extra request headers travel in options.headers; names compare case-insensitively.
  if (auto options = message->find("options"); options != message->end() && options->is_object()) {
    // `options` or `headers` of another type are skipped without a failure. A header value that is
    // not a string is kept as its JSON text, so the number 5 becomes "5".
    if (auto headers = options->find("headers"); headers != options->end() && headers->is_object()) {
      for (const auto& [name, value] : headers->items())
        request.headers[ascii_lower(name)] = value.is_string() ? value.get<std::string>() : support::write_json(value);
    }
  }
  return request;
}

std::string answer_script(std::uint32_t callback, std::uint32_t error, const Answer& answer) {
  // Only one of the two ids runs: with callback 7 and error 8, a failed answer runs 8.
  return run_callback_value_script(answer.ok ? callback : error, answer.value);
}

}  // namespace wick::bridge
