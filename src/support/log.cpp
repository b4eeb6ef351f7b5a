/*
 * Keeps a process-wide table of named spdlog loggers that share one sink. Lookups create loggers
 * on demand at the table's current level, and start-up may switch on standard error for existing
 * and later ones alike. Both work under the table's lock. Shortening outside text for a log line
 * is separate and touches no shared state.
 */
#include "support/log.h"

#include "support/utf8.h"

#include <fmt/format.h>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace support::log {
namespace {

struct Registry {
  std::mutex lock;
  // Every logger writes through this one fan-out sink, which holds no sink until
  // init_from_environment adds one: loggers made before or after that see the same sinks.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  spdlog::level::level_enum level = spdlog::level::off;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

spdlog::logger& target(std::string_view name) {
  auto& r = registry();
  std::lock_guard guard(r.lock);
  // Nothing here removes a logger, so the returned reference outlives the lock.
  if (auto it = r.loggers.find(name); it != r.loggers.end()) return *it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(name), r.sinks);
  logger->set_level(r.level);
  return *r.loggers.emplace(std::string(name), std::move(logger)).first->second;
}

void init_from_environment() {
  const char* wanted = std::getenv("VANTLE_LOG");
  if (wanted == nullptr || *wanted == '\0') return;
  auto level = spdlog::level::from_str(wanted);
  // spdlog also answers `off` for a name it does not know, so a misspelt level leaves logging off.
  if (level == spdlog::level::off) return;
  auto& r = registry();
  std::lock_guard guard(r.lock);
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  sink->set_pattern("[%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n] %v");
  r.sinks->add_sink(std::move(sink));
  r.level = level;
  // Loggers copy the level when created, so those made earlier need it set now.
  for (auto& [name, logger] : r.loggers) logger->set_level(level);
}

}  // namespace support::log

namespace support::log {

std::string excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return valid_utf8(text);
  return fmt::format("{}… ({} bytes)", valid_utf8(text.substr(0, kExcerptBytes)), text.size());
}

}  // namespace support::log
