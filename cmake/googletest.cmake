# GoogleTest for the tests: the installed package for a native build; for a cross build,
# which has no GoogleTest of its target, Debian's sources (libgtest-dev puts them in
# /usr/src/googletest) built with the build's own compiler. Both give GTest::gtest and
# GTest::gtest_main.
set(AKI_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for a cross build")

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
else()
  if(NOT EXISTS ${AKI_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${AKI_GOOGLETEST_SOURCE_DIR} (Debian: apt-get install libgtest-dev)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its CMakeLists.txt names the targets GTest::gtest and GTest::gtest_main too.
  add_subdirectory(${AKI_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)

# aki_add_gtest(<target> [<gtest_discover_tests options>...])
# Registers the tests of a GoogleTest program with ctest: each test on its own, as the
# program lists them, except in a Windows build, whose programs run under Wine: there
# the whole program is one test, so that the build never starts Wine to list the tests
# (a listing that hangs under Wine now and then would fail the build, where a test
# that does can simply run again). A parameterized test is named as its suite's name
# generator names it, without the printed value of its parameter (for a struct, its
# bytes, pointers and padding included, which would change the name from run to run).
function(aki_add_gtest target)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${ARGN})
  endif()
endfunction()
