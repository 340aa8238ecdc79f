# Install rules for two packages and the program:
#  - kiv_cmdline, the engine, for programs of their own:
#      find_package(kiv_cmdline 7 CONFIG REQUIRED)            (COMPONENTS json for kiv::cmdline_json)
#      target_link_libraries(app PRIVATE kiv::cmdline)
#  - kiv_cli, kiv's grammar over it (where KIV_BUILD_CLI), whose package
#    configuration takes the engine's targets from kiv_cmdline:
#      find_package(kiv_cli 1.10 CONFIG REQUIRED)             (COMPONENTS json for kiv::cmdline_json, kiv::cli_json)
#      target_link_libraries(app PRIVATE kiv::cli)            (kiv::cmdline comes with it)
#  - the kiv program, stripped, with its manual pages and shell completion.
# Components, each package's files apart so that the engine can be installed
# alone: cmdline_runtime (the engine's shared libraries and its licence),
# cmdline_development (its headers, static libraries or the shared ones'
# links, package files); runtime (kiv_cli's shared libraries, the licence and
# the README), development (kiv's headers, libraries and package files),
# program (kiv, its manual pages and shell completion). No file belongs to
# two components.
include(CMakePackageConfigHelpers)

# A static and a shared build can be installed in one prefix: each has its
# own targets files, and the package configurations choose. Optional
# components (<package>_<name>-<kind>-targets.cmake) are found the same way.
# The libraries are all of one kind.
if(KIV_CMDLINE_TYPE STREQUAL "SHARED_LIBRARY")
  set(KIV_PACKAGE_KIND shared)
else()
  set(KIV_PACKAGE_KIND static)
endif()

# The engine: kiv_cmdline, of the engine's own version (its ABI version first).
set(KIV_CMDLINE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kiv_cmdline)
install(TARGETS kiv_cmdline EXPORT kiv_cmdline_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT cmdline_development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT cmdline_runtime NAMELINK_COMPONENT cmdline_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cmdline_runtime)
# Its public headers, kiv/cmdline/: nothing generated, the same for every
# build. json.hpp, mcp.hpp, compat.hpp and application.hpp belong to the JSON half and go with it.
if(TARGET kiv_cmdline_json)
  set(kiv_excluded "")
else()
  set(kiv_excluded PATTERN json.hpp EXCLUDE PATTERN mcp.hpp EXCLUDE PATTERN compat.hpp EXCLUDE PATTERN application.hpp EXCLUDE)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kiv/cmdline DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv
  COMPONENT cmdline_development ${kiv_excluded})
# The one include of each: the engine's, and the JSON half's with it.
set(kiv_one_includes ${PROJECT_SOURCE_DIR}/include/kiv/cmdline.hpp)
if(TARGET kiv_cmdline_json)
  list(APPEND kiv_one_includes ${PROJECT_SOURCE_DIR}/include/kiv/cmdline_json.hpp)
endif()
install(FILES ${kiv_one_includes} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv COMPONENT cmdline_development)
install(EXPORT kiv_cmdline_targets NAMESPACE kiv:: FILE kiv_cmdline-${KIV_PACKAGE_KIND}-targets.cmake
  DESTINATION ${KIV_CMDLINE_CMAKE_DIR} COMPONENT cmdline_development)
# kiv::cmdline_json, where it was built, in an export set of its own: the
# package configuration takes it in when the component json is asked for.
# Its users need nothing of nlohmann/json, which stays inside.
if(TARGET kiv_cmdline_json)
  install(TARGETS kiv_cmdline_json EXPORT kiv_cmdline_json_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT cmdline_development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT cmdline_runtime NAMELINK_COMPONENT cmdline_development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cmdline_runtime)
  install(EXPORT kiv_cmdline_json_targets NAMESPACE kiv:: FILE kiv_cmdline_json-${KIV_PACKAGE_KIND}-targets.cmake
    DESTINATION ${KIV_CMDLINE_CMAKE_DIR} COMPONENT cmdline_development)
