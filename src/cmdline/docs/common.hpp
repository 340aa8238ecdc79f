// What the manual pages and the command reference share: the commands they
// document and how they describe an argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/display.hpp"

namespace kiv::docs {

struct Documented {
  const cmdline::CommandDesc* command;
  std::string path;  // "kiv live start"
};

// The root and every visible command below it, depth first.
std::vector<Documented> documented_commands(const cmdline::CommandDesc& root);

// "kiv-live-start" for "kiv live start".
std::string page_name(std::string_view path);

// The kind of value an argument takes: "flag", "text", "integer, 0 to 4294967295".
std::string_view kind_name(const cmdline::ArgDesc& arg);

// A sentence on what an argument takes, for one whose help text is empty.
std::string without_help(const cmdline::ArgDesc& arg);

// How a document writes prose and a shown form. Plain functions, so that a
// document's markup is a constant, set before the program starts.
struct Markup {
  std::string (*text)(std::string_view);
  std::string (*form)(const cmdline::Form&);
};

// The help of an argument with what the grammar adds, in sentences: whether a
// positional is required, its default and the arguments it cannot be used with.
std::string argument_text(const cmdline::CommandDesc& command, const cmdline::ArgDesc& arg, const Markup& markup);

}  // namespace kiv::docs
