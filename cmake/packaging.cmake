# Install rules for the manual pages and the Debian package, built with `cpack -G DEB`
# from a configured build tree; for a Windows build, the zip for Windows users, built
# with `cpack -G ZIP`. Included at the end of the top-level CMakeLists.txt, after the
# project() that gives PROJECT_VERSION.
set(AKI_TOP_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(AKI_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)

# The installed files checked against what the packages must hold (a test of the
# build's own machine, so also of a cross build).
function(aki_add_install_test system)
  if(NOT AKI_BUILD_TESTS)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME packaging.install
             COMMAND ${Python3_EXECUTABLE} ${AKI_TOP_DIR}/tests/packaging/check_install.py ${CMAKE_COMMAND}
                     ${AKI_TOP_DIR} ${CMAKE_BINARY_DIR} ${system} ${PROJECT_VERSION})
  endif()
endfunction()

# Writes a copy of a text file with every line ended by CR LF, the line end Notepad and
# the other Windows editors expect. Configuring again follows a change of the source.
function(aki_crlf_copy source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

if(WIN32)
  # aki-<version>-win64.zip: the programs, the README for Windows users, the license and
  # the sample deck, side by side in one folder, so that aki.exe run there reads the
  # sample. Every text file has CR LF line ends.
  aki_crlf_copy(${AKI_TOP_DIR}/examples/sample/AKI.DAT ${AKI_PACKAGE_DIR}/AKI.DAT)
  aki_crlf_copy(${AKI_TOP_DIR}/packaging/windows/README.txt ${AKI_PACKAGE_DIR}/README.txt)
  aki_crlf_copy(${AKI_TOP_DIR}/LICENSE ${AKI_PACKAGE_DIR}/LICENSE.txt)
  install(FILES ${AKI_PACKAGE_DIR}/README.txt ${AKI_PACKAGE_DIR}/LICENSE.txt ${AKI_PACKAGE_DIR}/AKI.DAT
          DESTINATION .)
  aki_add_install_test(windows)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME aki)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME aki-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# Debian wants manual pages compressed, and compressed the same way on every build:
# gzip -n keeps the name and time of the source out of the header.
find_program(AKI_GZIP gzip REQUIRED)
set(AKI_MAN_PAGES aki.1 aki-profile.1 aki-deck.1)
set(AKI_COMPRESSED_MAN_PAGES)
foreach(page IN LISTS AKI_MAN_PAGES)
  add_custom_command(OUTPUT ${AKI_PACKAGE_DIR}/man/${page}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${AKI_TOP_DIR}/man/${page} ${AKI_PACKAGE_DIR}/man/${page}
                     COMMAND ${AKI_GZIP} -9nf ${AKI_PACKAGE_DIR}/man/${page}
                     DEPENDS ${AKI_TOP_DIR}/man/${page}
                     COMMENT "Compressing the manual page ${page}"
                     VERBATIM)
  list(APPEND AKI_COMPRESSED_MAN_PAGES ${AKI_PACKAGE_DIR}/man/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${AKI_COMPRESSED_MAN_PAGES})
install(FILES ${AKI_COMPRESSED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file in Debian's machine-readable format: a header, then LICENSE's
# terms (the MIT license, which Debian calls Expat) as one indented field whose empty
# lines are written " .".
file(STRINGS ${AKI_TOP_DIR}/LICENSE aki_license_lines)
set(aki_license_terms)
set(aki_in_terms FALSE)
foreach(line IN LISTS aki_license_lines)
  if(aki_in_terms)
    if(line STREQUAL "")
      string(APPEND aki_license_terms " .\n")
    else()
      string(APPEND aki_license_terms " ${line}\n")
    endif()
  elseif(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(aki_copyright "${CMAKE_MATCH_1}")
    set(aki_in_terms TRUE)
  endif()
endforeach()
# The copyright line's own empty line after it is not part of the terms.
string(REGEX REPLACE "^ \\.\n" "" aki_license_terms "${aki_license_terms}")
file(WRITE ${AKI_PACKAGE_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: aki
Upstream-Contact: aki developers <aki@example.org>

Files: *
Copyright: ${aki_copyright}
License: Expat

License: Expat
${aki_license_terms}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AKI_TOP_DIR}/LICENSE)

# The package's changelog, which Debian keeps compressed beside the copyright file. Its
# date is the release's, set with the version, so that every build writes the same file.
file(WRITE ${AKI_PACKAGE_DIR}/changelog
"aki (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- aki developers <aki@example.org>  Sun, 20 Dec 2026 00:00:00 +0000
")
add_custom_command(OUTPUT ${AKI_PACKAGE_DIR}/changelog.gz
                   COMMAND ${AKI_GZIP} -9nkf ${AKI_PACKAGE_DIR}/changelog
                   DEPENDS ${AKI_PACKAGE_DIR}/changelog
                   COMMENT "Compressing the package's changelog"
                   VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${AKI_PACKAGE_DIR}/changelog.gz)

install(FILES ${AKI_PACKAGE_DIR}/copyright ${AKI_PACKAGE_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${AKI_TOP_DIR}/examples/sample/AKI.DAT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

aki_add_install_test(linux)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME aki)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "aki developers")
set(CPACK_PACKAGE_CONTACT "aki developers <aki@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "average bed slope and bed elevation of a river reach (Aki-Koishi equation)")
set(CPACK_PACKAGE_DESCRIPTION
    "aki is a batch calculation for river engineers. It reads the fixed-column deck\n\
AKI.DAT from the current directory, computes for every station of each case the\n\
slope terms I1 and I2, the bed slope, the average slope of the reach, the reach\n\
length, the change of bed elevation and the bed elevation by the Aki-Koishi\n\
equation, and writes the tabulated report AKI.OUT. aki-profile draws a report;\n\
aki-deck shows how aki reads a deck and how its run will end, and makes decks\n\
from JSON or a CSV station table.")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# aki_<version>_<architecture>.deb; the architecture is the build machine's (dpkg).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

find_program(AKI_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(AKI_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-shlibdeps the run-time libraries of a g++ build are named by hand.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
