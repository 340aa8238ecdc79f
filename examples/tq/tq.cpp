// tq: a task-queue client's command line, built on kiv::cmdline from its
// declarations alone. It parses its command line and prints what it
// understood (TQ_OUTPUT=json: the call); it gets help, failures with tips
// and repairs, completion in five shells (TQ_COMPLETE; queue names from the
// file TQ_QUEUES names), its documents (TQ_DOCS), its JSON modes
// (TQ_DESCRIBE=json, TQ_INPUT=json) and its commands as tools for agents
// (TQ_MCP=stdio) from the engine.
#include "tq.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "kiv/cmdline_json.hpp"

namespace tq {

static_assert(cmdline::validate(root).empty(), "tq's grammar breaks a rule of the engine");

std::uint32_t cpus() { return std::max(1U, std::thread::hardware_concurrency()); }

std::vector<cmdline::Candidate> queue_names(std::string_view typed, std::span<const std::string_view> line) {
  std::vector<cmdline::Candidate> out;
  const std::optional<std::string_view> variable = cmdline::process_environment().get("TQ_QUEUES");
  if (!variable || variable->empty()) return out;
  const std::filesystem::path path(std::u8string(variable->begin(), variable->end()));
  // Only a file: a pipe or a device may block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return out;
  // A file of names is small: what lies past 64 KiB is not read, nor the name cut there.
  constexpr std::size_t most = std::size_t{64} << 10;
  std::string text(most, '\0');
  std::ifstream file(path, std::ios::binary);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() == most) text.resize(text.rfind('\n') + 1);  // npos + 1 is 0
  // The names given already: the words after the command's name.
  const auto command =
      std::find_if(line.begin(), line.end(), [](std::string_view w) { return w == "pause" || w == "resume"; });
  const std::span<const std::string_view> given(command == line.end() ? line.end() : command + 1, line.end());
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (name.ends_with('\r')) name.remove_suffix(1);
    if (name.empty() || !name.starts_with(typed) || std::find(given.begin(), given.end(), name) != given.end())
      continue;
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
