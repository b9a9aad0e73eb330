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
