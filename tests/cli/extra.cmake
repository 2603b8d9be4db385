# The programs' command lines and their manual pages, run as a user runs
# them: the real programs, without a display.
kavoth_test_layer(test_cli cli)
target_compile_definitions(test_cli PRIVATE
  KAVOTH_RECORDER="$<TARGET_FILE:kavoth-recorder>"
  KAVOTH_SPLIT="$<TARGET_FILE:kavoth-split>"
  KAVOTH_MP3_ENCODER="$<TARGET_FILE:kavoth-mp3-encoder>"
  KAVOTH_VERSION="${PROJECT_VERSION}"
  KAVOTH_MAN_DIR="${PROJECT_BINARY_DIR}/packaging/man")
add_dependencies(test_cli kavoth-recorder kavoth-split kavoth-mp3-encoder kavoth_docs)
