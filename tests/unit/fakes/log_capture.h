/*
 * Adds a sink of its own to the target's logger and lowers the level to trace, then undoes both
 * when it is destroyed. The logger passes each message to sink_it_, and lines() copies what has
 * gathered so far.
 */
#pragma once
// Captures the lines logged under a target while it is alive, as "level message".
#include "support/log.h"

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target = support::log::kLibTarget) : logger_(support::log::target(target)) {
    sink_ = std::make_shared<Sink>();
    logger_.sinks().push_back(sink_);
    // Captures of one target must end in reverse order: an inner one remembers trace as the
    // previous level and would bring it back if it ended last.
    previous_level_ = logger_.level();
    logger_.set_level(spdlog::level::trace);
  }
  ~LogCapture() {
    // Removes this capture's sink by pointer and leaves the others in place.
    std::erase(logger_.sinks(), sink_);
    logger_.set_level(previous_level_);
  }

  std::vector<std::string> lines() const { return sink_->lines(); }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<std::string> lines() {
      // base_sink holds this same mutex while it calls sink_it_, so a copy never meets a
      // half-added line.
      std::lock_guard guard(mutex_);
      return lines_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // spdlog spells the warning level "warning"; the project's levels say "warn".
      const auto level = msg.level == spdlog::level::warn ? std::string_view("warn")
                                                          : std::string_view(spdlog::level::to_string_view(msg.level));
      lines_.push_back(std::string(level) + " " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

   private:
    std::vector<std::string> lines_;
  };

  spdlog::logger& logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace fakes
