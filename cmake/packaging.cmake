# What `cmake --install` puts where, and the packages that CPack makes of it:
# four .debs on Linux (the programs, the shared library, its development
# files, the Python module), a .tar.gz from a static Linux build, a .zip from
# each Windows build.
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
  # One flat folder: the programs, velarc.dll with its import library and
  # header, the short guide for Windows as README.txt, the whole README and
  # the licence, with the line ends that Windows editors show. The x86-64
  # build's zip holds the library alone, for the 64-bit programs (Python,
  # Blender) that load it: the 32-bit programs serve every Windows.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(texts README.md:README.md LICENSE:LICENSE.txt)
    set(CPACK_PACKAGE_FILE_NAME libvelarc-${PROJECT_VERSION}-win64)
  else()
    install(TARGETS ${programs} RUNTIME DESTINATION . COMPONENT programs)
    set(texts packaging/windows/README.txt:README.txt README.md:README.md LICENSE:LICENSE.txt)
    set(CPACK_SYSTEM_NAME win32)
  endif()
  install(TARGETS velarc_library RUNTIME DESTINATION . COMPONENT library ARCHIVE DESTINATION . COMPONENT development)
  install(FILES include/velarc.h DESTINATION . COMPONENT development)
  # The Python package too, with the DLL in its own folder, where it loads
  # it first: a Blender add-on copies the folder as it is.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    install(DIRECTORY python/velarc DESTINATION python COMPONENT python PATTERN __pycache__ EXCLUDE)
    # As a target, so that CPack strips it as it strips the other; the
    # import library stays beside the header alone.
    install(TARGETS velarc_library RUNTIME DESTINATION python/velarc COMPONENT python
      ARCHIVE DESTINATION python/velarc COMPONENT python EXCLUDE_FROM_ALL)
  endif()
  foreach(text IN LISTS texts)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 source)
    list(GET text 1 target)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${PROJECT_SOURCE_DIR}/${source} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/${target} "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/${target} DESTINATION . COMPONENT documents)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

# The .tar.gz is for any x86-64 Linux, whatever its C library: its build links
# the programs statically (they use no name service and load no module). Its
# shared library carries the C++ run-time that it uses, so that it needs the
# GNU C library alone. The .debs' programs and library stay dynamic, with the
# dependencies that dpkg-shlibdeps finds.
option(BINDLE_STATIC "Link the programs statically and package them as a .tar.gz" OFF)
if(BINDLE_STATIC)
  foreach(program IN LISTS programs)
    target_link_options(${program} PRIVATE -static)
  endforeach()
  target_link_options(velarc_library PRIVATE -static-libstdc++ -static-libgcc)
endif()

install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# The Python package, for the system's python3 alone (Debian's folder of
# pure modules), in the .deb python3-velarc only.
install(DIRECTORY python/velarc DESTINATION lib/python3/dist-packages COMPONENT python EXCLUDE_FROM_ALL
  PATTERN __pycache__ EXCLUDE)
# The shared library (its file and the SONAME link), and apart from it what
# building against it needs: the header, the development link libvelarc.so
# and velarc.pc, which names the prefix and library folder configured. A
# shared library is not a program: mode 0644, as Debian wants it.
install(TARGETS velarc_library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES include/velarc.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
configure_file(packaging/velarc.pc.in velarc.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velarc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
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
# Each library package has the copyright file and the changelog in its own
# folder, as every Debian package does.
install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvelarc1 COMPONENT library_debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvelarc-dev COMPONENT development_debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-velarc COMPONENT python_debian EXCLUDE_FROM_ALL)

if(BINDLE_STATIC)
  set(CPACK_GENERATOR TGZ)
  # Every entry root's, with modes 0755 and 0644, whoever builds it.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/root_owned_tar.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_ldconfig_trigger.cmake)
endif()
set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The .debs, as Debian splits a library (see package_contents.cmake for
# their components), each with a description whose first line is its
# summary. libvelarc1's shlibs file tells dpkg-shlibdeps that a program
# linked with libvelarc.so.1 needs libvelarc1 of this version or later.
set(CPACK_DEBIAN_BINDLE_PACKAGE_NAME bindle)
set(CPACK_DEBIAN_BINDLE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_LIBVELARC1_PACKAGE_NAME libvelarc1)
set(CPACK_DEBIAN_LIBVELARC1_PACKAGE_SECTION libs)
set(library_description "\
velarc's work as a C library: it reads, checks and changes the ARC archives
of the game Velmoran, for programs and scripts that do so without running
velarc (Python through ctypes, for one).")
set(CPACK_DEBIAN_LIBVELARC1_DESCRIPTION "\
library for the ARC archives of the game Velmoran
${library_description}
.
This package holds the shared library.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBVELARC1_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/libvelarc1/triggers)
set(CPACK_DEBIAN_LIBVELARC1_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LIBVELARC-DEV_PACKAGE_NAME libvelarc-dev)
set(CPACK_DEBIAN_LIBVELARC-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBVELARC-DEV_PACKAGE_DEPENDS "libvelarc1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBVELARC-DEV_DESCRIPTION "\
library for the ARC archives of the game Velmoran - development files
${library_description}
.
This package holds what building against it needs: the header velarc.h, the
link libvelarc.so and velarc.pc for pkg-config.")
# The Python package is pure Python, on libvelarc1 through ctypes: it needs
# the functions of this version, which later ones keep.
set(CPACK_DEBIAN_PYTHON3-VELARC_PACKAGE_NAME python3-velarc)
set(CPACK_DEBIAN_PYTHON3-VELARC_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-VELARC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-VELARC_PACKAGE_DEPENDS "libvelarc1 (>= ${PROJECT_VERSION}), python3:any (>= 3.8)")
set(CPACK_DEBIAN_PYTHON3-VELARC_DESCRIPTION "\
library for the ARC archives of the game Velmoran - Python 3 module
${library_description}
.
This package holds the Python 3 module velarc, which reads, checks,
extracts and changes archives and manages a game's mods in the shape of
zipfile.")
include(CPack)
