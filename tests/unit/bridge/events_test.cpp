// The event registry (core and page listeners together), event names and targets.
#include "shell/events.h"
#include "bridge/event_args.h"
#include "bridge/event_commands.h"

#include <gtest/gtest.h>

namespace wick {
namespace {

using K = EventTarget::Kind;

// Checks which listeners an event reaches and in what form. The registry tests fill an Events
// object with core callbacks and page listeners, emit, and compare what the callbacks and the page
// sink received. Core and page listeners draw ids from one counter that starts at 0, so expected
// ids follow the order of registration. The later tests cover the bridge side: which event names
// are valid, how a target is read from JSON, and the script that delivers an event to a page.
TEST(EventAddressing, EmitToTargetReachesTheRightListeners) {
  const EventTarget listeners[] = {{K::Any, ""},         {K::App, ""},          {K::AnyLabel, "main"},
                                   {K::Window, "main"},  {K::Webview, "main"},  {K::WebviewWindow, "main"},
                                   {K::Window, "other"}, {K::AnyLabel, "other"}};
  struct Case {
    EventTarget to;
    std::vector<int> reached;  // indexes into `listeners`
  };
  // Emitting to Any reaches everyone. A labelled target reaches listeners of its own kind and
  // AnyLabel listeners with the same label, while AnyLabel reaches every kind with that label. So
  // Window "main" reaches 2 and 3, but not the Any listener at 0 or the WebviewWindow one at 5.
  const Case cases[] = {
      {{K::Any, ""}, {0, 1, 2, 3, 4, 5, 6, 7}}, {{K::App, ""}, {1}},
      {{K::AnyLabel, "main"}, {2, 3, 4, 5}},    {{K::Window, "main"}, {2, 3}},
      {{K::Webview, "main"}, {2, 4}},           {{K::WebviewWindow, "main"}, {2, 5}},
      {{K::Window, "other"}, {6, 7}},
  };
  for (const auto& c : cases) {
    Events events;
    std::vector<int> reached;
    // Listeners report their index, so comparing the vectors checks the order of the calls as well
    // as who was called.
    for (int i = 0; i < static_cast<int>(std::size(listeners)); ++i)
      events.listen("e", listeners[i], [&reached, i](const Event&) { reached.push_back(i); });
    events.emit_to(c.to, "e", nullptr);
    EXPECT_EQ(reached, c.reached) << static_cast<int>(c.to.kind) << " " << c.to.label;
  }
}

TEST(Events, CoreAndPageListenersShareOneRegistry) {
  Events events;
  std::vector<std::tuple<std::string, std::string, std::string, std::vector<std::uint32_t>>> delivered;
  // Page listeners have no callback of their own: the sink is called once per webview, with the
  // ids of all its matching listeners.
  events.set_page_sink(
      [&](const std::string& webview, std::string_view name, const std::string& payload,
          const std::vector<std::uint32_t>& ids) { delivered.emplace_back(webview, name, payload, ids); });
  std::vector<Event> core;
  EXPECT_EQ(events.listen("e", {}, [&](const Event& e) { core.push_back(e); }), 0u);  // the first id of a run
  // A page listener's id is drawn first and then passed in. Here "main" gets 1, "other" 2 and the
  // unrelated listener 3.
  const auto page_id = events.next_id();
  EXPECT_EQ(page_id, 1u);
  events.add_page_listener("main", "e", page_id, {K::Window, "main"});
  events.add_page_listener("other", "e", events.next_id(), {K::App, ""});
  events.add_page_listener("main", "unrelated", events.next_id(), {});

  // A plain emit ignores targets, so the Window and App listeners both get it; only the name
  // filters, which leaves out "unrelated". Core and page listeners receive the same JSON text.
  events.emit("e", {{"n", 1}});
  ASSERT_EQ(core.size(), 1u);
  EXPECT_EQ(core[0].payload, R"({"n":1})");
  EXPECT_EQ(core[0].id, 0u);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], std::make_tuple("main", "e", R"({"n":1})", std::vector<std::uint32_t>{1}));
  EXPECT_EQ(delivered[1], std::make_tuple("other", "e", R"({"n":1})", std::vector<std::uint32_t>{2}));

  delivered.clear();
  events.emit_to({K::App, ""}, "e", nullptr);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(std::get<0>(delivered[0]), "other");

  // The second removal finds nothing and says so with false.
  EXPECT_TRUE(events.remove_page_listener("main", "e", page_id));
  EXPECT_FALSE(events.remove_page_listener("main", "e", page_id));
  // Removes by webview, whatever the event name. "main" still has its "unrelated" listener, but
  // the next emit uses another name, so nothing is delivered.
  events.remove_page_listeners("other");
  delivered.clear();
  events.emit("e", nullptr);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(core.size(), 2u);  // the emit to App reached no core listener
}

