// The "image" group: images as entries of the calling web view's resource table, for the
// page to hand to tray icons and menus or to read back.
#include "bridge/builtin_commands.h"
#include "bridge/command_args.h"

namespace wick::bridge {
namespace {

using Reply = support::Result<Payload>;

Reply added(const Call& call, support::Result<Image> image) {
  if (!image) return support::error_of(image);
  return call.resources().add(std::make_shared<Image>(std::move(*image)));
}

// The image the call's `rid` names.
support::Result<std::shared_ptr<Image>> named_image(const Call& call) {
  auto rid = call.required<std::uint32_t>("rid");
  if (!rid) return support::error_of(rid);
  return call.resources().get<Image>(*rid);
}

}  // namespace

std::vector<Command> image_commands() {
  return {
      {"new", Runs::on_ui_thread,
       +[](const Call& call) -> Reply {
         auto rgba = call.required<Bytes>("rgba");
         if (!rgba) return support::error_of(rgba);
         auto width = call.required<std::uint32_t>("width");
         if (!width) return support::error_of(width);
         auto height = call.required<std::uint32_t>("height");
         if (!height) return support::error_of(height);
         return added(call, image_from_rgba(std::move(*rgba), *width, *height));
       }},
      // Decoding and reading files may take a while: on a worker.
      {"from_bytes", Runs::on_worker,
       +[](const Call& call) -> Reply {
         auto bytes = call.required<Bytes>("bytes");
         if (!bytes) return support::error_of(bytes);
         return added(call, decode_image(*bytes));
       }},
      {"from_path", Runs::on_worker,
       +[](const Call& call) -> Reply {
         auto path = call.required<std::string>("path");
         if (!path) return support::error_of(path);
         return added(call, read_image_file(*path));
       }},
      {"rgba", Runs::on_ui_thread,
       +[](const Call& call) -> Reply {
         auto image = named_image(call);
         if (!image) return support::error_of(image);
         return (*image)->rgba;
       }},
      {"size", Runs::on_ui_thread,
       +[](const Call& call) -> Reply {
         auto image = named_image(call);
         if (!image) return support::error_of(image);
         return size_json({(*image)->width, (*image)->height});
       }},
  };
}

}  // namespace wick::bridge
