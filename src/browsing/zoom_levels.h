#pragma once
// The steps Ctrl + and Ctrl − walk through, as browsers offer them.
namespace browsing {

inline constexpr double kDefaultZoom = 1.0;
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;

// The next step above (below) `zoom`, which need not be a step itself; the end steps stay.
double zoom_in(double zoom);
double zoom_out(double zoom);

}  // namespace browsing
