// The bridge's fast JSON reader and writer against nlohmann's: for any text, both readers
// accept it with the same value (written the same way) or both refuse it with the same
// message, and the fast writer writes what nlohmann writes.
#include "support/json_text.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void report(const char* what, const std::string& text, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  input: %s\n  fast:  %s\n  nlohmann: %s\n", what, text.c_str(), a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto fast = wick::bridge::read_json(text);
  // The nesting limit is the bridge's own: nlohmann has none to compare with.
  if (!fast && fast.error().message.ends_with("levels")) return 0;
  nlohmann::json expected;
  try {
    expected = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    if (fast) report("only the fast reader accepts", text, fast->dump(), e.what());
    const std::string message = e.what();
    if (!message.ends_with(fast.error().message)) report("messages differ", text, fast.error().message, message);
    return 0;
  }
  if (!fast) report("only nlohmann accepts", text, fast.error().message, expected.dump());
  const auto expected_text = expected.dump();
  if (fast->dump() != expected_text) report("values differ", text, fast->dump(), expected_text);
  const auto written = wick::bridge::write_json(expected);
  if (written != expected_text) report("written text differs", text, written, expected_text);
  return 0;
}
