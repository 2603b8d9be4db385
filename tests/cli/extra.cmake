# The programs' command lines, run as a user runs
# them: the real programs, without a display.
kavoth_test_layer(test_cli cli)
target_compile_definitions(test_cli PRIVATE
  KAVOTH_RECORDER="$<TARGET_FILE:kavoth-recorder>"
  KAVOTH_SPLIT="$<TARGET_FILE:kavoth-split>"
  KAVOTH_MP3_ENCODER="$<TARGET_FILE:kavoth-mp3-encoder>"
  KAVOTH_VERSION="${PROJECT_VERSION}")
add_dependencies(test_cli kavoth-recorder kavoth-split kavoth-mp3-encoder)
