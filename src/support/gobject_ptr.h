#pragma once
// RAII for GLib/GObject resources.
//  - GRef<T>: an owning reference to a GObject-derived instance. `adopt` takes over a
//    transfer-full result; `ref` takes a new reference (sinking a floating one).
//  - GWeak<T>: a weak reference, safe to hold from any thread; get() is the object while it
//    lives, with a reference of its own.
//  - GUnique<T>: a unique_ptr with the right free function for plain GLib types.
//  - out(ptr): a T** for GLib out-parameters such as GError**.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace support {

template <class T>
class GRef {
 public:
  GRef() = default;
  GRef(const GRef& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRef() {
    if (ptr_) g_object_unref(ptr_);
  }

  static GRef adopt(T* ptr) {
    GRef r;
    r.ptr_ = ptr;
    return r;
  }
  static GRef ref(T* ptr) {
    GRef r;
    r.ptr_ = ptr ? static_cast<T*>(g_object_ref_sink(ptr)) : nullptr;
    return r;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  T* release() { return std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

template <class T>
class GWeak {
 public:
  explicit GWeak(T* ptr) { g_weak_ref_init(&ref_, ptr); }
  ~GWeak() { g_weak_ref_clear(&ref_); }
  GWeak(const GWeak&) = delete;
  GWeak& operator=(const GWeak&) = delete;

  GRef<T> get() const { return GRef<T>::adopt(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  mutable GWeakRef ref_;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GMainContextDeleter {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct GMainLoopDeleter {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct GStrvDeleter {
  void operator()(gchar** v) const { g_strfreev(v); }
};

using GChars = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextDeleter>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;
using GStrv = std::unique_ptr<gchar*, GStrvDeleter>;

// Out-parameter adaptor: `g_foo(..., out(error))` fills a GErrorPtr.
template <class T, class D>
class OutPtr {
 public:
  explicit OutPtr(std::unique_ptr<T, D>& target) : target_(target) {}
  ~OutPtr() { target_.reset(raw_); }
  operator T**() { return &raw_; }

 private:
  std::unique_ptr<T, D>& target_;
  T* raw_ = nullptr;
};

template <class T, class D>
OutPtr<T, D> out(std::unique_ptr<T, D>& target) {
  return OutPtr<T, D>(target);
}

}  // namespace support
