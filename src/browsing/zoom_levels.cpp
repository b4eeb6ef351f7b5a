#include "browsing/zoom_levels.h"

#include <algorithm>
#include <array>

namespace browsing {
namespace {

constexpr std::array kLevels{kMinZoom, 0.67, 0.8, 0.9, kDefaultZoom, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, kMaxZoom};
// Zoom levels come back from the file and the engine as doubles: nearly equal is equal.
constexpr double kSlack = 0.005;

}  // namespace

double zoom_in(double zoom) {
  auto it = std::ranges::find_if(kLevels, [&](double level) { return level > zoom + kSlack; });
  return it == kLevels.end() ? kLevels.back() : *it;
}

double zoom_out(double zoom) {
  auto it = std::ranges::find_if(kLevels.rbegin(), kLevels.rend(), [&](double level) { return level < zoom - kSlack; });
  return it == kLevels.rend() ? kLevels.front() : *it;
}

}  // namespace browsing
