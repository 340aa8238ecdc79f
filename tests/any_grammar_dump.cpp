// Writes, for each of COUNT random trees (random_grammar.hpp), one JSON line:
// its description, random calls of its commands with what the reader made of
// each, and its manual pages; any_grammar_test.py holds them against a real
// JSON Schema validator and mandoc.
//   any_grammar_dump COUNT > trees.jsonl
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kiv/cmdline/docs.hpp"
#include "kiv/cmdline/json.hpp"
#include "random_calls.hpp"
#include "random_grammar.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Walks the tree depth first. `path` and `above` are shared by the whole recursion: each level
// pops what it pushed, so the caller gets both back unchanged. `above` starts with the root, while
// `path` leaves the root's name out.
void calls_of(const kiv::cmdline::CommandDesc& command,
              std::vector<std::string>& path,
              std::vector<const kiv::cmdline::CommandDesc*>& above,
              const kiv::cmdline::CommandDesc& root,
              kiv::testing_support::RandomCalls& random,
              Json& out) {
  above.push_back(&command);
  for (const kiv::cmdline::CommandDesc& sub : command.subcommands) {
    // Skips everything below a hidden command as well, since the recursion is passed over too.
    if (sub.hidden) continue;
    path.emplace_back(sub.name);
    // A command that needs a subcommand gets no rows of its own, yet the walk still goes on into
    // its subcommands.
    if (!sub.subcommand_required) {
      for (int n = 0; n < 16; ++n) {
        const Json call = random.call(path, sub, above);
        const auto words = kiv::cmdline::json_command_line(root, call.dump());
        Json row = {{"call", call}, {"taken", static_cast<bool>(words)}};
        // Both members are null for a call that was taken, so each row has the same four members.
        row["kind"] = words ? Json(nullptr) : Json(std::string(kiv::cmdline::to_string(words.error().kind)));
        row["message"] = words ? Json(nullptr) : Json(words.error().message);
        out.push_back(std::move(row));
      }
    }
    calls_of(sub, path, above, root, random, out);
    path.pop_back();
  }
  above.pop_back();
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0, which writes no lines.
  const unsigned long count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  for (std::uint32_t seed = 1; seed <= count; ++seed) {
    const kiv::testing_support::RandomGrammar grammar(seed);
    const kiv::cmdline::CommandDesc& root = grammar.root();
    Json line = Json::object();
    line["seed"] = seed;
    line["description"] = Json::parse(kiv::cmdline::describe_json(root));
    // Seeded anew for each tree, so no draws carry over from the trees before it.
    kiv::testing_support::RandomCalls random(seed);
    Json calls = Json::array();
    std::vector<std::string> path;
    std::vector<const kiv::cmdline::CommandDesc*> above;
    calls_of(root, path, above, root, random, calls);
    line["calls"] = std::move(calls);
    Json pages = Json::object();
    for (const auto& page : kiv::cmdline::man_pages(root, "2026-01-01")) pages[page.name] = page.text;
    line["man"] = std::move(pages);
    // Bytes that are not UTF-8 become U+FFFD, where the default handler would throw. An indent of
    // -1 keeps each tree on one line.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return 0;
}
