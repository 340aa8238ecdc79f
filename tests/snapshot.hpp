// Snapshots: texts people read, compared byte for byte with committed files
// under tests/snapshots. With KIV_UPDATE_SNAPSHOTS set in the environment the
// files are written instead (`make snapshots`); a difference is shown as a
// unified diff.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kiv::testing_support {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A unified diff of two texts by lines, with three lines of context.
inline std::string unified_diff(const std::string& expected, const std::string& actual, const std::string& name) {
  const std::vector<std::string> a = lines_of(expected);
  const std::vector<std::string> b = lines_of(actual);
  // lcs[i][j]: the longest common subsequence of a[i..] and b[j..].
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  struct Line {
    char op;  // ' ', '-', '+'
    std::size_t a_line;
    std::size_t b_line;
    const std::string* text;
  };
  std::vector<Line> script;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      script.push_back({' ', i, j, &a[i]});
      ++i;
      ++j;
    } else if (i < a.size() && (j == b.size() || lcs[i + 1][j] >= lcs[i][j + 1])) {
      script.push_back({'-', i, j, &a[i]});  // deletions before insertions
      ++i;
    } else {
      script.push_back({'+', i, j, &b[j]});
      ++j;
    }
  }
  std::string out = "--- " + name + " (committed)\n+++ " + name + " (now)\n";
  constexpr std::size_t context = 3;
  std::vector<std::size_t> changes;
  for (std::size_t k = 0; k < script.size(); ++k) {
    if (script[k].op != ' ') changes.push_back(k);
  }
  // Changes closer than twice the context share a hunk.
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    while (last + 1 < changes.size() && changes[last + 1] - changes[last] <= 2 * context + 1) ++last;
    const std::size_t start = changes[first] > context ? changes[first] - context : 0;
    const std::size_t end = std::min(script.size(), changes[last] + context + 1);
    std::size_t a_count = 0;
    std::size_t b_count = 0;
    for (std::size_t t = start; t < end; ++t) {
      a_count += script[t].op != '+' ? 1 : 0;
      b_count += script[t].op != '-' ? 1 : 0;
    }
    out += "@@ -" + std::to_string(script[start].a_line + 1) + "," + std::to_string(a_count) + " +" +
           std::to_string(script[start].b_line + 1) + "," + std::to_string(b_count) + " @@\n";
    for (std::size_t t = start; t < end; ++t) out += script[t].op + *script[t].text + "\n";
    first = last + 1;
  }
  return out;
}

// Compares `actual` with the committed snapshot `name` (a path under
// tests/snapshots), or writes it when KIV_UPDATE_SNAPSHOTS is set.
inline void expect_snapshot(const std::string& name, const std::string& actual) {
  const std::string path = std::string(KIV_SNAPSHOT_DIR) + "/" + name;
  const char* update = std::getenv("KIV_UPDATE_SNAPSHOTS");
  if (update != nullptr && *update != '\0') {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "no snapshot " << path << "; write it with `make snapshots`";
    return;
  }
  std::ostringstream committed;
  committed << file.rdbuf();
  if (committed.str() == actual) return;
  ADD_FAILURE() << "the text differs from its snapshot " << path
                << " (if the change is intended, `make snapshots` rewrites it)\n"
                << unified_diff(committed.str(), actual, name);
}

}  // namespace kiv::testing_support
