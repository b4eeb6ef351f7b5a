#pragma once
// Channel delivery into pages. Small messages are evaluated inline; larger ones wait in the
// data queue until the page fetches them with the reserved channel-fetch command.
#include "bridge/invoke.h"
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

// The document a call came from, and so the only one its channel data is for: the web
// view, the number of the document its top frame showed, and the caller's origin (a frame of
// another origin in the same document cannot fetch it either).
struct ChannelOwner {
  std::string webview_label;
  std::uint64_t document = 0;
  std::string origin;
  bool operator==(const ChannelOwner&) const = default;
};

class ChannelData {
 public:
  // Stores `data` for `owner`; returns its data id.
  std::uint32_t store(ChannelOwner owner, Payload data);
  // Removes and returns the data stored under `id` for that owner.
  support::Result<Payload> take(std::uint32_t id, const ChannelOwner& owner);
  // Forgets what waits for earlier documents of the web view: they can no longer fetch it.
  void forget_documents_before(std::string_view webview_label, std::uint64_t document);

 private:
  struct Entry {
    ChannelOwner owner;
    Payload data;
  };
  std::mutex lock_;
  std::uint32_t next_id_ = 0;
  std::map<std::uint32_t, Entry> entries_;
};

// The sink every call gets for its channel arguments: delivers into the calling document,
// and drops messages once the web view shows another.
class PageChannelSink final : public ChannelSink {
 public:
  PageChannelSink(std::weak_ptr<Page> page, ChannelOwner owner, std::shared_ptr<ChannelData> data);
  void deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) override;

 private:
  std::weak_ptr<Page> page_;
  ChannelOwner owner_;
  std::shared_ptr<ChannelData> data_;
};

// The reserved channel-fetch command: the data the call's "Wick-Channel-Id" header names,
// if it waits for the calling document.
support::Result<Payload> fetch_channel_data(ChannelData& data, const InvokeRequest& request,
                                            const ChannelOwner& caller);

}  // namespace wick::bridge
