# The hand-off test runs the project's own encoder program from the build.
add_dependencies(test_main kavoth-mp3-encoder)
