# The file splitter's tests, built from this folder like a layer's.
kavoth_test_layer(test_split split kavoth_split)
# The full-disk test runs the real program on a tiny file system.
target_compile_definitions(test_split PRIVATE KAVOTH_SPLIT="$<TARGET_FILE:kavoth-split>")
add_dependencies(test_split kavoth-split)
