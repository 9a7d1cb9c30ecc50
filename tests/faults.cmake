# Faults on the real binary: signals, a file-size limit, concurrent runs.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME faults_test
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/faults_test.py $<TARGET_FILE:veldix>)
set_tests_properties(faults_test PROPERTIES TIMEOUT 900)
