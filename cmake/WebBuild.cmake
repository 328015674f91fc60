# The browser build's page: build/web/www holds everything a web server hands out (the `web` target).
#
#   index.html, page.js, manifest.webmanifest, sw.js   the page (app/web)
#   mirror.js                                           the shown screen as DOM, for screen readers
#   soravahoro.js, .wasm, .data                        the app; .data: the fonts and libthai's dictionary,
#                                                      which the first frame needs
#   picture-worker.js                                   the browser's picture decoder, off the page's thread
#   assets/                                             every picture, fetched when a screen needs it
#   icons/                                              for the home screen
#   VDO/                                                the clips of SH_CLIPS_DIR, converted (scripts/web-clips.sh)
include(ExternalProject)

set(SH_CLIPS_DIR "" CACHE PATH "A folder of clips (NAME.flv) the browser build serves as VDO/NAME.mp4")
set(SH_THAI_DICTIONARY /usr/share/libthai/thbrk.tri CACHE FILEPATH "libthai's word-break dictionary (libthai-data)")
if(NOT EXISTS ${SH_THAI_DICTIONARY})
  message(FATAL_ERROR "${SH_THAI_DICTIONARY} is missing: install libthai-data (scripts/deps.sh --web)")
endif()

# The art generator runs on this machine: a build of the project for it, of that target alone.
set(_host ${CMAKE_BINARY_DIR}/host)
ExternalProject_Add(sh_host_assets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${_host}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DSH_BUILD_TESTS=OFF
             -DSH_BUILD_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_host} --target sh_assets
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
set(_assets ${_host}/assets)
set(_www ${CMAKE_BINARY_DIR}/www)

add_dependencies(soravahoro sh_host_assets)
set_property(TARGET soravahoro APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/app.js)
target_link_options(soravahoro PRIVATE
  -sUSE_SDL=0
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sMAXIMUM_MEMORY=268435456
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  "-sEXPORTED_RUNTIME_METHODS=ccall,FS"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/app/web/app.js"
  "SHELL:--preload-file ${_assets}/fonts@/assets/fonts"
  "SHELL:--preload-file ${SH_THAI_DICTIONARY}@/libthai/thbrk.tri")

set(_page ${CMAKE_SOURCE_DIR}/app/web)
add_custom_target(web ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_www}/assets ${_www}/icons ${_www}/VDO
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_page}/index.html ${_page}/page.js ${_page}/mirror.js ${_page}/manifest.webmanifest
          ${_page}/sw.js ${SH_WEB_PICTURE_WORKER} ${_www}/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:soravahoro>/soravahoro.js
          $<TARGET_FILE_DIR:soravahoro>/soravahoro.wasm $<TARGET_FILE_DIR:soravahoro>/soravahoro.data ${_www}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_assets} ${_www}/assets
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_www}/assets/fonts ${_www}/assets/icons ${_www}/assets/.sh_assets.stamp
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${_assets}/icons ${_www}/icons
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/web-clips.sh "${SH_CLIPS_DIR}" ${_www}/VDO
  DEPENDS soravahoro
  COMMENT "Laying out the page in ${_www}"
  VERBATIM)
