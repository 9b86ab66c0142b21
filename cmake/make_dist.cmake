# SPDX-License-Identifier: MIT
# Run by the dist target: dist_source's checked-out commit (or the commit
# dist_commit, which the tests give) as dist_output/dist_name.tar.gz,
# every path under dist_name/, each entry 0644 (0755 for a folder or an
# executable), and the tarball's SHA-256 beside it in the
# form `sha256sum -c` reads.
if(NOT dist_commit)
  set(dist_commit HEAD)
endif()
if(NOT dist_git)
  message(FATAL_ERROR "dist: git not found; the source release is made from a clone of the repository")
endif()
execute_process(COMMAND "${dist_git}" -C "${dist_source}" rev-parse --verify "${dist_commit}^{commit}"
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dist: ${dist_source} is not a clone with a commit; the source release is made from one")
endif()
execute_process(COMMAND "${dist_git}" -C "${dist_source}" status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changed)
if(changed AND dist_commit STREQUAL "HEAD")
  message(WARNING "dist: edits not committed are left out of the release:\n${changed}")
endif()
set(tarball "${dist_output}/${dist_name}.tar.gz")
# Entries 0644 and 0755 (git's own tar.umask is 002, group-writable),
# whatever the configuration of the clone.
execute_process(COMMAND "${dist_git}" -C "${dist_source}" -c tar.umask=022 archive --format=tar.gz
                        "--prefix=${dist_name}/" -o "${tarball}" ${commit}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dist: git archive failed: ${failed}")
endif()
file(SHA256 "${tarball}" sum)
file(WRITE "${tarball}.sha256" "${sum}  ${dist_name}.tar.gz\n")
message(STATUS "${tarball} (${commit})")
message(STATUS "${tarball}.sha256: ${sum}")
