#pragma once
// Page commands as plugins declare them. The bridge routes a call "plugin:<name>|<command>"
// to the plugin registered as <name> and hands the handler the request and a reply.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace wick {

using Bytes = std::vector<std::uint8_t>;

// Who made the call.
struct Caller {
  std::string window_label;
  std::string webview_label;
};

struct Request {
  std::string command;                          // the name after "|"
  std::variant<nlohmann::json, Bytes> body;     // JSON payload or raw bytes
  std::map<std::string, std::string> headers;   // request headers, lower-case names
  Caller caller;
};

// The answer channel of one call. Answer exactly once; an answer for a page that is gone
// is dropped quietly by the bridge.
class Reply {
 public:
  using Sender = std::function<void(bool ok, std::variant<nlohmann::json, Bytes>)>;
  explicit Reply(Sender send) : send_(std::move(send)) {}

  void ok(nlohmann::json value) { send_(true, std::move(value)); }
  void ok_bytes(Bytes bytes) { send_(true, std::move(bytes)); }
  void error(nlohmann::json value) { send_(false, std::move(value)); }

 private:
  Sender send_;
};

struct Command {
  std::string name;
  // Asynchronous commands run on the worker pool; synchronous ones on the UI thread.
  bool async = false;
  std::function<void(Request, Reply)> run;
};

}  // namespace wick
