# The Debian package of korva (cmake --build BUILD --target package): the program, its man page
# and the files every Debian package carries in /usr/share/doc/korva.

set(KORVA_PACKAGE_MAINTAINER "KORVA Maintainers <maintainers@korva.example.org>"
    CACHE STRING "The Maintainer of the Debian package and of its changelog entry")
set(KORVA_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the package")

include(GNUInstallDirs)
set(korva_package_dir ${CMAKE_CURRENT_BINARY_DIR}/package)

# Compressed as Debian wants them: the highest level, no name or time stamp inside.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${korva_package_dir}/changelog.Debian
               @ONLY)
add_custom_command(
  OUTPUT ${korva_package_dir}/korva.1.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/korva.1 > ${korva_package_dir}/korva.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/korva.1
  VERBATIM)
add_custom_command(
  OUTPUT ${korva_package_dir}/changelog.Debian.gz
  COMMAND gzip -9nc ${korva_package_dir}/changelog.Debian > ${korva_package_dir}/changelog.Debian.gz
  DEPENDS ${korva_package_dir}/changelog.Debian
  VERBATIM)
add_custom_target(korva_package_files ALL
  DEPENDS ${korva_package_dir}/korva.1.gz ${korva_package_dir}/changelog.Debian.gz)

install(FILES ${korva_package_dir}/korva.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Only the package holds these: cmake --install to a prefix leaves them out.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${korva_package_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korva
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME korva
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};korva;ALL;/"
                                 "${CMAKE_BINARY_DIR};korva;debian;/")
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VERSION 1.81)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVA_PACKAGE_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor of a bulletin board's USER.LOG")
set(CPACK_PACKAGE_DESCRIPTION
    "KORVA is the sysop's editor of a bulletin board's file of callers, USER.LOG
(fixed 200-byte records). It shows one user to a screen in any terminal of at
least 80x24 and lets the sysop page through the log, edit and add users,
delete and undelete them, tag rarely seen users for deletion, search, step
through the log as a slide show and print a listing to a printer, a serial
port or a file, also unattended from cron.

Every change is written to USER.LOG at once and recorded in the board's
activity log; a safety copy of the log is made at every start.")
set(CPACK_PACKAGE_CONTACT "${KORVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
# libcups is loaded only when a print queue is used, so no linker look finds it.
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libtinfo6, libcups2")
endif()
# The print server that the default printers (LPT1: to LPT3:) go to.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
include(CPack)
