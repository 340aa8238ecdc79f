// An action's values as JSON.
#include <cmath>
#include <string>
#include <variant>

#include "cmdline/json/call.hpp"
#include "cmdline/json/document.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::cmdline {

namespace {

// Nested arrays and objects come back through here for each element, so the call depth follows the
// nesting of the value.
json::Json to_document(const Value& value) {
  return std::visit(
      [](const auto& data) -> json::Json {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, double>) {
          // JSON has no number for infinity or NaN, so either becomes null.
          return std::isfinite(data) ? json::Json(data) : json::Json(nullptr);
        } else if constexpr (std::is_same_v<T, Value::Array>) {
          json::Json out = json::Json::array();
          for (const Value& item : data) out.push_back(to_document(item));
          return out;
        } else if constexpr (std::is_same_v<T, Value::Object>) {
          json::Json out = json::Json::object();
          // Assignment by name means a repeated member name keeps only its last value.
          for (const Value::Member& member : data) out[member.name] = to_document(member.value);
          return out;
        } else {
          return json::Json(data);
        }
      },
      value.data());
}

}  // namespace

std::string json_text(const Value& value) { return json::write(to_document(value)); }

// Keeps a path that is not UTF-8 exact, as hex of its bytes, where json_text would put U+FFFD for
// the invalid ones.
Value path_value(const std::filesystem::path& path) {
  const json::Json word = json::word_json(detail::path_to_bytes(path));
  if (word.is_string()) return Value(word.get<std::string>());
  // The const lookup cannot add a missing key, so a word that is not a string must hold bytes_hex.
  return Value(Value::Object{{"bytes_hex", Value(word["bytes_hex"].get<std::string>())}});
}

}  // namespace kiv::cmdline
