# Two stand-in encoder libraries for the library probe: complete, and
# lacking one entry point.
add_library(kavoth_test_encoder_complete MODULE ${CMAKE_CURRENT_SOURCE_DIR}/platform/data/EncoderLibrary.cpp)
add_library(kavoth_test_encoder_incomplete MODULE ${CMAKE_CURRENT_SOURCE_DIR}/platform/data/EncoderLibrary.cpp)
target_compile_definitions(kavoth_test_encoder_incomplete PRIVATE KAVOTH_INCOMPLETE)
target_compile_definitions(test_platform PRIVATE
  KAVOTH_TEST_ENCODER_COMPLETE="$<TARGET_FILE:kavoth_test_encoder_complete>"
  KAVOTH_TEST_ENCODER_INCOMPLETE="$<TARGET_FILE:kavoth_test_encoder_incomplete>")
add_dependencies(test_platform kavoth_test_encoder_complete kavoth_test_encoder_incomplete)
