#pragma once
// The running instance's side of the guard: owns the bus name and serves "ExecuteCallback"
// on a thread of its own (its own main context), so a hand-over never waits for the UI
// thread. Calls are served one at a time, in the order the bus delivers them.
#include "single_instance/bus.h"
#include "single_instance/names.h"
#include "support/error.h"
#include "support/gobject_ptr.h"

#include <gio/gio.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace single_instance {

class Owner {
 public:
  // Runs on the D-Bus thread for each hand-over; the caller waits until it returns. False
  // when this instance is ending and cannot take the launch: the caller gets kEndingError.
  // `activation_token` is what the same caller offered just before, or empty.
  using Handler = std::function<bool(std::vector<std::string> argv, std::string cwd, std::string activation_token)>;

  struct NameTaken {};
  using Claim = std::variant<std::unique_ptr<Owner>, NameTaken>;

  // Connects, exports the object and requests the name. An error means no guard is
  // possible (no bus, refused connection, ...).
  static support::Result<Claim> claim(const ServiceNames& names, Handler handler);

  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  // Stops serving and closes the connection (the bus then drops the name if still held).
  ~Owner();

  // Releases the bus name and waits for the bus driver's answer.
  void release();

 private:
  Owner(ServiceNames names, Handler handler);
  // The thread's body: connects, exports, requests the name, reports the outcome through
  // `started`, and serves while it owns the name.
  void serve(std::promise<support::Result<NameRequest>>& started);

  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);

  ServiceNames names_;
  Handler handler_;
  // Tokens offered and not yet followed by their hand-over, by the offering connection's
  // unique name. Touched on the D-Bus thread only.
  std::map<std::string, std::string, std::less<>> offered_tokens_;
  support::GMainContextPtr context_;
  support::GMainLoopPtr loop_;
  support::GRef<GDBusConnection> connection_;  // set on the thread before `started` is fulfilled
  std::thread thread_;
};

}  // namespace single_instance
