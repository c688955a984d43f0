# Installation (GNUInstallDirs) and the Debian package (CPack).
#
# quintrel goes to bin/, libApp to a private folder under lib/ that quintrel
# finds through a relative RPATH, so the tree works wherever it is unpacked.
include(GNUInstallDirs)

set(CORVANE_APP_ID com.corvane.Receiver)
set(CORVANE_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/corvane-receiver)
file(RELATIVE_PATH corvane_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CORVANE_PRIVATE_LIBDIR}")
set_target_properties(quintrel PROPERTIES INSTALL_RPATH "$ORIGIN/${corvane_bin_to_lib}")
install(TARGETS quintrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS App LIBRARY DESTINATION ${CORVANE_PRIVATE_LIBDIR} NAMELINK_SKIP)

set(data ${PROJECT_SOURCE_DIR}/data)
install(FILES ${data}/${CORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${data}/${CORVANE_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/data/${CORVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${CORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Every bitmap size of the icon theme is rendered from the one drawing.
find_program(CORVANE_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${data}/icons/${CORVANE_APP_ID}.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${PROJECT_BINARY_DIR}/data/icons/${size}x${size}/${CORVANE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data/icons/${size}x${size}
    COMMAND ${CORVANE_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Icon ${size}x${size}"
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(corvane_icons ALL DEPENDS ${icon_pngs})

# Installing (and so packaging) takes what is built and builds nothing more:
# CPack would otherwise build every target first, the tests included.
# scripts/package builds what the package holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The Debian package. Its dependencies are Debian's own: dpkg-shlibdeps finds
# the Qt, QCoro and C++ libraries; the fonts, the Qt platform plugins, Qt's
# translations (its dialogs in the interface language) and the D-Bus session
# are named here because no library links to them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-receiver)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane <receiver@corvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send files between this PC and a phone over Bluetooth LE or Wi-Fi")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvane.com/receiver")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${CORVANE_PRIVATE_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez")
set(CPACK_PACKAGE_DESCRIPTION "Corvane Receiver moves files between this PC and a phone running the Corvane \
app, over Bluetooth Low Energy through BlueZ or, in fast mode, over HTTP on the local Wi-Fi. \
Its interface is in Korean, English, Japanese and Chinese.")
set(CPACK_STRIP_FILES ON)
include(CPack)
