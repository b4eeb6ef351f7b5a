#pragma once
// Connecting a C++ callable to a GObject signal, typed by the signal's own parameters.
//
//   support::connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
//       [state](WebKitWebView* view, WebKitLoadEvent event) { ... });
//
// The signature names the signal's parameters without the trailing user data, as the
// signal's documentation lists them; the handler is checked against it at compile time. The
// connection owns a copy of the handler and destroys it when the connection goes (with the
// instance, or on disconnect), so a handler may own or weakly hold what it needs.
#include <glib-object.h>

#include <type_traits>
#include <utility>

namespace support {

template <class Signature>
struct SignalThunk;

template <class R, class... Args>
struct SignalThunk<R(Args...)> {
  template <class Handler>
  static R call(Args... args, gpointer data) {
    return (*static_cast<Handler*>(data))(args...);
  }
};

template <class Signature, class Handler>
gulong connect(gpointer instance, const char* signal, Handler handler, GConnectFlags flags = {}) {
  using Stored = std::decay_t<Handler>;
  auto* thunk = &SignalThunk<Signature>::template call<Stored>;
  return g_signal_connect_data(
      instance, signal, reinterpret_cast<GCallback>(thunk), new Stored(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<Stored*>(data); }, flags);
}

}  // namespace support
