#pragma once
// Commands for the bridge's in-process tests ("plugin:test|..."), which the harness' access
// check lets local pages call.
#include "shell/plugin.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wick::bridge::harness {

// What a test sees of "plugin:test|held" calls, which wait until the test releases them. Each
// leaves a marker in the calling view's resource table, so the test also sees when that
// table is gone: once the view is, and the call has answered and let go of it.
class HeldCalls {
 public:
  void release() {
    {
      std::lock_guard guard(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }
  bool waiting() const {
    std::lock_guard guard(lock_);
    return waiting_;
  }
  bool table_released() const {
    std::lock_guard guard(lock_);
    return table_released_;
  }

  // Called by the command.
  void wait() {
    std::unique_lock guard(lock_);
    waiting_ = true;
    changed_.wait(guard, [this] { return released_; });
  }
  struct TableMarker {
    std::shared_ptr<HeldCalls> calls;
    ~TableMarker() {
      std::lock_guard guard(calls->lock_);
      calls->table_released_ = true;
    }
  };

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool waiting_ = false, released_ = false, table_released_ = false;
};

class TestPlugin : public Plugin {
 public:
  explicit TestPlugin(std::shared_ptr<HeldCalls> held = std::make_shared<HeldCalls>()) : held_(std::move(held)) {}

  std::string_view name() const override { return "test"; }

  std::vector<Command> commands() override {
    return {
        // Answers with what it was sent: JSON or raw bytes.
        {"echo", Runs::on_ui_thread,
         [](const Call& call) -> support::Result<Payload> {
           if (const auto* bytes = std::get_if<Bytes>(&call.body())) return *bytes;
           return Json(std::get<nlohmann::json>(call.body()));
         }},
        // Sends one message per entry of "sizes" on "channel": JSON strings whose JSON text
        // has that many bytes, or raw bytes when "bytes" is true.
        {"stream", Runs::on_worker,
         [](const Call& call) -> support::Result<Payload> {
           auto channel = call.channel("channel");
           auto sizes = call.required<std::vector<std::size_t>>("sizes");
           auto bytes = call.optional<bool>("bytes");
           if (!channel || !sizes || !bytes) return support::fail("bad arguments");
           for (const auto size : *sizes) {
             if (bytes->value_or(false))
               channel->send_bytes(Bytes(size, 7));
             else
               channel->send(std::string(size - 2, 'x'));
           }
           return nullptr;
         }},
        {"slow", Runs::on_worker,
         [](const Call&) -> support::Result<Payload> {
           std::this_thread::sleep_for(std::chrono::milliseconds(300));
           return "late";
         }},
        // Answers once the test releases it (HeldCalls).
        {"held", Runs::on_worker,
         [held = held_](const Call& call) -> support::Result<Payload> {
           call.resources().add(std::make_shared<HeldCalls::TableMarker>(held));
           held->wait();
           return "late";
         }},
        // Waits, then sends one message too large to travel inline on "channel".
        {"late_stream", Runs::on_worker,
         [](const Call& call) -> support::Result<Payload> {
           auto channel = call.channel("channel");
           if (!channel) return support::error_of(channel);
           std::this_thread::sleep_for(std::chrono::milliseconds(300));
           channel->send(std::string(20000, 'x'));
           return nullptr;
         }},
    };
  }

 private:
  std::shared_ptr<HeldCalls> held_;
};

inline std::vector<std::unique_ptr<Plugin>> test_plugins(
    std::shared_ptr<HeldCalls> held = std::make_shared<HeldCalls>()) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<TestPlugin>(std::move(held)));
  return plugins;
}

}  // namespace wick::bridge::harness
