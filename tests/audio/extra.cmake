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
