# kiv: the front end on a real command line. kiv_app decides what to print,
# main.cpp prints it.
add_library(kiv_app STATIC src/kiv/app.cpp)
target_include_directories(kiv_app PUBLIC src)
target_link_libraries(kiv_app PUBLIC kiv_cli PRIVATE kiv_warnings)

add_executable(kiv src/kiv/main.cpp)
target_link_libraries(kiv PRIVATE kiv_app kiv_warnings)

# Linked fully static where the toolchain can: the hook commands run one kiv
# process per prompt of an agent session, and a static executable skips the
# dynamic loader's work (resolving libstdc++, libm, libgcc_s), which is most of
# what such a process costs. Sanitizers need the dynamic runtime.
option(KIV_STATIC_PROGRAM "Link the kiv program statically where the toolchain can" ON)
if(KIV_STATIC_PROGRAM AND NOT KIV_SANITIZED AND NOT KIV_FUZZ AND NOT MSVC AND NOT APPLE AND NOT WIN32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <string>
#include <stdexcept>
int main(int argc, char**) { try { if (argc > 5) throw std::runtime_error(std::string(\"x\")); } catch (...) { return 1; } return 0; }"
    KIV_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(KIV_CAN_LINK_STATIC)
    target_link_options(kiv PRIVATE -static)
  endif()
endif()

# Windows: wmain takes the runtime's own UTF-16 split of the command line.
if(MINGW)
  target_link_options(kiv PRIVATE -municode)
endif()
