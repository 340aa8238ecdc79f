#include "kiv/cmdline/match.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace kiv::cmdline {
namespace {

std::string_view describe(ValueKind kind, bool list) {
  if (list) return "a list";
  switch (kind) {
    case ValueKind::Flag: return "a flag";
    case ValueKind::Text: return "text";
    case ValueKind::Path: return "a path";
    case ValueKind::U64: return "an unsigned 64-bit integer";
    case ValueKind::U32: return "an unsigned 32-bit integer";
    case ValueKind::I64: return "a signed integer";
    case ValueKind::F64: return "a floating-point number";
    case ValueKind::Count: return "a count";
  }
  return "unknown";
}

}  // namespace

MatchedArg& CommandMatch::add(std::string_view id, ValueKind kind, bool list) {
  if (count_ == max_args) throw std::length_error("match result: too many arguments for one command");
  // The slot's object begins here: the union made none.
  return *std::construct_at(&args_.set[count_++],
                            MatchedArg{.id = id,
                                       .kind = kind,
                                       .list = list,
                                       .present = false,
                                       .defaulted = false,
                                       .text = {},
                                       .number = 0,
                                       .real = 0,
                                       .words = {}});
}

std::optional<MatchedArg> CommandMatch::take(std::string_view id, ValueKind kind, bool list) {
  for (MatchedArg& arg : args()) {
    if (arg.id != id) continue;
    if (arg.kind != kind || arg.list != list) {
      throw std::logic_error("internal error: argument '" + std::string(id) + "' is declared as " +
                             std::string(describe(arg.kind, arg.list)) + " but taken as " +
                             std::string(describe(kind, list)));
    }
    if (!arg.present) return std::nullopt;
    arg.present = false;
    return arg;
  }
  return std::nullopt;
}

const MatchedArg* CommandMatch::take_arg_by_name(std::size_t index, std::string_view id, ValueKind kind, bool list) {
  if (index < count_) {
    MatchedArg& arg = args_.set[index];
    if (arg.kind == kind && arg.list == list && arg.id == id) {
      if (!arg.present) return nullptr;
      arg.present = false;
      return &arg;
    }
  }
  // Elsewhere, or declared otherwise (which throws): as take() finds it.
  if (!take(id, kind, list)) return nullptr;
  for (const MatchedArg& arg : args()) {
    if (arg.id == id) return &arg;
  }
  return nullptr;
}

std::optional<CommandMatch::Selected> CommandMatch::take_subcommand() {
  const auto selected = subcommand();
  selected_ = {};
  return selected;
}

}  // namespace kiv::cmdline
