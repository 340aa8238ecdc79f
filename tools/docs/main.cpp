// kiv-docs: the manual pages and the command reference of kiv, generated
// from its command tree. Not part of kiv.
//   kiv-docs man DIR DATE          writes kiv.1, kiv-send.1, ... into DIR, dated DATE
//   kiv-docs markdown FILE         writes the command reference
//   kiv-docs check-markdown FILE   fails when FILE differs from what it would write
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/docs.hpp"

namespace {

bool write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

int usage() {
  std::fputs("usage: kiv-docs man DIR DATE | markdown FILE | check-markdown FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view what = argv[1];
  const std::string target = argv[2];
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  if (what == "man") {
    if (argc < 4) return usage();
    for (const kiv::cmdline::Page& page : kiv::cmdline::man_pages(tree, argv[3], "kiv-docs")) {
      if (!write(target + "/" + page.name, page.text)) {
        std::fprintf(stderr, "kiv-docs: cannot write %s/%s\n", target.c_str(), page.name.c_str());
        return 1;
      }
    }
    return 0;
  }
  const std::string reference = kiv::cmdline::markdown_reference(tree, "`kiv-docs` (`make docs`)");
  if (what == "markdown") return write(target, reference) ? 0 : 1;
  if (what == "check-markdown") {
    std::ifstream file(target, std::ios::binary);
    std::ostringstream committed;
    committed << file.rdbuf();
    if (committed.str() == reference) return 0;
    std::fprintf(stderr,
                 "kiv-docs: %s is not what the grammar gives now; regenerate it with `make docs` "
                 "(kiv-docs markdown %s)\n",
                 target.c_str(),
                 target.c_str());
    return 1;
  }
  return usage();
}
