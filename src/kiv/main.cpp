// kiv: parses its command line and prints what it understood. What each
// command does when the tool runs it lies beyond this front end.
#include "kiv/app.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  return kiv::cmdline::run_program(kiv::app::program(), kiv::app::mcp_server(), argc, argv);
}
#else
int main(int argc, char** argv) {
  return kiv::cmdline::run_program(kiv::app::program(), kiv::app::mcp_server(), argc, argv);
}
#endif
