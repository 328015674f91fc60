# The libraries of the browser build, from scripts/web-deps.sh, under the names the desktop build gets
# from pkg-config and find_package, so the folders link the same targets on both builds.
set(SH_WEB_LIBS "${CMAKE_SOURCE_DIR}/build/web-libs" CACHE PATH "The libraries built for the browser by scripts/web-deps.sh")
if(NOT EXISTS "${SH_WEB_LIBS}/.complete")
  message(FATAL_ERROR "No browser libraries in ${SH_WEB_LIBS}: run scripts/web-deps.sh first")
endif()
get_filename_component(SH_WEB_LIBS "${SH_WEB_LIBS}" REALPATH)

# C++ exceptions: the code throws and catches (JSON, the engine's start-up). USE_SDL=0: emcc would put its
# own SDL 1 headers ahead of SDL2's, and link its SDL 1 emulation.
add_compile_options(-fexceptions -sUSE_SDL=0)
add_link_options(-fexceptions -sUSE_SDL=0)

function(sh_web_library target)
  cmake_parse_arguments(L "" "" "INCLUDES;LIBS" ${ARGN})
  set(includes)
  foreach(i ${L_INCLUDES})
    list(APPEND includes "${SH_WEB_LIBS}/${i}")
  endforeach()
  set(libs)
  foreach(l ${L_LIBS})
    if(NOT EXISTS "${SH_WEB_LIBS}/lib/lib${l}.a")
      message(FATAL_ERROR "${SH_WEB_LIBS}/lib/lib${l}.a is missing: run scripts/web-deps.sh")
    endif()
    list(APPEND libs "${SH_WEB_LIBS}/lib/lib${l}.a")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}"
                                             INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

sh_web_library(PkgConfig::SDL2 INCLUDES include/SDL2 LIBS SDL2)
sh_web_library(PkgConfig::LIBPNG INCLUDES include LIBS png16 z)
sh_web_library(PkgConfig::LIBJPEG INCLUDES include LIBS jpeg)
sh_web_library(PkgConfig::FREETYPE INCLUDES include/freetype2 LIBS freetype)
sh_web_library(PkgConfig::LIBTHAI INCLUDES include LIBS thai datrie)
sh_web_library(PkgConfig::PUGIXML INCLUDES include LIBS pugixml)
sh_web_library(ZLIB::ZLIB INCLUDES include LIBS z)
sh_web_library(nlohmann_json::nlohmann_json INCLUDES include)
set(ZLIB_FOUND TRUE)