endif()
configure_package_config_file(cmake/kiv_cmdlineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kiv_cmdlineConfig.cmake INSTALL_DESTINATION ${KIV_CMDLINE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kiv_cmdlineConfigVersion.cmake
  VERSION ${KIV_CMDLINE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kiv_cmdlineConfig.cmake ${PROJECT_BINARY_DIR}/kiv_cmdlineConfigVersion.cmake
  cmake/kiv_cmdline_compat.cmake DESTINATION ${KIV_CMDLINE_CMAKE_DIR} COMPONENT cmdline_development)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kiv_cmdline COMPONENT cmdline_runtime)

if(NOT KIV_BUILD_CLI)
  return()
endif()

# kiv_cli: kiv's grammar, of kiv's version. Its targets name the engine's,
# which its package configuration finds in kiv_cmdline.
set(KIV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kiv_cli)
install(TARGETS kiv_cli EXPORT kiv_cli_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# kiv's public headers: kiv/cli/ and the generated version.hpp, the same for
# every build; json.hpp and json_export.hpp belong to the JSON half and go with it.
if(TARGET kiv_cli_json)
  set(kiv_excluded "")
else()
  set(kiv_excluded PATTERN json.hpp EXCLUDE PATTERN json_export.hpp EXCLUDE)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kiv/cli ${KIV_GENERATED_INCLUDE_DIR}/kiv/cli
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kiv COMPONENT development ${kiv_excluded})
install(EXPORT kiv_cli_targets NAMESPACE kiv:: FILE kiv_cli-${KIV_PACKAGE_KIND}-targets.cmake
  DESTINATION ${KIV_CMAKE_DIR} COMPONENT development)

# kiv::cli_json, where it was built, in an export set of its own: the package
# configuration takes it in, with the engine's kiv::cmdline_json, when the
# component json is asked for (find_package(kiv_cli COMPONENTS json)).
if(TARGET kiv_cli_json)
  install(TARGETS kiv_cli_json EXPORT kiv_cli_json_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(EXPORT kiv_cli_json_targets NAMESPACE kiv:: FILE kiv_cli_json-${KIV_PACKAGE_KIND}-targets.cmake
    DESTINATION ${KIV_CMAKE_DIR} COMPONENT development)
endif()

configure_package_config_file(cmake/kiv_cliConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kiv_cliConfig.cmake INSTALL_DESTINATION ${KIV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kiv_cliConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kiv_cliConfig.cmake ${PROJECT_BINARY_DIR}/kiv_cliConfigVersion.cmake
  DESTINATION ${KIV_CMAKE_DIR} COMPONENT development)

install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

if(KIV_BUILD_PROGRAM)
  install(TARGETS kiv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # Stripped by default: the installed program carries no symbols or debug
  # information. Packagers who split debug information themselves turn it off.
  if(TARGET man_pages)
    install(DIRECTORY ${PROJECT_BINARY_DIR}/man/man1 DESTINATION ${CMAKE_INSTALL_MANDIR} COMPONENT program
            FILES_MATCHING PATTERN "*.1")
  endif()
  # Shell completion, where each shell looks for it.
  if(NOT WIN32)
    set(completion ${KIV_COMPLETION_FILES})
    install(FILES ${completion}/kiv.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME kiv COMPONENT program)
    install(FILES ${completion}/_kiv DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT program)
    install(FILES ${completion}/kiv.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
            COMPONENT program)
    # elvish finds `use kiv` in its lib directories under XDG_DATA_DIRS; nushell
    # users `source` the script from there.
    install(FILES ${completion}/kiv.elv DESTINATION ${CMAKE_INSTALL_DATADIR}/elvish/lib COMPONENT program)
    install(FILES ${completion}/kiv.nu DESTINATION ${CMAKE_INSTALL_DATADIR}/nushell/completions COMPONENT program)
  endif()
  option(KIV_STRIP_PROGRAM "Strip the kiv program when it is installed" ON)
  if(KIV_STRIP_PROGRAM AND CMAKE_STRIP)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kiv>\" COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT program)
  endif()
endif()
