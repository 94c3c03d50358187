#pragma once
// Owning holders for GLib and GObject references, so no code path forgets an unref.
#include <glib-object.h>

#include <utility>

namespace vo::gtk {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes ownership of a reference the caller already holds.
    explicit GObjectPtr(T* p) : p_(p) {}
    GObjectPtr(const GObjectPtr& o) : p_(o.p_) {
        if (p_) g_object_ref(p_);
    }
    GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GObjectPtr() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A GError that frees itself. Not copyable: a copy would free the same error twice.
struct GErrorHolder {
    GError* e = nullptr;
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() {
        if (e) g_error_free(e);
    }
    GError** out() { return &e; }
    const char* message() const { return e ? e->message : "unknown error"; }
};

// A g_malloc'ed string that frees itself. Not copyable: a copy would free the same text twice.
struct GCharHolder {
    gchar* s = nullptr;
    GCharHolder() = default;
    explicit GCharHolder(gchar* owned) : s(owned) {}
    GCharHolder(const GCharHolder&) = delete;
    GCharHolder& operator=(const GCharHolder&) = delete;
    ~GCharHolder() { g_free(s); }
};

}  // namespace vo::gtk
