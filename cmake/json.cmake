# kiv::cli_json: the command line as JSON (a description with JSON Schemas,
# commands and failures as JSON, commands from JSON), beside the core kiv::cli,
# which stays standard-library-only. Built when nlohmann/json is found (Debian's
# nlohmann-json3-dev); the kiv program needs it.
#
# nlohmann/json is header-only and used only inside the component's sources:
# its public header and its users never see it.
find_package(nlohmann_json 3.9 CONFIG QUIET)
set(kiv_json_header_dir "")
if(NOT nlohmann_json_FOUND)
  # A cross-build looks for packages under its own root only; being
  # header-only, the host's copy serves. Its directory is taken alone, not all
  # of the host's include directory.
  find_path(KIV_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
            DOC "The directory holding nlohmann/json.hpp")
  if(KIV_NLOHMANN_JSON_INCLUDE_DIR)
    set(kiv_json_header_dir ${PROJECT_BINARY_DIR}/nlohmann_json/include)
    file(COPY ${KIV_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${kiv_json_header_dir})
  endif()
endif()
if(nlohmann_json_FOUND OR kiv_json_header_dir)
  set(kiv_json_available ON)
else()
  set(kiv_json_available OFF)
endif()

option(KIV_JSON "Build kiv::cmdline_json and kiv::cli_json, the command line as JSON (needs nlohmann/json)"
       ${kiv_json_available})
if(KIV_JSON AND NOT kiv_json_available)
  message(FATAL_ERROR "KIV_JSON needs nlohmann/json (Debian: nlohmann-json3-dev), which was not found")
endif()
if(NOT KIV_JSON)
  return()
endif()

# kiv::cmdline_json: the engine's JSON half, generic over any command tree.
add_library(kiv_cmdline_json
  src/cmdline/json/reader.cpp
  src/cmdline/json/call.cpp
  src/cmdline/json/schema.cpp
  src/cmdline/json/json.cpp
  src/cmdline/json/writer.cpp
  src/cmdline/json/value.cpp
  src/cmdline/json/application.cpp
  src/cmdline/mcp/rpc.cpp
  src/cmdline/mcp/tools.cpp
  src/cmdline/mcp/session.cpp
  src/cmdline/mcp/serve.cpp
  src/cmdline/compat/baseline.cpp
  src/cmdline/compat/corpus.cpp
  src/cmdline/compat/check.cpp
  src/cmdline/compat/mode.cpp
)
add_library(kiv::cmdline_json ALIAS kiv_cmdline_json)
kiv_package_library(kiv_cmdline_json cmdline_json ${KIV_CMDLINE_VERSION} ${KIV_CMDLINE_ABI_VERSION})
# nlohmann/json for our own builds (the component and its tests); not installed.
add_library(kiv_nlohmann_json INTERFACE)
if(nlohmann_json_FOUND)
  target_link_libraries(kiv_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
else()
  target_include_directories(kiv_nlohmann_json SYSTEM INTERFACE ${kiv_json_header_dir})
endif()
target_link_libraries(kiv_cmdline_json PUBLIC kiv_cmdline)
target_compile_options(kiv_cmdline_json PRIVATE ${KIV_SECTIONS})  # each function a section (CMakeLists.txt)
# Its headers and definitions, taken one by one: linking it, even privately,
# would leave a trace of it in the exported target of a static library.
target_include_directories(kiv_cmdline_json SYSTEM PRIVATE
  $<TARGET_PROPERTY:kiv_nlohmann_json,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(kiv_cmdline_json PRIVATE
  $<TARGET_PROPERTY:kiv_nlohmann_json,INTERFACE_COMPILE_DEFINITIONS>)
target_include_directories(kiv_cmdline_json PRIVATE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)

# kiv::cli_json: kiv's commands as JSON, over kiv::cmdline_json.
if(KIV_BUILD_CLI)
  add_library(kiv_cli_json src/cli/json.cpp)
  add_library(kiv::cli_json ALIAS kiv_cli_json)
  kiv_package_library(kiv_cli_json cli_json ${PROJECT_VERSION} ${PROJECT_VERSION})
  target_link_libraries(kiv_cli_json PUBLIC kiv_cli kiv_cmdline_json)
endif()
