// Arbitrary text read as a minisign public key and as a signature never crashes the readers,
// and checking a message against whatever they accept only ever fails cleanly. The input is
// split at its first NUL: key text before it, signature text after it, which is also the message.
#include <cstdint>
#include <string_view>

#include "support/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const auto key_text = input.substr(0, split);
  const auto signature_text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  const auto key = support::minisign::read_public_key(key_text);
  const auto signature = support::minisign::read_signature(signature_text);
  if (key && signature) (void)support::minisign::verify(*key, *signature, signature_text);
  return 0;
}
