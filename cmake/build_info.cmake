# The version (from project()) and the installed data and helper folders relative to the
# programs' folder, in a generated header that every target can include.
include(GNUInstallDirs)
set(LANDSCAPE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/landscape)
file(RELATIVE_PATH LANDSCAPE_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/landscape)
file(RELATIVE_PATH LANDSCAPE_LIBEXEC_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/landscape)
configure_file(${CMAKE_CURRENT_LIST_DIR}/landscape_build_info.h.in
               ${PROJECT_BINARY_DIR}/generated/landscape_build_info.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
