#pragma once
// Finding text in a view's page: a bar at the top right of the window with the words to find,
// how many matches the page has ("No matches" when none), and buttons for the previous and
// next match. Enter and Shift+Enter (and F3, Shift+F3 from anywhere in the window) go to the
// next and previous match; Escape closes the bar, clears the highlight and gives the focus
// back to the page. Built on the engine's find controller. UI thread only.
#include "support/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace browsing {

class FindBar : public std::enable_shared_from_this<FindBar> {
 public:
  // Nothing is made until the bar is first opened. The widgets' and the engine's signals hold
  // the bar weakly.
  explicit FindBar(WebKitWebView* view) : view_(view) {}
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shows the bar with the focus in its words, selected, so typing replaces them.
  void open();
  void close();
  bool is_open() const;
  // The next (previous) match of the words in the bar; opens the bar when it is not open.
  void find_next(bool backwards);

 private:
  void make();
  void search(const std::string& text);
  void show_count(guint matches);

  WebKitWebView* view_;                     // the bar goes with the view's pipeline, before the view
  WebKitFindController* finder_ = nullptr;  // the view's
  support::GRef<GtkWidget> revealer_;
  GtkWidget* entry_ = nullptr;
  GtkWidget* count_ = nullptr;
};

}  // namespace browsing
