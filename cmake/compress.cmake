# SPDX-License-Identifier: MIT
# One file compressed with gzip -9n (no file name, no time stamp, so the
# bytes depend on the text alone): compressed_source into compressed_output.
execute_process(COMMAND "${compressed_gzip}" -9nc "${compressed_source}"
                OUTPUT_FILE "${compressed_output}" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${compressed_output}")
  message(FATAL_ERROR "gzip ${compressed_source}: ${failed}")
endif()
