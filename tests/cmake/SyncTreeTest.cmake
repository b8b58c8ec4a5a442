# The asset tree's sync (cmake/SyncTree.cmake): a first sync copies the tree; after files are
# added, changed and removed in the source, a second sync follows every change, removals and
# emptied directories included, and a plain file where the tree belongs is replaced.
# Run with: cmake -DSYNC=.../SyncTree.cmake -DWORK=<scratch dir> -P SyncTreeTest.cmake
cmake_minimum_required(VERSION 3.21)
set(src "${WORK}/source")
set(dst "${WORK}/dest")
file(REMOVE_RECURSE "${WORK}")

function(sync)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${src} -DDEST=${dst} -P ${SYNC} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the sync failed with ${status}")
    endif()
endfunction()

function(expect_tree)
    file(GLOB_RECURSE have RELATIVE "${dst}" "${dst}/*")
    file(GLOB_RECURSE want RELATIVE "${src}" "${src}/*")
    list(SORT have)
    list(SORT want)
    if(NOT have STREQUAL want)
        message(FATAL_ERROR "dest holds [${have}], source [${want}]")
    endif()
    foreach(file IN LISTS want)
        file(READ "${src}/${file}" a)
        file(READ "${dst}/${file}" b)
        if(NOT a STREQUAL b)
            message(FATAL_ERROR "${file} differs after the sync")
        endif()
    endforeach()
endfunction()

# A plain file where the tree belongs is replaced by the tree.
file(WRITE "${dst}" "not a directory")
file(WRITE "${src}/ui/background.png" "table")
file(WRITE "${src}/cards/a.png" "a")
file(WRITE "${src}/audio/draw.wav" "draw")
sync()
expect_tree()

file(WRITE "${src}/cards/b.png" "b")             # added
file(WRITE "${src}/ui/background.png" "table 2")  # changed
file(REMOVE "${src}/cards/a.png")                 # removed
file(REMOVE_RECURSE "${src}/audio")               # a whole directory removed
sync()
expect_tree()
if(EXISTS "${dst}/audio")
    message(FATAL_ERROR "the emptied directory audio/ is still there")
endif()
file(REMOVE_RECURSE "${WORK}")
