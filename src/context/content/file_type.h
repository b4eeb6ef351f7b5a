#pragma once
// Recognises a file's type from its leading bytes, for labelling served content.
#include <optional>
#include <string_view>

namespace context {

// The MIME type whose signature `bytes` starts with, or nothing when none is known.
// HTML is recognised by a leading tag such as "<!DOCTYPE html" or "<html", after
// optional white space and regardless of case.
std::optional<std::string_view> sniff_content_type(std::string_view bytes);

}  // namespace context
