# kiv-docs: the manual pages and the command reference, generated from the
# command tree (tools/docs). Not part of kiv; the pages are built with kiv
# and installed in share/man/man1.
# The generator itself is the engine's (kiv/cmdline/docs.hpp).
add_executable(kiv_docs tools/docs/main.cpp)
set_target_properties(kiv_docs PROPERTIES OUTPUT_NAME kiv-docs)
target_link_libraries(kiv_docs PRIVATE kiv_cli kiv_warnings)

# The date in the manual pages' title lines: the day (UTC) of SOURCE_DATE_EPOCH
# when it is set where CMake runs, as for a reproducible build of a package;
# else the date of this release, written here and nowhere else.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  string(TIMESTAMP KIV_MAN_DATE "%Y-%m-%d" UTC)
else()
  set(KIV_MAN_DATE 2026-12-15)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  set(KIV_MAN_DIR ${PROJECT_BINARY_DIR}/man/man1)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KIV_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_MAN_DIR}
    COMMAND kiv_docs man ${KIV_MAN_DIR} ${KIV_MAN_DATE}
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/man/stamp
    DEPENDS kiv_docs
    COMMENT "Manual pages from the command tree")
  add_custom_target(man_pages ALL DEPENDS ${PROJECT_BINARY_DIR}/man/stamp)
endif()

# kiv-compat: kiv's grammar against a release's baseline (compat/, make compat).
add_executable(kiv_compat tools/compat/main.cpp)
set_target_properties(kiv_compat PROPERTIES OUTPUT_NAME kiv-compat)
target_link_libraries(kiv_compat PRIVATE kiv_cli_json kiv_nlohmann_json kiv_warnings)
