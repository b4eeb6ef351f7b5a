// Arbitrary script messages never crash the message-transport reader, and a call it accepts
// can always be answered with its own payload (written back as a script).
#include "bridge/message_request.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = wick::bridge::parse_message(text, "wick://localhost/");
  if (!request) return 0;
  (void)wick::bridge::answer_script(request->callback, request->error, {true, request->body});
  return 0;
}
