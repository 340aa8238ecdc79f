// Random JSON calls of a command: members left out, given valid values, null,
// values of the wrong type or out of range, unknown members; for what the
// reader, the parser and the schemas must agree on.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"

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

  Json valid(const cmdline::ArgDesc& arg) {
    if (arg.list) return pick({Json::array(), Json::array({"a"}), Json::array({"-b", "c d"})});
    switch (arg.kind) {
      case cmdline::ValueKind::Flag: return pick({true, false});
      case cmdline::ValueKind::Text: return text();
      case cmdline::ValueKind::Path: return pick({"p", "/tmp/x y", Json{{"bytes_hex", "2fff"}}});
      case cmdline::ValueKind::U64: return pick({0, 1, UINT64_MAX});
      case cmdline::ValueKind::U32: return pick({0, 7, UINT32_MAX});
      case cmdline::ValueKind::I64: return pick({-5, 0, 7});
      case cmdline::ValueKind::F64: return pick({0.5, -1.25, 3});
      case cmdline::ValueKind::Count: return pick({0, 2});
    }
    return nullptr;
  }

  Json invalid(const cmdline::ArgDesc& arg) {
    if (arg.list) return pick({"a", Json::array({7}), Json::array({"a\u0000"})});
    switch (arg.kind) {
      case cmdline::ValueKind::Flag: return pick({"true", 1});
      case cmdline::ValueKind::Text: return pick({7, Json::array({"a"}), "a\u0000b"});
      case cmdline::ValueKind::Path: return pick({"", 7, Json{{"bytes_hex", "2f00"}}, Json{{"bytes_hex", "f"}}});
      case cmdline::ValueKind::U64: return pick({-1, 1.5, "7"});
      case cmdline::ValueKind::U32: return pick({-1, std::uint64_t{UINT32_MAX} + 1, "7"});
      case cmdline::ValueKind::I64: return pick({1.5, "7"});
      case cmdline::ValueKind::F64: return pick({"x", true});
      case cmdline::ValueKind::Count: return pick({-1, "2"});
    }
    return nullptr;
  }

  std::mt19937 rng_;
};

}  // namespace kiv::testing_support
