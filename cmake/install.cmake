# Installing: the programs, the driver file, the man pages, the desktop entry, its icons,
# the AppStream metadata, the screensaver hack with its settings, the wallpaper's helper and
# its systemd user units, in the standard places under the install prefix.
# `cmake --install build` (DESTDIR honoured); the `uninstall` target removes what the
# last install wrote, from its install_manifest.txt.

# The icons are the picture of a fixed seed, a square crop box-scaled to each size.
set(LANDSCAPE_ICON_SEED 3)
set(LANDSCAPE_ICON_SIZES 16 22 24 32 48 64 128 256)
find_package(PNG REQUIRED)
add_executable(landscape_icons tools/landscape_icons/main.cpp)
target_link_libraries(landscape_icons PRIVATE landscape_core PNG::PNG)
set(icon_files)
foreach(size IN LISTS LANDSCAPE_ICON_SIZES)
  list(APPEND icon_files ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps/landscape.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND landscape_icons ${LANDSCAPE_ICON_SEED} ${PROJECT_BINARY_DIR}/icons
          ${LANDSCAPE_ICON_SIZES}
  DEPENDS landscape_icons ${PROJECT_SOURCE_DIR}/SVGA256.BGI
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Rendering the icons"
  VERBATIM)
add_custom_target(landscape_icon_files ALL DEPENDS ${icon_files})

# The man pages and the AppStream metadata carry the version of project().
set(LANDSCAPE_MAN_PAGES ${PROJECT_BINARY_DIR}/man/landscape.6 ${PROJECT_BINARY_DIR}/man/landscape-render.1)
configure_file(docs/man/landscape.6.in ${PROJECT_BINARY_DIR}/man/landscape.6 @ONLY)
configure_file(docs/man/landscape-render.1.in ${PROJECT_BINARY_DIR}/man/landscape-render.1 @ONLY)
set(LANDSCAPE_METAINFO ${PROJECT_BINARY_DIR}/example.landscape.Landscape.metainfo.xml)
configure_file(dist/landscape.metainfo.xml.in ${LANDSCAPE_METAINFO} @ONLY)

install(TARGETS landscape landscape-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES SVGA256.BGI DESTINATION ${LANDSCAPE_DATA_DIR})
install(FILES ${PROJECT_BINARY_DIR}/man/landscape.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/man/landscape-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/landscape.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LANDSCAPE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# The screensaver hack where Debian's xscreensaver keeps its hacks (a link to the program,
# which finds its data from its own bin folder), and its settings for xscreensaver-settings.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/xscreensaver)
file(CREATE_LINK ../../bin/landscape ${PROJECT_BINARY_DIR}/xscreensaver/landscape SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/xscreensaver/landscape DESTINATION libexec/xscreensaver)
install(FILES dist/landscape.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# landscape-render --wallpaper's helper for a bare X server, where landscape-render finds it
# (LANDSCAPE_LIBEXEC_FROM_BIN), and the landscape of the day: systemd user units, where the
# user manager looks under the prefix (/usr/lib/systemd/user, /usr/local/lib/systemd/user).
if(TARGET landscape-set-root)
  install(TARGETS landscape-set-root RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/landscape)
endif()
install(FILES dist/landscape-wallpaper.service dist/landscape-wallpaper.timer
        DESTINATION lib/systemd/user)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DPREFIX=${CMAKE_INSTALL_PREFIX} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)
