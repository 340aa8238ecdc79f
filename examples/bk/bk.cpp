// bk: a backup tool on kiv::cmdline. Its grammar (bk.hpp) and its one action
// (actions.hpp, on the repository of repository.hpp) are all it declares;
// the command line, help, completion (BK_COMPLETE), documents (BK_DOCS), the
// JSON doors (BK_OUTPUT, BK_INPUT, BK_DESCRIBE) and the tools (BK_MCP=stdio)
// that reach the action come from the engine.
#include "bk.hpp"

#include "actions.hpp"
#include "kiv/cmdline/application.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  static const kiv::cmdline::Application app = kiv::cmdline::application<bk::Bk>(bk::root, bk::act);
  return kiv::cmdline::run_program(app, argc, argv);
}
