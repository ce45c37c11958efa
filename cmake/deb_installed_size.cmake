# SPDX-License-Identifier: MIT
# Run by CPack once a Debian package is made (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB writer counts a symbolic link in Installed-Size as the file
# it points to, and each store's programs are one file under four names:
# the package would claim more than twice the room it takes. It is made
# again by dpkg-deb, its files unchanged, with the figure dpkg-gencontrol
# gives (deb-substvars(5)): each regular file and link in KiB, rounded
# up, and 1 for anything else.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(folder ${package} DIRECTORY)
  set(tree ${folder}/_installed_size)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
  set(kilobytes 0)
  foreach(entry ${entries})
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${tree}/${entry})
      file(READ_SYMLINK ${tree}/${entry} target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY ${tree}/${entry})
      set(bytes 1024)
    else()
      file(SIZE ${tree}/${entry} bytes)
    endif()
    math(EXPR kilobytes "${kilobytes} + (${bytes} + 1023) / 1024")
  endforeach()
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kilobytes}" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
