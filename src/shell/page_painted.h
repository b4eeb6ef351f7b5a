#pragma once
// The web process tells a view that the main frame's new document has been parsed and its
// first frame drawn: a user message of this name, without parameters. The bridge's
// web-process extension sends it for every document of a main frame; until it comes, the
// window keeps showing what covers the view at start.
namespace wick {

inline constexpr char kPagePaintedMessage[] = "wick-page-painted";

}  // namespace wick
