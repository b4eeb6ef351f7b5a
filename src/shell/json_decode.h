/*
 * Turns parsed JSON into C++ values through static decode functions, picked at compile time by the
 * type wanted. Scalars and lists have their JSON kind checked before anything is read, so a
 * mismatch comes back as an error in the Result, not as an nlohmann exception. A list hands its
 * items to their own type's decoder, so lists can nest.
 */
#pragma once
// Typed reading of JSON values for command arguments, with failure texts in one style:
//   invalid type: integer `5`, expected a string
//   invalid value: integer `-1`, expected u32
// JsonDecoder<T> knows how to read a T; specialise it for your own argument types.
#include "support/error.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace wick {

namespace json_decode {
support::Error invalid_type(const nlohmann::json& value, std::string_view expected);
support::Error invalid_value(const nlohmann::json& value, std::string_view expected);
}  // namespace json_decode

// Left undefined, so a type without a specialisation fails to compile.
template <class T>
struct JsonDecoder;

template <>
struct JsonDecoder<std::string> {
  static support::Result<std::string> decode(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(json_decode::invalid_type(value, "a string"));
    return value.get<std::string>();
  }
};

template <>
struct JsonDecoder<bool> {
  static support::Result<bool> decode(const nlohmann::json& value) {
    if (!value.is_boolean()) return std::unexpected(json_decode::invalid_type(value, "a boolean"));
    return value.get<bool>();
  }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonDecoder<T> {
  static std::string name() {
    std::string name(1, std::is_signed_v<T> ? 'i' : 'u');  // "u32", "i64", ...
    name += std::to_string(sizeof(T) * 8);
    return name;
  }
  static support::Result<T> decode(const nlohmann::json& value) {
    using limits = std::numeric_limits<T>;
    // Must come before the signed branch: is_number_integer() holds for unsigned values too, and
    // one above the int64 maximum would turn negative there. As u8, 300 exceeds 255 and is an
    // invalid value.
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(limits::max()))
        return std::unexpected(json_decode::invalid_value(value, name()));
      return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      // The n > 0 test keeps negatives out of the unsigned comparison: -5 cast to uint64 is huge
      // and would be refused even for i32.
      if (n < static_cast<std::int64_t>(limits::min()) ||
          (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(limits::max())))
        return std::unexpected(json_decode::invalid_value(value, name()));
      return static_cast<T>(n);
    }
    // Fractional numbers end here too, even 5.0: nothing is rounded to an integer.
    return std::unexpected(json_decode::invalid_type(value, name()));
  }
};

template <>
struct JsonDecoder<double> {
  static support::Result<double> decode(const nlohmann::json& value) {
    // Integers pass as well; beyond 2^53 they may lose precision.
    if (!value.is_number()) return std::unexpected(json_decode::invalid_type(value, "f64"));
    return value.get<double>();
  }
};

// Any JSON value, as is.
template <>
struct JsonDecoder<nlohmann::json> {
  static support::Result<nlohmann::json> decode(const nlohmann::json& value) { return value; }
};

template <class T>
struct JsonDecoder<std::vector<T>> {
  static support::Result<std::vector<T>> decode(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(json_decode::invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) {
      auto decoded = JsonDecoder<T>::decode(item);
      // The first item that fails ends the whole list, dropping those already decoded.
      if (!decoded) return support::error_of(decoded);
      out.push_back(std::move(*decoded));
    }
    return out;
  }
};

}  // namespace wick
