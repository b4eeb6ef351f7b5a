#pragma once
// What the application is built from: the configuration record plus the compiled-in
// package information and images. The capability set and the embedded content are static
// tables with look-up functions of their own (context/capabilities, context/content).
#include "context/config.h"

#include <cstddef>
#include <string>
#include <vector>

namespace context {

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// 8-bit RGBA pixels, tightly packed.
struct Image {
  std::vector<std::byte> rgba;
  int width = 0;
  int height = 0;
};

struct GeneratedContext {
  Config config;
  PackageInfo package;
  Image window_icon;
  Image tray_image;
};

// The hosted web application's origin (scheme, host and port; no trailing slash).
std::string_view web_origin();

// Whether web views offer the engine's stand-in camera, microphone and screen instead of
// the real devices: only in builds for automated tests.
bool mock_capture_devices();

// Builds the context from the compiled-in build settings.
GeneratedContext make_generated_context();

}  // namespace context
