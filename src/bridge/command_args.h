#pragma once
// What several built-in groups read and answer alike: members of an object argument (a
// menu's options, a tray's), images in the forms pages pass them, sizes and positions.
#include "shell/call.h"
#include "shell/image.h"
#include "shell/window.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace wick::bridge {

// Members of the object argument `key`, read with the argument reader's failure texts.
class ObjectArg {
 public:
  // Fails unless `value` is an object; null reads as an empty one. Reads `value` in place.
  static support::Result<ObjectArg> read(const Call& call, std::string_view key, const nlohmann::json& value);
  static support::Result<ObjectArg> read(const Call& call, std::string_view key, nlohmann::json&& value) = delete;

  // The member's value, or nullptr when it is missing or null.
  const nlohmann::json* find(std::string_view member) const;
  template <class T>
  support::Result<std::optional<T>> optional(std::string_view member) const {
    const auto* value = find(member);
    if (value == nullptr) return std::optional<T>();
    auto decoded = JsonDecoder<T>::decode(*value);
    if (!decoded) return std::unexpected(invalid(decoded.error().message));
    return std::optional<T>(std::move(*decoded));
  }
  support::Error invalid(std::string_view reason) const { return call_->invalid(key_, reason); }
  const Call& call() const { return *call_; }
  std::string_view key() const { return key_; }

 private:
  ObjectArg(const Call& call, std::string_view key, const nlohmann::json* object)
      : call_(&call), key_(key), object_(object) {}
  const Call* call_;
  std::string_view key_;
  const nlohmann::json* object_;  // nullptr: an empty object
};

// An image as pages pass it: the resource id of an image, the bytes of an image file (PNG,
// ICO, JPEG, ...), the path of one, or {rgba, width, height}. `key` names it in failures.
support::Result<std::shared_ptr<const Image>> read_image(const Call& call, std::string_view key,
                                                         const nlohmann::json& value);

// The position of `value` among `names`, for arguments that name one of a few variants;
// fails with "unknown variant `x`, expected one of `A`, `B`".
support::Result<std::size_t> variant_index(const nlohmann::json& value, std::span<const std::string_view> names);

Json position_json(PhysicalPosition position);
Json size_json(PhysicalSize size);

}  // namespace wick::bridge
