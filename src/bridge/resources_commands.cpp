#include "bridge/args.h"
#include "bridge/builtin_commands.h"

namespace wick::bridge {

std::shared_ptr<ResourceTable> SharedResources::window(std::string_view window_label) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(window_label);
  if (it == windows_.end()) it = windows_.emplace(std::string(window_label), std::make_shared<ResourceTable>()).first;
  return it->second;
}

bool SharedResources::close(std::string_view window_label, std::uint32_t rid) {
  std::shared_ptr<ResourceTable> window_table;
  {
    std::lock_guard guard(lock_);
    if (auto it = windows_.find(window_label); it != windows_.end()) window_table = it->second;
  }
  return (window_table && window_table->close(rid)) || app_->close(rid);
}

void SharedResources::clear() {
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> closing;
  std::lock_guard guard(lock_);
  closing.swap(windows_);
  app_->clear();
}

std::vector<Command> resources_commands(std::shared_ptr<SharedResources> shared) {
  return {{"close", false, [shared](Request request, Reply reply) {
             auto rid = Args(request).required<std::uint32_t>("rid");
             if (!rid) return reply.error(rid.error().message);
             const bool closed = (request.resources && request.resources->close(*rid)) ||
                                 shared->close(request.caller.window_label, *rid);
             if (!closed) return reply.error(invalid_resource_id(*rid).message);
             reply.ok(nullptr);
           }}};
}

}  // namespace wick::bridge
