/*
 * Keeps one resource table per window label, made on first request, beside one for the whole
 * application. The close command tries the calling web view's table, then the window's, then the
 * application's, and stops at the first that closes the rid.
 */
#include "bridge/builtin_commands.h"

namespace wick::bridge {

std::shared_ptr<ResourceTable> SharedResources::window(std::string_view window_label) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(window_label);
  if (it == windows_.end()) it = windows_.emplace(std::string(window_label), std::make_shared<ResourceTable>()).first;
  return it->second;
}

bool SharedResources::close(std::string_view window_label, std::uint32_t rid) {
  // The pointer is copied so that the table is closed into without holding lock_.
  std::shared_ptr<ResourceTable> window_table;
  {
    std::lock_guard guard(lock_);
    if (auto it = windows_.find(window_label); it != windows_.end()) window_table = it->second;
  }
  return (window_table && window_table->close(rid)) || app_->close(rid);
}

void SharedResources::clear() {
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> closing;
  // Declared after `closing`, so the lock is released before the swapped-out window tables are let
  // go.
  std::lock_guard guard(lock_);
  closing.swap(windows_);
  app_->clear();
}

std::vector<Command> resources_commands(const std::shared_ptr<SharedResources>& shared) {
  return {{"close", Runs::on_ui_thread, [shared](const Call& call) -> support::Result<Payload> {
             auto rid = call.required<std::uint32_t>("rid");
             if (!rid) return support::error_of(rid);
             if (!call.resources().close(*rid) && !shared->close(call.caller().window_label, *rid))
               return std::unexpected(invalid_resource_id(*rid));
             return nullptr;
           }}};
}

}  // namespace wick::bridge
