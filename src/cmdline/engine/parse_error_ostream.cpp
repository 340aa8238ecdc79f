// A ParseError written to a stream, in a file of its own: a program that never
// does so (kiv) links no stream code through the engine, so that its start-up
// pays for none.
#include <ostream>

#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline {

std::ostream& operator<<(std::ostream& os, const ParseError& error) { return os << debug_string(error); }

}  // namespace kiv::cmdline
