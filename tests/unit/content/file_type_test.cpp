#include "context/content/file_type.h"
#include "context/content/content.h"

#include <gtest/gtest.h>

#include <string>

namespace context {
namespace {

using namespace std::literals;

TEST(FileType, RecognisesSignatures) {
  std::string tar(262, '\0');
  tar.replace(257, 5, "ustar");
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/x-wav"},
      {"XXXX\x24\0\0\0WEBPVP8 "s, std::nullopt},  // the kind only counts inside RIFF
      {"\0\0\x01\0\x01\0"s, "image/vnd.microsoft.icon"},
      {"%PDF-1.7\n"s, "application/pdf"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"\x1f\x8b\x08\0"s, "application/gzip"},
      {"\0asm\x01\0\0\0"s, "application/wasm"},
      {"wOF2\0\x01\0\0"s, "font/woff2"},
      {"\0\0\0\x1c"
       "ftypavif"s,
       "image/avif"},
      {"\0\0\0\x18"
       "ftypmp42"s,
       "video/mp4"},
      {tar, "application/x-tar"},
      {"\x89PN"s, std::nullopt},  // too short for its signature
      {""s, std::nullopt},
      {"just some text"s, std::nullopt},
      {"{\"json\": true}"s, std::nullopt},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(sniff_content_type(bytes), type) << bytes;
}

TEST(FileType, RecognisesHtmlByItsLeadingTag) {
  const std::pair<std::string_view, bool> cases[] = {
      {"<!DOCTYPE html>\n<html>", true},
      {"<!doctype HTML>", true},
      {" \t\r\n<html lang=\"en\">", true},
      {"<HEAD>", true},
      {"<p>Hello", true},
      {"<a href=x>", true},
      {"<!-- comment -->", true},
      {"<html", false},  // the tag has to end
      {"<htmlx>", false},
      {"<abbr>", false},
      {"<svg xmlns=\"x\">", false},
      {"text <html>", false},
  };
  for (const auto& [text, html] : cases)
    EXPECT_EQ(sniff_content_type(text), html ? std::optional("text/html"sv) : std::nullopt) << text;
  EXPECT_EQ(sniff_content_type("<?xml version=\"1.0\"?>"), "text/xml");
  EXPECT_EQ(sniff_content_type(lookup_content("/index.html").value_or("")), "text/html");
}

}  // namespace
}  // namespace context
