# A small program that writes settings, so tests can run several writer
# processes against one store.
add_executable(settings_writer ${CMAKE_CURRENT_LIST_DIR}/writer/SettingsWriter.cpp)
target_link_libraries(settings_writer PRIVATE kavoth_settings)
if(TARGET test_settings)
  add_dependencies(test_settings settings_writer)
  target_compile_definitions(test_settings PRIVATE
    KAVOTH_SETTINGS_WRITER="$<TARGET_FILE:settings_writer>")
endif()

# libFuzzer target for the store file parser; needs clang (CXX=clang++-14).
if(KAVOTH_FUZZ)
  add_executable(fuzz_settings_store
    ${CMAKE_CURRENT_LIST_DIR}/fuzz/RegStoreFuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/settings/RegStore.cpp
    ${PROJECT_SOURCE_DIR}/src/settings/RegData.cpp)
  target_include_directories(fuzz_settings_store PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_settings_store PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(fuzz_settings_store PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_settings_store PRIVATE Qt6::Core)
endif()
