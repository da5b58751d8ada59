# What an installation holds besides the programs, and the .deb that release.sh makes of it with CPack:
# a desktop entry with an icon drawn from the piece (so the player shows in application menus), the
# manual pages, the copyright and the changelog. Files in packaging/.
include(GNUInstallDirs)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(made ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${made})

add_custom_command(OUTPUT ${made}/tuscabi.png COMMAND tuscabi-icon ${made}/tuscabi.png DEPENDS tuscabi-icon VERBATIM)
# Compressed as Debian wants them: the most, and without a name or time inside.
set(compressed ${made}/tuscabi.png)
foreach(file tuscabi.1 tuscabi-capture.1 changelog)
  add_custom_command(OUTPUT ${made}/${file}.gz COMMAND gzip -9n -c ${packaging}/${file} > ${made}/${file}.gz
                     DEPENDS ${packaging}/${file})
  list(APPEND compressed ${made}/${file}.gz)
endforeach()
add_custom_target(packaging-files ALL DEPENDS ${compressed})
add_dependencies(programs packaging-files)

install(FILES ${packaging}/tuscabi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${made}/tuscabi.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${made}/tuscabi.1.gz ${made}/tuscabi-capture.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/copyright ${made}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tuscabi)
set(CPACK_PACKAGE_VENDOR YUTOSHA)
set(CPACK_PACKAGE_CONTACT "YUTOSHA <tuscabi@yutosha.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "72-second audiovisual piece: player and capture tool")
# The long description; CPack puts the summary above it and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tuscabi is an underwater scene and its music, every pixel and sample computed
as it plays. tuscabi plays it full screen or in a window; tuscabi-capture
writes its frames, its soundtrack, a contact sheet or a video.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps reads them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
