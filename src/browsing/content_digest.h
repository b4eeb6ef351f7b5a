#pragma once
// The digest a server announces for the body it sends (Content-Digest): the one way to tell a
// complete download from one the connection cut where the engine cannot, a chunked body that
// stops between two chunks, which its HTTP library takes for complete.
#include "support/error.h"

#include <glib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace browsing {

struct ContentDigest {
  GChecksumType algorithm;
  std::string value;  // the raw bytes
};

// The strongest digest the header names that the app can check (sha-512, sha-256), from its
// dictionary of `algorithm=:base64:` members; nullopt when it names none or is malformed.
std::optional<ContentDigest> announced_digest(std::string_view header);

// The digest of the file at `path`.
support::Result<std::string> digest_of_file(const std::filesystem::path& path, GChecksumType algorithm);

}  // namespace browsing
