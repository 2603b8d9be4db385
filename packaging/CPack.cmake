# Desktop integration files, the help pages, the manual pages, the copyright
# file and changelog, and the Debian package. The programs install their own
# binaries (src/); this adds what a Linux desktop and Debian expect beside
# them and describes the package.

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

# Manual pages and the changelog are installed compressed, as Debian keeps
# them; gzip -n leaves out the name and time so that a rebuild is the same.
find_program(KAVOTH_GZIP gzip REQUIRED)
set(_doc_build_dir ${PROJECT_BINARY_DIR}/packaging)
set(_man_pages kavoth-recorder kavoth-split kavoth-mp3-encoder)
set(_compressed)
foreach(_page IN LISTS _man_pages)
  configure_file(${_packaging_dir}/man/${_page}.1.in ${_doc_build_dir}/man/${_page}.1 @ONLY)
  list(APPEND _compressed ${_doc_build_dir}/man/${_page}.1)
endforeach()
configure_file(${_packaging_dir}/changelog ${_doc_build_dir}/changelog COPYONLY)
list(APPEND _compressed ${_doc_build_dir}/changelog)
set(_gz_files)
foreach(_file IN LISTS _compressed)
  add_custom_command(OUTPUT ${_file}.gz
    COMMAND ${KAVOTH_GZIP} -9 -n -k -f ${_file}
    DEPENDS ${_file}
    VERBATIM)
  list(APPEND _gz_files ${_file}.gz)
endforeach()
add_custom_target(kavoth_docs ALL DEPENDS ${_gz_files})

foreach(_page IN LISTS _man_pages)
  install(FILES ${_doc_build_dir}/man/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The encoder's other name has its page too.
install(CODE "
  set(_man \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
  file(CREATE_LINK kavoth-mp3-encoder.1.gz \"\${_man}/KavothLameEncoderLimited.1.gz\" SYMBOLIC)
  message(STATUS \"Installing: \${_man}/KavothLameEncoderLimited.1.gz\")
")
install(FILES ${_packaging_dir}/copyright ${_doc_build_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME kavoth)
set(CPACK_PACKAGE_VENDOR "Kavoth")
set(CPACK_PACKAGE_CONTACT "Kavoth <support@kavoth.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop audio recorder that splits recordings into tracks")
# Debian's control file wants lines of at most 80 columns; CPack indents each.
set(CPACK_PACKAGE_DESCRIPTION
  "Kavoth Audio Recorder records the sound card's input into numbered WAV
track files. It watches the level of every buffer while it records: it can
wait for sound before writing, start a new track at each pause (for records,
tapes and radio programmes), cut a track at a maximum length, silence quiet
passages and apply a gain.

The tracks can be played back, renamed, exported as an extended M3U playlist
and converted to tagged MP3 files. The package also holds kavoth-split, which
splits an existing long recording into tracks with the same rules.")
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
