# The real binary in a pseudo-terminal: a private tmux server draws the
# screen and terminal_test.py reads it back. Needs tmux and python3.
add_executable(terminal_columns_probe terminal_columns_probe.cc)
target_link_libraries(terminal_columns_probe PRIVATE veldix_core)
add_test(NAME terminal_test
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/terminal_test.py $<TARGET_FILE:veldix>)
# Generous: each wait polls with its own timeout, and a loaded machine is slow.
set_tests_properties(terminal_test PROPERTIES TIMEOUT 600
  ENVIRONMENT "VELDIX_COLUMNS_PROBE=$<TARGET_FILE:terminal_columns_probe>")
