// What every door promises for any grammar, over random trees
// (random_grammar.hpp): each visible command that can be called has exactly
// one tool; each link of the Markdown reference leads to a heading; each word
// that completion offers takes the parser past it; a JSON call that the
// reader takes gives the command line that parses to it, and a call the
// reader refuses is refused for a reason of its own. The schemas against the
// reader, and the manual pages against mandoc, are any_grammar_test.py's,
// over the same trees. KIV_ANY_GRAMMAR_TREES sets how many (default 150).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/display.hpp"
#include "kiv/cmdline/docs.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "parse_support.hpp"
#include "random_calls.hpp"
#include "random_grammar.hpp"

namespace {

using kiv::cmdline::CommandDesc;
using kiv::cmdline::ParseErrorKind;
using Json = nlohmann::ordered_json;

std::uint32_t trees() {
  const char* count = std::getenv("KIV_ANY_GRAMMAR_TREES");
  return count == nullptr ? 150 : static_cast<std::uint32_t>(std::strtoul(count, nullptr, 10));
}

struct Reached {
  std::vector<std::string> path;
  const CommandDesc* command;
  bool visible;                           // it and every group above it
  std::vector<const CommandDesc*> above;  // the commands above it, the root first
};

void each_command(const CommandDesc& command,
                  std::vector<std::string>& path,
                  std::vector<const CommandDesc*>& above,
                  bool visible,
                  std::vector<Reached>& out) {
  above.push_back(&command);
  for (const CommandDesc& sub : command.subcommands) {
    path.emplace_back(sub.name);
    out.push_back({path, &sub, visible && !sub.hidden, above});
    each_command(sub, path, above, visible && !sub.hidden, out);
    path.pop_back();
  }
  above.pop_back();
}

std::vector<Reached> commands_of(const CommandDesc& root) {
  std::vector<Reached> out;
  std::vector<std::string> path;
  std::vector<const CommandDesc*> above;
  each_command(root, path, above, true, out);
  return out;
}

std::string joined(const std::vector<std::string>& path, std::string_view between) {
  std::string out;
  for (const std::string& name : path) (out += out.empty() ? "" : std::string(between)) += name;
  return out;
}

// The anchor GitHub gives a heading, from the text it shows: markdown's
// escapes undone, then lower case, blanks as '-', other punctuation dropped.
std::string slug(std::string_view heading) {
  std::string out;
  for (std::size_t i = 0; i < heading.size(); ++i) {
    char c = heading[i];
    if (c == '\\' && i + 1 < heading.size()) c = heading[++i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == ' ') {
      out += '-';
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80) {
      out += c;
    }
  }
  return out;
}

class AnyGrammar : public ::testing::Test {
 protected:
  static void for_each_tree(const std::function<void(const CommandDesc&, std::uint32_t)>& check) {
    for (std::uint32_t seed = 1; seed <= trees(); ++seed) {
      const kiv::testing_support::RandomGrammar grammar(seed);
      SCOPED_TRACE("tree " + std::to_string(seed));
      check(grammar.root(), seed);
    }
  }
};

TEST_F(AnyGrammar, EachVisibleCommandThatCanBeCalledIsOneTool) {
  for_each_tree([](const CommandDesc& root, std::uint32_t) {
    std::multiset<std::string> wanted;
    for (const Reached& c : commands_of(root)) {
      if (c.visible && !c.command->subcommand_required) wanted.insert(joined(c.path, "_"));
    }
    if (!root.has_subcommands()) wanted.insert(std::string(root.name));  // a program of one command
    const bool collide =
        std::any_of(wanted.begin(), wanted.end(), [&](const std::string& n) { return wanted.count(n) > 1; });
    const std::vector<std::string> problems = kiv::cmdline::mcp::check_server({.root = &root});
    EXPECT_EQ(!problems.empty(), collide) << (problems.empty() ? "" : problems[0]);
    if (collide) return;
    const kiv::cmdline::mcp::Server server{.root = &root};  // outlives the session
    kiv::cmdline::mcp::Session session(server);
    ASSERT_TRUE(
        session.answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"));
    const Json list = Json::parse(*session.answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    std::multiset<std::string> tools;
    for (const Json& tool : list["result"]["tools"]) tools.insert(tool["name"].get<std::string>());
    EXPECT_EQ(tools, wanted);
  });
}

TEST_F(AnyGrammar, EachLinkOfTheReferenceLeadsToAHeading) {
  std::size_t followed = 0;
  for_each_tree([&](const CommandDesc& root, std::uint32_t) {
    const std::string text = kiv::cmdline::markdown_reference(root);
    std::set<std::string> anchors;
    std::vector<std::string> links;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      if (line.starts_with('#')) anchors.insert(slug(line.substr(line.find_first_not_of("# "))));
      for (std::size_t at = line.find("](#"); at != std::string_view::npos; at = line.find("](#", at + 1)) {
        links.emplace_back(line.substr(at + 3, line.find(')', at) - at - 3));
      }
      start = end + 1;
    }
    followed += links.size();
    for (const std::string& link : links) EXPECT_TRUE(anchors.contains(link)) << "#" << link << " leads nowhere";
  });
  EXPECT_GT(followed, 100U);
}

// Each word that completion offers, put in its place, takes the parser past
// it: the line then parses, or fails only for what is still missing.
TEST_F(AnyGrammar, EachWordCompletionOffersTakesTheParserPastIt) {
  for_each_tree([](const CommandDesc& root, std::uint32_t) {
    const auto passes = [&](const std::vector<std::string_view>& line, std::size_t index) {
      return kiv::testing_support::gets_past(root, line, index);
    };
    std::vector<std::vector<std::string>> lines = {{std::string(root.name)}};
    for (const Reached& c : commands_of(root)) {
      lines.push_back({std::string(root.name)});
      lines.back().insert(lines.back().end(), c.path.begin(), c.path.end());
    }
    std::size_t offered = 0;
    for (const auto& words : lines) {
      std::vector<std::string_view> line(words.begin(), words.end());
      const std::size_t index = line.size();
      for (const std::string_view typed : {std::string_view{}, std::string_view("-"), std::string_view("--")}) {
        line.push_back(typed);
        for (const auto& candidate : kiv::cmdline::complete(root, line, index).candidates) {
          ++offered;
          line.back() = candidate.value;
          EXPECT_TRUE(passes(line, index)) << joined(words, " ") << " [" << candidate.value << "]";
        }
        line.pop_back();
      }
    }
    EXPECT_GT(offered, 0U);
  });
}

// A call that the reader takes gives a command line that parses, to the
// values the call gave; a call that it refuses is refused as the command line
// would refuse it, with the place at fault. A member that is null is one left
// out: it takes part in no conflict.
TEST_F(AnyGrammar, TheReaderAndTheParserAgreeOnEveryCall) {
  std::size_t taken = 0;
  std::size_t refused = 0;
  for_each_tree([&](const CommandDesc& root, std::uint32_t seed) {
    kiv::testing_support::RandomCalls calls(seed);
    for (const Reached& c : commands_of(root)) {
      if (c.command->subcommand_required) continue;
      for (int n = 0; n < 12; ++n) {
        const Json call = calls.call(c.path, *c.command, c.above);
        const auto words = kiv::cmdline::json_command_line(root, call.dump());
        if (!words) {
          ++refused;
          EXPECT_NE(words.error().kind, ParseErrorKind::OtherFailure) << call.dump() << "\n" << words.error().message;
          continue;
        }
        ++taken;
        const std::vector<std::string_view> argv(words->begin(), words->end());
        const auto back = kiv::cmdline::command_line_json(root, argv);
        ASSERT_TRUE(back) << call.dump() << "\n" << back.error().message;
        const Json parsed = Json::parse(*back);
        EXPECT_EQ(parsed["command"], call["command"]) << call.dump();
        for (const auto& [name, value] : call["arguments"].items()) {
          if (value.is_null() || value == false || value == Json::array()) continue;
          if (value.is_object()) continue;  // a path's bytes, written back as text where they are UTF-8
          EXPECT_EQ(parsed["arguments"][name], value) << call.dump() << "\n" << *back;
        }
      }
      // Null for a member of a conflict, the other given: taken as the other alone.
      const auto one = [](const kiv::cmdline::ArgDesc& arg) {
        const kiv::cmdline::IntegerBounds bounds = kiv::cmdline::integer_bounds(arg);
        switch (arg.kind) {
          case kiv::cmdline::ValueKind::Flag: return Json(true);
          case kiv::cmdline::ValueKind::U64:
          case kiv::cmdline::ValueKind::U32:
          case kiv::cmdline::ValueKind::I64: return Json(bounds.min);
          case kiv::cmdline::ValueKind::Count: return Json(1);
          case kiv::cmdline::ValueKind::F64:
            if (std::isfinite(arg.low)) return Json(arg.low_open ? arg.low + 1 : arg.low);
            return Json(std::isfinite(arg.high) ? arg.high : 0.5);
          case kiv::cmdline::ValueKind::Text:
            if (!arg.choices.empty()) return Json(std::string(arg.choices.front()));
            if (arg.value_type != nullptr) return Json(std::string(arg.value_type->examples.front()));
            return Json("v");
          case kiv::cmdline::ValueKind::Path: break;
        }
        return Json("v");
      };
      const auto some = [&](const kiv::cmdline::ArgDesc& arg) { return arg.list ? Json::array({one(arg)}) : one(arg); };
      std::vector<const CommandDesc*> on_path = c.above;
      on_path.push_back(c.command);
      // Where a member needs another, or a group asks for one, the call below
      // may be refused for that.
      const bool related = std::any_of(on_path.begin(), on_path.end(), [](const CommandDesc* owner) {
        return !owner->groups.empty() ||
               std::any_of(owner->args.begin(), owner->args.end(), [](const auto& a) { return !a.needs.empty(); });
      });
      for (const auto& arg : c.command->args) {
        const bool nullable = arg.kind != kiv::cmdline::ValueKind::Flag && arg.kind != kiv::cmdline::ValueKind::Count &&
                              !arg.list && !arg.required && !arg.has_default;
        for (const std::string_view other : arg.conflicts) {
          for (const auto& with : c.command->args) {
            // A positional needs its place; a member named on a command above too is that one's as well.
            const bool above = std::any_of(c.above.begin(), c.above.end(), [&](const CommandDesc* owner) {
              return std::any_of(owner->args.begin(), owner->args.end(), [&](const auto& a) {
                return a.id == arg.id || a.id == with.id;
              });
            });
            if (with.id != other || !nullable || with.positional() || related || above) continue;
            Json call = {{"command", c.path}, {"arguments", Json::object()}};
            for (const CommandDesc* owner : on_path) {
              for (const auto& required : owner->args) {
                if (required.required) call["arguments"][std::string(required.id)] = some(required);
              }
            }
            call["arguments"][std::string(arg.id)] = nullptr;
            call["arguments"][std::string(with.id)] = some(with);
            const auto words = kiv::cmdline::json_command_line(root, call.dump());
            EXPECT_TRUE(words) << call.dump() << "\n" << (words ? "" : words.error().message);
          }
        }
      }
    }
  });
  EXPECT_GT(taken, 100U);
  EXPECT_GT(refused, 100U);
}

}  // namespace
