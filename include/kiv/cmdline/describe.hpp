// Command descriptors derived from record grammars, as constant data.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/validate.hpp"

namespace kiv::cmdline {

namespace detail {

// Number of members an aggregate takes.
struct AnyValue {
  template <class T>
  operator T() const;  // NOLINT(google-explicit-constructor)
};
template <class T, class... Values>
consteval std::size_t aggregate_arity() {
  if constexpr (requires { T{Values{}..., AnyValue{}}; }) {
    return aggregate_arity<T, Values..., AnyValue>();
  } else {
    return sizeof...(Values);
  }
}

// "pulse-wait" -> "PulseWait", "_psyche-wrapper" -> "PsycheWrapper".
consteval bool is_camel_case_of(std::string_view name, std::string_view variant) {
  if (name.starts_with('_')) name.remove_prefix(1);
  std::size_t v = 0;
  bool word_start = true;
  for (const char c : name) {
    if (c == '-') {
      word_start = true;
      continue;
    }
    const char expected = word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (v >= variant.size() || variant[v++] != expected) return false;
    word_start = false;
  }
  return v == variant.size();
}

template <class F>
constexpr ArgDesc to_arg(const F& f, std::uint8_t& position) {
  using Type = typename F::type;
  ArgDesc arg{
      .id = f.arg_id(),
      .value_name = f.value_name_text(),
      .long_name = f.is_option ? f.long_name_text() : std::string_view{},
      .short_name = f.short_letter,
      .index = f.is_option ? std::uint8_t{0} : ++position,
      .kind = f.kind(),
      .required = f.is_required(),
      .list = Type::list,
      .takes_rest = f.rest,
      .global = f.is_global,
      .has_default = f.default_word().has_value() || f.computed_default,
      .default_value = f.default_word().value_or(std::string_view{}),
      .help = f.help_text,
      .conflicts = std::span<const std::string_view>(f.conflict_ids.data(), f.conflict_ids.size()),
  };
  if constexpr (requires { Type::min; }) {
    // The declared bounds within the type's own (range_fits refuses wider ones).
    arg.min = f.min ? std::max(*f.min, Type::min) : Type::min;
    arg.max = f.max ? std::min(*f.max, Type::max) : Type::max;
    if (f.max_below_zero < 0) arg.max = static_cast<std::uint64_t>(f.max_below_zero), arg.max_below_zero = true;
  }
  if (f.low) arg.low = *f.low;
  if (f.high) arg.high = *f.high;
  arg.low_open = f.low_open;
  arg.high_open = f.high_open;
  arg.choices = f.choice_names;
  arg.min_length = f.min_length;
  arg.max_length = f.max_length;
  arg.check = f.check_value;
  arg.check_name = f.check_label;
  arg.env = f.env_name;
  arg.hidden = f.is_hidden;
  arg.needs = std::span<const std::string_view>(f.needed_ids.data(), f.needed_ids.size());
  arg.aliases = std::span<const OptionAlias>(f.option_aliases.data(), f.option_aliases.size());
  if constexpr (requires { Type::value_type; }) arg.value_type = Type::value_type, arg.typed = true;
  arg.has_bare = f.bare.has_value();
  arg.bare_value = f.bare.value_or(std::string_view{});
  arg.hyphen_values = f.hyphen;
  arg.after_separator = f.separated;
  arg.negation = f.negation_name;
  arg.negation_value = f.negation_word;
  arg.default_from = f.default_function;
  arg.computed_default = f.computed_default;
  arg.default_about = f.default_about;
  arg.complete_with = f.completer;
  return arg;
}

// Whether the integer range a field declares lies within its member
// type's: a wider one would take values the member cannot hold.
template <class F>
constexpr bool range_fits(const F& f) {
  using Type = typename F::type;
  if constexpr (requires { Type::min; }) {
    if (f.min && *f.min < Type::min) return false;
    if (f.max_below_zero < 0 && f.max_below_zero < Type::min) return false;
    if (f.max && *f.max > Type::max) return false;
  }
  return true;
}

template <class R>
inline constexpr std::size_t group_count = std::tuple_size_v<std::remove_cvref_t<decltype(R::grammar.groups)>>;

// The ids of the fields of R in the group declared G-th.
template <class R, std::size_t G>
inline constexpr auto group_members = [] {
  constexpr std::string_view id = std::get<G>(R::grammar.groups).id;
  constexpr std::size_t count = std::apply(
      [&](const auto&... f) { return (std::size_t{0} + ... + (f.group_id == id ? 1 : 0)); }, R::grammar.fields);
  std::array<std::string_view, count> out{};
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((f.group_id == id ? void(out[i++] = f.arg_id()) : void()), ...); },
             R::grammar.fields);
  return out;
}();

template <class R>
inline constexpr auto groups_of = []<std::size_t... G>(std::index_sequence<G...>) {
  return std::array<ArgGroup, sizeof...(G)>{ArgGroup{.id = std::get<G>(R::grammar.groups).id,
                                                     .members = group_members<R, G>,
                                                     .required = std::get<G>(R::grammar.groups).required,
                                                     .multiple = std::get<G>(R::grammar.groups).multiple}...};
}
(std::make_index_sequence<group_count<R>>{});

