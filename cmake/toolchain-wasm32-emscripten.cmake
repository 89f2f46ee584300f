# The page's WebAssembly module, through Debian's emscripten package. The
# libraries it links that emscripten lacks are built for it from Debian's
# source packages by tools/wasm-libraries into build/sysroot/wasm32-emscripten.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/wasm32-emscripten)
# emcc runs node with Debian's node-acorn, which lives in /usr/share/nodejs:
# a node that is not Debian's (NodeSource's) looks there only when told.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
