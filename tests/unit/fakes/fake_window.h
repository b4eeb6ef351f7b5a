#pragma once
// The one fake of the test suite: a window that records what it was asked to do.
#include "shell/window.h"
#include "support/url/url.h"

#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class FakeWindow : public wick::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  support::Result<> navigate(const url::Url& url) override { return record("navigate " + url.href()); }
  support::Result<> show() override { return record("show"); }
  support::Result<> set_focus() override { return record("focus"); }
  void eval(std::string script) override { (void)record("eval " + script); }

  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

 private:
  support::Result<> record(std::string call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
    return {};
  }

  std::string label_;
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

}  // namespace fakes
