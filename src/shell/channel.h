#pragma once
// Channels: numbered one-way streams of messages from a command to one function of the
// calling page. A page passes a channel as an argument in the form "__CHANNEL__:<id>",
// where <id> is the callback id of its receiving function (see Call::channel).
#include "shell/payload.h"
#include "support/error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace wick {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Fails with "invalid channel string" without the prefix, "invalid channel ID" when the
// rest is not a decimal u32 (an optional leading "+" is accepted).
support::Result<std::uint32_t> parse_channel_string(std::string_view text);

// Where a channel's messages go: the bridge gives every call one that delivers into the
// calling page (and drops messages once the page is gone); tests give their own.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) = 0;
};

// Copies share the numbering, so messages are numbered from 0 in the order they are sent.
// Without a sink, messages are dropped. Send from any thread: the command's own, usually.
class Channel {
 public:
  Channel(std::uint32_t id, std::shared_ptr<ChannelSink> sink) : state_(std::make_shared<State>(id, std::move(sink))) {}

  std::uint32_t id() const { return state_->id; }
  void send(Json message) const { deliver(std::move(message)); }
  void send_bytes(Bytes message) const { deliver(std::move(message)); }

 private:
  struct State {
    State(std::uint32_t channel_id, std::shared_ptr<ChannelSink> channel_sink)
        : id(channel_id), sink(std::move(channel_sink)) {}
    std::uint32_t id;
    std::shared_ptr<ChannelSink> sink;
    std::atomic<std::uint32_t> next_index{0};
  };

  void deliver(Payload message) const {
    const auto index = state_->next_index++;
    if (state_->sink) state_->sink->deliver(state_->id, index, std::move(message));
  }

  std::shared_ptr<State> state_;
};

}  // namespace wick
