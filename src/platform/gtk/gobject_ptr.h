#pragma once
// One owner type for every GLib reference the shell holds, so no code path forgets an unref or
// does one twice. Each kind of reference names the one function that gives it back; a holder
// moves but never copies (a copy would give the same reference back twice). Where GLib itself
// takes ownership (a destroy notify), that notify is the deleter and no holder is involved.
#include <glib-object.h>

#include <type_traits>
#include <utility>

namespace vo::gtk {

// Holds one reference of type T*, given back with Free when the holder lets go of it.
template <class T, auto Free>
class GOwned {
public:
    GOwned() = default;
    // Takes ownership of a reference the caller already holds (nothing for nullptr).
    explicit GOwned(T* p) noexcept : p_(p) {}
    GOwned(const GOwned&) = delete;
    GOwned& operator=(const GOwned&) = delete;
    GOwned(GOwned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GOwned& operator=(GOwned&& o) noexcept {
        reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    ~GOwned() { reset(); }

    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Gives the reference back now and holds p instead.
    void reset(T* p = nullptr) noexcept {
        if (T* old = std::exchange(p_, p)) Free(old);
    }
    // Hands the reference to a caller that gives it back itself (GLib taking ownership).
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
    // For a function that returns its reference through a pointer (GError**, gchar**): whatever
    // was held is given back first.
    T** out() noexcept {
        reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

namespace detail {
inline void unref_object(gpointer p) { g_object_unref(p); }
// A list whose elements are owned too, each given back with FreeElement.
template <GDestroyNotify FreeElement>
void free_list_full(GList* list) {
    g_list_free_full(list, FreeElement);
}
}  // namespace detail

// Any GObject: windows, widgets, web views and contexts, menus, actions, JavaScript values...
template <class T>
using GObjectPtr = GOwned<T, detail::unref_object>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GCharPtr = GOwned<gchar, g_free>;          // a g_malloc'ed string
using GStrvPtr = GOwned<gchar*, g_strfreev>;     // a NULL-terminated array of strings
using GVariantPtr = GOwned<GVariant, g_variant_unref>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GUriPtr = GOwned<GUri, g_uri_unref>;
// A list that owns its cells only (transfer container).
using GListPtr = GOwned<GList, g_list_free>;
// A list that owns its cells and its elements (transfer full), each given back with FreeElement.
template <GDestroyNotify FreeElement>
using GListOf = GOwned<GList, detail::free_list_full<FreeElement>>;

// A new reference to an object someone else holds.
template <class T>
GObjectPtr<T> ref_object(T* p) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(p)));
}

// A C++ object handed over to GLib: from here on GLib holds it and deletes it through the notify
// that comes with it, the one place such an object's delete is written. Pass data with destroy
// where GLib takes a GDestroyNotify (g_object_set_data_full, g_idle_add_full), with
// destroy_closure where it takes a GClosureNotify (g_signal_connect_data). An object that ends
// its own life (a one-shot callback) calls destroy itself.
template <class T>
struct HandedToGlib {
    T* data;
    static void destroy(gpointer p) { delete static_cast<T*>(p); }
    static void destroy_closure(gpointer p, GClosure*) { delete static_cast<T*>(p); }
};

// A new T, made from args, for GLib to hold.
template <class T, class... Args>
[[nodiscard]] HandedToGlib<T> hand_to_glib(Args&&... args) {
    return {new T{std::forward<Args>(args)...}};
}

// A GError's text, for an error value.
inline const char* error_text(const GErrorPtr& e) { return e ? e.get()->message : "unknown error"; }

static_assert(!std::is_copy_constructible_v<GObjectPtr<GObject>> && !std::is_copy_assignable_v<GObjectPtr<GObject>>);
static_assert(!std::is_copy_constructible_v<GErrorPtr> && !std::is_copy_constructible_v<GCharPtr>);
static_assert(std::is_nothrow_move_constructible_v<GVariantPtr>);

}  // namespace vo::gtk
