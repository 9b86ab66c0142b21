# SPDX-License-Identifier: MIT
# The Windows zip, the same bytes from every build of the same sources:
#   cmake -DZIP=zip -DFOLDER=name -DOUTPUT=name.zip -P windows_zip.cmake
# run where FOLDER is. Every entry in name order with the same time and
# permissions, and no extra fields (their access and change times would
# differ from build to build).
file(GLOB_RECURSE files RELATIVE ${CMAKE_CURRENT_BINARY_DIR} ${FOLDER}/*)
list(SORT files)
foreach(file IN LISTS files)
  if(file MATCHES "\\.exe$")
    file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
# The time as zip stores it: local, so in UTC for everyone.
execute_process(COMMAND touch -t 200001010000 ${files} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "touch failed")
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -X -D -q -9 ${OUTPUT} ${files}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${ZIP} failed")
endif()
