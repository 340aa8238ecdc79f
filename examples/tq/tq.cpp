// tq: a task-queue client's command line, built on kiv::cmdline from its
// declarations alone. It parses its command line and prints what it
// understood (TQ_OUTPUT=json: the call); it gets help, failures with tips
// and repairs, completion in five shells (TQ_COMPLETE; queue names from the
// file TQ_QUEUES names), its documents (TQ_DOCS), its JSON modes
// (TQ_DESCRIBE=json, TQ_INPUT=json) and its commands as tools for agents
// (TQ_MCP=stdio) from the engine.
#include "tq.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "kiv/cmdline/typed.hpp"

namespace tq {

static_assert(cmdline::validate(root).empty(), "tq's grammar breaks a rule of the engine");

std::uint32_t cpus() { return std::max(1U, std::thread::hardware_concurrency()); }

std::vector<cmdline::Candidate> queue_names(std::string_view typed, std::span<const std::string_view> line) {
  std::vector<cmdline::Candidate> out;
  const char* path = std::getenv("TQ_QUEUES");
  if (path == nullptr || *path == '\0') return out;
  // A file of names is small: what lies past 64 KiB is not read. (The engine
  // waits a short while only, and offers nothing, for a file that blocks.)
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return out;
  std::string text(std::size_t{64} << 10, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  // The names given already: those after the command's name on the line.
  const auto command = std::find_if(line.begin(), line.end(), [](std::string_view w) { return w == "pause" || w == "resume"; });
  const std::span<const std::string_view> given(command == line.end() ? line.end() : command + 1, line.end());
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (name.ends_with('\r')) name.remove_suffix(1);
    if (name.empty() || !name.starts_with(typed) || std::find(given.begin(), given.end(), name) != given.end()) continue;
    out.push_back({std::string(name), "a queue"});
  }
  return out;
}

}  // namespace tq

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  namespace cmdline = kiv::cmdline;
  static const cmdline::Program program = cmdline::json_program<tq::Tq>(tq::root);
  static const cmdline::mcp::Server tools{.root = &tq::root};
  return cmdline::run_program(program, tools, argc, argv);
}
