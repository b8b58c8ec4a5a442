# Run by cpack after staging the packages' files: moves the server's systemd unit from
# usr/lib/systemd to lib/systemd, where Debian 12 keeps the units of its packages.
set(staged_root ${CPACK_TEMPORARY_DIRECTORY}/server)
if(NOT IS_DIRECTORY ${staged_root}/usr/lib/systemd)
    message(FATAL_ERROR "the server's unit is not in ${staged_root}/usr/lib/systemd")
endif()
file(MAKE_DIRECTORY ${staged_root}/lib)
file(RENAME ${staged_root}/usr/lib/systemd ${staged_root}/lib/systemd)
file(GLOB left_in_usr_lib ${staged_root}/usr/lib/*)
if(NOT left_in_usr_lib)
    file(REMOVE_RECURSE ${staged_root}/usr/lib)
endif()
