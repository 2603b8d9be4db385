# The hand-off test runs the project's own encoder program from the build.
add_dependencies(test_main kavoth-mp3-encoder)

# The devices command is also tried on the real sound system, over the ALSA
# file devices the real-stack tests define.
target_sources(test_main PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../audio_real/AlsaTestConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../audio_real/TestSignal.cpp)
target_include_directories(test_main PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../audio_real)
