// Prints what the plugin makes of its own arguments.
#include <cstdio>

#include "plugin.hpp"

int main(int argc, char** argv) {
  std::puts(plugin_render(argc, argv).c_str());
  return 0;
}
