// bench_url CASES_JSON SECONDS: how many URLs per second the parser handles, over a list of
// [input, base, valid] cases (bench/url/node_bench.js writes it). Each case parses its base,
// when it has one, and then the input against it: the same work a browser's
// `new URL(input, base)` does. Prints "all <rate>" and "valid <rate>" (valid inputs only).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/url/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

std::size_t parse_case(const Case& c) {
  if (!c.base) {
    const auto u = support::url::parse(c.input);
    return u ? u->href().size() : 1;
  }
  const auto base = support::url::parse(*c.base);
  if (!base) return 1;
  const auto u = support::url::parse(c.input, &*base);
  return u ? u->href().size() : 1;
}

// The median rate of several timed batches, after a warm-up batch.
double urls_per_second(const std::vector<Case>& cases, double seconds) {
  using clock = std::chrono::steady_clock;
  constexpr int kBatches = 7;
  std::vector<double> rates;
  std::size_t sink = 0;
  for (int batch = 0; batch <= kBatches; ++batch) {
    const auto start = clock::now();
    std::size_t parsed = 0;
    std::chrono::duration<double> elapsed{};
    do {
      for (const Case& c : cases) sink += parse_case(c);
      parsed += cases.size();
      elapsed = clock::now() - start;
    } while (elapsed.count() < seconds / kBatches);
    if (batch > 0) rates.push_back(static_cast<double>(parsed) / elapsed.count());
  }
  std::sort(rates.begin(), rates.end());
  if (sink == 0) std::puts("");  // keeps the work observable
  return rates[rates.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_url CASES_JSON SECONDS\n");
    return 2;
  }
  std::vector<Case> all;
  std::vector<Case> valid;
  try {
    std::ifstream file(argv[1]);
    for (const auto& entry : nlohmann::json::parse(file)) {
      Case c{entry[0].get<std::string>(), std::nullopt};
      if (!entry[1].is_null()) c.base = entry[1].get<std::string>();
      if (entry[2].get<bool>()) valid.push_back(c);
      all.push_back(std::move(c));
    }
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "bench_url: cannot read %s: %s\n", argv[1], e.what());
    return 1;
  }
  const double seconds = std::stod(argv[2]);
  std::printf("all %.0f\nvalid %.0f\n", urls_per_second(all, seconds), urls_per_second(valid, seconds));
  return 0;
}
