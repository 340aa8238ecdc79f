// Ends what field_macros.hpp began: its macros go, and those of the same names
// that were defined before it come back. (No include guard, on purpose.)
#undef KIV_CLI_FIELD
#undef KIV_CLI_SUBCOMMANDS
#pragma pop_macro("KIV_CLI_FIELD")
#pragma pop_macro("KIV_CLI_SUBCOMMANDS")
