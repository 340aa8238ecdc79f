/*
 * Stores the arguments matched for a command and hands them to the code that reads them. add fills
 * the slots, and grow moves them to the heap when they run out. The take functions give each
 * argument once by clearing `present`, so a second take finds nothing. The kind and list flag
 * asked for must equal those declared.
 */
#include "kiv/cmdline/match.hpp"

#include <algorithm>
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

// References and spans into the array from before this call no longer hold after it.
void CommandMatch::grow() {
  // Twice the room, on the heap; the arguments added so far move there.
  const std::size_t capacity = 2 * capacity_;
  auto heap = std::make_unique<MatchedArg[]>(capacity);
  // Copied before heap_ is replaced, because data_ may point into the old block, which that
  // assignment frees.
  std::copy(data_, data_ + count_, heap.get());
  heap_ = std::move(heap);
  data_ = heap_.get();
  capacity_ = capacity;
}

MatchedArg& CommandMatch::add(std::string_view id, ValueKind kind, bool list) {
  if (count_ == capacity_) [[unlikely]]
    grow();
  // The slot's object begins here: the union made none.
  return *std::construct_at(&data_[count_++],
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
    // Tested before `present`, so a wrong type throws even when the argument was not given.
    if (arg.kind != kind || arg.list != list) {
      throw std::logic_error("internal error: argument '" + std::string(id) + "' is declared as " +
                             std::string(describe(arg.kind, arg.list)) + " but taken as " +
                             std::string(describe(kind, list)));
    }
    if (!arg.present) return std::nullopt;
    // Cleared before the copy is made, so the returned copy has `present` false too: the optional
    // itself tells that a value was there.
    arg.present = false;
    return arg;
  }
  return std::nullopt;
}

const MatchedArg* CommandMatch::take_arg_by_name(std::size_t index, std::string_view id, ValueKind kind, bool list) {
  // The index is only a hint, trusted when the id, kind and list flag there all agree.
  if (index < count_) {
    MatchedArg& arg = data_[index];
    if (arg.kind == kind && arg.list == list && arg.id == id) {
      if (!arg.present) return nullptr;
      arg.present = false;
      return &arg;
    }
  }
  // Elsewhere, or declared otherwise (which throws): as take() finds it.
  if (!take(id, kind, list)) return nullptr;
  // take() returned a copy, so the slot is looked up again for a pointer that outlives this call.
  for (const MatchedArg& arg : args()) {
    if (arg.id == id) return &arg;
  }
  return nullptr;
}

// Levels are held by pointer, so those already made stay in place as the vector grows. Were
// inline_levels 4, depth 5 would add two.
void MatchResult::deepen(std::size_t depth) {
  while (inline_levels + deeper_.size() <= depth) deeper_.push_back(std::make_unique<Level>());
}

std::optional<CommandMatch::Selected> CommandMatch::take_subcommand() {
  // Read before selected_ is cleared, or the selection would be lost.
  const auto selected = subcommand();
  selected_ = {};
  return selected;
}

}  // namespace kiv::cmdline
