# The browser's build, included by the top CMakeLists.txt under emscripten's toolchain. Each
# layer is the native one's folder less the files that need what a browser lacks (SQLite, libcurl,
# processes, SDL), whose web_*.cpp forms beside them are compiled instead.
set(SORTIE_NATIVE_ONLY engine/store_sqlite.cpp platform/net/http.cpp)

# The JSON library is headers alone: Debian's copy serves, seen through a folder of its own so
# that the rest of the system's headers stay out of this build.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host_headers)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/host_headers/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host_headers)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# The coroutines of libc++ 13 are still the experimental ones, said deprecated by its compiler.
# Throwing is part of the game's error handling; without this a throw aborts.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

function(sortie_web_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(f ${SORTIE_NATIVE_ONLY})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/src/${f})
  endforeach()
  add_library(${name} STATIC ${srcs})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  # The web forms are compiled alone, so that the units of the rest stay the native build's.
  set(web_forms ${srcs})
  list(FILTER web_forms INCLUDE REGEX "/web_[^/]*\\.cpp$")
  set_source_files_properties(${SORTIE_SEPARATE_SOURCES} ${web_forms} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()

sortie_web_library(sortie_engine src/engine)
target_link_libraries(sortie_engine PUBLIC nlohmann_json::nlohmann_json)
target_compile_definitions(sortie_engine PUBLIC SORTIE_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets")
sortie_web_library(sortie_platform src/platform)
target_link_libraries(sortie_platform PUBLIC sortie_engine)
sortie_web_library(sortie_game src/game)
target_link_libraries(sortie_game PUBLIC sortie_platform)

# The program: the native one's files less those of SDL's window, sound and events, libpng and
# SDL_ttf, with the web forms beside them (web_*.cpp) in their place.
set(app_dir ${CMAKE_SOURCE_DIR}/src/apps)
file(GLOB app_srcs CONFIGURE_DEPENDS ${app_dir}/*.cpp ${app_dir}/render/*.cpp)
foreach(f main.cpp window.cpp sound.cpp input_sdl.cpp render/png.cpp render/text_ttf.cpp)
  list(REMOVE_ITEM app_srcs ${app_dir}/${f})
endforeach()
add_library(sortie_app STATIC ${app_srcs})
target_link_libraries(sortie_app PUBLIC sortie_game)
target_include_directories(sortie_app PUBLIC ${CMAKE_SOURCE_DIR}/src)

# `node sortie.js demo --level 03 --seed 7`: the same game as the native program's, on the files
# of the machine it runs on.
add_executable(sortie ${app_dir}/web/node_main.cpp)
target_link_libraries(sortie PRIVATE sortie_app)
target_link_options(sortie PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
                    --pre-js ${app_dir}/web/pre.js)
set_target_properties(sortie PROPERTIES LINK_DEPENDS ${app_dir}/web/pre.js)

# The same seed plays the same game natively and here: each level with three seeds, the native
# program's summary and log against this build's under Node. The native program is the default
# preset's unless SORTIE_NATIVE names another.
set(SORTIE_NATIVE ${CMAKE_SOURCE_DIR}/build/default/src/apps/sortie CACHE FILEPATH "The native sortie program to compare with")
enable_testing()
foreach(level 01 02 03 04 05 06 07 08 09 10 11)
  foreach(seed 1 2 3)
    add_test(NAME web.demo.${level}.seed${seed}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/web/demo_matches.sh ${SORTIE_NATIVE} $<TARGET_FILE_DIR:sortie>/sortie.js ${level} ${seed})
  endforeach()
endforeach()

# The page: build/web/page/ holds every file a static web server hands out (index.html, the
# program, its WebAssembly and the packed game files).
set(page_dir ${CMAKE_BINARY_DIR}/page)
add_executable(sortie_page ${app_dir}/web/page_main.cpp ${app_dir}/web/page_store.cpp ${app_dir}/web/page_host.cpp)
target_link_libraries(sortie_page PRIVATE sortie_app)
set_target_properties(sortie_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${page_dir}
                      LINK_DEPENDS "${app_dir}/web/index.html;${app_dir}/web/pre.js")
target_link_options(sortie_page PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
                    -sEXPORTED_RUNTIME_METHODS=ccall,HEAPF32,HEAPU8 -sEXPORTED_FUNCTIONS=_main,_malloc,_free --pre-js ${app_dir}/web/pre.js
                    --preload-file ${CMAKE_SOURCE_DIR}/assets@/assets)
add_custom_command(TARGET sortie_page POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${app_dir}/web/index.html ${page_dir}/index.html)

# The page in a headless Chromium plays the same game as the native program: one level and seed
# (the Node runs above cover the rest; a browser costs seconds to start).
add_test(NAME web.page_demo
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/web/page_demo.sh ${SORTIE_NATIVE} ${page_dir} 05 2)

# The page in headless Chromium, driven by playwright-core (installed by scripts/web.sh into
# build/web/npm): the menu on a phone's touch screen, a tap, and the measure at 1280x720.
add_test(NAME web.page_in_chromium
         COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/page_in_chromium.js
                 ${CMAKE_BINARY_DIR}/npm/node_modules/playwright-core ${page_dir} ${CMAKE_BINARY_DIR})

# The page's outside world in headless Chromium: a host object of the page's own, and the switch
# request through the page's fetch to a loopback service of the test's own, and a recording made
# in the page replayed by the native program.
add_test(NAME web.page_outside
         COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/page_outside.js
                 ${CMAKE_BINARY_DIR}/npm/node_modules/playwright-core ${page_dir} ${SORTIE_NATIVE})
