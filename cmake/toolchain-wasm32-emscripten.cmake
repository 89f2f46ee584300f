# The page's WebAssembly module, through Debian's emscripten package. The
# libraries it links that emscripten lacks (libarchive, its decompressors,
# libdeflate) are built for it from Debian's source packages by
# tools/cross-libraries into build/deps/wasm32-emscripten, in the build step.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(BCKINFO_CROSS_TRIPLET wasm32-emscripten)
# emcc runs node with Debian's node-acorn, which lives in /usr/share/nodejs:
# a node that is not Debian's (NodeSource's) looks there only when told.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
