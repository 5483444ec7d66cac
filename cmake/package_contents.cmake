# Read by CPack for each generator. Of the .debs, bindle holds the programs
# with velarc's bash completion, the sample files, and Debian's forms of the
# other files (compressed manual pages and changelog, the copyright file for
# the licence); libvelarc1 the shared library and libvelarc-dev what building
# against it needs, python3-velarc the Python module, each with its copyright
# file and changelog. The other packages hold what `cmake --install` installs.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs samples debian library library_debian development development_debian
    python python_debian)
  set(CPACK_COMPONENT_PROGRAMS_GROUP bindle)
  set(CPACK_COMPONENT_SAMPLES_GROUP bindle)
  set(CPACK_COMPONENT_DEBIAN_GROUP bindle)
  set(CPACK_COMPONENT_LIBRARY_GROUP libvelarc1)
  set(CPACK_COMPONENT_LIBRARY_DEBIAN_GROUP libvelarc1)
  set(CPACK_COMPONENT_DEVELOPMENT_GROUP libvelarc-dev)
  set(CPACK_COMPONENT_DEVELOPMENT_DEBIAN_GROUP libvelarc-dev)
  set(CPACK_COMPONENT_PYTHON_GROUP python3-velarc)
  set(CPACK_COMPONENT_PYTHON_DEBIAN_GROUP python3-velarc)
  # Each package's description begins with its own summary.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
