// The edges of what a declaration says, through every door: the parser, the
// JSON reader, the schema, help and completion agree on each, and none of
// them loses or invents a value there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/field_macros.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/typed.hpp"

namespace edges {

namespace cmdline = kiv::cmdline;

// Integer members whose declared range is narrower than, below or at the
// edges of their type's.
struct Set {
  std::uint8_t small = 0;
  std::int32_t level = -7;
  std::int8_t tiny = 0;
  std::optional<std::uint16_t> port{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "set", .help = "Set bounded numbers"},
                       KIV_CLI_FIELD(Set, small).option().default_value("0"),
                       KIV_CLI_FIELD(Set, level).option().range(-10, -5).default_value("-7"),
                       KIV_CLI_FIELD(Set, tiny).option().range(-128, 127).default_value("0"),
                       KIV_CLI_FIELD(Set, port).option().at_least(1));
};

struct Commands : std::variant<Set> {
  using variant_type = std::variant<Set>;
};

struct Edges {
  Commands command;
  static constexpr auto grammar = cmdline::grammar({.name = "edges", .help = "Edges", .subcommand_required = true},
                                                   KIV_CLI_SUBCOMMANDS(Edges, command));
};
constexpr const cmdline::CommandDesc& root = cmdline::root_of<Edges>;

}  // namespace edges

#include "kiv/cmdline/field_macros_end.hpp"

namespace declaration_edges {

using Json = nlohmann::json;

// The value parsed, as rendered, or the failure's message.
template <class R>
std::string parsed_value(const kiv::cmdline::CommandDesc& root, std::vector<std::string_view> words) {
  const auto value = kiv::cmdline::parse<R>(root, words);
  if (!value) return value.error().message;
  return kiv::cmdline::render_value(*value);
}

// The words a JSON call stands for, joined by blanks, or the failure's message.
std::string call_words(const kiv::cmdline::CommandDesc& root, std::string_view call) {
  const auto words = kiv::cmdline::json_command_line(root, call);
  if (!words) return words.error().message;
  std::string out;
  for (const std::string& word : *words) (out += out.empty() ? "" : " ") += word;
  return out;
}

// The description of command `name`, a subcommand of the root.
Json described_command(const kiv::cmdline::CommandDesc& root, std::string_view name) {
  const Json description = Json::parse(kiv::cmdline::describe_json(root));
  for (const Json& command : description["commands"])
    if (command["path"] == Json::array({name})) return command;
  return nullptr;
}

// The description of argument `id` of that command.
Json described_arg(const Json& command, std::string_view id) {
  for (const Json& arg : command["arguments"])
    if (arg["name"] == id) return arg;
  return nullptr;
}

struct BoundCase {
  std::string_view word;     // --NAME=WORD on the command line, and as a JSON number
  std::string_view name;     // the option
  std::string_view refusal;  // the parser's message, or empty when taken
};

TEST(DeclarationEdges, AnIntegerRangeIsTheTypesNarrowedOnEveryDoor) {
  const std::vector<BoundCase> cases = {
      // No declared range: the type's own, not the kind's.
      {"255", "small", ""},
      {"256", "small", "invalid value '256' for '--small <SMALL>': expected a whole number from 0 to 255"},
      {"300", "small", "invalid value '300' for '--small <SMALL>': expected a whole number from 0 to 255"},
      // A range below zero keeps its upper bound signed.
      {"-5", "level", ""},
      {"-10", "level", ""},
      {"-4", "level", "invalid value '-4' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"-1", "level", "invalid value '-1' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"0", "level", "invalid value '0' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"3", "level", "invalid value '3' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"-11", "level", "invalid value '-11' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      // The type's edges.
      {"-128", "tiny", ""},
      {"127", "tiny", ""},
      {"128", "tiny", "invalid value '128' for '--tiny <TINY>': expected a whole number from -128 to 127"},
      {"-129", "tiny", "invalid value '-129' for '--tiny <TINY>': expected a whole number from -128 to 127"},
      {"65535", "port", ""},
      {"65536", "port", "invalid value '65536' for '--port <PORT>': expected a whole number from 1 to 65535"},
      {"0", "port", "invalid value '0' for '--port <PORT>': expected a whole number from 1 to 65535"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.word));
    const std::string option = "--" + std::string(c.name) + "=" + std::string(c.word);
    const std::string value = parsed_value<edges::Edges>(edges::root, {"edges", "set", option});
    const std::string call = R"({"command": ["set"], "arguments": {")" + std::string(c.name) + "\": " +
                             std::string(c.word) + "}}";
    const std::string words = call_words(edges::root, call);
    if (c.refusal.empty()) {
      EXPECT_NE(value.find(std::string(c.name) + ": " + (c.name == "port" ? "Some(" : "") + std::string(c.word)),
                std::string::npos)
          << value;
      EXPECT_NE(words.find(option), std::string::npos) << words;
    } else {
      EXPECT_EQ(value, c.refusal);
      // The JSON door refuses it too, with the same expectation.
      const std::string expected(c.refusal.substr(c.refusal.find("expected")));
      EXPECT_NE(words.find(expected), std::string::npos) << words;
    }
  }

  // The schema, the description and help say the same bounds.
  const Json set = described_command(edges::root, "set");
  const Json level = described_arg(set, "level");
  EXPECT_EQ(level["minimum"], -10) << level;
  EXPECT_EQ(level["maximum"], -5) << level;
  EXPECT_EQ(set["input_schema"]["properties"]["level"]["minimum"], -10) << set;
  EXPECT_EQ(set["input_schema"]["properties"]["level"]["maximum"], -5) << set;
  EXPECT_EQ(described_arg(set, "small")["maximum"], 255) << set;
  EXPECT_EQ(set["input_schema"]["properties"]["small"]["maximum"], 255) << set;
  const std::string help = parsed_value<edges::Edges>(edges::root, {"edges", "set", "--help"});
  EXPECT_NE(help.find("[range: -10..=-5]"), std::string::npos) << help;
  EXPECT_NE(help.find("[range: 0..=255]"), std::string::npos) << help;
}

}  // namespace declaration_edges
