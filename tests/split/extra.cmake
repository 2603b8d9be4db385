# The file splitter's tests, built from this folder like a layer's.
kavoth_test_layer(test_split split kavoth_split)
# The full-disk test runs the real program on a tiny file system.
target_compile_definitions(test_split PRIVATE KAVOTH_SPLIT="$<TARGET_FILE:kavoth-split>")
add_dependencies(test_split kavoth-split)
# libFuzzer target for the cue sheet reader; needs clang, as the playlist's.
if(KAVOTH_FUZZ)
  add_executable(fuzz_cue_sheet_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz/CueSheetParseFuzz.cpp)
  target_compile_options(fuzz_cue_sheet_reader PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(fuzz_cue_sheet_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_cue_sheet_reader PRIVATE kavoth_split)
endif()
