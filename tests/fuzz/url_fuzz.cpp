// Arbitrary bytes never crash the URL parser, and whatever it accepts is consistent: the
// components reassemble into the href, and the href parses back to itself. Each input is
// parsed alone and against bases with a host, a file path, and an opaque path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/url/url.h"

namespace {

[[noreturn]] void report(const char* what, const support::url::Url& u, std::string_view other) {
  std::fprintf(stderr, "%s\n  href:  %s\n  other: %.*s\n", what, u.href().c_str(), static_cast<int>(other.size()),
               other.data());
  std::abort();
}

std::string reassemble(const support::url::Url& u) {
  std::string out = u.protocol();
  const std::string path = u.pathname();
  if (u.has_host()) {
    out += "//";
    out += u.username();
    if (!u.password().empty()) out += ":" + std::string(u.password());
    if (!u.username().empty() || !u.password().empty()) out += "@";
    out += u.host();
  } else if (path.starts_with("//")) {
    out += "/.";
  }
  out += path;
  if (const auto query = u.query()) out += "?" + std::string(*query);
  if (const auto fragment = u.fragment()) out += "#" + std::string(*fragment);
  return out;
}

void check(const support::url::Url& u) {
  if (const std::string parts = reassemble(u); parts != u.href()) {
    report("components do not reassemble into href", u, parts);
  }
  const auto again = support::url::parse(u.href());
  if (!again) report("href does not parse", u, again.error().message);
  if (again->href() != u.href()) report("href does not parse to itself", u, again->href());
  (void)u.origin();
}

support::url::Url parse_base(std::string_view text) {
  auto parsed = support::url::parse(text);
  if (!parsed) std::abort();
  return std::move(*parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const support::url::Url bases[] = {
      parse_base("https://user:pw@example.com:8080/a/b?q#f"),
      parse_base("file:///C:/dir/file"),
      parse_base("sc://h/p/q"),
      parse_base("sc:opaque"),
  };
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto u = support::url::parse(input)) check(*u);
  for (const support::url::Url& b : bases) {
    if (const auto u = support::url::parse(input, &b)) check(*u);
  }
  return 0;
}
