# kiv: the front end on a real command line. kiv_app decides what to print,
# main.cpp prints it.
# Its JSON modes (KIV_DESCRIBE, KIV_INPUT, KIV_OUTPUT) need kiv::cli_json.
if(NOT TARGET kiv_cli_json)
  message(FATAL_ERROR "the kiv program, its tests and kiv-docs need kiv::cli_json: install nlohmann/json "
                      "(Debian: nlohmann-json3-dev), or configure with -DKIV_BUILD_PROGRAM=OFF -DKIV_BUILD_TESTS=OFF")
endif()
add_library(kiv_app STATIC src/kiv/app.cpp)
target_include_directories(kiv_app PUBLIC src)
target_link_libraries(kiv_app PUBLIC kiv_cli kiv_cli_json PRIVATE kiv_warnings)

add_executable(kiv src/kiv/main.cpp)
target_link_libraries(kiv PRIVATE kiv_app kiv_warnings)

# Linked fully static where the toolchain can: the hook commands run one kiv
# process per prompt of an agent session, and a static executable skips the
# dynamic loader's work (resolving libstdc++, libm, libgcc_s), which is most of
# what such a process costs. Sanitizers need the dynamic runtime, and a shared
# kiv_cli is a shared library.
option(KIV_STATIC_PROGRAM "Link the kiv program statically where the toolchain can" ON)
if(KIV_STATIC_PROGRAM AND KIV_CLI_TYPE STREQUAL "STATIC_LIBRARY" AND NOT KIV_SANITIZED AND NOT KIV_FUZZ
   AND NOT MSVC AND NOT APPLE AND NOT WIN32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <string>
#include <stdexcept>
int main(int argc, char**) { try { if (argc > 5) throw std::runtime_error(std::string(\"x\")); } catch (...) { return 1; } return 0; }"
    KIV_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(KIV_CAN_LINK_STATIC)
    target_link_options(kiv PRIVATE -static)
    set(kiv_linked_static ON)
  endif()
endif()

# Laid out for its start-up, where it is linked static: a process of kiv costs
# mostly the pages it touches, and the kernel maps code 64 KiB around each
# fault, so the code that start-up runs (the entry, the parse of a command
# line, completion, and the C library's start) is placed together at the
# start of the code (src/kiv/startup.ld, written by tools/startup_layout.py)
# instead of spread over the binary. For that each function of ours is a
# section of its own; sections that nothing uses are dropped. Each segment
# starts on a 64 KiB boundary, so that the read-only data falls into the
# same 64 KiB windows however the code before it grows or shrinks (a table
# of the C library's that moved past one cost a fault). The linker writes
# kiv.map beside kiv, which the tool reads.
option(KIV_STARTUP_LAYOUT "Place the code that the static kiv runs at start-up together (src/kiv/startup.ld)" ON)
if(KIV_STARTUP_LAYOUT AND kiv_linked_static AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  set(KIV_STARTUP_SCRIPT ${PROJECT_SOURCE_DIR}/src/kiv/startup.ld)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static -Wl,--gc-sections -Wl,-z,max-page-size=0x10000 -Wl,-T,${KIV_STARTUP_SCRIPT})
  check_cxx_source_compiles("int main() { return 0; }" KIV_CAN_LAY_OUT_STARTUP)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(KIV_CAN_LAY_OUT_STARTUP)
    # (The engine's libraries are compiled so everywhere on ELF: CMakeLists.txt.)
    foreach(target kiv_cli kiv_cli_json kiv_app kiv)
      target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    endforeach()
    target_link_options(kiv PRIVATE -Wl,--gc-sections -Wl,-z,max-page-size=0x10000 -Wl,-T,${KIV_STARTUP_SCRIPT}
                        -Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/kiv.map)
    set_property(TARGET kiv APPEND PROPERTY LINK_DEPENDS ${KIV_STARTUP_SCRIPT})
  endif()
endif()

# Beside a shared kiv_cli installed outside the system's library folders, the
# installed kiv finds the library relative to itself.
if(KIV_CLI_TYPE STREQUAL "SHARED_LIBRARY" AND NOT WIN32 AND NOT APPLE)
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} kiv_system_libdir)
  if(kiv_system_libdir EQUAL -1)
    file(RELATIVE_PATH kiv_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(kiv PROPERTIES INSTALL_RPATH "$ORIGIN/${kiv_bin_to_lib}")
  endif()
endif()

# Windows: wmain takes the runtime's own UTF-16 split of the command line.
if(MINGW)
  target_link_options(kiv PRIVATE -municode)
endif()

# kiv's shell completion scripts, installed where each shell looks: the
# engine's, for the name kiv (what `KIV_COMPLETE=<shell> kiv` prints).
set(KIV_COMPLETION_FILES ${PROJECT_BINARY_DIR}/completion)
foreach(shell_file bash=kiv.bash zsh=_kiv fish=kiv.fish nu=kiv.nu elvish=kiv.elv)
  string(REPLACE "=" ";" shell_file "${shell_file}")
  list(GET shell_file 0 shell)
  list(GET shell_file 1 file)
  file(READ ${KIV_CMDLINE_COMPLETION_DIR}/${shell} script)
  string(REPLACE "@NAME@" "kiv" script "${script}")
  string(REPLACE "@IDENT@" "kiv" script "${script}")
  string(REPLACE "@VAR@" "KIV" script "${script}")
  file(WRITE ${KIV_COMPLETION_FILES}/${file}.new "${script}")
  configure_file(${KIV_COMPLETION_FILES}/${file}.new ${KIV_COMPLETION_FILES}/${file} COPYONLY)
endforeach()
