# Run by cpack on the files it is about to package, after it has stripped
# them: takes out of the programs, the library and the Python extension the
# two sections that strip leaves and nothing reads, the compilers' names
# (.comment) and the bare .note, as Debian's own packaging tools do.
file(GLOB_RECURSE kfx_programs "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER kfx_programs INCLUDE REGEX "/bin/[^/]+$|/lib/.*\\.so\\.[0-9.]+$|/dist-packages/.*\\.so$")
foreach(program IN LISTS kfx_programs)
  if(IS_SYMLINK "${program}")
    continue() # the library's soname link: its file is done by name
  endif()
  execute_process(COMMAND "${CPACK_KFX_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
