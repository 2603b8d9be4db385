# libFuzzer target for the playlist reader; needs clang (CXX=clang++-14).
if(KAVOTH_FUZZ)
  add_executable(fuzz_playlist_reader
    ${CMAKE_CURRENT_LIST_DIR}/fuzz/M3UParseFuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/playlist/M3UFile.cpp
    ${PROJECT_SOURCE_DIR}/src/playlist/M3UList.cpp
    ${PROJECT_SOURCE_DIR}/src/playlist/M3UData.cpp
    ${PROJECT_SOURCE_DIR}/src/playlist/fileinfo.cpp)
  target_include_directories(fuzz_playlist_reader PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_playlist_reader PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(fuzz_playlist_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_playlist_reader PRIVATE Qt6::Core)
endif()
