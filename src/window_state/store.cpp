#include "window_state/store.h"

#include "shell/ui_thread.h"
#include "support/atomic_file.h"
#include "support/bounded_file.h"
#include "window_state/geometry.h"
#include "window_state/state_file.h"

#include <system_error>

namespace window_state {
namespace {

class RestoreHold {
 public:
  explicit RestoreHold(std::binary_semaphore& guard) : guard_(guard) { guard_.acquire(); }
  RestoreHold(const RestoreHold&) = delete;
  RestoreHold& operator=(const RestoreHold&) = delete;
  ~RestoreHold() { guard_.release(); }

 private:
  std::binary_semaphore& guard_;
};

// Sets `target` from a query, or passes the query's error on.
template <class T, class U>
support::Result<> read_into(U& target, const support::Result<T>& value) {
  if (!value) return support::error_of(value);
  target = *value;
  return {};
}

// A failing query counts as "no".
bool yes(const support::Result<bool>& answer) { return answer.value_or(false); }

support::Result<> apply(wick::Window& window, const WindowState& state, StateFlags flags) {
  if (has(flags, kDecorations)) window.set_decorations(state.decorated);
  if (has(flags, kPosition) && window.position_is_known()) {
    auto monitors = window.available_monitors();
    if (!monitors) return support::error_of(monitors);
    // A maximized window is put where it was before the maximize, so un-maximizing it later
    // brings it back there.
    const wick::PhysicalPosition target =
        state.maximized ? wick::PhysicalPosition{state.prev_x, state.prev_y} : wick::PhysicalPosition{state.x, state.y};
    for (const auto& monitor : *monitors)
      if (intersects(monitor, {state.x, state.y}, {state.width, state.height})) window.set_outer_position(target);
  }
  if (has(flags, kSize)) window.set_inner_size({state.width, state.height});
  if (has(flags, kMaximized) && state.maximized) window.maximize();
  if (has(flags, kFullscreen)) window.set_fullscreen(state.fullscreen);
  return {};
}

// The window's size (unless it is 0×0: not laid out yet) and position. Where the desktop
// keeps the position to itself, the record keeps what it had: a position read there would be
// a made-up one, which a later session where it can be set would take for the user's.
support::Result<> read_place(const wick::Window& window, WindowState& state, StateFlags flags) {
  if (has(flags, kSize)) {
    auto size = window.inner_size();
    if (!size) return support::error_of(size);
    if (size->width > 0 && size->height > 0) {
      state.width = size->width;
      state.height = size->height;
    }
  }
  if (has(flags, kPosition) && window.position_is_known()) {
    auto position = window.outer_position();
    if (!position) return support::error_of(position);
    state.x = position->x;
    state.y = position->y;
  }
  return {};
}

// The window as it is, to be recorded when there is no usable record.
support::Result<WindowState> live_state(const wick::Window& window, StateFlags flags) {
  WindowState state;
  if (auto read = read_place(window, state, flags); !read) return support::error_of(read);
  if (has(flags, kMaximized))
    if (auto read = read_into(state.maximized, window.is_maximized()); !read) return support::error_of(read);
  if (has(flags, kVisible))
    if (auto read = read_into(state.visible, window.is_visible()); !read) return support::error_of(read);
  if (has(flags, kDecorations))
    if (auto read = read_into(state.decorated, window.is_decorated()); !read) return support::error_of(read);
  if (has(flags, kFullscreen))
    if (auto read = read_into(state.fullscreen, window.is_fullscreen()); !read) return support::error_of(read);
  return state;
}

}  // namespace

void Store::load(std::optional<std::filesystem::path> file) {
  Cache cache;
  if (file) cache = support::parse_bounded_file(*file, "window state", parse_state_file).value_or(Cache{});
  std::lock_guard guard(lock_);
  file_ = std::move(file);
  cache_ = std::move(cache);
}

support::Result<> Store::restore(wick::Window& window, StateFlags flags) {
  wick::ui::assert_ui_thread();
  RestoreHold hold(restore_guard_);
  std::lock_guard guard(lock_);
  bool show = true;
  auto record = cache_.find(window.label());
  if (record != cache_.end() && !record->second.is_unknown()) {
    if (auto applied = apply(window, record->second, flags); !applied) return applied;
    show = record->second.visible;
  } else {
    auto live = live_state(window, flags);
    if (!live) return support::error_of(live);
    cache_.insert_or_assign(window.label(), *live);
  }
  if (has(flags, kVisible) && show) {
    window.show();
    window.set_focus();
  }
  return {};
}

support::Result<Store::Snapshot> Store::capture_all(const wick::App& app, StateFlags flags) {
  wick::ui::assert_ui_thread();
  std::lock_guard guard(lock_);
  if (!file_) return support::fail("unknown path");
  for (auto& [label, state] : cache_)
    if (auto window = app.window(label))
      if (auto captured = capture(*window, state, flags); !captured) return support::error_of(captured);
  auto text = render_state_file(cache_);
  if (!text) return support::error_of(text);
  return Snapshot{++captured_, std::move(*text)};
}

support::Result<> Store::write(const Snapshot& snapshot) {
  std::filesystem::path file;
  {
    std::lock_guard guard(lock_);
    if (!file_) return support::fail("unknown path");
    file = *file_;
  }
  std::lock_guard writing(write_lock_);
  if (snapshot.number <= written_) return {};  // a later capture is on disk already
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return support::fail(error.message());
  if (auto written = support::write_file_atomically(file, snapshot.text); !written) return written;
  written_ = snapshot.number;
  return {};
}

support::Result<> Store::save(const wick::App& app, StateFlags flags) {
  auto snapshot = capture_all(app, flags);
  if (!snapshot) return support::error_of(snapshot);
  return write(*snapshot);
}

void Store::ensure_record(std::string_view label) {
  std::lock_guard guard(lock_);
  if (cache_.find(label) == cache_.end()) cache_.emplace(std::string(label), WindowState{});
}

bool Store::no_restore_running() {
  if (!restore_guard_.try_acquire()) return false;
  restore_guard_.release();
  return true;
}

void Store::on_resized(const wick::Window& window, wick::PhysicalSize size, StateFlags flags) {
  wick::ui::assert_ui_thread();
  if (!has(flags, kSize) || !no_restore_running()) return;
  const bool maximized = yes(window.is_maximized());
  if (yes(window.is_minimized()) || maximized) return;
  std::lock_guard guard(lock_);
  if (auto record = cache_.find(window.label()); record != cache_.end()) {
    record->second.width = size.width;
    record->second.height = size.height;
  }
}

void Store::on_moved(const wick::Window& window, wick::PhysicalPosition position, StateFlags flags) {
  wick::ui::assert_ui_thread();
  if (!has(flags, kPosition) || !no_restore_running() || yes(window.is_minimized()) || !window.position_is_known())
    return;
  const bool maximized = yes(window.is_maximized());
  std::lock_guard guard(lock_);
  auto record = cache_.find(window.label());
  if (record == cache_.end()) return;
  auto& state = record->second;
  // prev_x/prev_y keep the last position of the window while it was not maximized. The
  // window manager may report several moves on the way to a maximize (with a frame half
  // changed, one pixel off), so "the position before the last move" would land on one of
  // those instead of where the user had put the window.
  if (!maximized) {
    state.prev_x = position.x;
    state.prev_y = position.y;
  }
  state.x = position.x;
  state.y = position.y;
}

void Store::on_close_requested(const wick::Window& window, StateFlags flags) {
  wick::ui::assert_ui_thread();
  std::lock_guard guard(lock_);
  if (auto record = cache_.find(window.label()); record != cache_.end()) (void)capture(window, record->second, flags);
}

Cache Store::snapshot() const {
  std::lock_guard guard(lock_);
  return cache_;
}

support::Result<> capture(const wick::Window& window, WindowState& state, StateFlags flags) {
  bool maximized = false, minimized = false;
  if (has(flags, kSize | kPosition | kMaximized))
    if (auto read = read_into(maximized, window.is_maximized()); !read) return read;
  if (has(flags, kSize | kPosition))
    if (auto read = read_into(minimized, window.is_minimized()); !read) return read;
  if (has(flags, kMaximized)) state.maximized = maximized;
  if (has(flags, kFullscreen))
    if (auto read = read_into(state.fullscreen, window.is_fullscreen()); !read) return read;
  if (has(flags, kDecorations))
    if (auto read = read_into(state.decorated, window.is_decorated()); !read) return read;
  if (has(flags, kVisible))
    if (auto read = read_into(state.visible, window.is_visible()); !read) return read;
  // A maximized or minimized window keeps the place it had before.
  if (maximized || minimized) return {};
  return read_place(window, state, flags);
}

}  // namespace window_state
