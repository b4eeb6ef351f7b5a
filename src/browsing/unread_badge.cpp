#include "browsing/unread_badge.h"

#include "browsing/unread_count.h"
#include "shell/session_bus.h"
#include "shell/view.h"
#include "support/gobject_ptr.h"
#include "support/log.h"

#include <utility>

namespace browsing {
namespace {

constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
// Listeners match on the interface and the application URI, not on the object path.
constexpr char kPath[] = "/com/canonical/unity/launcherentry/vantle";

}  // namespace

UnreadBadge::UnreadBadge(const std::string& desktop_entry) : app_uri_("application://" + desktop_entry + ".desktop") {}

namespace {

class BadgeHandler final : public wick::ViewHandler {
 public:
  explicit BadgeHandler(std::shared_ptr<UnreadBadge> badge) : badge_(std::move(badge)) {}
  void on_title_changed(wick::View& view) override {
    const char* title = webkit_web_view_get_title(view.web_view());
    badge_->publish(unread_count(title ? title : ""));
  }

 private:
  std::shared_ptr<UnreadBadge> badge_;
};

}  // namespace

std::unique_ptr<wick::ViewHandler> UnreadBadge::handler_for(wick::View&) {
  return std::make_unique<BadgeHandler>(shared_from_this());
}

void UnreadBadge::publish(std::optional<std::uint32_t> count) {
  // "(0) Vantle" has nothing unread: the badge goes, as it does without a count.
  if (count == 0u) count.reset();
  wanted_ = count;
  if (bus_) return update();
  if (std::exchange(connecting_, true)) return;
  // The bus is reached without waiting; the count wanted by then is the one shown.
  wick::with_session_bus([weak = weak_from_this()](GDBusConnection* bus) {
    if (auto self = weak.lock()) {
      self->bus_ = support::GRef<GDBusConnection>::ref(bus);
      self->update();
    }
  });
}

void UnreadBadge::update() {
  const auto count = wanted_;
  if (count == shown_) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  support::GErrorPtr error;
  if (!g_dbus_connection_emit_signal(bus_.get(), nullptr, kPath, kInterface, "Update",
                                     g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), support::out(error))) {
    support::log::lib().warn("could not publish the unread count: {}", error ? error->message : "unknown error");
    return;
  }
  shown_ = count;
  support::log::lib().debug("unread count {}", count ? std::to_string(*count) : "cleared");
}

}  // namespace browsing
