# Installs the build into a scratch prefix and checks that every file lands
# where the desktop, man and the recorder look for it.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f
    bin/kavoth-recorder bin/kavoth-split bin/kavoth-mp3-encoder
    share/applications/kavoth-recorder.desktop
    share/icons/hicolor/scalable/apps/kavoth-recorder.svg
    share/metainfo/com.kavoth.AudioRecorder.metainfo.xml
    share/doc/kavoth/help/index.html
    share/doc/kavoth/copyright share/doc/kavoth/changelog.gz
    share/man/man1/kavoth-recorder.1.gz share/man/man1/kavoth-split.1.gz
    share/man/man1/kavoth-mp3-encoder.1.gz)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(f bin/kavoth-recorder bin/kavoth-split bin/kavoth-mp3-encoder)
  execute_process(COMMAND test -x "${PREFIX}/${f}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "not executable: ${f}")
  endif()
endforeach()
# The recorder's default encoder name leads to the project's encoder.
file(READ_SYMLINK "${PREFIX}/bin/KavothLameEncoderLimited" target)
if(NOT target STREQUAL "kavoth-mp3-encoder")
  message(FATAL_ERROR "KavothLameEncoderLimited leads to '${target}'")
endif()
# So does its manual page.
file(READ_SYMLINK "${PREFIX}/share/man/man1/KavothLameEncoderLimited.1.gz" target)
if(NOT target STREQUAL "kavoth-mp3-encoder.1.gz")
  message(FATAL_ERROR "KavothLameEncoderLimited.1.gz leads to '${target}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
