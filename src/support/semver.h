#pragma once
// Semantic versions after SemVer 2.0.0, read strictly: three numeric parts without leading
// zeros, an optional pre-release and an optional build part, nothing around them.
//
// Ordering (operator<=>) is SemVer precedence with build metadata as the last tie-break, so
// that 0.1.2 < 0.1.2+1 and 0.1.2-rc.1 < 0.1.2; equality compares every part, build included.
#include "support/error.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers; empty: no pre-release
  std::vector<std::string> build;  // dot-separated identifiers; empty: no build metadata

  bool operator==(const Version&) const = default;
  std::strong_ordering operator<=>(const Version& other) const;

  // "major.minor.patch[-pre][+build]".
  std::string to_string() const;
};

// Parses `text` as a whole. Failure messages name what was expected where, e.g.
// "unexpected character 'V' while parsing major version number".
Result<Version> parse(std::string_view text);

// Precedence of two pre-release lists alone (an empty list ranks above any other).
std::strong_ordering compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b);
// Order of two build-metadata lists alone (an empty list ranks below any other).
std::strong_ordering compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace support::semver
