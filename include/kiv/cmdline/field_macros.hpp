// Deprecated, kept for one release: KIV_CLI_FIELD and KIV_CLI_SUBCOMMANDS,
// the old names of KIV_CMDLINE_FIELD and KIV_CMDLINE_SUBCOMMANDS, which
// field.hpp (and so kiv/cmdline.hpp) defines and which need no second
// include. Include this after field.hpp and field_macros_end.hpp at the end,
// so that the macros never reach the files that include those headers. Macros
// of the same names that the includer defined are saved here and restored by
// field_macros_end.hpp.
// (No include guard: each declaring header takes it anew.)
#include "kiv/cmdline/field.hpp"

#pragma push_macro("KIV_CLI_FIELD")
#pragma push_macro("KIV_CLI_SUBCOMMANDS")
#undef KIV_CLI_FIELD
#undef KIV_CLI_SUBCOMMANDS

// KIV_CLI_FIELD(Poll, session_id): the field declared by member `session_id` of `Poll`.
#define KIV_CLI_FIELD(Record, member) ::kiv::cmdline::field<#member>(&Record::member, #member)
// KIV_CLI_SUBCOMMANDS(Live, command): the member holding the subcommand's record.
#define KIV_CLI_SUBCOMMANDS(Record, member) ::kiv::cmdline::nested<#member>(&Record::member)
