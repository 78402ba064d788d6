# Run by CPack on the staged tree before it is packed, so that the package's
# bytes depend on the source alone: every folder gets the usual rights
# (rwxr-xr-x) whatever the umask of the build, and every file, folder and
# link the source's time (CPACK_TANDREL_EPOCH, seconds since 1970).
if(NOT DEFINED CPACK_TANDREL_EPOCH OR NOT DEFINED CPACK_TEMPORARY_INSTALL_DIRECTORY)
    message(FATAL_ERROR "reproducible-package.cmake: no epoch or staging folder")
endif()
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
execute_process(COMMAND find "${stage}" -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find "${stage}" -exec touch -h -d "@${CPACK_TANDREL_EPOCH}" {} +
                COMMAND_ERROR_IS_FATAL ANY)
