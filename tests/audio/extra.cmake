# A recorder in a process of its own, for the test that kills it mid-track.
set(_audio_helper ${CMAKE_CURRENT_SOURCE_DIR}/audio/helper)
add_executable(kavoth_record_until_killed ${_audio_helper}/RecordUntilKilled.cpp
  ${_audio_helper}/GeneratedSoundSystem.cpp ${_audio_helper}/GeneratedSoundSystem.h)
target_include_directories(kavoth_record_until_killed PRIVATE ${_audio_helper})
target_link_libraries(kavoth_record_until_killed PRIVATE kavoth_audio)

if(TARGET test_audio)
  target_sources(test_audio PRIVATE ${_audio_helper}/GeneratedSoundSystem.cpp
    ${_audio_helper}/GeneratedSoundSystem.h)
  target_include_directories(test_audio PRIVATE ${_audio_helper})
  target_compile_definitions(test_audio PRIVATE
    KAVOTH_RECORD_UNTIL_KILLED="$<TARGET_FILE:kavoth_record_until_killed>")
  add_dependencies(test_audio kavoth_record_until_killed)
endif()

# Tags written on a file system of their own, for the full-disk test.
add_executable(kavoth_write_tags ${_audio_helper}/WriteTags.cpp)
target_link_libraries(kavoth_write_tags PRIVATE kavoth_soundfile)
if(TARGET test_audio)
  target_compile_definitions(test_audio PRIVATE KAVOTH_WRITE_TAGS="$<TARGET_FILE:kavoth_write_tags>")
  add_dependencies(test_audio kavoth_write_tags)
endif()

# libFuzzer target for the tag writer and reader of track files; needs clang
# (CXX=clang++-14). It links the sound-file pieces, which a fuzz build
# instruments for coverage.
if(KAVOTH_FUZZ)
  add_executable(fuzz_track_tags ${CMAKE_CURRENT_LIST_DIR}/fuzz/TrackTagsFuzz.cpp)
  target_compile_options(fuzz_track_tags PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(fuzz_track_tags PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_track_tags PRIVATE kavoth_soundfile)
endif()
