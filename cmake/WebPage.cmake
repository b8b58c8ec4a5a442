# The browser page: TypeScript checked by tsc and bundled by esbuild into
# ${CMAKE_BINARY_DIR}/web (index.html, app-<hash>.js, app-<hash>.css and their .gz siblings),
# installed beside the asset pack. Both tools come from Debian (node-typescript, esbuild).
find_program(KESTRAVA_TSC tsc)
find_program(KESTRAVA_ESBUILD esbuild)
find_program(KESTRAVA_NODE node)
find_program(KESTRAVA_GZIP gzip)
if(NOT KESTRAVA_TSC OR NOT KESTRAVA_ESBUILD OR NOT KESTRAVA_NODE)
    message(FATAL_ERROR "The browser page needs tsc, esbuild and node: install the Debian packages "
                        "node-typescript and esbuild (bash scripts/install-deps.sh does).")
endif()
if(NOT KESTRAVA_GZIP)
    message(FATAL_ERROR "The browser page needs gzip for its compressed files: install the Debian package gzip.")
endif()

file(GLOB_RECURSE KESTRAVA_WEB_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/src/*.ts ${CMAKE_SOURCE_DIR}/web/static/*)
set(KESTRAVA_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(KESTRAVA_WEB_STAMP ${CMAKE_BINARY_DIR}/web-stamp/page.stamp)
add_custom_command(OUTPUT ${KESTRAVA_WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -DTSC=${KESTRAVA_TSC} -DESBUILD=${KESTRAVA_ESBUILD} -DGZIP=${KESTRAVA_GZIP}
            -DSOURCE=${CMAKE_SOURCE_DIR}/web -DICON=${CMAKE_SOURCE_DIR}/data/icons/48x48/kestrava.png -DWORK=${CMAKE_BINARY_DIR}/web-stamp -DDEST=${KESTRAVA_WEB_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/WebBuild.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${KESTRAVA_WEB_STAMP}
    DEPENDS ${KESTRAVA_WEB_SOURCES} ${CMAKE_SOURCE_DIR}/web/tsconfig.json
            ${CMAKE_SOURCE_DIR}/data/icons/48x48/kestrava.png ${CMAKE_SOURCE_DIR}/cmake/WebBuild.cmake
    COMMENT "Checking and bundling the browser page"
    VERBATIM)
add_custom_target(kestrava_web ALL DEPENDS ${KESTRAVA_WEB_STAMP})

# The page's own logic, bundled for node's test runner (checked by tsc with the page).
file(GLOB KESTRAVA_WEB_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/test/*.test.ts)
set(KESTRAVA_WEB_TEST_DIR ${CMAKE_BINARY_DIR}/web-test)
set(KESTRAVA_WEB_TEST_OUT)
foreach(test_source ${KESTRAVA_WEB_TESTS})
    get_filename_component(test_name ${test_source} NAME_WE)
    list(APPEND KESTRAVA_WEB_TEST_OUT ${KESTRAVA_WEB_TEST_DIR}/${test_name}.test.mjs)
endforeach()
if(KESTRAVA_WEB_TESTS)
    add_custom_command(OUTPUT ${KESTRAVA_WEB_TEST_OUT}
        COMMAND ${KESTRAVA_ESBUILD} ${KESTRAVA_WEB_TESTS} --bundle --platform=node --format=esm
                --target=node18 --outdir=${KESTRAVA_WEB_TEST_DIR} --out-extension:.js=.mjs --log-level=warning
        DEPENDS ${KESTRAVA_WEB_TESTS} ${KESTRAVA_WEB_SOURCES}
        COMMENT "Bundling the browser page's unit tests"
        VERBATIM)
    add_custom_target(kestrava_web_tests ALL DEPENDS ${KESTRAVA_WEB_TEST_OUT})
    # After the page, whose build runs tsc over the tests too; through the target, not the page's
    # stamp file, so that make never runs the page's build twice at once in two targets.
    add_dependencies(kestrava_web_tests kestrava_web)
endif()
