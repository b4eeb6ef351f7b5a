#include "single_instance/owner.h"

#include <pthread.h>

namespace single_instance {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

struct NodeInfoDeleter {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter>;

const GDBusInterfaceInfo* interface_info() {
  // Parsed once and kept for the life of the process: GDBus holds on to it while the object
  // is exported.
  static const NodeInfo node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  return node->interfaces[0];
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
  const guint registration = g_dbus_connection_register_object(connection_.get(), names_.object_path.c_str(),
                                                               const_cast<GDBusInterfaceInfo*>(interface_info()),
                                                               &vtable, this, nullptr, support::out(error));
  // Exported before the name is requested, so the first hand-over finds the object.
  support::Result<NameRequest> request = support::fail(error ? error->message : "object not exported");
  if (registration) request = request_name(connection_.get(), names_.bus_name);
  const bool owned = request && *request == NameRequest::owned;
  started.set_value(std::move(request));  // `started` is gone from here on

  if (owned) g_main_loop_run(loop_.get());
  if (registration) g_dbus_connection_unregister_object(connection_.get(), registration);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  g_main_context_pop_thread_default(context_.get());
}

void Owner::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  // GDBus has already answered other members (UnknownMethod) and bodies that are not
  // (as, s) (InvalidArgs) from the introspection data, so only a well-formed
  // ExecuteCallback reaches this point.
  gchar** raw_argv = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(^as&s)", &raw_argv, &cwd);
  const support::GStrv argv(raw_argv);
  std::vector<std::string> args;
  for (auto** arg = argv.get(); *arg; ++arg) args.emplace_back(*arg);

  // Only now does the launch that handed over get its answer and end.
  if (static_cast<Owner*>(self)->handler_(std::move(args), cwd))
    g_dbus_method_invocation_return_value(invocation, nullptr);
  else
    g_dbus_method_invocation_return_dbus_error(invocation, kEndingError, "the instance is ending");
}

}  // namespace single_instance
