#include "single_instance/owner.h"

#include <pthread.h>

#include <string_view>
#include <utility>

namespace single_instance {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
  <interface name="org.SingleInstance.Activation">
    <method name="OfferActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

// Offers from launches that ended before their hand-over are dropped past this many, so
// callers cannot grow the owner without bound.
constexpr std::size_t kMaxOfferedTokens = 16;

struct NodeInfoDeleter {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter>;

// Parsed once and kept for the life of the process: GDBus holds on to it while the object is
// exported.
const GDBusInterfaceInfo* interface_info(const char* name) {
  static const NodeInfo node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  return g_dbus_node_info_lookup_interface(node.get(), name);
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

Owner::Owner(ServiceNames names, Handler handler)
    : names_(std::move(names)),
      handler_(std::move(handler)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_.get(), FALSE)) {}

support::Result<Owner::Claim> Owner::claim(const ServiceNames& names, Handler handler) {
  std::unique_ptr<Owner> owner(new Owner(names, std::move(handler)));
  std::promise<support::Result<NameRequest>> started;
  auto outcome = started.get_future();
  owner->thread_ = std::thread([self = owner.get(), &started] { self->serve(started); });
  auto request = outcome.get();
  if (request && *request == NameRequest::owned) return Claim{std::move(owner)};
  owner->thread_.join();  // it has stopped after reporting
  if (!request) return support::error_of(request);
  return Claim{NameTaken{}};
}

Owner::~Owner() {
  if (!thread_.joinable()) return;
  // Quit from inside the loop: a quit sent before the loop starts running would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(quit, quit_loop, loop_.get(), nullptr);
  g_source_attach(quit, context_.get());
  g_source_unref(quit);
  thread_.join();
}

void Owner::release() { release_name(connection_.get(), names_.bus_name); }

void Owner::serve(std::promise<support::Result<NameRequest>>& started) {
  pthread_setname_np(pthread_self(), "single-instance");
  // Everything the connection dispatches (method calls included) runs in this context.
  g_main_context_push_thread_default(context_.get());
  auto connection = connect_session_bus();
  if (!connection) {
    started.set_value(support::error_of(connection));
    g_main_context_pop_thread_default(context_.get());
    return;
  }
  connection_ = std::move(*connection);

  static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
  support::GErrorPtr error;
  auto export_interface = [&](const char* name) {
    return error ? 0
                 : g_dbus_connection_register_object(connection_.get(), names_.object_path.c_str(),
                                                     const_cast<GDBusInterfaceInfo*>(interface_info(name)), &vtable,
                                                     this, nullptr, support::out(error));
  };
  const guint registration = export_interface(kInterface);
  const guint activation = export_interface(kActivationInterface);
  // Exported before the name is requested, so the first hand-over finds the object.
  support::Result<NameRequest> request = support::fail(error ? error->message : "object not exported");
  if (registration && activation) request = request_name(connection_.get(), names_.bus_name);
  const bool owned = request && *request == NameRequest::owned;
  started.set_value(std::move(request));  // `started` is gone from here on

  if (owned) g_main_loop_run(loop_.get());
  for (const guint id : {registration, activation})
    if (id) g_dbus_connection_unregister_object(connection_.get(), id);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  g_main_context_pop_thread_default(context_.get());
}

void Owner::on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface, const gchar*,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // GDBus has already answered other members (UnknownMethod) and bodies that do not match
  // the introspection data (InvalidArgs), so only a well-formed OfferActivationToken or
  // ExecuteCallback reaches this point.
  auto* self = static_cast<Owner*>(data);
  const std::string caller = sender != nullptr ? sender : "";
  if (std::string_view(interface) == kActivationInterface) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(&s)", &token);
    if (self->offered_tokens_.size() >= kMaxOfferedTokens) self->offered_tokens_.clear();
    self->offered_tokens_.insert_or_assign(caller, token);
    return g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  std::string activation_token;
  if (auto offered = self->offered_tokens_.find(caller); offered != self->offered_tokens_.end()) {
    activation_token = std::move(offered->second);
    self->offered_tokens_.erase(offered);
  }
  gchar** raw_argv = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(^as&s)", &raw_argv, &cwd);
  const support::GStrv argv(raw_argv);
  std::vector<std::string> args;
  for (auto** arg = argv.get(); *arg; ++arg) args.emplace_back(*arg);

  // Only now does the launch that handed over get its answer and end.
  if (self->handler_(std::move(args), cwd, std::move(activation_token)))
    g_dbus_method_invocation_return_value(invocation, nullptr);
  else
    g_dbus_method_invocation_return_dbus_error(invocation, kEndingError, "the instance is ending");
}

}  // namespace single_instance
