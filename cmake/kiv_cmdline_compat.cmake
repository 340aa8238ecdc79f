# The compatibility gate of a program on kiv::cmdline_json, from its build:
#   kiv_cmdline_add_compat_check(TARGET tq BASELINES ${CMAKE_CURRENT_SOURCE_DIR}/compat [VARIABLE TQ])
# adds the test <target>_compat, which checks the program's grammar against
# the latest release's baseline in BASELINES (<VARIABLE>_COMPAT=check: fails
# on a change that breaks callers unless the major version was raised), and
# the target <target>_compat_baseline, which writes the baseline of the
# program's version there when a release is cut (<VARIABLE>_COMPAT=baseline).
# VARIABLE is the prefix of the program's variables: its name in capitals
# ('-' and other characters that cannot stand in a variable's name as '_'),
# by default the target's OUTPUT_NAME, or its name, in capitals.
function(kiv_cmdline_add_compat_check)
  cmake_parse_arguments(PARSE_ARGV 0 compat "" "TARGET;BASELINES;VARIABLE" "")
  if(NOT compat_TARGET OR NOT compat_BASELINES)
    message(FATAL_ERROR "kiv_cmdline_add_compat_check: TARGET and BASELINES are required")
  endif()
  if(NOT compat_VARIABLE)
    get_target_property(compat_VARIABLE ${compat_TARGET} OUTPUT_NAME)
    if(NOT compat_VARIABLE)
      set(compat_VARIABLE ${compat_TARGET})
    endif()
    string(TOUPPER "${compat_VARIABLE}" compat_VARIABLE)
    string(MAKE_C_IDENTIFIER "${compat_VARIABLE}" compat_VARIABLE)
  endif()
  # A folder named relative to the sources that call this.
  cmake_path(ABSOLUTE_PATH compat_BASELINES BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  # Under an emulator (Wine for a Windows build) where the build is crossed.
  set(compat_program ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${compat_TARGET}>)
  # The check passes on status 0 and the gate's own report: a program that
  # does not know the variable (another VARIABLE) runs as a command line, and
  # must not pass so.
  add_test(NAME ${compat_TARGET}_compat
           COMMAND ${CMAKE_COMMAND} -E env ${compat_VARIABLE}_COMPAT=check ${compat_program} ${compat_BASELINES})
  set_tests_properties(${compat_TARGET}_compat PROPERTIES PASS_REGULAR_EXPRESSION "^compat: [0-9]+ baseline lines replayed"
                       FAIL_REGULAR_EXPRESSION "compat: breaking changes, and the major version was not raised")
  add_custom_target(${compat_TARGET}_compat_baseline
                    COMMAND ${CMAKE_COMMAND} -E env ${compat_VARIABLE}_COMPAT=baseline ${compat_program}
                            ${compat_BASELINES}
                    DEPENDS ${compat_TARGET}
                    COMMENT "The baseline of ${compat_TARGET}'s release, in ${compat_BASELINES}"
                    VERBATIM)
endfunction()
