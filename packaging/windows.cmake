# The Windows installer: cpack -G NSIS (Debian's nsis) writes lpdacalc-VERSION-win64.exe with
# the four programs, nec2c.exe beside them, the sample data set, a Start-menu entry and an
# uninstaller (the files that were installed, nothing of the user's). The GPL's source offer: the dependency build script and the names and
# versions of the Debian source packages it built from go along.
install(PROGRAMS ${LPDA_WINDOWS_DEPS}/bin/nec2c.exe DESTINATION bin)
set(sample_data_set ${CMAKE_CURRENT_BINARY_DIR}/INI.DAT)
file(WRITE ${sample_data_set} "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n")
install(FILES ${sample_data_set} DESTINATION share/lpdacalc)

set(offer ${CMAKE_CURRENT_BINARY_DIR}/SOURCES.txt)
file(READ ${LPDA_WINDOWS_DEPS}/share/lpdacalc/SOURCES built_from)
string(REPLACE "\n" "\r\n" built_from "${built_from}")
file(WRITE ${offer}
     "lpdacalc ${PROJECT_VERSION} for Windows and the programs and libraries inside it are free\r\n"
     "software under the licences in LICENSE.txt (lpdacalc, nec2c: the GNU GPL).\r\n\r\n"
     "The libraries inside the programs and nec2c.exe were built, unchanged but for\r\n"
     "build-windows-deps' shim for nec2c, from these Debian source packages (apt-get source\r\n"
     "NAME=VERSION, from Debian's archive):\r\n\r\n"
     "${built_from}\r\n"
     "build-windows-deps and nec2c-shim.h are the script and shim that built them. The\r\n"
     "source of lpdacalc itself is offered with each release by those who distribute it.\r\n")
install(FILES ${offer} DESTINATION share/doc/lpdacalc)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/lpdacalc RENAME LICENSE.txt)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/build-windows-deps
        DESTINATION share/doc/lpdacalc/source)
install(FILES ${PROJECT_SOURCE_DIR}/tools/windows/nec2c-shim.h
        DESTINATION share/doc/lpdacalc/source/windows)
install(FILES ${PROJECT_SOURCE_DIR}/tools/windows/sys/times.h
        DESTINATION share/doc/lpdacalc/source/windows/sys)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME lpdacalc)
set(CPACK_PACKAGE_VENDOR "lpdacalc developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME lpdacalc-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "design calculator for log-periodic dipole antennas")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lpdacalc)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_DISPLAY_NAME "lpdacalc ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "lpdacalc ${PROJECT_VERSION}")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# A 64-bit installer (Debian's nsis has the amd64 stubs), into the 64-bit program folder.
set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\lpdacalc.exe)
# The Start-menu entry works in Documents\lpdacalc, made with the sample data set when new.
# "LPDA designer" starts lpda serve in its console window: the address is shown there, and
# closing the window ends the server.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\lpdacalc.lnk' '$INSTDIR\\\\bin\\\\lpdacalc.exe' '--data-folder'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\LPDA designer.lnk' '$INSTDIR\\\\bin\\\\lpda.exe' 'serve'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$START_MENU\\\\lpdacalc.lnk'
  Delete '$SMPROGRAMS\\\\$START_MENU\\\\LPDA designer.lnk'")
include(CPack)
