// The script-message transport without the engine: reading a posted message, and the
// scripts that deliver answers.
#include "bridge/message_request.h"

#include <gtest/gtest.h>

namespace wick::bridge {
namespace {

// Checks both ends of the message transport as plain text. parse_message turns a posted JSON text,
// plus the origin handed in beside it, into an InvokeRequest or an error naming the fault;
// answer_script turns an Answer into the JavaScript that runs the page's callback. Header names
// come out in lower case, and a numeric header value such as 5 becomes the string "5".
TEST(MessageRequest, ReadsTheCall) {
  auto request = parse_message(R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{"a":[1]},
      "options":{"headers":{"Wick-Channel-Id":"7","X-Number":5}},"__WICK_INVOKE_KEY__":"k"})",
                               "https://app.example/page");
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->command, "plugin:app|version");
  EXPECT_EQ(request->callback, 1u);
  EXPECT_EQ(request->error, 2u);
  EXPECT_EQ(request->invoke_key, "k");
  EXPECT_EQ(request->origin, "https://app.example/page");
  EXPECT_EQ(std::get<nlohmann::json>(request->body), (nlohmann::json{{"a", {1}}}));
  EXPECT_EQ(request->headers.at("wick-channel-id"), "7");
  EXPECT_EQ(request->headers.at("x-number"), "5");
}

// A number outside the range is an "invalid value", while a string in its place is an "invalid
// type", even if it holds digits. Only the payload may be left out, as the next test shows.
TEST(MessageRequest, FailuresNameTheProblem) {
  const std::pair<std::string, std::string> cases[] = {
      {"{",
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; expected "
       "string literal"},
      {"[]", "invalid type: sequence, expected struct Message"},
      {R"({"callback":1,"error":2,"__WICK_INVOKE_KEY__":"k"})", "missing field `cmd`"},
      {R"({"cmd":"c","callback":-1,"error":2,"__WICK_INVOKE_KEY__":"k"})", "invalid value: integer `-1`, expected u32"},
      {R"({"cmd":"c","callback":1,"error":"2","__WICK_INVOKE_KEY__":"k"})", "invalid type: string \"2\", expected u32"},
      {R"({"cmd":"c","callback":1,"error":2})", "missing field `__WICK_INVOKE_KEY__`"},
  };
  for (const auto& [text, message] : cases) {
    auto request = parse_message(text, "wick://localhost/");
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error().message, message);
  }
}

// The empty origin is accepted here: reading a message does not judge where it came from.
TEST(MessageRequest, MissingPayloadIsNull) {
  auto request = parse_message(R"({"cmd":"c","callback":1,"error":2,"__WICK_INVOKE_KEY__":"k"})", "");
  ASSERT_TRUE(request);
  EXPECT_TRUE(std::get<nlohmann::json>(request->body).is_null());
}

// A success runs the first callback id, a failure the second. Bytes reach the page as an
// ArrayBuffer, built from a list of numbers.
TEST(AnswerScript, PicksTheCallbackAndTheValueForm) {
  EXPECT_EQ(answer_script(1, 2, {true, Json{{"a", "b"}}}), R"(window.__WICK_INTERNALS__.runCallback(1, {"a":"b"}))");
  EXPECT_EQ(answer_script(1, 2, {false, Json("no")}), R"(window.__WICK_INTERNALS__.runCallback(2, "no"))");
  EXPECT_EQ(answer_script(1, 2, {true, Bytes{1, 2, 255}}),
            "window.__WICK_INTERNALS__.runCallback(1, new Uint8Array([1,2,255]).buffer)");
}

TEST(AnswerScript, LongObjectsAndArraysGoThroughJsonParse) {
  // 10240 bytes of JSON text is still a literal; one more and it is parsed from a string.
  auto array_of_length = [](std::size_t bytes) {
    // Brackets and quotes take 4 bytes, so 10240 asks for 10236 letters and the serialized text is
    // exactly 10240 long.
    return Json::array({std::string(bytes - 4, 'x')});  // ["xx..."]
  };
  const auto at_limit = answer_script(1, 2, {true, array_of_length(10240)});
  EXPECT_TRUE(at_limit.find("runCallback(1, [\"xxx") != std::string::npos);
  // The JSON text becomes a JavaScript string of its own here, so its inner quotes turn up escaped
  // in the script.
  const auto over = answer_script(1, 2, {true, array_of_length(10241)});
  EXPECT_TRUE(over.starts_with(R"(window.__WICK_INTERNALS__.runCallback(1, JSON.parse("[\"xxx)")) << over.substr(0, 60);
  // A long string is not an object or array: it stays a literal.
  const auto text = answer_script(1, 2, {true, Json(std::string(20000, 'y'))});
  EXPECT_TRUE(text.starts_with("window.__WICK_INTERNALS__.runCallback(1, \"yyy"));
}

}  // namespace
}  // namespace wick::bridge
