# Run with cmake -P: checks the page's TypeScript, bundles it and its styles under content-hashed
# names, writes index.html naming them, and adds a gzip sibling to each text file it makes
# smaller. DEST is replaced whole, so no stale bundle stays behind.
foreach(var TSC ESBUILD GZIP SOURCE WORK DEST ICON)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WebBuild.cmake: ${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${TSC} -p ${SOURCE}/tsconfig.json --noEmit RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tsc found errors in the browser page")
endif()

set(stage ${WORK}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
execute_process(
    COMMAND ${ESBUILD} ${SOURCE}/src/main.ts ${SOURCE}/static/app.css --bundle --minify --target=es2020
            --entry-names=app-[hash] --outdir=${stage} --log-level=warning --legal-comments=none
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "esbuild could not bundle the browser page")
endif()

file(GLOB script RELATIVE ${stage} ${stage}/app-*.js)
file(GLOB style RELATIVE ${stage} ${stage}/app-*.css)
list(LENGTH script scripts)
list(LENGTH style styles)
if(NOT scripts EQUAL 1 OR NOT styles EQUAL 1)
    message(FATAL_ERROR "esbuild gave ${scripts} scripts and ${styles} style sheets, expected one of each")
endif()
file(READ ${SOURCE}/static/index.html page)
string(REPLACE "app.js" "${script}" page "${page}")
string(REPLACE "app.css" "${style}" page "${page}")
file(WRITE ${stage}/index.html "${page}")
file(GLOB others ${SOURCE}/static/*)
foreach(other ${others})
    get_filename_component(name ${other} NAME)
    if(NOT name STREQUAL "index.html" AND NOT name STREQUAL "app.css")
        file(COPY ${other} DESTINATION ${stage})
    endif()
endforeach()

# The game's own icon is the page's.
file(COPY_FILE ${ICON} ${stage}/favicon.png)

file(GLOB made ${stage}/*)
foreach(file ${made})
    if(file MATCHES "\\.(html|js|css|svg|json|txt)$")
        execute_process(COMMAND ${GZIP} -9 -n -k -f ${file} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "gzip failed on ${file}")
        endif()
        file(SIZE ${file} plain)
        file(SIZE ${file}.gz packed)
        if(NOT packed LESS plain)
            file(REMOVE ${file}.gz)
        endif()
    endif()
endforeach()

file(REMOVE_RECURSE ${DEST})
file(RENAME ${stage} ${DEST})
