# SPDX-License-Identifier: MIT
# Run by the package-linux-static target, in the build folder: the folder
# static_folder with both programs, their manual pages naming the example
# beside them, the tarball's own README, the licence and the example, then
# static_folder.tar.gz of it. Every entry 0644, or 0755 for the folder and
# the programs, whatever the umask, and every time the same.
include("${CMAKE_CURRENT_LIST_DIR}/man_example.cmake")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(REMOVE_RECURSE "${static_folder}" "${static_folder}.tar.gz")
file(MAKE_DIRECTORY "${static_folder}")
file(CHMOD "${static_folder}" PERMISSIONS ${runnable})
file(COPY ${static_programs} DESTINATION "${static_folder}" FILE_PERMISSIONS ${runnable})
file(COPY "${static_source}/LICENSE" "${static_source}/examples/function.dat"
     DESTINATION "${static_folder}" FILE_PERMISSIONS ${readable})
# The example sits beside the programs: the pages name it in the folder
# the tarball unpacks to.
get_filename_component(folder_name "${static_folder}" NAME)
foreach(page gridlet.1 cardlet.1)
  file(READ "${static_source}/man/${page}" text)
  gridlet_man_example(text "${folder_name}")
  file(WRITE "${static_folder}/${page}" "${text}")
endforeach()
file(COPY "${static_readme}" DESTINATION "${static_folder}")
file(CHMOD "${static_folder}/gridlet.1" "${static_folder}/cardlet.1" "${static_folder}/README.md"
     PERMISSIONS ${readable})
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${folder_name}.tar.gz" --mtime=2000-01-01 "${folder_name}"
                WORKING_DIRECTORY "${static_folder}/.." RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "tar ${static_folder}.tar.gz: ${failed}")
endif()
