# The program tests run the program itself from the build.
if(TARGET kavoth-recorder)
  add_dependencies(test_audio_real kavoth-recorder)
  target_compile_definitions(test_audio_real PRIVATE
    KAVOTH_RECORDER="$<TARGET_FILE:kavoth-recorder>")
endif()
