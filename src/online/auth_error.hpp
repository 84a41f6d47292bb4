#pragma once
// AuthError: why a sign-in operation failed, and AuthResult, the value of such an
// operation or its AuthError.
//
// The kinds and their texts, the only form in which they reach the page:
//   InvalidToken      "Invalid authentication token"
//   TokenExpired      "Authentication token has expired"
//   StorageError      "Storage error: {detail}"
//   ValidationError   "Validation error: {detail}"
//   NetworkError      "Network error: {detail}"
// Callers tell an expired token from other failures by the kind, never by the text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace varnel {

struct AuthError {
    enum class Kind { kInvalidToken, kTokenExpired, kStorageError, kValidationError, kNetworkError };

    Kind kind;
    std::string detail{};  // the text behind StorageError, ValidationError and NetworkError

    static AuthError invalid_token() { return {Kind::kInvalidToken}; }
    static AuthError token_expired() { return {Kind::kTokenExpired}; }
    static AuthError storage(std::string detail) { return {Kind::kStorageError, std::move(detail)}; }
    static AuthError validation(std::string detail) {
        return {Kind::kValidationError, std::move(detail)};
    }

    std::string text() const;
};

template <class T>
class [[nodiscard]] AuthResult {
  public:
    AuthResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    AuthResult(AuthError error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const AuthError& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, AuthError> state_;
};

template <>
class [[nodiscard]] AuthResult<void> {
  public:
    AuthResult() = default;
    AuthResult(AuthError error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_; }
    const AuthError& error() const { return *error_; }

  private:
    std::optional<AuthError> error_;
};

inline std::string AuthError::text() const {
    switch (kind) {
        case Kind::kInvalidToken:
            return "Invalid authentication token";
        case Kind::kTokenExpired:
            return "Authentication token has expired";
        case Kind::kStorageError:
            return "Storage error: " + detail;
        case Kind::kValidationError:
            return "Validation error: " + detail;
        case Kind::kNetworkError:
            return "Network error: " + detail;
    }
    return detail;
}

}  // namespace varnel
