// The compatibility gate as a mode of any program built with the JSON half
// (<NAME>_COMPAT): a release's baseline written into a folder of its own
// under DIR, or today's tree checked against the latest one there, with the
// report in text or JSON.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/program.hpp"

namespace kiv::cmdline {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they were written, with no translation of line ends. What `text`
// held before is replaced, and an empty file is a success with an empty `text`; false means the
// file did not open or the stream broke while reading.
bool read_file(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// An existing file is truncated. A failed open needs no test of its own: the stream stays in its
// failed state through write() and flush(), so the last line answers for all three. The flush has
// to come before the answer, since an error met in the destructor would go unnoticed.
bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out.flush());
}

// "2.10.0" as {2, 10, 0}; nothing for a name that is no version.
std::optional<std::vector<std::uint64_t>> version_numbers(std::string_view name) {
  // One number a turn, then either the end or a dot that must be followed by another number. So
  // "2.10.0" is taken, while "", "2.", "v2" and "2.0-rc1" are refused, and so is a number too
  // large for 64 bits.
  std::vector<std::uint64_t> out;
  while (true) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc{} || end == name.data()) return std::nullopt;
    out.push_back(number);
    name.remove_prefix(static_cast<std::size_t>(end - name.data()));
    if (name.empty()) return out;
    if (name.front() != '.') return std::nullopt;
    name.remove_prefix(1);
  }
}

// The folder of the latest release under `dir`, by its version; nothing when none is there.
std::optional<fs::path> latest_baseline(const fs::path& dir) {
  std::optional<fs::path> latest;
  std::vector<std::uint64_t> newest;
  std::error_code error;
  // With an error_code, a folder that is missing or cannot be opened gives the end iterator: the
  // loop does not run and the result is empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    // A release's folder holds its two files; another folder is none.
    if (!entry.is_directory(error) || !fs::is_regular_file(entry.path() / "description.json", error) ||
        !fs::is_regular_file(entry.path() / "corpus.jsonl", error)) {
      continue;
    }
    const std::optional<std::vector<std::uint64_t>> numbers =
        version_numbers(detail::path_to_bytes(entry.path().filename()));
    // Vectors compare number by number, so {2, 10, 0} beats {2, 9, 0}, where the names as text
    // would sort the other way; {2, 0} is below {2, 0, 0}. `latest` and `newest` have to change
    // together, or the next folder is compared with the wrong release.
    if (numbers && (!latest || *numbers > newest)) latest = entry.path(), newest = *numbers;
  }
  return latest;
}

std::string shown(std::string_view text) {
  std::string out;
  detail::text::append_readable_clipped(out, text);
  return out;
}

// Status 2 keeps a refusal apart from the 1 of a check that does not pass. The message goes into
// the third field, where the results of compat_mode fill the second.
Outcome refused(std::string_view program, std::string why) {
  return {2, {}, std::string(program) + ": " + mode_variable(program, "COMPAT") + ": " + std::move(why) + '\n'};
}

// compat_report's text of a report that reads (at() throws where a member is missing).
std::string report_text(std::string_view program, const Json& report) {
  if (report.contains("error")) return "compat: " + report.at("error").get<std::string>() + '\n';
  // ["live", "start"] under the program kiv reads "kiv live start"; an empty path is the program
  // itself.
  const auto path_of = [&](const Json& path) {
    std::string out(program);
    for (const Json& name : path) (out += ' ') += name.get<std::string>();
    return out;
  };
  const auto words_of = [](const Json& words) {
    std::string out;
    // dump() leaves the JSON quotes on, so a word that is empty or holds a space still shows where
    // it begins and ends.
    for (const Json& word : words) (out += out.empty() ? "" : " ") += word.dump();
    return out;
  };
  std::string out = "compat: " + report.at("lines").dump() + " baseline lines replayed; baseline " +
                    report.at("baseline_version").get<std::string>() + ", now " +
                    report.at("version").get<std::string>() + '\n';
  // One line a change, the breaking first; under a breaking one, the first
  // line of the corpus it breaks and what that line gives now.
  for (const bool breaking : {true, false}) {
    for (const Json& change : report.at("changes")) {
      // Two passes over the same list keep the report's order within each group. Any class other
      // than "breaking" is printed as compatible.
      if ((change.at("class") == "breaking") != breaking) continue;
      out += breaking ? "  breaking    " : "  compatible  ";
      out += path_of(change.at("command")) + ": " + change.at("change").get<std::string>();
      if (change.contains("detail") && change.at("detail").is_string())
        out += " (" + change.at("detail").get<std::string>() + ')';
      if (breaking) {
        std::string breaks;
        for (const Json& audience : change.at("breaks"))
          (breaks += breaks.empty() ? "" : ", ") += audience.get<std::string>();
        out += " [breaks " + breaks + ']';
      }
      out += '\n';
      // Hangs on the member alone, which may be absent or null, and not on the class of the
      // change.
      if (change.contains("line") && !change.at("line").is_null()) {
        const Json& line = change.at("line");
        out += "      breaks: " + words_of(line.at("words")) + " (" + line.at("audience").get<std::string>() + ")\n";
        const Json& now = line.at("now");
        out += "      now:    " + (now.contains("message") ? now.at("message").get<std::string>() : now.dump()) + '\n';
      }
    }
  }
  if (report.at("changes").empty()) out += "  no change\n";
  // The first two cases both have breaking changes and differ in whether the check passes; a
  // report that passes without any gets no closing line.
  if (!report.at("passes").get<bool>()) {
    out += "compat: breaking changes, and the major version was not raised since the baseline\n";
  } else if (report.at("breaking").get<bool>()) {
    out += "compat: breaking changes, announced by a new major version\n";
  }
  return out;
}

}  // namespace

