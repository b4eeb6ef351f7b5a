#include "context/content/content.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace context {
namespace {

std::vector<std::byte> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::byte> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(ContentTable, ServesTheLoadingPageAsWritten) {
  std::ifstream source(INDEX_PAGE_PATH, std::ios::binary);
  ASSERT_TRUE(source);
  const std::string expected{std::istreambuf_iterator<char>(source), {}};
  EXPECT_EQ(lookup_content("/index.html"), expected);
  for (std::string_view key : {"index.html", "/", "", "/index", "/INDEX.HTML", "/index.html/"})
    EXPECT_EQ(lookup_content(key), std::nullopt) << key;
}

TEST(ContentTable, DecompressesOnlyWholeValidStreams) {
  // Larger than one output chunk, so the decoder has to ask for more room.
  const std::string text(20000, 'v');
  const auto stream = compress(text);
  EXPECT_EQ(decompress(stream), text);
  EXPECT_EQ(decompress(compress("")), "");

  const std::span whole(stream);
  auto with_tail = stream;
  with_tail.push_back(std::byte{0});
  const std::vector<std::byte> garbage = {std::byte{0xde}, std::byte{0xad}, std::byte{0xbe}, std::byte{0xef}};
  EXPECT_EQ(decompress({}), std::nullopt);
  EXPECT_EQ(decompress(garbage), std::nullopt);
  EXPECT_EQ(decompress(whole.first(whole.size() - 1)), std::nullopt);  // truncated
  EXPECT_EQ(decompress(with_tail), std::nullopt);                      // trailing bytes
}

}  // namespace
}  // namespace context
