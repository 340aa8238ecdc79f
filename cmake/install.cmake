# Install rules: the libraries with their headers and package files, so that
#   find_package(kiv_cli 1.10 CONFIG REQUIRED)              (COMPONENTS json for kiv::cmdline_json, kiv::cli_json)
#   target_link_libraries(app PRIVATE kiv::cli)             (or kiv::cmdline, the engine alone)
# works from the prefix; and the kiv program, stripped. Components: runtime
# (the shared libraries, the licence and the README), development (headers, the
# static libraries or the shared ones' links, package files), program (kiv, its
# manual pages and shell completion). No file belongs to two components.
include(CMakePackageConfigHelpers)

set(KIV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kiv_cli)

install(TARGETS kiv_cmdline kiv_cli EXPORT kiv_cli_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# The public headers: include/ and the generated version.hpp, the same for
# every build; json.hpp and json_export.hpp belong to the JSON half and go with it.
if(TARGET kiv_cli_json)
  install(DIRECTORY include/kiv ${KIV_GENERATED_INCLUDE_DIR}/kiv
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
else()
  install(DIRECTORY include/kiv ${KIV_GENERATED_INCLUDE_DIR}/kiv
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development PATTERN json.hpp EXCLUDE
    PATTERN json_export.hpp EXCLUDE PATTERN mcp.hpp EXCLUDE PATTERN compat.hpp EXCLUDE)
endif()

# A static and a shared build can be installed in one prefix: each has its
# own targets file, and kiv_cliConfig.cmake chooses. Optional components
# (kiv_cli_<name>-<kind>-targets.cmake) are found the same way.
if(KIV_CLI_TYPE STREQUAL "SHARED_LIBRARY")
  set(KIV_CLI_KIND shared)
else()
  set(KIV_CLI_KIND static)
endif()
install(EXPORT kiv_cli_targets NAMESPACE kiv:: FILE kiv_cli-${KIV_CLI_KIND}-targets.cmake
  DESTINATION ${KIV_CMAKE_DIR} COMPONENT development)

# kiv::cmdline_json and kiv::cli_json, where they were built, in an export set
# of their own: the package configuration takes it in when the component json
# is asked for (find_package(kiv_cli COMPONENTS json)). Their users need
# nothing of nlohmann/json, which stays inside.
if(TARGET kiv_cli_json)
  install(TARGETS kiv_cmdline_json kiv_cli_json EXPORT kiv_cli_json_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(EXPORT kiv_cli_json_targets NAMESPACE kiv:: FILE kiv_cli_json-${KIV_CLI_KIND}-targets.cmake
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
