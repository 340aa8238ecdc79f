// What bk's commands do: one action over its typed command, on the
// repository that --repo names (repository.hpp does the work).
#pragma once

#include "bk.hpp"
#include "kiv/cmdline/action.hpp"

namespace bk {

kiv::cmdline::ActionOutcome act(const Bk& command, kiv::cmdline::ActionContext& context);

}  // namespace bk
