// Ends what field_macros.hpp began. (No include guard, on purpose.)
#undef KIV_CLI_FIELD
#undef KIV_CLI_SUBCOMMANDS
