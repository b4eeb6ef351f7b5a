// The invoke key and the Z85 encoding it is written in.
#include "bridge/invoke_key.h"
#include "support/z85.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Checks that Z85 turns every 4 bytes into 5 characters, so the 8 bytes here give the 10 of
// "HelloWorld", and that invoke keys are written in its alphabet. Input of 3 bytes is an error,
// not padded.
TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(support::z85::encode(std::as_bytes(std::span(bytes))).value(), "HelloWorld");
  EXPECT_EQ(support::z85::encode({}).value(), "");
  const std::array<std::byte, 3> odd{};
  EXPECT_EQ(support::z85::encode(odd).error().message, "Z85 input length must be a multiple of 4");
}

// Twenty characters stand for 16 bytes; two keys in a row must differ.
TEST(InvokeKey, TwentyZ85CharactersFreshEachTime) {
  const auto key = wick::bridge::make_invoke_key();
  EXPECT_EQ(key.size(), 20u);
  EXPECT_EQ(
      key.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"),
      std::string::npos);
  EXPECT_NE(key, wick::bridge::make_invoke_key());
}

}  // namespace
