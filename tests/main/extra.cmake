# The hand-off test runs the project's own encoder program from the build.
add_dependencies(test_main kavoth-mp3-encoder)

# The devices command is also tried on the real sound system, over the ALSA
# file devices the real-stack tests define; their test signal also feeds the
# scripted device.
target_sources(test_main PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../audio_real/AlsaTestConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../audio_real/TestSignal.cpp)
target_include_directories(test_main PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../audio_real)

# Typing a new track name, once more under a real X server (Xvfb), where the
# dialogs get the focus as they do on a desktop.
find_program(KAVOTH_XVFB_RUN xvfb-run)
if(KAVOTH_XVFB_RUN)
  add_test(NAME RealX.RenameTest.TypingANewNameReplacesTheOldOne
    COMMAND ${KAVOTH_XVFB_RUN} -a ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb
            $<TARGET_FILE:test_main> --gtest_filter=RenameTest.TypingANewNameReplacesTheOldOne)
  set_tests_properties(RealX.RenameTest.TypingANewNameReplacesTheOldOne PROPERTIES TIMEOUT 120
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test")
endif()

# Rename while the real program records, with the keys a user presses, under
# a real X server.
if(KAVOTH_XVFB_RUN)
  add_test(NAME RealX.RenameWhileRecordingTest.TheRunningTrackKeepsItsNameAndNoTakeIsLost
    COMMAND ${KAVOTH_XVFB_RUN} -a ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb
            $<TARGET_FILE:test_main>
            --gtest_filter=RenameWhileRecordingTest.TheRunningTrackKeepsItsNameAndNoTakeIsLost)
  set_tests_properties(RealX.RenameWhileRecordingTest.TheRunningTrackKeepsItsNameAndNoTakeIsLost
    PROPERTIES TIMEOUT 180 PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test")
endif()

# A track edit killed part-way, finished at the next start: the editor runs
# as a program of its own and is killed at a chosen step.
target_compile_definitions(test_main PRIVATE KAVOTH_TRACK_EDIT="$<TARGET_FILE:kavoth_track_edit>")
add_dependencies(test_main kavoth_track_edit)

# The window and the file splitter start from the same stored split settings;
# the test compares the window with what the splitter runs with.
target_link_libraries(test_main PRIVATE kavoth_split)
