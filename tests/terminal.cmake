# The real binary in a pseudo-terminal: a private tmux server draws the
# screen and terminal_test.py reads it back. Needs tmux and python3.
add_test(NAME terminal_test
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/terminal_test.py $<TARGET_FILE:veldix>)
# Generous: each wait polls with its own timeout, and a loaded machine is slow.
set_tests_properties(terminal_test PROPERTIES TIMEOUT 600)
