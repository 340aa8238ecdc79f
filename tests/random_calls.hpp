// Random JSON calls of a command: members left out, given valid values, null,
// values of the wrong type, out of range or not among the choices, unknown members; for what the
// reader, the parser and the schemas must agree on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/display.hpp"

namespace kiv::testing_support {

class RandomCalls {
 public:
  using Json = nlohmann::ordered_json;

  explicit RandomCalls(std::uint32_t seed) : rng_(seed) {}

  // {"command": path, "arguments": {...}}: the arguments of `command` and of
  // the commands `above` it, which a call gives beside its own.
  Json call(const std::vector<std::string>& path,
            const cmdline::CommandDesc& command,
            const std::vector<const cmdline::CommandDesc*>& above = {}) {
    Json arguments = Json::object();
    std::vector<const cmdline::CommandDesc*> commands = above;
    commands.push_back(&command);
    for (const cmdline::CommandDesc* on_path : commands) {
      for (const cmdline::ArgDesc& arg : on_path->args) {
        const std::size_t roll = below(100);
        if (roll < 35) continue;
        arguments[std::string(arg.id)] = roll < 80 ? valid(arg) : roll < 88 ? Json(nullptr) : invalid(arg);
      }
    }
    if (below(100) < 4) arguments["no_such_member"] = 1;
    Json out = Json::object();
    out["command"] = path;
    out["arguments"] = std::move(arguments);
    return out;
  }

 private:
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  Json pick(std::vector<Json> from) { return from[below(from.size())]; }

  Json text() { return pick({"", "a", "-x", "--y=1", "\xc3\xa9 z", "a b", "{}", "'\""}); }

  // A value the argument takes, or for text perhaps not: its kind's, within
  // its range, one of its choices.
  Json valid(const cmdline::ArgDesc& arg) {
    if (arg.list) {
      if (arg.kind == cmdline::ValueKind::Text && arg.choices.empty() && arg.min_length == 0 &&
          arg.value_type == nullptr) {
        return pick({Json::array(), Json::array({"a"}), Json::array({"-b", "c d"})});
      }
      Json out = Json::array();
      for (std::size_t n = below(3); n > 0; --n) out.push_back(one(arg));
      return out;
    }
    return one(arg);
  }

  Json one(const cmdline::ArgDesc& arg) {
    const cmdline::IntegerBounds bounds = cmdline::integer_bounds(arg);
    switch (arg.kind) {
      case cmdline::ValueKind::Flag: return pick({true, false});
      case cmdline::ValueKind::Text:
        if (!arg.choices.empty()) return std::string(arg.choices[below(arg.choices.size())]);
        if (arg.value_type != nullptr) return pick({"0ms", "1h30m", "90m", "1d2h3m4s5ms", "9999999999d"});
        if (arg.min_length > 0)
          return pick({"a",
                       "\xc3\xa9"
                       "b",
                       "abc"});
        return text();
      case cmdline::ValueKind::Path: return pick({"p", "/tmp/x y", Json{{"bytes_hex", "2fff"}}});
      case cmdline::ValueKind::U64:
      case cmdline::ValueKind::U32:
      case cmdline::ValueKind::I64: {
        // Its bounds and a value between them, in the type that holds each.
        const Json top = bounds.max_below_zero != 0 ? Json(bounds.max_below_zero) : Json(bounds.max);
        const Json middle =
            bounds.min >= 0 ? Json(static_cast<std::uint64_t>(bounds.min) / 2 + bounds.max / 2)
            : bounds.max_below_zero != 0
                ? Json(bounds.min / 2 + bounds.max_below_zero / 2)
                : Json(bounds.min / 2 + static_cast<std::int64_t>(std::min<std::uint64_t>(bounds.max, INT64_MAX) / 2));
        return pick({Json(bounds.min), top, middle});
      }
      case cmdline::ValueKind::F64: {
        std::vector<Json> in;
        for (const double value : {arg.low, arg.high, -1.25, 0.5, 3.0, 1e300}) {
          const bool above = arg.low_open ? value > arg.low : value >= arg.low;
          const bool below = arg.high_open ? value < arg.high : value <= arg.high;
          if (std::isfinite(value) && above && below) in.push_back(value);
        }
        return pick(in);
      }
      case cmdline::ValueKind::Count: return pick({0, 2, Json(std::min<std::uint64_t>(bounds.max, 300))});
    }
    return nullptr;
  }

  // A value the argument refuses: of another type, out of its range, not
  // one of its choices.
  Json invalid(const cmdline::ArgDesc& arg) {
    if (arg.list)
      return pick({"a", Json::array({Json::array()}), Json::array({"a\u0000"}), Json::array({invalid_one(arg)})});
    return invalid_one(arg);
  }

  Json invalid_one(const cmdline::ArgDesc& arg) {
    const cmdline::IntegerBounds bounds = cmdline::integer_bounds(arg);
    std::vector<Json> out;
    switch (arg.kind) {
      case cmdline::ValueKind::Flag: return pick({"true", 1});
      case cmdline::ValueKind::Text:
        if (!arg.choices.empty()) return pick({"zstdd", "", 7});
        if (arg.value_type != nullptr)
          return pick({"99999999999d", "99999999999d", "", "5", "1h1h", "30m1h", "-5s", "5us", "5M", 7});
        if (arg.min_length > 0) return pick({"", "abcd", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"});
        return pick({7, Json::array({"a"}), "a\u0000b"});
      case cmdline::ValueKind::Path: return pick({"", 7, Json{{"bytes_hex", "2f00"}}, Json{{"bytes_hex", "f"}}});
      case cmdline::ValueKind::U64:
      case cmdline::ValueKind::U32:
      case cmdline::ValueKind::I64:
      case cmdline::ValueKind::Count:
        out = {1.5, "7", -1e30};
        if (bounds.max < UINT64_MAX) out.push_back(bounds.max + 1);
        if (bounds.max_below_zero != 0) out.push_back(bounds.max_below_zero + 1);
        if (bounds.min > INT64_MIN) out.push_back(bounds.min - 1);
        if (bounds.min > 0) out.push_back(-1);
        return pick(out);
      case cmdline::ValueKind::F64:
        out = {"x", true};
        if (std::isfinite(arg.low)) out.push_back(arg.low_open ? arg.low : arg.low - 1);
        if (std::isfinite(arg.high)) out.push_back(arg.high + 0.5);
        return pick(out);
    }
    return nullptr;
  }

  std::mt19937 rng_;
};

}  // namespace kiv::testing_support