// A window's own event reaches AnyLabel, Window and WebviewWindow listeners with its label, ids 0
// to 2, each once. That is wider than emit_to a Window target, which leaves WebviewWindow out, and
// it still skips Webview, Any and other windows.
TEST(Events, WindowEventsReachTheWindowsListenersOnce) {
  Events events;
  std::vector<std::uint32_t> ids;
  events.set_page_sink([&](const std::string&, std::string_view, const std::string&,
                           const std::vector<std::uint32_t>& got) { ids.insert(ids.end(), got.begin(), got.end()); });
  for (const EventTarget& target : std::vector<EventTarget>{{K::AnyLabel, "main"},
                                                            {K::Window, "main"},
                                                            {K::WebviewWindow, "main"},
                                                            {K::Webview, "main"},
                                                            {K::Any, ""},
                                                            {K::Window, "other"}})
    events.add_page_listener("main", std::string(window_events::kResize), events.next_id(), target);
  events.emit_window_event({.kind = WindowEvent::Kind::resized, .label = "main", .size = {1, 2}});
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(Events, TypedWindowListenersGetTheWindowsEventsAsValuesAndPagesTheSameAsJson) {
  Events events;
  std::vector<WindowEvent> typed;
  std::string page_payload;
  events.set_page_sink([&](const std::string&, std::string_view, const std::string& payload,
                           const std::vector<std::uint32_t>&) { page_payload = payload; });
  events.add_page_listener("main", std::string(window_events::kMove), events.next_id(), {K::Window, "main"});
  // Typed listeners get the WindowEvent itself rather than JSON, and the returned id works with
  // the ordinary unlisten. The listener on "other" shares the same vector, so a stray delivery
  // would show up as a second entry.
  const auto id = events.listen_window("main", [&](const WindowEvent& event) { typed.push_back(event); });
  events.listen_window("other", [&](const WindowEvent& event) { typed.push_back(event); });
  events.emit_window_event({.kind = WindowEvent::Kind::moved, .label = "main", .position = {-5, 7}});
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].kind, WindowEvent::Kind::moved);
  EXPECT_EQ(typed[0].position.x, -5);
  EXPECT_EQ(typed[0].position.y, 7);
  EXPECT_EQ(page_payload, R"({"x":-5,"y":7})");
  events.unlisten(id);
  events.emit_window_event({.kind = WindowEvent::Kind::moved, .label = "main", .position = {1, 1}});
  EXPECT_EQ(typed.size(), 1u);
}

// Only a close-requested listener aimed at this window as Window or WebviewWindow holds back the
// close. An AnyLabel listener does not, although it does receive window events. The listening
// webview is called "view" and the window "main", so it is the target that decides, not where the
// listener lives.
TEST(Events, ClosePreventionFollowsWindowTargetedListeners) {
  struct Case {
    EventTarget target;
    std::string event;
    bool prevented;
  };
  const Case cases[] = {
      {{K::Window, "main"}, std::string(window_events::kCloseRequested), true},
      {{K::WebviewWindow, "main"}, std::string(window_events::kCloseRequested), true},
      {{K::AnyLabel, "main"}, std::string(window_events::kCloseRequested), false},
      {{K::Any, ""}, std::string(window_events::kCloseRequested), false},
      {{K::Window, "other"}, std::string(window_events::kCloseRequested), false},
      {{K::Window, "main"}, std::string(window_events::kResize), false},
  };
  for (const auto& c : cases) {
    Events events;
    events.add_page_listener("view", c.event, events.next_id(), c.target);
    EXPECT_EQ(events.close_is_prevented("main"), c.prevented) << c.target.label << " " << c.event;
    // Once the page's listeners are gone they must no longer keep the window open.
    events.remove_page_listeners("view");
    EXPECT_FALSE(events.close_is_prevented("main"));
  }
}

// Letters and digits of any script pass, as do the empty name and the marks - / : _ seen here.
// Space, dot, quote and currency sign are refused, and so are bytes that do not form UTF-8.
TEST(EventName, Validation) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},          {"wick://close-requested", true},
      {"a_b/c:d-1", true}, {"\xC3\xA9v\xC3\xA9nement", true},  // letters beyond ASCII
      {"\xD9\xA3", true},                                      // ARABIC-INDIC DIGIT THREE
      {"a b", false},      {"a.b", false},
      {"a'b", false},      {"\xE2\x82\xAC", false},  // EURO SIGN
      {"\xFF", false},                               // not UTF-8
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(bridge::is_valid_event_name(name), valid) << name;
}

TEST(EventTargetDecoding, KindsAndFailures) {
  auto decode = [](const char* text) { return JsonDecoder<EventTarget>::decode(nlohmann::json::parse(text)); };
  auto any = decode(R"({"kind":"Any","label":"ignored"})");
  ASSERT_TRUE(any);
  EXPECT_EQ(any->kind, K::Any);
  auto window = decode(R"({"kind":"WebviewWindow","label":"main"})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->kind, K::WebviewWindow);
  EXPECT_EQ(window->label, "main");

  // The kind is judged before the label: {"kind":"Everything"} has no label either, yet the error
  // is about the kind.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"kind":"Everything"})",
       "unknown variant `Everything`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
      {R"({"kind":"Window"})", "missing field `label`"},
      {R"({"label":"main"})", "missing field `kind`"},
      {R"({"kind":"Window","label":3})", "invalid type: integer `3`, expected a string"},
      {R"("Any")", "invalid type: string \"Any\", expected internally tagged enum EventTarget"},
  };
  for (const auto& [text, message] : failures) {
    auto target = decode(text);
    ASSERT_FALSE(target) << text;
    EXPECT_EQ(target.error().message, message);
  }
}

TEST(EventDelivery, ScriptQuotesTheName) {
  EXPECT_EQ(bridge::event_delivery_script("a'b\\", "null", {1, 2}),
            "(function () { const deliver = window['__internal_unstable_listeners_function_id__']; "
            "if (deliver) deliver({event: 'a\\'b\\\\', payload: null}, [1,2]) })()");
}

}  // namespace
}  // namespace wick
