#pragma once
// Commands for the bridge's in-process tests ("plugin:test|..."), which the harness' access
// check lets local pages call.
#include "shell/plugin.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace wick::bridge::harness {

class TestPlugin : public Plugin {
 public:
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
};

inline std::vector<std::unique_ptr<Plugin>> test_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<TestPlugin>());
  return plugins;
}

}  // namespace wick::bridge::harness
