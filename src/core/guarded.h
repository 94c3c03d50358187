#pragma once
// A value behind a mutex that remembers when a holder left it by an exception: from then on
// the slot counts as poisoned and every later lock() reports it, so callers can give up
// quietly instead of working on state that may be half-changed.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace vo {

template <class T>
class Guarded {
public:
    // Exclusive access for one scope; poisons the slot if the scope unwinds by an exception.
    class Lock {
    public:
        explicit Lock(Guarded& g) : g_(&g), lock_(g.mutex_), entry_exceptions_(std::uncaught_exceptions()) {}
        Lock(Lock&& o) noexcept
            : g_(std::exchange(o.g_, nullptr)), lock_(std::move(o.lock_)), entry_exceptions_(o.entry_exceptions_) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (g_ && lock_.owns_lock() && std::uncaught_exceptions() > entry_exceptions_) g_->poisoned_ = true;
        }
        T& operator*() { return g_->value_; }
        T* operator->() { return &g_->value_; }

    private:
        Guarded* g_;
        std::unique_lock<std::mutex> lock_;
        int entry_exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T initial) : value_(std::move(initial)) {}

    // Locks the slot; empty when it is poisoned (the lock is then released at once).
    std::optional<Lock> lock() {
        Lock l(*this);
        if (poisoned_) return std::nullopt;
        return std::optional<Lock>(std::move(l));
    }

    // True once a holder left by an exception.
    bool poisoned() {
        std::lock_guard<std::mutex> g(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    T value_{};
    bool poisoned_ = false;
};

}  // namespace vo
