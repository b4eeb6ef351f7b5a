#include "context/content/content.h"

#include "support/embedded.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

SUPPORT_DECLARE_EMBEDDED(vantle_index_html_br)

namespace context {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> lookup_content(std::string_view key) {
  // Built on first use: the symbols' addresses are only known once the program is linked.
  static const std::array table = {
      std::pair{std::string_view("/index.html"), SUPPORT_EMBEDDED_SPAN(vantle_index_html_br)},
  };
  for (const auto& [entry_key, bytes] : table)
    if (entry_key == key) return decompress(bytes);
  return std::nullopt;
}

std::optional<std::string> decompress(std::span<const std::byte> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  std::string out;
  std::array<std::uint8_t, 4096> chunk;
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was given at once, so needing more means truncated; bytes left over after
    // the end of the stream mean it was not one Brotli stream.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return out;
    return std::nullopt;
  }
}

}  // namespace context
