// Hostile input for every door of the program: words, environment values and
// JSON calls generated from the grammar with what a terminal acts on mixed in
// (each control class, invalid UTF-8, long words), so that every kind of
// failure quotes them. Shared by the tests of the program's functions and of
// the program itself.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"

namespace kiv::testing_support {

// What a terminal acts on, and what else a message must show with care.
inline constexpr std::array<std::string_view, 22> hostile_fragments = {
    "\x1b]0;pwned\x07",  // retitles the window
    "\x1b[31m",
    "\x1b[2J",
    "\x1b",
    "\r",
    "\n",
    "\t",
    "\x7f",
    "\xc2\x9b",      // C1 CSI, as UTF-8
    "\x9b",          // C1 CSI, as a raw byte
    "\xe2\x80\xa8",  // U+2028, a line separator to some readers
    "\xe2\x80\xa9",  // U+2029
    "\xed\xa0\x80",  // a surrogate, encoded
    "\xe2\x80\xae",  // right-to-left override
    "\xe2\x80\x8b",  // zero width space
    "\xff",
    "\xc3",  // a lead byte, cut short
    "'",
    "\\",
    "\"",
    "\xc3\xa9",
    "~/",
};

class Hostile {
 public:
  explicit Hostile(std::uint64_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // One to three hostile fragments, now and then a long run of them.
  std::string fragments() {
    std::string out;
    const std::size_t count = below(20) == 0 ? 200 + below(2000) : 1 + below(3);
    for (std::size_t n = count; n > 0; --n) out += hostile_fragments[below(hostile_fragments.size())];
    return out;
  }

  // Bytes of any value, NUL excepted: no word of a command line holds it.
  std::string bytes() {
    std::string out;
    for (std::size_t n = below(7); n > 0; --n) out += static_cast<char>(1 + below(255));
    return out;
  }

  // `text` with hostile fragments put in at random places.
  std::string spoiled(std::string text) {
    for (std::size_t n = 1 + below(2); n > 0; --n) text.insert(below(text.size() + 1), fragments());
    return text;
  }

  std::string word() {
    switch (below(4)) {
      case 0: return fragments();
      case 1: return bytes();
      case 2: return spoiled("word");
      default: return "x";
    }
  }

  // A JSON call object: a command path from the tree (now and then spoiled),
  // members named by the command's arguments (now and then spoiled or
  // unknown) with values of every JSON type, strings hostile; written as
  // JSON, hostile text escaped or raw, and now and then spoiled as a whole.
  std::string call(const cmdline::CommandDesc& root) {
    std::string out = "{\"command\":[";
    const cmdline::CommandDesc* command = &root;
    bool first = true;
    while (command->has_subcommands() && below(10) < 8) {
      const cmdline::CommandDesc& sub = command->subcommands[below(command->subcommands.size())];
      if (!first) out += ',';
      first = false;
      out += string(below(6) == 0 ? spoiled(std::string(sub.name)) : std::string(sub.name));
      command = &sub;
    }
    out += "]";
    if (below(6) != 0) {
      out += ",\"arguments\":{";
      for (std::size_t n = below(4), i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        std::string name = command->args.empty() || below(5) == 0
                               ? word()
                               : std::string(command->args[below(command->args.size())].id);
        if (below(6) == 0) name = spoiled(std::move(name));
        out += string(name) + ':' + value();
      }
      out += '}';
    }
    if (below(8) == 0) out += ',' + string(word()) + ":1";
    out += '}';
    return below(8) == 0 ? spoiled(std::move(out)) : out;
  }

 private:
  // A JSON string: each control character escaped, or, now and then, raw.
  std::string string(std::string_view text) {
    const bool raw = below(6) == 0;
    std::string out = "\"";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        (out += '\\') += c;
      } else if (byte < 0x20 && !raw) {
        constexpr char digits[] = "0123456789abcdef";
        ((out += "\\u00") += digits[byte >> 4]) += digits[byte & 0xF];
      } else {
        out += c;
      }
    }
    return out + '"';
  }

  std::string value() {
    switch (below(9)) {
      case 0: return "true";
      case 1: return "null";
      case 2: return std::to_string(below(100000));
      case 3: return below(2) == 0 ? "-1" : "1.5e300";
      case 4: return "[" + string(word()) + "," + string(word()) + "]";
      case 5: return "{\"bytes_hex\":\"" + std::string(below(2) == 0 ? "1b5d303b07" : "2f746d70ff") + "\"}";
      case 6: return R"("a\u0000b")";
      case 7: return R"("\u001b]0;t\u0007\u009b\u2028")";
      default: return string(word());
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace kiv::testing_support
