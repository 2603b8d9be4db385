# Desktop integration files, the help pages and the Debian package.
# The programs install their own binaries (src/); this adds what a Linux
# desktop expects beside them and describes the package.

set(_packaging_dir ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${_packaging_dir}/kavoth-recorder.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging_dir}/com.kavoth.AudioRecorder.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_packaging_dir}/kavoth-recorder.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/help)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/help)
endif()

set(CPACK_PACKAGE_NAME kavoth)
set(CPACK_PACKAGE_VENDOR "Kavoth")
set(CPACK_PACKAGE_CONTACT "Kavoth <support@kavoth.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop audio recorder that splits recordings into tracks")
set(CPACK_PACKAGE_DESCRIPTION
  "Records the sound card's input into numbered WAV track files, waits for sound, \
splits at pauses and at a maximum length, exports extended M3U playlists and \
converts the tracks to tagged MP3 files.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kavoth.invalid/")
# The library dependencies come from the binaries themselves (dpkg-shlibdeps);
# the Qt platform plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")

include(CPack)
