/*
 * Decodes the argument shapes that several command groups share. Object members are read through a
 * view of the caller's JSON, where a missing member and a null one look the same. Images are told
 * apart by the JSON type of the argument, and the object form reuses that member reader. Failures
 * come back as results that mostly name the argument's key.
 */
#include "bridge/command_args.h"

#include <fmt/format.h>

namespace wick::bridge {

support::Result<ObjectArg> ObjectArg::read(const Call& call, std::string_view key, const nlohmann::json& value) {
  if (value.is_null()) return ObjectArg(call, key, nullptr);
  if (!value.is_object()) return std::unexpected(call.invalid(key, json_decode::invalid_type(value, "a map").message));
  // Keeps a pointer to the value and a view of the key, so both must outlive the returned reader.
  return ObjectArg(call, key, &value);
}

const nlohmann::json* ObjectArg::find(std::string_view member) const {
  if (object_ == nullptr) return nullptr;
  auto it = object_->find(member);
  return it == object_->end() || it->is_null() ? nullptr : &*it;
}

support::Result<std::shared_ptr<const Image>> read_image(const Call& call, std::string_view key,
                                                         const nlohmann::json& value) {
  auto made = [](support::Result<Image> image) -> support::Result<std::shared_ptr<const Image>> {
    if (!image) return support::error_of(image);
    return std::make_shared<const Image>(std::move(*image));
  };
  if (value.is_number()) {
    auto rid = JsonDecoder<std::uint32_t>::decode(value);
    if (!rid) return std::unexpected(call.invalid(key, rid.error().message));
    auto image = call.resources().get<Image>(*rid);
    if (!image) return support::error_of(image);
    // Shares the image found by its resource id instead of copying it; the other forms build a new
    // one.
    return std::shared_ptr<const Image>(std::move(*image));
  }
  if (value.is_string()) return made(read_image_file(value.get<std::string>()));
  if (value.is_array()) {
    auto bytes = JsonDecoder<Bytes>::decode(value);
    if (!bytes) return std::unexpected(call.invalid(key, bytes.error().message));
    return made(decode_image(*bytes));
  }
  // What is left is an object, null or a boolean. A boolean fails here; null reads as an empty
  // object and fails below for its missing members.
  auto object = ObjectArg::read(call, key, value);
  if (!object) return support::error_of(object);
  auto rgba = object->optional<Bytes>("rgba");
  if (!rgba) return support::error_of(rgba);
  auto width = object->optional<std::uint32_t>("width");
  if (!width) return support::error_of(width);
  auto height = object->optional<std::uint32_t>("height");
  if (!height) return support::error_of(height);
  // Tests presence, not value: a width of 0 passes this check and goes on to image_from_rgba.
  if (!*rgba || !*width || !*height)
    return std::unexpected(call.invalid(key, "an image is a resource id, bytes, a path or {rgba, width, height}"));
  return made(image_from_rgba(std::move(**rgba), **width, **height));
}

support::Result<std::size_t> variant_index(const nlohmann::json& value, std::span<const std::string_view> names) {
  auto name = JsonDecoder<std::string>::decode(value);
  if (!name) return support::error_of(name);
  // The match is exact, including case: among `A` and `B`, "B" gives 1, while "b" falls through to
  // the failure that lists both.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == *name) return i;
  std::string expected;
  for (const auto known : names) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", known);
  return support::fail(fmt::format("unknown variant `{}`, expected one of {}", *name, expected));
}

Json position_json(PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }

Json size_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

}  // namespace wick::bridge
