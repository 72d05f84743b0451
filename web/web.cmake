# The browser build: WebAssembly + WebGL 2 with emscripten (web.sh configures it). Included by the
# root CMakeLists.txt in place of the desktop build. The libraries come from BLASTLINE_WEB_PREFIX
# (built from Debian's source packages by tools/web_setup.sh); the header-only ones are Debian's
# -dev packages, reached through a folder of links so the host's system headers stay out.

set(BLASTLINE_WEB_PREFIX "" CACHE PATH "Libraries built for the web (tools/web_setup.sh)")
if(NOT EXISTS "${BLASTLINE_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "BLASTLINE_WEB_PREFIX must name the web libraries; build with ./web.sh")
endif()

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(entry nlohmann glm fmt CLI stb tiny_gltf.h)
  file(CREATE_LINK /usr/include/${entry} ${host_headers}/${entry} SYMBOLIC)
endforeach()

# The coroutine header shim (web/include/coroutine) is the pre-standard one on purpose.
add_compile_options(-Wall -Wextra -Wshadow -fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

# Sources that speak to the desktop's own back ends (libcurl, FFmpeg, child processes) give way
# to their browser forms under */web/.
file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS src/engine/*.cpp)
list(FILTER ENGINE_SOURCES EXCLUDE REGEX
     "src/engine/(net/curl_http_client|media/video_decoder|app/content_digest)\\.cpp$")
add_library(blastline_engine STATIC ${ENGINE_SOURCES})
target_include_directories(blastline_engine PUBLIC src)
target_include_directories(blastline_engine SYSTEM BEFORE PUBLIC
  ${CMAKE_SOURCE_DIR}/web/include ${BLASTLINE_WEB_PREFIX}/include
  ${BLASTLINE_WEB_PREFIX}/include/bullet ${BLASTLINE_WEB_PREFIX}/include/SDL2
  ${host_headers} ${host_headers}/stb)
target_compile_definitions(blastline_engine PUBLIC GLM_FORCE_LEFT_HANDED GLM_ENABLE_EXPERIMENTAL
  FMT_HEADER_ONLY BLASTLINE_VERSION="${PROJECT_VERSION}" BLASTLINE_BUILD_NUMBER="${BLASTLINE_BUILD_NUMBER}"
  BLASTLINE_DEFAULT_CONTENT="/content")
# By path: emcc reads -lSDL2 and -lSDL2_mixer as asking for its ports, which download.
foreach(library SDL2_mixer SDL2 BulletDynamics BulletCollision LinearMath pugixml sqlite3 png16
        jpeg z)
  target_link_libraries(blastline_engine PUBLIC ${BLASTLINE_WEB_PREFIX}/lib/lib${library}.a)
endforeach()
target_link_options(blastline_engine PUBLIC -sUSE_SDL=0 -sMAX_WEBGL_VERSION=2
  -sMIN_WEBGL_VERSION=2 -sFETCH=1)

file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS ${BLASTLINE_GAME_GLOBS})
add_library(blastline_game STATIC ${GAME_SOURCES})
target_link_libraries(blastline_game PUBLIC blastline_engine)

# The balance report and its worker processes stay on the desktop: a page has no processes.
file(GLOB DEVTOOLS_SOURCES CONFIGURE_DEPENDS src/devtools/*.cpp)
list(FILTER DEVTOOLS_SOURCES EXCLUDE REGEX "src/devtools/(balance_report|balance_page|child_process)\\.cpp$")
add_library(blastline_devtools STATIC ${DEVTOOLS_SOURCES})
target_link_libraries(blastline_devtools PUBLIC blastline_game)

add_executable(blastline src/app/main.cpp)
target_link_libraries(blastline PRIVATE blastline_devtools -Wl,--whole-archive blastline_game
                      blastline_engine -Wl,--no-whole-archive)
# The page (web/index.html) loads blastline.js, which loads blastline.wasm and the content
# packed into blastline.data, mounted at /content. Memory grows as levels need it.
target_link_options(blastline PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sMODULARIZE=1 -sEXPORT_NAME=createBlastline -sEXIT_RUNTIME=0
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']"
  # SDL's audio needs these JS helpers kept; the list is in a file as its names start with $.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_functions.json
  --preload-file ${CMAKE_SOURCE_DIR}/content@/content)
set_target_properties(blastline PROPERTIES SUFFIX .js)

# The page beside the game: index.html, manifest, icons (drawn by web/make_icons.py) and the
# service worker naming this build.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icons/icon-192.png ${CMAKE_BINARY_DIR}/icons/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/make_icons.py ${CMAKE_BINARY_DIR}/icons
  DEPENDS ${CMAKE_SOURCE_DIR}/web/make_icons.py)
add_custom_target(web_icons ALL DEPENDS ${CMAKE_BINARY_DIR}/icons/icon-192.png)
add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DOUT=${CMAKE_BINARY_DIR}
          -P ${CMAKE_SOURCE_DIR}/web/finish_build.cmake
  DEPENDS blastline web_icons ${CMAKE_SOURCE_DIR}/web/index.html
          ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/web/service-worker.js
  COMMENT "Writing the page and the service worker")
