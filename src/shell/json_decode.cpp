/*
 * Wraps the texts that support::json_shape builds for a refused value in support::Error, so the
 * decoder templates need not include that header.
 */
#include "shell/json_decode.h"

#include "support/json_shape.h"

namespace wick::json_decode {

support::Error invalid_type(const nlohmann::json& value, std::string_view expected) {
  return {support::json_shape::invalid_type(value, expected)};
}

support::Error invalid_value(const nlohmann::json& value, std::string_view expected) {
  return {support::json_shape::invalid_value(value, expected)};
}

}  // namespace wick::json_decode
