// Fuzz target for completion: the first byte picks the word under the
// cursor, the rest are words separated by NUL bytes ("kiv" is put in front).
// complete() must answer for any index and any words, and every candidate,
// put in the word's place, must take the parser past that word; each shell's
// request (bash reads the words joined as one line) must answer too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pick = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> words{"kiv"};
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    words.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::size_t index = pick % (words.size() + 2);  // 0 and past the end included

  static const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const kiv::cmdline::Completion completion = kiv::cmdline::complete(tree, words, index);
  require(completion == kiv::cmdline::complete(tree, words, index));
  std::vector<std::string_view> line(words.begin(),
                                     words.begin() + static_cast<std::ptrdiff_t>(std::min(index + 1, words.size())));
  for (const kiv::cmdline::Candidate& candidate : completion.candidates) {
    line.back() = candidate.value;
    kiv::cmdline::MatchResult result;
    const auto error = kiv::cmdline::match(tree, line, result);
    using Kind = kiv::cmdline::ParseErrorKind;
    require(!error || error->kind == Kind::HelpRequested || error->kind == Kind::VersionRequested ||
            error->kind == Kind::HelpOnMissing || error->kind == Kind::MissingArgument ||
            error->kind == Kind::NoSubcommand || (error->kind == Kind::MissingValue && error->word == index));
  }

  for (const std::string_view shell : {"zsh", "fish", "nu", "elvish"}) {
    require(kiv::app::complete(shell, words).status == 0);
  }
  std::string joined;
  for (const std::string_view word : words) (joined += word) += ' ';
  joined.resize(joined.size() - 1);
  const std::vector<std::string_view> bash{
      joined, std::string_view(joined).substr(joined.size() - std::min(pick, joined.size()))};
  require(kiv::app::complete("bash", bash).status == 0);
  return 0;
}
