// A command call: the typed argument reader, its failure texts and channel arguments.
#include "shell/call.h"

#include "shell/channel.h"

#include <gtest/gtest.h>

namespace wick {
namespace {

// The command name "open" is fixed here because every failure text quotes it. The body is taken by
// value and moved in, so a test can pass either a JSON value or raw Bytes.
Request request_with(Body body) { return Request{"open", std::move(body), {}, {"main", "main"}, nullptr, nullptr}; }

TEST(Call, ReadsTypedValues) {
  // The inner {"a", "b"} becomes an array and not an object, since its elements are plain strings
  // and not key/value pairs. "ratio" is stored as the integer 1 on purpose: reading it as a double
  // must give 1.0.
  const auto request = request_with(nlohmann::json{
      {"path", "/tmp"}, {"rid", 7}, {"flag", true}, {"ratio", 1}, {"list", {"a", "b"}}, {"none", nullptr}});
  const Call args(request);
  EXPECT_EQ(args.required<std::string>("path").value(), "/tmp");
  EXPECT_EQ(args.required<std::uint32_t>("rid").value(), 7u);
  EXPECT_EQ(args.required<bool>("flag").value(), true);
  EXPECT_EQ(args.required<double>("ratio").value(), 1.0);
  EXPECT_EQ(args.required<std::vector<std::string>>("list").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(args.optional<std::string>("path").value(), "/tmp");
  // There are two layers here: value() says that the read succeeded, and the optional inside it is
  // empty. A null and an absent key give the same result.
  EXPECT_EQ(args.optional<std::string>("none").value(), std::nullopt);
  EXPECT_EQ(args.optional<std::string>("absent").value(), std::nullopt);
}

TEST(Call, FailureTexts) {
  const auto request = request_with(nlohmann::json{{"int", 5},
                                                   {"neg", -1},
                                                   {"big", 4294967296ull},
                                                   {"str", "x"},
                                                   {"float", 1.0},
                                                   {"half", 1.5},
                                                   {"obj", nlohmann::json::object()},
                                                   {"arr", {1}},
                                                   {"null", nullptr},
                                                   {"bool", false}});
  const Call args(request);
  // Generic because each required<T> or optional<T> returns a different result type. A read that
  // succeeds by mistake gives "<ok>", so the comparison fails with a readable text and error() is
  // not called on a success.
  auto error_of = [](const auto& result) { return result ? std::string("<ok>") : result.error().message; };
  EXPECT_EQ(error_of(args.required<std::string>("int")),
            "invalid args `int` for command `open`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_of(args.required<std::uint32_t>("str")),
            "invalid args `str` for command `open`: invalid type: string \"x\", expected u32");
  // A number of the right kind but out of range is an "invalid value", while a wrong kind, such as
  // the string above, is an "invalid type".
  EXPECT_EQ(error_of(args.required<std::uint32_t>("neg")),
            "invalid args `neg` for command `open`: invalid value: integer `-1`, expected u32");
  // 4294967296 is 2^32, one more than a u32 can hold, so it must be refused and not wrap round to
  // 0.
  EXPECT_EQ(error_of(args.required<std::uint32_t>("big")),
            "invalid args `big` for command `open`: invalid value: integer `4294967296`, expected u32");
  // A float is refused for an integer even when it is whole, although an integer is accepted for a
  // double. The text keeps the ".0" so that the two kinds can be told apart.
  EXPECT_EQ(error_of(args.required<std::int64_t>("float")),
            "invalid args `float` for command `open`: invalid type: floating point `1.0`, expected i64");
  EXPECT_EQ(error_of(args.required<bool>("half")),
            "invalid args `half` for command `open`: invalid type: floating point `1.5`, expected a boolean");
  EXPECT_EQ(error_of(args.required<std::string>("obj")),
            "invalid args `obj` for command `open`: invalid type: map, expected a string");
  EXPECT_EQ(error_of(args.required<std::string>("arr")),
            "invalid args `arr` for command `open`: invalid type: sequence, expected a string");
  // For a required argument, a key that is present but null is a type error. The missing key text
  // is kept for a key that is not there, as with "gone" below.
  EXPECT_EQ(error_of(args.required<std::string>("null")),
            "invalid args `null` for command `open`: invalid type: null, expected a string");
  EXPECT_EQ(error_of(args.required<std::vector<std::string>>("bool")),
            "invalid args `bool` for command `open`: invalid type: boolean `false`, expected a sequence");
  // Optional forgives only null or absence: a value of the wrong type fails with the same text as
  // a required one.
  EXPECT_EQ(error_of(args.optional<std::string>("int")),
            "invalid args `int` for command `open`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_of(args.required<std::string>("gone")),
            "invalid args `gone` for command `open`: command open missing required key gone");
}

TEST(Call, BodiesThatAreNotObjects) {
  // An empty JSON body reads as null: a required argument is then missing.
  for (const auto& body : {nlohmann::json(nullptr), nlohmann::json::array({1})}) {
    const auto request = request_with(body);
    auto path = Call(request).required<std::string>("path");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message, "invalid args `path` for command `open`: command open missing required key path");
    EXPECT_EQ(Call(request).optional<std::string>("path").value(), std::nullopt);
  }
  const auto bytes = request_with(Bytes{1, 2});
  // With a bytes payload even an optional read fails, unlike the non-object JSON above, where it
  // gives nullopt. The list holds its own two error objects, so they outlive the temporary results
  // they came from.
  for (const auto& error :
       {Call(bytes).required<std::string>("path").error(), Call(bytes).optional<std::string>("path").error()})
    EXPECT_EQ(error.message,
              "invalid args `path` for command `open`: command open expected a value for key path but the IPC call "
              "used a bytes payload");
}

TEST(ChannelString, Forms) {
  // A number means that the text must parse to that id, a string is the expected error. A wrong
  // prefix, including one in lower case, is an "invalid channel string"; a right prefix with a bad
  // number is an "invalid channel ID". One leading plus is allowed, and 4294967295 is the largest
  // id.
  const std::pair<std::string, std::variant<std::uint32_t, std::string>> cases[] = {
      {"__CHANNEL__:42", 42u},
      {"__CHANNEL__:+42", 42u},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:", "invalid channel ID"},
      {"__CHANNEL__:-1", "invalid channel ID"},
      {"__CHANNEL__:4294967296", "invalid channel ID"},
      {"__CHANNEL__:1x", "invalid channel ID"},
      {"__CHANNEL__:++1", "invalid channel ID"},
      {"__channel__:1", "invalid channel string"},
      {"42", "invalid channel string"},
  };
  for (const auto& [text, expected] : cases) {
    auto id = parse_channel_string(text);
    if (const auto* number = std::get_if<std::uint32_t>(&expected)) {
      ASSERT_TRUE(id) << text;
      EXPECT_EQ(*id, *number);
    } else {
      ASSERT_FALSE(id) << text;
      EXPECT_EQ(id.error().message, std::get<std::string>(expected));
    }
  }
}

// Keeps what channels deliver, in order of arrival, as channel id, message index and payload, so a
// test can check the numbering.
class RecordingSink : public ChannelSink {
 public:
  void deliver(std::uint32_t channel_id, std::uint32_t index, Payload message) override {
    seen.emplace_back(channel_id, index, std::move(message));
  }
  std::vector<std::tuple<std::uint32_t, std::uint32_t, Payload>> seen;
};

TEST(Call, ChannelArgumentsNumberTheirMessages) {
  auto sink = std::make_shared<RecordingSink>();
  auto request = request_with(nlohmann::json{{"onEvent", "__CHANNEL__:9"}, {"bad", "__CHANNEL__:x"}});
  // The test keeps its own share of the sink, so it can read what was seen after the channels have
  // sent.
  request.channels = sink;
  auto channel = Call(request).channel("onEvent");
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->id(), 9u);
  const Channel copy = *channel;  // copies share the numbering
  channel->send({{"event", "Started"}});
  // Sent through the copy, yet it must get index 1, following the original's index 0. A counter
  // held by each copy would give 0 twice.
  copy.send_bytes({1});
  ASSERT_EQ(sink->seen.size(), 2u);
  EXPECT_EQ(sink->seen[0], std::make_tuple(9u, 0u, Payload(Json{{"event", "Started"}})));
  EXPECT_EQ(sink->seen[1], std::make_tuple(9u, 1u, Payload(Bytes{1})));
  // The prefix is right but "x" is no number, so the parser's own text appears behind the usual
  // argument and command prefix.
  EXPECT_EQ(Call(request).channel("bad").error().message, "invalid args `bad` for command `open`: invalid channel ID");
}

}  // namespace
}  // namespace wick
