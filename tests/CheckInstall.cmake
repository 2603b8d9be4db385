# Installs the build into a scratch prefix and checks that every file lands
# where the desktop and the recorder look for it.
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
    share/doc/kavoth/help/index.html)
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
file(REMOVE_RECURSE "${PREFIX}")
