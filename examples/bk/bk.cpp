// bk: a backup tool's command line (bk.hpp), built on kiv::cmdline from its
// declarations alone. It parses its command line and prints what it
// understood; help, completion (BK_COMPLETE), documents (BK_DOCS), the JSON
// modes and the MCP tools (BK_MCP=stdio) come from the engine.
#include "bk.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "kiv/cmdline/typed.hpp"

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
