// Prints the console's output code page: a probe for tests/windows_console.sh.
#include <cstdio>

#include "cmdline/program/windows.hpp"

int main() { std::printf("codepage=%u\n", GetConsoleOutputCP()); }
