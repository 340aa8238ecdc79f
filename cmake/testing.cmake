# GoogleTest for cli_parse and the tests: the machine's package where it was
# built for the standard library in use, else its sources (Debian's googletest
# package), built with our toolchain: for a cross-build and for libc++.
include(CTest)
if(CMAKE_CROSSCOMPILING OR KIV_LIBCXX)
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)  # defines GTest::gtest and GTest::gtest_main
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# One CTest entry per GoogleTest case. A cross-build runs each test program as
# one entry under the emulator instead: under Wine every process start costs a
# tenth of a second, and one start in some hundreds fails on its own.
function(kiv_discover_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30 ${ARGN})
  endif()
endfunction()