// Whether every field that names a group names one the record declares.
template <class R>
consteval bool groups_declared() {
  std::array<std::string_view, group_count<R> + 1> ids{};
  std::size_t count = 0;
  std::apply([&](const auto&... g) { ((ids[count++] = g.id), ...); }, R::grammar.groups);
  const auto declared = [&](std::string_view id) {
    if (id.empty()) return true;
    for (std::size_t i = 0; i < count; ++i) {
      if (ids[i] == id) return true;
    }
    return false;
  };
  return std::apply([&](const auto&... f) { return (true && ... && declared(f.group_id)); }, R::grammar.fields);
}

}  // namespace detail

template <class R>
inline constexpr auto args_of = [] {
  std::array<ArgDesc, field_count<R>> out{};
  std::uint8_t position = 0;
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((out[i++] = detail::to_arg(f, position)), ...); }, R::grammar.fields);
  return out;
}();

template <class R>
inline constexpr auto group_members_of = [] {
  std::array<std::string_view, field_count<R>> out{};
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((out[i++] = std::remove_cvref_t<decltype(f)>::id), ...); }, R::grammar.fields);
  return out;
}();

template <class R>
constexpr CommandDesc describe();

namespace detail {

template <class V>
inline constexpr auto alternatives_of = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<CommandDesc, sizeof...(I)>{describe<std::variant_alternative_t<I, typename V::variant_type>>()...};
}
(std::make_index_sequence<std::variant_size_v<typename V::variant_type>>{});

template <class R>
constexpr CommandDesc describe_unchecked() {
  constexpr const CommandInfo& info = R::grammar.command;
  std::span<const CommandDesc> subcommands;
  if constexpr (has_nested<R>) {
    using Variant = std::remove_cvref_t<decltype(std::declval<R&>().*(R::grammar.nested.member))>;
    subcommands = alternatives_of<Variant>;
  }
  constexpr std::size_t fields = field_count<R> + (has_nested<R> ? 1 : 0);
  return CommandDesc{
      .name = info.name,
      .help = info.help,
      .aliases = info.aliases.view(),
      .hidden = info.hidden,
      .version = info.version,
      .subcommand_required = info.subcommand_required,
      .arg_required_else_help = info.arg_required_else_help,
      // A record with fields carries a group named after it; a nested field is no argument.
      .group = fields > 0 ? std::optional(ArgGroup{variant_of<R>, group_members_of<R>}) : std::nullopt,
      .args = args_of<R>,
      .subcommands = subcommands,
      .groups = groups_of<R>,
      .examples = info.examples,
      .body = info.body,
      .read_only = info.read_only,
      .destructive = info.destructive,
      .idempotent = info.idempotent,
      .open_world = info.open_world,
      .output_schema = info.output_schema,
  };
}

template <class R>
inline constexpr CommandDesc described = describe_unchecked<R>();

// The first field of R whose integer range is wider than its type, as a problem.
template <class R>
consteval GrammarProblem range_problem() {
  GrammarProblem problem{};
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((problem || range_fits(f) ? void()
                                   : void(problem = range_wider_than_type(R::grammar.command.name, args_of<R>[i])),
          ++i),
         ...);
      },
      R::grammar.fields);
  return problem;
}

// The alternatives of V as the subcommands of a command named `parent`.
template <class V>
inline constexpr CommandDesc parent_of = {.name = "(the alternatives of a variant)", .subcommands = alternatives_of<V>};

}  // namespace detail

// The descriptors of a variant's alternatives, in their order: the
// subcommands of a root (or of a command) above them.
template <class V>
inline constexpr auto subcommands_of = [] {
  KIV_CMDLINE_CHECK_GRAMMAR(detail::validate_command(detail::parent_of<V>));
  return detail::alternatives_of<V>;
}();

// The descriptor of record R's command, its arguments and the commands under
// it; a rule the declaration breaks fails to compile, naming it.
template <class R>
constexpr CommandDesc describe() {
  constexpr const CommandInfo& info = R::grammar.command;
  constexpr std::size_t fields = field_count<R> + (has_nested<R> ? 1 : 0);
  static_assert(detail::aggregate_arity<R>() == fields, "every member of a record is declared in its grammar");
  static_assert(info.variant.empty() || detail::is_camel_case_of(info.name, info.variant),
                "a record is named after its command");
  static_assert(detail::groups_declared<R>(), "a field is in a group its command does not declare (cmdline::group)");
  KIV_CMDLINE_CHECK_GRAMMAR(detail::range_problem<R>());
  KIV_CMDLINE_CHECK_GRAMMAR(detail::validate_command(detail::described<R>));
  return detail::described<R>;
}

// The root of a program whose root is record R (its options, then the record
// of the command given under it), with every rule of the tree checked:
//   constexpr CommandDesc root = cmdline::root_of<Bk>;
template <class R>
inline constexpr CommandDesc root_of = [] {
  KIV_CMDLINE_CHECK_GRAMMAR(find_problem(detail::described<R>));
  return describe<R>();
}();

}  // namespace kiv::cmdline
