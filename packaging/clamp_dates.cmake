# Run by cpack on the files it is about to package: every file and folder
# takes the date of the last change to the sources (SOURCE_DATE_EPOCH, which
# scripts/package.sh sets from the last commit), so that two builds of one
# commit make the same packages byte for byte. Without it, dates are left.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  file(GLOB_RECURSE kfx_entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(APPEND kfx_entries "${CPACK_TEMPORARY_DIRECTORY}")
  foreach(entry IN LISTS kfx_entries)
    execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} "${entry}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
