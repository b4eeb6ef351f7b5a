#pragma once
// Checking a downloaded package against the signature text of the update manifest and the
// update-signing public key. Both texts are Base64 of the minisign file contents.
#include "support/error.h"
#include "support/minisign.h"

#include <string_view>

namespace updater {

// A verifier ready to be fed the package as it arrives. Fails when either text is not
// Base64 of UTF-8 text or not a well-formed minisign key or signature.
support::Result<support::minisign::Verifier> package_verifier(std::string_view signature_text,
                                                              std::string_view public_key_text);

support::Result<void> verify_package(std::string_view package, std::string_view signature_text,
                                     std::string_view public_key_text);

}  // namespace updater
