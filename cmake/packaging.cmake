# Install rules for the manual page and the Debian package, built with `cpack -G DEB`
# from a configured build tree; for a Windows build, the zip for Windows users, built
# with `cpack -G ZIP`. Included at the end of the top-level CMakeLists.txt, after the
# project() that gives PROJECT_VERSION.
if(WIN32)
  # aki-<version>-win64.zip: the two programs, the README for Windows users and the
  # sample deck, side by side in one folder, so that aki.exe run there reads the sample.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/README.txt
                ${CMAKE_CURRENT_LIST_DIR}/../examples/sample/AKI.DAT
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME aki)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME aki-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/../man/aki.1 ${CMAKE_CURRENT_LIST_DIR}/../man/aki-profile.1
              ${CMAKE_CURRENT_LIST_DIR}/../man/aki-deck.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME aki)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "aki developers")
set(CPACK_PACKAGE_CONTACT "aki developers <aki@localhost>")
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
