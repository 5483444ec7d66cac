# Run by `cmake --install` before it installs anything.
#
# CMake makes the folders that it installs into with the umask's mode, so that
# under a umask of 077 other users could not run the programs or read the
# manual pages. The folders missing on the way to each destination of the
# parts installed (all, or the one that --component names) are made here
# instead, each 0755; those already there keep their owner and mode.
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(component_destination IN LISTS install_destinations)
  string(REGEX REPLACE ":.*" "" component "${component_destination}")
  string(REGEX REPLACE "^[^:]*:" "" destination "${component_destination}")
  if(CMAKE_INSTALL_COMPONENT AND NOT component STREQUAL CMAKE_INSTALL_COMPONENT)
    continue()
  endif()
  set(path "")
  string(REPLACE "/" ";" parts "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  foreach(part IN LISTS parts)
    string(APPEND path "/${part}")
    if(part STREQUAL "" OR IS_DIRECTORY "${path}")
      continue()
    endif()
    file(MAKE_DIRECTORY "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS ${folder_mode})
  endforeach()
endforeach()

# CMake writes the list of the files installed into the build folder at the
# end, as root under sudo. Made beforehand and given the build folder's owner,
# the list keeps that owner (writing a file keeps its owner), so the tree
# holds no file of root's. An install that cannot change the owner goes on.
if(CMAKE_INSTALL_COMPONENT)
  set(manifest "${build_folder}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(manifest "${build_folder}/install_manifest.txt")
endif()
file(TOUCH "${manifest}")
execute_process(COMMAND chown --reference=${build_folder} ${manifest} OUTPUT_QUIET ERROR_QUIET)
