# The MP3 encoder's tests, built from this folder like a layer's.
kavoth_test_layer(test_encoder encoder kavoth_encoder)
# The disk-full test runs the real program on a tiny file system.
target_compile_definitions(test_encoder PRIVATE
  KAVOTH_MP3_ENCODER="$<TARGET_FILE:kavoth-mp3-encoder>")
add_dependencies(test_encoder kavoth-mp3-encoder)
