/*
 * Builds random command values by walking variant types and record grammars at compile time, while
 * a random engine decides what goes in. A command is made by picking an alternative, filling the
 * fields its grammar lists according to their types, and going down again where the record holds a
 * nested variant. Conflicting flags are cleared once the record is full. All draws come from one
 * engine in a fixed order, so adding or moving a draw changes what a seed gives from that point
 * on.
 */
#include "value_generator.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/field.hpp"

namespace kiv::testing_support {
namespace {

class Generator {
 public:
  explicit Generator(std::mt19937_64& rng) : rng_(rng) {}

  template <class V>
  requires requires { typename V::variant_type; }
  V any() {
    V out;
    pick_alternative<V>(below(std::variant_size_v<typename V::variant_type>), out);
    return out;
  }

 private:
  template <class V, std::size_t I = 0>
  void pick_alternative(std::size_t index, V& out) {
    using Alternatives = typename V::variant_type;
    // Ends the recursion: without it, variant_alternative_t would be asked for a type past the
    // last and not compile.
    if constexpr (I < std::variant_size_v<Alternatives>) {
      if (index == I) {
        out = record<std::variant_alternative_t<I, Alternatives>>();
      } else {
        pick_alternative<V, I + 1>(index, out);
      }
    }
  }

  template <class R>
  R record() {
    R r{};
    // The fold over the comma operator runs left to right, so the draws follow the order of the
    // grammar's fields.
    std::apply(
        [&](const auto&... f) {
          ((r.*(f.member) = value<typename std::remove_cvref_t<decltype(f)>::value_type>()), ...);
        },
        R::grammar.fields);
    if constexpr (kiv::cmdline::has_nested<R>) {
      // any and record call each other, one round per level of commands, until a record has
      // nothing nested.
      r.*(R::grammar.nested.member) = any<std::remove_cvref_t<decltype(r.*(R::grammar.nested.member))>>();
    }
    // Comes after all fields are set, since a flag may conflict with one listed later.
    drop_conflicts(r);
    return r;
  }

  // Of two conflicting flags that are both on, turns off the one that declares
  // the conflict: no parse gives both.
  template <class R>
  static void drop_conflicts(R& r) {
    // Reads the record as it is now, with flags already dropped. If two flags are on and each
    // names the other, the first goes off, and the second then finds no conflict and stays on.
    [[maybe_unused]] const auto flag_named = [&](std::string_view id) {
      bool on = false;
      std::apply(
          [&](const auto&... f) {
            ((on = on || (std::remove_cvref_t<decltype(f)>::id == id && flag_value(r.*(f.member)))), ...);
          },
          R::grammar.fields);
      return on;
    };
    std::apply(
        [&](const auto&... f) {
          [[maybe_unused]] const auto drop = [&](const auto& field) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(r.*(field.member))>, bool>) {
              for (std::size_t i = 0; i < field.conflict_ids.size(); ++i) {
                if (flag_named(field.conflict_ids[i])) r.*(field.member) = false;
              }
            }
          };
          (drop(f), ...);
        },
        R::grammar.fields);
  }

  // Gives an answer for a member of any type, so the fold above compiles for fields that are not
  // flags.
  template <class T>
  static bool flag_value(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      return value;
    } else {
      return false;
    }
  }

  // Chooses by the exact type. The last branch is for optionals: it needs a value_type and a
  // conversion from nullopt, and calls itself for the content.
  template <class T>
  T value() {
    if constexpr (std::is_same_v<T, std::string>) {
      return text();
    } else if constexpr (std::is_same_v<T, bool>) {
      return below(2) == 1;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
      return number(UINT64_MAX);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      return static_cast<std::uint32_t>(number(UINT32_MAX));
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      std::vector<std::string> list(below(5));
      for (auto& item : list) item = text();
      return list;
    } else if constexpr (std::is_same_v<T, std::optional<std::filesystem::path>>) {
      if (below(2) == 0) return std::nullopt;
      std::string path = text();
      if (below(4) == 0) path += not_unicode();
      // A path that is present is never empty.
      if (path.empty()) path = "p";
      return kiv::cmdline::detail::path_from_bytes(path);
    } else {
      if (below(2) == 0) return std::nullopt;
      return value<typename T::value_type>();
    }
  }

  // A uniform draw alone would almost never hit the ends of the range, so 0, max and max - 1 get a
  // fifth of the draws each. Case 3 gives up to 999, so max must not be smaller than that.
  std::uint64_t number(std::uint64_t max) {
    switch (below(5)) {
      case 0: return 0;
      case 1: return max;
      case 2: return max - 1;
      case 3: return below(1000);
      default: return std::uniform_int_distribution<std::uint64_t>(0, max)(rng_);
    }
  }

  // Valid UTF-8 made of pieces that options, quoting and escaping trip over.
  std::string text() {
    static constexpr std::string_view pieces[] = {"",       "-",        "--",
                                                  "-x",     "--all",    "--help",
                                                  "-h",     "help",     " ",
                                                  "a b",    "\"q\"",    "'",
                                                  "\\",     "=",        "a=b",
                                                  "\t",     "\n",       "\r",
                                                  "id",     "listen",   "live",
                                                  "\u00e9", "e\u0301",  "\U0001F600",
                                                  "\u00a0", "\u200b",   "\u2028",
                                                  "\ufeff", "\ue000",   "\x7f",
                                                  "\x01",   "--period", "--message-file",
                                                  "\u2192"};
    std::string out;
    // Joins up to three pieces without a space, so "-" and "-x" can meet as "--x".
    for (std::size_t n = below(4); n > 0; --n) {
      if (below(4) == 0) {
        kiv::cmdline::detail::text::append_utf8(out, code_point());
      } else {
        out += pieces[below(std::size(pieces))];
      }
    }
    if (below(20) == 0) out.push_back('\0');
    return out;
  }

  // Bytes that a path's word may hold and text may not: on POSIX systems bytes
  // that are not UTF-8; on Windows, whose words are WTF-8, unpaired surrogates.
  std::string not_unicode() {
#if defined(_WIN32)
    static constexpr std::string_view pieces[] = {"\xed\xa0\x80", "\xed\xbf\xbf", "\xed\xb0\x80"};
#else
    static constexpr std::string_view pieces[] = {"\xff", "\x80", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
#endif
    return std::string(pieces[below(std::size(pieces))]);
  }

  char32_t code_point() {
    for (;;) {
      const auto cp = static_cast<char32_t>(std::uniform_int_distribution<std::uint32_t>(1, 0x10FFFF)(rng_));
      // Surrogates are drawn again, because they have no valid UTF-8 form.
      if (cp < 0xD800 || cp > 0xDFFF) return cp;
    }
  }

  // Gives 0 to n - 1. n must be at least 1, as n - 1 would wrap round for 0.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::mt19937_64& rng_;
};

}  // namespace

cli::Commands ValueGenerator::command() { return Generator(rng_).any<cli::Commands>(); }

}  // namespace kiv::testing_support
