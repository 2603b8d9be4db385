# libFuzzer target for the playlist reader; needs clang (CXX=clang++-14). It
# links the playlist core, which a fuzz build instruments for coverage.
if(KAVOTH_FUZZ)
  add_executable(fuzz_playlist_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz/M3UParseFuzz.cpp)
  target_compile_options(fuzz_playlist_reader PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(fuzz_playlist_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_playlist_reader PRIVATE kavoth_playlist)
endif()
