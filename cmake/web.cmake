# The page for a browser tab, from emscripten's em++: emscripten's own
# toolchain file, found through em-config.
#   cmake -S . -B build-web --toolchain cmake/web.cmake
execute_process(COMMAND em-config EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE flag_emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${flag_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
set(FLAG_PLATFORM web)
# Debian's emscripten finds the JavaScript tools its linker runs there, with
# no download.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
