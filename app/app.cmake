# The entry object, the root, the script's app commands and the executables (the desktop's, the browser's).
add_library(sh_app_shell STATIC AppScript.cpp SoravaHoro.cpp SoravaHoroMain.cpp)
target_include_directories(sh_app_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sh_app_shell PUBLIC
  sh_app_mainscreen sh_app_component sh_app_manager sh_app_api sh_app_state sh_app_player sh_app_util
  sh_app_theme sh_app_content sh_toolkit sh_engine sh_platform sh_core)

if(EMSCRIPTEN)
  # The browser's app: web/WebMain.cpp; cmake/WebBuild.cmake links it and lays out the page.
  add_executable(soravahoro web/WebMain.cpp)
  target_link_libraries(soravahoro PRIVATE sh_app_shell)
  return()
endif()

add_executable(soravahoro main.cpp)
target_link_libraries(soravahoro PRIVATE sh_app_shell)
target_compile_definitions(soravahoro PRIVATE
  SH_DEFAULT_ASSETS_DIR="${SH_ASSETS_DIR}"
  SH_DEFAULT_HOST="${SH_HOST}")
if(TARGET sh_assets)
  add_dependencies(soravahoro sh_assets)
endif()
# The clip player's and the notifications' modules, each loaded at its first use from beside the executable.
set_target_properties(soravahoro-video soravahoro-notify PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(soravahoro soravahoro-video soravahoro-notify)
