/*
 * Checks the Base64 codec both ways: short byte strings must come back unchanged from encoding and
 * decoding, and malformed texts must fail with an exact message.
 */
#include "support/base64.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Base64, EveryByteStringHasExactlyOneText) {
  // The lengths cover each padding case. The last string is given its length, 3, because its
  // leading zero byte would otherwise end it.
  for (const std::string& bytes :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    const auto text = support::base64::encode(bytes);
    auto back = support::base64::decode(text);
    ASSERT_TRUE(back) << text << ": " << back.error().message;
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(support::base64::encode("foob"), "Zm9vYg==");
}

TEST(Base64, RejectsAnythingButStrictPaddedText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Messages give the symbol's decimal code: in "Zh==", h is 104 and stands for 100001, whose low
  // four bits should be zero.
  const Case cases[] = {
      {"Zg=", "Invalid input length."},                // padding missing
      {"Zg", "Invalid input length."},                 // no padding at all
      {"Zh==", "Invalid last symbol 104, offset 1."},  // stray bits in the last character
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9v\nZg==", "Invalid byte 10, offset 4."},  // line break
      {" Zg==", "Invalid byte 32, offset 0."},       // blank
      {"Z===", "Invalid byte 61, offset 1."},        // too much padding
      {"Zg==Zg==", "Invalid byte 61, offset 2."},    // padding inside
      {"Zm9v-_==", "Invalid byte 45, offset 4."},    // URL-safe alphabet
  };
  for (const auto& c : cases) {
    auto decoded = support::base64::decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().message, c.message) << c.text;
  }
}

}  // namespace
