# Run by CPack once it has made the .debs. CPack's DEB generator gives a
# package that holds a shared library a postinst and a postrm that run
# ldconfig; Debian runs ldconfig through the trigger that the package
# declares instead (packaging/debian/libvelarc1/triggers), once for all the
# packages that dpkg installs together. Each such package is made again
# without the two scripts, its files root's whoever builds it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${tree}/DEBIAN/triggers)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
