// kiv-compat: kiv's grammar against the baseline of a release (compat/<version>/).
//   kiv-compat baseline DIR      writes DIR/description.json and DIR/corpus.jsonl
//   kiv-compat check DIR [--json]
//       replays the corpus and compares the descriptions; prints each change
//       and its class (the JSON of compat_check with --json); status 1 when a
//       change is breaking and the major version was not raised, 2 when the
//       baseline cannot be read
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/json.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/compat.hpp"

namespace {

// Being constexpr, the tree is built at compile time, so build_command_tree has to stay usable in
// a constant expression. Both subcommands read this one tree.
constexpr kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();

// The stream state of `in` reports whether the open succeeded. An empty file sets failbit on `out`
// only, so it still counts as read and gives an empty text.
bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return static_cast<bool>(in);
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushing before the test brings out errors, such as a full disk, that would otherwise surface
  // only in the destructor, where nobody sees them.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "baseline") {
    const std::string dir(args[1]);
    if (!write_file(dir + "/description.json", kiv::cmdline::compat_description(tree) + '\n') ||
        !write_file(dir + "/corpus.jsonl", kiv::cmdline::compat_corpus(tree))) {
      std::cerr << "kiv-compat: cannot write the baseline in " << dir << '\n';
      return 2;
    }
    return 0;
  }
  if ((args.size() == 2 || (args.size() == 3 && args[2] == "--json")) && args[0] == "check") {
    const std::string dir(args[1]);
    std::string description;
    std::string corpus;
    if (!read_file(dir + "/description.json", description) || !read_file(dir + "/corpus.jsonl", corpus)) {
      std::cerr << "kiv-compat: no baseline in " << dir << '\n';
      return 2;
    }
    const std::string text = kiv::cmdline::compat_check(tree, description, corpus);
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(text);
    if (report.contains("error")) {
      std::cerr << "kiv-compat: " << report["error"].get<std::string>() << '\n';
      return 2;
    }
    if (args.size() == 3) {
      std::cout << text << '\n';
    } else {
      std::cout << kiv::cmdline::compat_report("kiv", text);
    }
    return report["passes"].get<bool>() ? 0 : 1;
  }
  std::cerr << "usage: kiv-compat baseline DIR | kiv-compat check DIR [--json]\n";
  return 2;
}
