#pragma once
// The argument records of the command table: how one page message becomes the
// typed arguments of a command body.
//
// `ArgReader` looks up one key of the message and reads it with the page's
// types (json_reader.hpp); an absent key answers "{caller} missing required key
// {key}", where the caller is "command {name}" or "shell API {name}". A `Json`
// argument takes any value as it is; a `std::optional` one reads an absent key
// or null as empty. A command may take a record spread over many keys (an
// `ArgRecord`): the `visit_fields` found beside the record's type lists its
// keys in the order in which they are read, so the first failing key decides
// the error.
// `AppendIndices` is the uint64 list of the three `append` arguments, where the
// page writes -1 for "the undealt chance card", which is the all-ones index.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/json_reader.hpp"

namespace varnel {

struct AppendIndices {
    std::vector<uint64_t> indices;
};

template <class T>
concept ArgRecord = requires(T& record) {
    visit_fields(record, [](std::string_view, auto&) { return true; });
};

// The keys of a record, in reading order.
template <ArgRecord T>
std::vector<std::string> record_keys() {
    std::vector<std::string> keys;
    T record;
    visit_fields(record, [&](std::string_view key, auto&) {
        keys.emplace_back(key);
        return true;
    });
    return keys;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

class ArgReader {
  public:
    ArgReader(const Json& message, std::string_view caller) : message_(message), caller_(caller) {}

    template <class T>
    Result<T> read(std::string_view key) const {
        auto it = message_.find(key);
        if constexpr (IsOptional<T>::value) {
            if (it == message_.end() || it->is_null()) return T();
            auto value = read_value<typename T::value_type>(*it);
            if (!value) return fail(value.error());
            return T(std::move(*value));
        } else {
            if (it == message_.end()) {
                return fail(std::string(caller_) + " missing required key " + std::string(key));
            }
            return read_value<T>(*it);
        }
    }

    // A record reads its keys one after the other; the first failure decides.
    template <ArgRecord T>
    Result<T> read_record() const {
        T record;
        std::string error;
        bool ok = visit_fields(record, [&](std::string_view key, auto& member) {
            auto value = read<std::remove_reference_t<decltype(member)>>(key);
            if (!value) {
                error = value.error();
                return false;
            }
            member = std::move(*value);
            return true;
        });
        if (!ok) return fail(error);
        return record;
    }

  private:
    template <class T>
    static Result<T> read_value(const Json& value) {
        if constexpr (std::is_same_v<T, AppendIndices>) {
            return read_append_indices(value);
        } else if constexpr (std::is_same_v<T, Json>) {
            return value;
        } else {
            return read_json<T>(value);
        }
    }
    static Result<AppendIndices> read_append_indices(const Json& value);

    const Json& message_;
    std::string_view caller_;
};

}  // namespace varnel
