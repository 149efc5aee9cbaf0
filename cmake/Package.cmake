# The Debian package (`make package`, which runs cpack in the build tree).
#
# The package holds the program, its desktop entry, icon and AppStream
# metainfo. The app's own QML modules are compiled into the program (static
# libraries with their plugins linked in), so no QML files are installed; the
# Qt QML modules it imports come from Debian's packages, declared below. It
# has no translation catalogue of its own: its texts are German in the code,
# and Qt's German texts come from qt6-translations-l10n.

include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/de.orvanta.player.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta-player)
set(CPACK_PACKAGE_VENDOR Orvanta)
set(CPACK_PACKAGE_CONTACT "Orvanta <support@orvanta.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IPTV player for Xtream Codes providers")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays the live channels, films and series of an IPTV provider that speaks the Xtream Codes API, with a programme guide, reminders, recordings and downloads. The interface is German.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orvanta.app)
# Libraries the program links are found by dpkg-shlibdeps; what it loads at
# run time is listed by hand: the Qt QML modules its screens import, libVLC's
# plugins (demuxers, codecs, HLS, audio) and the SVG support for its icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qtmultimedia, libqt6svg6, vlc-plugin-base")
# German texts of Qt's own dialogs; a Secret Service keeps the provider lines
# across restarts (without one the app keeps a line only while it runs).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring | kwalletmanager")

include(CPack)
