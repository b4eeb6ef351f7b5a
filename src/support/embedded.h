#pragma once
// Bytes linked into the program by wick_embed() (cmake/Embed.cmake).
#include <cstddef>
#include <span>

#define SUPPORT_DECLARE_EMBEDDED(symbol)       \
  extern "C" const std::byte symbol##_begin[]; \
  extern "C" const std::byte symbol##_end[];

#define SUPPORT_EMBEDDED_SPAN(symbol) \
  std::span<const std::byte>(symbol##_begin, static_cast<std::size_t>(symbol##_end - symbol##_begin))
