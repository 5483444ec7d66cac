# Run by CPack once it has made the .tar.gz: makes it again from the same
# files, each owned by root (0/0), programs with mode 0755 and the rest 0644,
# whoever built it. It holds no entries for folders, so that extracting it as
# root over /usr/local changes the owner or mode of no folder already there
# (tar would give each the archive's); the folders it has to create are root's.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  set(files ${package}.files)
  file(REMOVE_RECURSE ${files})
  file(MAKE_DIRECTORY ${files})
  execute_process(COMMAND tar -xzf ${package} -C ${files} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${files} ${files}/*)
  list(SORT entries)
  execute_process(
    COMMAND tar --create --file=- --no-recursion --numeric-owner --owner=0 --group=0 --mode=u=rwX,go=rX
      -C ${files} ${entries}
    COMMAND gzip -9n
    OUTPUT_FILE ${package} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${files})
endforeach()
