/*
 * Carries channel messages into the page document that made the call. A small message is written
 * into the script that runs the channel's callback; a larger one is stored under a new id, and the
 * script has the page fetch it by that id. The sink's owner record is stored with the data, and a
 * fetch must present an equal one.
 */
#include "bridge/channels.h"

#include "bridge/invoke.h"
#include "bridge/scripts.h"
#include "support/decimal.h"
#include "support/json_text.h"

#include <fmt/format.h>

namespace wick::bridge {

std::uint32_t ChannelData::store(ChannelOwner owner, Payload data) {
  std::lock_guard guard(lock_);
  const auto id = next_id_++;
  // The counter wraps to 0 after 4294967295; an entry still waiting under a reused id is then
  // replaced.
  entries_.insert_or_assign(id, Entry{std::move(owner), std::move(data)});
  return id;
}

support::Result<Payload> ChannelData::take(std::uint32_t id, const ChannelOwner& owner) {
  std::lock_guard guard(lock_);
  auto it = entries_.find(id);
  // Data waits for the document it was sent to; no other can read it.
  if (it == entries_.end() || it->second.owner != owner) return support::fail("data not found");
  // The entry goes with its data, so a second take of the same id fails, while a wrong owner's
  // attempt leaves it waiting.
  auto data = std::move(it->second.data);
  entries_.erase(it);
  return data;
}

void ChannelData::forget_documents_before(std::string_view webview_label, std::uint64_t document) {
  std::lock_guard guard(lock_);
  std::erase_if(entries_, [&](const auto& entry) {
    return entry.second.owner.webview_label == webview_label && entry.second.owner.document < document;
  });
}

PageChannelSink::PageChannelSink(std::weak_ptr<Page> page, ChannelOwner owner, std::shared_ptr<ChannelData> data)
    : page_(std::move(page)), owner_(std::move(owner)), data_(std::move(data)) {}

void PageChannelSink::deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) {
  auto page = page_.lock();
  if (!page || page->document() != owner_.document) return;
  std::string inline_value;
  if (const auto* bytes = std::get_if<Bytes>(&message)) {
    if (bytes->size() < kInlineBytesLimit) inline_value = js_value(message);
  } else if (auto text = support::write_json(std::get<Json>(message)); text.size() <= kInlineJsonLimit) {
    inline_value = std::move(text);
  }
  // Empty here means too large to inline: 1023 raw bytes fit and 1024 do not, but 8191 bytes of
  // JSON text still do.
  if (!inline_value.empty()) {
    page->eval_in(owner_.document,
                  run_callback_script(channel_id, fmt::format("{{ message: {}, index: {} }}", inline_value, index)));
    return;
  }
  // Stored before the script is handed over, so the entry exists when the fetch arrives. The arrow
  // function's parameter must stay named message, because the callback's object literal picks it
  // up by shorthand.
  const auto data_id = data_->store(owner_, std::move(message));
  page->eval_in(owner_.document,
                fmt::format("window.__WICK_INTERNALS__.invoke({}, null, {{ headers: {{ 'Wick-Channel-Id': '{}' }} }})"
                            ".then((message) => {}).catch(console.error)",
                            js_string(kChannelFetchCommand), data_id,
                            run_callback_script(channel_id, fmt::format("{{ message, index: {} }}", index))));
}

support::Result<Payload> fetch_channel_data(ChannelData& data, const InvokeRequest& request,
                                            const ChannelOwner& caller) {
  auto header = request.headers.find(std::string(kChannelIdHeader));
  auto id = header == request.headers.end() ? std::nullopt : support::parse_u32(header->second);
  if (!id) return support::fail("missing channel id header");
  return data.take(*id, caller);
}

}  // namespace wick::bridge
