#pragma once
// Page commands as plugins declare them. The bridge routes a call "plugin:<name>|<command>"
// to the plugin registered as <name> and hands the handler the request and a reply.
//
// Reading arguments: wick::Args (bridge/args.h). Keeping core objects for the page:
// wick::ResourceTable (bridge/resource_table.h).
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace wick {

using Bytes = std::vector<std::uint8_t>;
// What travels between a page and the core: a JSON value or raw bytes.
using Payload = std::variant<nlohmann::json, Bytes>;

class ResourceTable;

// Who made the call.
struct Caller {
  std::string window_label;
  std::string webview_label;
};

// Where a channel's messages go: the bridge gives every call one that delivers into the
// calling page (and drops messages once the page is gone); tests give their own.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) = 0;
};

// A numbered one-way stream of messages to one function of the calling page. Copies share
// the numbering, so messages are numbered from 0 in the order they are sent.
class Channel {
 public:
  Channel(std::uint32_t id, std::shared_ptr<ChannelSink> sink)
      : state_(std::make_shared<State>(id, std::move(sink))) {}

  std::uint32_t id() const { return state_->id; }
  void send(nlohmann::json message) const { deliver(std::move(message)); }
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

struct Request {
  std::string command;                          // the name after "|"
  Payload body;                                 // JSON payload or raw bytes
  std::map<std::string, std::string> headers;   // request headers, lower-case names
  Caller caller;
  std::shared_ptr<ChannelSink> channels;        // for channel arguments (see wick::Args)
  std::shared_ptr<ResourceTable> resources;     // the calling web view's resource table
};

// The answer channel of one call. It answers at most once: later answers are ignored.
// Copies share that one answer, so a reply may be captured by work that finishes later; when
// the last copy goes away unanswered the call is rejected, so the page's promise settles.
// An answer for a page that is gone is dropped quietly by the bridge.
class Reply {
 public:
  using Sender = std::function<void(bool ok, Payload)>;
  explicit Reply(Sender send) : state_(std::make_shared<State>(std::move(send))) {}

  void ok(nlohmann::json value) const { answer(true, std::move(value)); }
  void ok_bytes(Bytes bytes) const { answer(true, std::move(bytes)); }
  void error(nlohmann::json value) const { answer(false, std::move(value)); }

 private:
  struct State {
    explicit State(Sender s) : send(std::move(s)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (!answered.exchange(true)) send(false, nlohmann::json("the command ended without an answer"));
    }
    Sender send;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, Payload value) const {
    if (!state_->answered.exchange(true)) state_->send(ok, std::move(value));
  }
  std::shared_ptr<State> state_;
};

struct Command {
  std::string name;
  // Asynchronous commands run on the worker pool; synchronous ones on the UI thread.
  bool async = false;
  std::function<void(Request, Reply)> run;
};

}  // namespace wick
