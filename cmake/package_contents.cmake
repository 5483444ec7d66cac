# Read by CPack for each generator: the .deb holds the programs with velarc's
# bash completion, the sample files, and Debian's forms of the other files
# (compressed manual pages and changelog, the copyright file for the licence);
# the other packages hold what `cmake --install` installs.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_folder)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS
    ${build_folder} bindle programs /
    ${build_folder} bindle samples /
    ${build_folder} bindle debian /)
endif()
