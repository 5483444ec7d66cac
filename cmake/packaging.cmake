# What `cmake --install` puts where, and the packages that CPack makes of it:
# a .deb on Linux, a .tar.gz from a static Linux build, a .zip from the
# Windows build.
set(programs bindle unbindle velarc)

set(CPACK_PACKAGE_NAME bindle)
set(CPACK_PACKAGE_VENDOR "the bindle developers")
set(CPACK_PACKAGE_CONTACT "the bindle developers <bindle@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pack and unpack the ARC archives of the game Velmoran")
set(CPACK_PACKAGE_DESCRIPTION "\
Console tools for the ARC archives of the game Velmoran, for players and
modders: bindle packs the files of a folder into archive.arc, unbindle
unpacks every entry of an archive into the current folder, both exact to the
byte and safe with archives from anywhere, and velarc lists, checks,
extracts and replaces single entries.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders as Debian wants them whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_contents.cmake)

if(WIN32)
  # One flat folder: the programs, the short guide for Windows as README.txt,
  # the whole README and the licence, with the line ends that Windows editors
  # show.
  install(TARGETS ${programs} RUNTIME DESTINATION . COMPONENT programs)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/windows/README.txt README.md LICENSE)
  foreach(text packaging/windows/README.txt:README.txt README.md:README.md LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 source)
    list(GET text 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/${target} "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/${target} DESTINATION . COMPONENT documents)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  include(CPack)
  return()
endif()

# The .tar.gz is for any x86-64 Linux, whatever its C library: its build links
# the programs statically (they use no name service and load no module). The
# .deb's stay dynamic, with the dependencies that dpkg-shlibdeps finds.
option(BINDLE_STATIC "Link the programs statically and package them as a .tar.gz" OFF)
if(BINDLE_STATIC)
  foreach(program IN LISTS programs)
    target_link_options(${program} PRIVATE -static)
  endforeach()
endif()

install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES completion/velarc.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME velarc COMPONENT programs)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documents)
# The files that the README's modding round packs first: data that the round
# uses, so not under doc/, which minimal systems may leave out.
install(DIRECTORY samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/bindle/samples COMPONENT samples)

# The Debian package's own files. Its version is the project's: the
# changelog's latest entry must name it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/debian/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^bindle \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not version ${PROJECT_VERSION}: ${latest}")
endif()
add_custom_command(OUTPUT debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory debian
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > debian/changelog.gz
  DEPENDS packaging/debian/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS debian/changelog.gz)
install(FILES README.md packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

if(BINDLE_STATIC)
  set(CPACK_GENERATOR TGZ)
  # Every entry root's, with modes 0755 and 0644, whoever builds it.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/root_owned_tar.cmake)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
