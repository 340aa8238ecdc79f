// bk's grammar alone: the same command line as bk's, parsed and printed
// (its typed value, or with BK_OUTPUT=json its call) rather than acted on,
// with tools that check calls and run nothing. What each declaration makes
// of a command line is seen here, whatever the action would do.
#include "bk.hpp"
#include "kiv/cmdline_json.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  namespace cmdline = kiv::cmdline;
  static const cmdline::Program program = cmdline::json_program<bk::Bk>(bk::root);
  static const cmdline::mcp::Server tools{.root = &bk::root};
  return cmdline::run_program(program, tools, argc, argv);
}
