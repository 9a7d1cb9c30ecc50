# The static site (--html): its unit tests, whole sites of the samples
# through the reader, and the check in a real browser.
add_executable(site_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/html_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/references_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/site_dir_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/site_input_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/site_model_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/site_test.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/show_support.cc
)
target_link_libraries(site_tests PRIVATE veldix_show_lib veldix_fake GTest::gtest_main)
target_compile_definitions(site_tests PRIVATE VELDIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(site_tests DISCOVERY_TIMEOUT 60)

# In a real browser: headless Chromium opens the site veldix-show wrote
# from disk, searches, and follows links. Exit status 77 (no Chromium, or
# one that cannot start here) counts as skipped, never as passed.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME site_browser_test
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/site_browser_test.py
          $<TARGET_FILE:veldix> $<TARGET_FILE:veldix-show> ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(site_browser_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
