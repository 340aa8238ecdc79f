// kiv::cmdline, the engine, in one include (target kiv::cmdline): records
// declared with grammar(), KIV_CMDLINE_FIELD and KIV_CMDLINE_SUBCOMMANDS,
// groups and values of one's own (value_traits, durations, KEY=VALUE pairs);
// parse<V>() and its Result; the program layer (typed_program, run_program)
// with help, failures with tips, completion and documents. The JSON half
// (JSON calls, MCP tools, the compatibility gate): kiv/cmdline_json.hpp.
//
//   struct Greet {
//     std::string name{};
//     std::uint32_t times = 1;
//     static constexpr auto grammar = kiv::cmdline::grammar(
//         {.name = "greet", .help = "Say hello", .version = "1.0.0"},
//         KIV_CMDLINE_FIELD(Greet, name).help("Whom to greet"),
//         KIV_CMDLINE_FIELD(Greet, times).option().default_value(1).help("How often"));
//   };
//   int main(int argc, char** argv) {
//     static const kiv::cmdline::Program program =
//         kiv::cmdline::typed_program<Greet>(kiv::cmdline::root_of<Greet>);
//     return kiv::cmdline::run_program(program, argc, argv);
//   }
#pragma once

#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/docs.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/program.hpp"
#include "kiv/cmdline/typed.hpp"
#include "kiv/cmdline/validate.hpp"
#include "kiv/cmdline/value.hpp"
#include "kiv/cmdline/values.hpp"