// Parsing and reading share one catch, so text that is not JSON ends the same way as JSON of
// another shape. What report_text had built by then is dropped with it, and no half report comes
// out.
std::string compat_report(std::string_view program, std::string_view report_json) {
  try {
    return report_text(program, Json::parse(report_json));
  } catch (const std::exception&) {  // not a report: a member missing or of another type
    return "compat: not a report of compat_check\n";
  }
}

// Gives 0 for a baseline written or a check that passes, 1 for a check that does not, and 2 for a
// refusal. The action and the folder argument are checked before the disk is touched.
Outcome compat_mode(const CommandDesc& root,
                    std::string_view action,
                    std::span<const std::string_view> arguments,
                    Output output) {
  const std::string_view program = root.name;
  if (action != "baseline" && action != "check") {
    return refused(program, "names no action '" + shown(action) + "' (use baseline or check, then the folder)");
  }
  if (arguments.size() != 1 || arguments[0].empty()) {
    return refused(program, std::string(action) + " takes one folder, of the baselines of each release");
  }
  const fs::path dir = detail::path_from_bytes(arguments[0]);
  if (action == "baseline") {
    // version_numbers would refuse an empty version as well; testing it first gives a root without
    // a version its own message.
    if (root.version.empty()) return refused(program, "a baseline is kept for a release, and the root has no version");
    // The folder is named by the version, which check reads back: numbers and dots only.
    if (!version_numbers(root.version)) {
      return refused(program,
                     "the root's version '" + shown(root.version) +
                         "' is not of the form 1.2.3, by which a release's folder is named and found");
    }
    const fs::path release = dir / detail::path_from_bytes(root.version);
    std::error_code error;
    // Missing parents are made too, and a folder that already exists is no error, so writing the
    // same version again replaces its files. The corpus is written last: a new folder left with
    // the description alone is passed over by latest_baseline, which asks for both files.
    fs::create_directories(release, error);
    if (error || !write_file(release / "description.json", compat_description(root) + '\n') ||
        !write_file(release / "corpus.jsonl", compat_corpus(root))) {
      return refused(program, "cannot write the baseline in '" + shown(detail::path_to_bytes(release)) + "'");
    }
    return {0,
            "compat: the baseline of " + std::string(root.version) + " written in " +
                shown(detail::path_to_bytes(release)) + '\n',
            {}};
  }
  const std::optional<fs::path> release = latest_baseline(dir);
  std::string description;
  std::string corpus;
  // The order matters: `*release` may be read only once `release` is known to hold a folder.
  if (!release || !read_file(*release / "description.json", description) ||
      !read_file(*release / "corpus.jsonl", corpus)) {
    return refused(program, "no baseline of a release in '" + shown(arguments[0]) + "'");
  }
  // The report is kept as text because JSON output hands it on as it came; it is parsed here just
  // for the error and the status.
  std::string report = compat_check(root, description, corpus);
  const Json checked = Json::parse(report);
  // A baseline that cannot be read is a refusal, status 2, so a caller does not take it for a
  // breaking change. It is told in plain text even when JSON was asked for.
  if (checked.contains("error")) {
    return refused(program,
                   "the baseline in '" + shown(detail::path_to_bytes(*release)) +
                       "' cannot be read: " + checked.at("error").get<std::string>());
  }
  const int status = checked.at("passes").get<bool>() ? 0 : 1;
  if (output == Output::json) return {status, std::move(report) + '\n', {}};
  return {status, compat_report(program, report), {}};
}

}  // namespace kiv::cmdline
