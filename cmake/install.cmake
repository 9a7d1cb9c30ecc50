# What `make install` (cmake --install BUILD --prefix DIR, DESTDIR=...) and
# the Debian package put in place: both programs, their man pages with the
# project's version in the header, compressed, the shell completions where
# bash and zsh look for them, and the README, licence and Debian copyright
# file.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS veldix veldix-show RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(VELDIX_GZIP gzip REQUIRED)
set(VELDIX_DOC_FILES)
foreach(page veldix.1 veldix-show.1)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output}
            -DVERSION=${PROJECT_VERSION} -DGZIP=${VELDIX_GZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Stamping and compressing ${page}")
  list(APPEND VELDIX_DOC_FILES ${output})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/man/veldix.1.gz ${PROJECT_BINARY_DIR}/man/veldix-show.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The doc folder: files over 4 kB compressed, as Debian's policy asks (the
# copyright file never is).
set(readme ${PROJECT_BINARY_DIR}/doc/README.md.gz)
add_custom_command(OUTPUT ${readme}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND ${VELDIX_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/README.md > ${readme}
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
list(APPEND VELDIX_DOC_FILES ${readme})
# Debian's changelog of the package, at the project's version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${VELDIX_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/doc/changelog > ${changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog)
list(APPEND VELDIX_DOC_FILES ${changelog})
add_custom_target(veldix_docs ALL DEPENDS ${VELDIX_DOC_FILES})
install(FILES ${readme} ${changelog} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# bash-completion loads a command's completion from a file of its name in
# share/bash-completion/completions under any prefix in $XDG_DATA_DIRS or
# beside the command; one script serves both programs.
set(completion ${PROJECT_SOURCE_DIR}/packaging/completion)
foreach(program veldix veldix-show)
  install(FILES ${completion}/veldix.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()
# zsh on Debian reads vendor-completions under /usr (the package) and
# site-functions under /usr/local; the prefix is known only at install time.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(veldix_zsh_folder vendor-completions)
  else()
    set(veldix_zsh_folder site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${veldix_zsh_folder}\"
       TYPE FILE FILES \"${completion}/_veldix\")
")
