// Arbitrary "ipc" scheme requests never crash the request parser, and every outcome is
// well formed: a response with a known status and the CORS headers, or a call whose
// command is valid UTF-8 and whose answer can be written back.
#include "bridge/message_request.h"
#include "bridge/scheme_request.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

// Builds one request from the fuzzer's bytes, drawing method, address, headers and body in that
// order, and aborts when the parser's outcome breaks a rule. A response ends the run early; a call
// goes on to have its own body wrapped as an answer. Changing the order of the draws changes what
// a saved input means.
const char* const kMethods[] = {"POST", "OPTIONS", "PUT", "GET"};
const char* const kHeaderNames[] = {"Wick-Callback", "Wick-Error",   "Wick-Invoke-Key",
                                    "Origin",        "Content-Type", "X-Other"};

void check(bool condition) {
  if (!condition) std::abort();
}

bool has_cors(const wick::bridge::SchemeResponse& response) {
  for (const auto& [name, value] : response.headers)
    if (name == "Access-Control-Allow-Origin" && value == "*") return true;
  return false;
}

// The lead byte sets the length of a sequence: 0xE2 >> 4 is 14, so three bytes, and the two after
// it must have 10 as their top bits. A stray continuation byte such as 0x80 gets length 0 and
// fails, as does a sequence cut off by the end.
bool is_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t j = 1; j < length; ++j)
      if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string method =
      input.ConsumeBool() ? input.PickValueInArray(kMethods) : input.ConsumeRandomLengthString(8);
  const std::string uri = "ipc://localhost/" + input.ConsumeRandomLengthString(64);
  wick::bridge::Headers headers;
  // Names may repeat, so the parser also meets duplicate headers.
  for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count) {
    std::string name = input.ConsumeBool() ? input.PickValueInArray(kHeaderNames) : input.ConsumeRandomLengthString(16);
    headers.emplace_back(std::move(name), input.ConsumeRandomLengthString(48));
  }
  // Must be the last draw, since it takes whatever is left.
  const std::string body = input.ConsumeRemainingBytesAsString();

  auto result = wick::bridge::parse_scheme_request(method, uri, headers, body);
  if (const auto* response = std::get_if<wick::bridge::SchemeResponse>(&result)) {
    check(response->status == 200 || response->status == 405 || response->status == 500);
    check(has_cors(*response));
    return 0;
  }
  const auto& request = std::get<wick::bridge::InvokeRequest>(result);
  check(is_utf8(request.command));
  const auto answer = wick::bridge::scheme_response({true, request.body});
  check(answer.status == 200 && has_cors(answer));
  (void)wick::bridge::answer_script(request.callback, request.error, {false, request.body});
  return 0;
}
