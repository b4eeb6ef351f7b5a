#include "bridge/channels.h"

#include "bridge/decimal.h"
#include "bridge/invoke.h"
#include "bridge/json_text.h"
#include "bridge/scripts.h"

#include <fmt/format.h>

namespace wick::bridge {

std::uint32_t ChannelData::store(std::string webview_label, Payload data) {
  std::lock_guard guard(lock_);
  const auto id = next_id_++;
  entries_.insert_or_assign(id, Entry{std::move(webview_label), std::move(data)});
  return id;
}

support::Result<Payload> ChannelData::take(std::uint32_t id, std::string_view webview_label) {
  std::lock_guard guard(lock_);
  auto it = entries_.find(id);
  // Data waits for the page it was sent to; other pages cannot read it.
  if (it == entries_.end() || it->second.webview_label != webview_label) return support::fail("data not found");
  auto data = std::move(it->second.data);
  entries_.erase(it);
  return data;
}

PageChannelSink::PageChannelSink(std::weak_ptr<Page> page, std::shared_ptr<ChannelData> data)
    : page_(std::move(page)), data_(std::move(data)) {}

void PageChannelSink::deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) {
  auto page = page_.lock();
  if (!page) return;
  std::string inline_value;
  if (const auto* bytes = std::get_if<Bytes>(&message)) {
    if (bytes->size() < kInlineBytesLimit) inline_value = js_value(message);
  } else if (auto text = write_json(std::get<nlohmann::json>(message)); text.size() <= kInlineJsonLimit) {
    inline_value = std::move(text);
  }
  if (!inline_value.empty()) {
    page->eval(run_callback_script(channel_id, fmt::format("{{ message: {}, index: {} }}", inline_value, index)));
    return;
  }
  const auto data_id = data_->store(page->identity().webview_label, std::move(message));
  page->eval(fmt::format(
      "window.__WICK_INTERNALS__.invoke({}, null, {{ headers: {{ 'Wick-Channel-Id': '{}' }} }})"
      ".then((message) => {}).catch(console.error)",
      js_string(kChannelFetchCommand), data_id,
      run_callback_script(channel_id, fmt::format("{{ message, index: {} }}", index))));
}

std::vector<Command> channel_commands(std::shared_ptr<ChannelData> data) {
  return {{"fetch", false, [data](Request request, Reply reply) {
             auto header = request.headers.find(std::string(kChannelIdHeader));
             auto id = header == request.headers.end() ? std::nullopt : parse_u32(header->second);
             if (!id) return reply.error("missing channel id header");
             auto stored = data->take(*id, request.caller.webview_label);
             if (!stored) return reply.error(stored.error().message);
             if (auto* bytes = std::get_if<Bytes>(&*stored)) return reply.ok_bytes(std::move(*bytes));
             reply.ok(std::move(std::get<nlohmann::json>(*stored)));
           }}};
}

}  // namespace wick::bridge
