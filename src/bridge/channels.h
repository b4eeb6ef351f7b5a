#pragma once
// Channel delivery into pages. Small messages are evaluated inline; larger ones wait in the
// data queue until the page fetches them with the reserved channel-fetch command.
#include "bridge/page.h"
#include "shell/command.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wick::bridge {

// Messages up to these sizes travel inside the delivering script.
inline constexpr std::size_t kInlineJsonLimit = 8191;   // bytes of JSON text, inclusive
inline constexpr std::size_t kInlineBytesLimit = 1024;  // raw bytes, exclusive

class ChannelData {
 public:
  // Stores `data` for the page of `webview_label`; returns its data id.
  std::uint32_t store(std::string webview_label, Payload data);
  // Removes and returns the data stored under `id` for that page.
  support::Result<Payload> take(std::uint32_t id, std::string_view webview_label);

 private:
  struct Entry {
    std::string webview_label;
    Payload data;
  };
  std::mutex lock_;
  std::uint32_t next_id_ = 0;
  std::map<std::uint32_t, Entry> entries_;
};

// The sink every call gets for its channel arguments: delivers into the calling page.
class PageChannelSink final : public ChannelSink {
 public:
  PageChannelSink(std::weak_ptr<Page> page, std::shared_ptr<ChannelData> data);
  void deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) override;

 private:
  std::weak_ptr<Page> page_;
  std::shared_ptr<ChannelData> data_;
};

// The reserved plugin's one command, "fetch".
std::vector<Command> channel_commands(std::shared_ptr<ChannelData> data);

}  // namespace wick::bridge
