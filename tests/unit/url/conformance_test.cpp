// Runs every case of the web-platform-tests URL data: urltestdata.json through the public
// parser, IdnaTestV2.json through the host parser.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/url/host.h"
#include "support/url/url.h"

namespace {

bool is_surrogate_escape(std::string_view text, std::size_t i, char low, char high) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
  const char a = static_cast<char>(text[i + 2] | 0x20);
  const char b = static_cast<char>(text[i + 3] | 0x20);
  return a == 'd' && b >= low && b <= high;
}

// The data holds lone UTF-16 surrogates, which a browser turns into U+FFFD before the
// parser sees the string; JSON readers reject them, so they are replaced in the text first.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
    } else if (is_surrogate_escape(text, i, '8', 'b') && is_surrogate_escape(text, i + 6, 'c', 'f')) {
      // Two halves in the right order form one character, so all twelve bytes are kept. This has
      // to be tried before the next branch, which would take the first half for a lone one.
      out.append(text.substr(i, 12));
      i += 12;
    } else if (is_surrogate_escape(text, i, '8', 'f')) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text.substr(i, 2));  // any other escape, including "\\\\"
      i += 2;
    }
  }
  return out;
}

nlohmann::json load(const std::string& name) {
  const char* dir = std::getenv("URL_WPT_DIR");
  if (dir == nullptr) {
    ADD_FAILURE() << "URL_WPT_DIR is not set";
    // An empty array lets the caller's loop run zero times, and its check for at least one passed
    // case then fails as well.
    return nlohmann::json::array();
  }
  std::ifstream file(std::string(dir) + "/" + name);
  if (!file) {
    ADD_FAILURE() << "cannot read " << dir << "/" << name;
    return nlohmann::json::array();
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return nlohmann::json::parse(replace_lone_surrogates(text));
}

// No port gives empty text, as the data writes it, while port 0 would give "0".
std::string port_text(const support::url::Url& u) {
  const auto port = u.port();
  return port ? std::to_string(*port) : std::string();
}

// The differences between the parsed URL and the expectation, empty when they agree.
std::string compare(const nlohmann::json& expected, const support::url::Url& u) {
  // The names double as the keys looked up in the expectation.
  const std::pair<const char*, std::string> actual[] = {
      {"href", u.href()},
      {"protocol", u.protocol()},
      {"username", std::string(u.username())},
      {"password", std::string(u.password())},
      {"host", u.host()},
      {"hostname", u.hostname()},
      {"port", port_text(u)},
      {"pathname", u.pathname()},
      {"search", u.search()},
      {"hash", u.hash()},
      {"origin", u.origin()},
  };
  std::string differences;
  for (const auto& [field, value] : actual) {
    if (!expected.contains(field)) continue;  // "origin" is optional
    const auto want = expected[field].get<std::string>();
    if (value != want) differences += std::string(" ") + field + "=" + value + " (want " + want + ")";
  }
  return differences;
}

void report(const char* file, int passed, int failed) {
  std::cout << file << ": " << passed << " passed, " << failed << " failed\n";
}

// A failed case is recorded and the loop goes on, so one run shows every difference and the totals
// at the end.
TEST(UrlConformance, UrlTestData) {
  int passed = 0;
  int failed = 0;
  for (const auto& test : load("urltestdata.json")) {
    if (!test.is_object()) continue;  // comments
    const auto input = test["input"].get<std::string>();
    // Cases that should succeed may leave the key out, which reads as false.
    const bool expect_failure = test.value("failure", false);
    std::string problem;

    std::optional<support::url::Url> base;
    // A base that does not parse fails the whole case: that is a pass where failure is expected,
    // and otherwise a problem with the text "base". A null base is different: the input is then
    // parsed on its own.
    bool base_ok = true;
    if (!test["base"].is_null()) {
      auto parsed_base = support::url::parse(test["base"].get<std::string>());
      base_ok = parsed_base.has_value();
      if (base_ok) base = std::move(*parsed_base);
    }
    // The pointer refers to the local base, which outlives this call.
    const auto parsed = base_ok ? support::url::parse(input, base ? &*base : nullptr)
                                : support::Result<support::url::Url>(support::fail("base"));
    if (expect_failure) {
      if (parsed) problem = " parsed as " + parsed->href() + " but should fail";
    } else if (!parsed) {
      problem = " failed: " + parsed.error().message;
    } else {
      problem = compare(test, *parsed);
      // A serialisation must parse back to itself.
      const auto reparsed = support::url::parse(parsed->href());
      if (!reparsed || reparsed->href() != parsed->href()) problem += " href does not re-parse";
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ++failed;
      ADD_FAILURE() << "input <" << input << "> base <" << test["base"].dump() << ">" << problem;
    }
  }
  report("urltestdata.json", passed, failed);
  // Without this, a data file with no usable cases would pass.
  EXPECT_GT(passed, 0);
}

TEST(UrlConformance, IdnaTestV2) {
  int passed = 0;
  int failed = 0;
  for (const auto& test : load("IdnaTestV2.json")) {
    if (!test.is_object()) continue;
    const auto input = test["input"].get<std::string>();
    if (input.empty()) continue;  // a special URL never hands the host parser ""
    // A new string for each case, because append_host adds to what is already there.
    std::string host;
    const bool ok = support::url::detail::append_host(host, input, true) == support::url::detail::Fault::none;
    const bool want_failure = test["output"].is_null();
    // A null output accepts any fault, whichever it is. Otherwise the call has to succeed and give
    // exactly the expected host, and what a failed call left in host is not compared.
    const bool good = want_failure ? !ok : (ok && host == test["output"].get<std::string>());
    if (good) {
      ++passed;
    } else {
      ++failed;
      ADD_FAILURE() << "host <" << input << "> gave " << (ok ? "<" + host + ">" : "failure") << ", want "
                    << test["output"].dump() << " " << test.value("comment", "");
    }
  }
  report("IdnaTestV2.json", passed, failed);
  EXPECT_GT(passed, 0);
}

}  // namespace
