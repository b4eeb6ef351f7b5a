#pragma once
// Failures are values: every fallible operation returns Result<T>, whose error carries the
// fixed message text of its condition. Callers that report an error show `message` as is.
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace support {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// The system's own text for an errno value.
inline std::unexpected<Error> fail_os(int code) { return fail(std::system_category().message(code)); }

// Passes a failed result's error on: `if (!x) return support::error_of(x);`
template <class T>
std::unexpected<Error> error_of(const Result<T>& failed) {
  return std::unexpected(failed.error());
}

}  // namespace support
