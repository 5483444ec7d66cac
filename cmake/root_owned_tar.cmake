# Run by CPack once it has made the .tar.gz: makes it again from the same
# files and folders, each owned by root (0/0), folders and programs with mode
# 0755 and the rest 0644, whoever built it and whatever the umask. Its folders
# have entries of their own, so that tar makes those missing 0755 whatever the
# umask of the one who extracts it; `tar --no-overwrite-dir` leaves the owner
# and mode of those already there as they are.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  set(files ${package}.files)
  file(REMOVE_RECURSE ${files})
  file(MAKE_DIRECTORY ${files})
  execute_process(COMMAND tar -xzf ${package} -C ${files} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${files} ${files}/*)
  list(SORT entries)
  execute_process(
    COMMAND tar --create --file=- --no-recursion --numeric-owner --owner=0 --group=0 --mode=u=rwX,go=rX
      -C ${files} ${entries}
    COMMAND gzip -9n
    OUTPUT_FILE ${package} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${files})
endforeach()
