# Installs both programs and their man pages; `cmake --install BUILD
# --prefix DIR` (or DESTDIR=...) picks where.
include(GNUInstallDirs)
install(TARGETS veldix veldix-show RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/../man/veldix.1
  ${CMAKE_CURRENT_LIST_DIR}/../man/veldix-show.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
