# aki_add_program(<name> SOURCES <file>... LIBRARIES <library>... DESTINATION <folder>)
#
# A program: <build>/<name>, installed in <folder>. An emscripten build makes it twice
# more from the same sources and libraries:
#   <name>-page  <build>/web/<name>.js and .wasm, for the page (target web, web/)
#   <name>-node  <build>/<name>-node.js, a plain program for node (target web-node)
# and records both in the global properties AKI_PAGE_PROGRAMS and AKI_NODE_PROGRAMS,
# from which web/CMakeLists.txt makes its targets and the page's list of programs.

if(AKI_TARGET_WEBASSEMBLY)
  set(AKI_WEB_DIR ${CMAKE_BINARY_DIR}/web)
  # For the page: an ES module exporting a factory; the page compiles the .wasm once and
  # makes a fresh instance for every run, with the deck in its in-memory file system.
  set(AKI_PAGE_LINK_OPTIONS
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=[FS,callMain]" -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web,worker)
  # For node: a plain program on the real file system, one file with the WebAssembly
  # inside, compiled synchronously at start (node's fetch cannot load a file path).
  set(AKI_NODE_LINK_OPTIONS
    -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0
    -sSINGLE_FILE=1)
  # em++ optimises the loaders it writes for these with node and acorn, which Debian
  # installs outside node's own search path.
  set(AKI_WASM_LINKER_LAUNCHER "")
  if(NOT DEFINED ENV{NODE_PATH} AND EXISTS /usr/share/nodejs/acorn)
    set(AKI_WASM_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  endif()
endif()

function(aki_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION" "SOURCES;LIBRARIES")
  if(NOT arg_SOURCES OR NOT arg_DESTINATION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "aki_add_program(${name} SOURCES ... LIBRARIES ... DESTINATION ...)")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  install(TARGETS ${name} RUNTIME DESTINATION ${arg_DESTINATION})
  if(NOT AKI_TARGET_WEBASSEMBLY)
    return()
  endif()

  foreach(variant page node)
    add_executable(${name}-${variant} ${arg_SOURCES})
    target_link_libraries(${name}-${variant} PRIVATE ${arg_LIBRARIES})
    set_target_properties(${name}-${variant} PROPERTIES SUFFIX .js)
    if(AKI_WASM_LINKER_LAUNCHER)
      set_target_properties(${name}-${variant} PROPERTIES CXX_LINKER_LAUNCHER "${AKI_WASM_LINKER_LAUNCHER}")
    endif()
  endforeach()
  target_link_options(${name}-page PRIVATE ${AKI_PAGE_LINK_OPTIONS})
  set_target_properties(${name}-page PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${AKI_WEB_DIR})
  target_link_options(${name}-node PRIVATE ${AKI_NODE_LINK_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY AKI_PAGE_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY AKI_NODE_PROGRAMS ${name})
endfunction()
