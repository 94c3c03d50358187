#pragma once
// Errors are values: a Result holds either a value or the human-readable error text that
// callers pass on unchanged (to the log, to the page as a command's rejection).
#include <string>
#include <utility>
#include <variant>

namespace vo {

// The error side of a Result: one text, shown as is.
struct Error {
    std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

// Value or error text.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

// Success or error text, for operations with no value.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error e) : error_(std::move(e.text)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace vo
