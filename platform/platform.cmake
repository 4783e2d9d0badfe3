# The platform layer, one static library per folder, each linking only the ones below it:
#   w16_codepage  kernel/codepage.cpp: the code page tables and UTF-8 (mksfx uses it alone)
#   w16_kernel    kernel/: DOS and kernel services over the host's file system and processes
#   w16_present   present/: the seam to the screen and its presenters (headless, desktop)
#   w16_window    gdi/, user/, controls/: drawing, windows and messages, controls and dialogs
# `w16` is the whole layer. Nothing here links or includes the program above it.
set(W16_DIR ${CMAKE_CURRENT_LIST_DIR})
function(w16_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

w16_library(w16_codepage ${W16_DIR}/kernel/codepage.cpp)

file(GLOB W16_KERNEL_SOURCES CONFIGURE_DEPENDS ${W16_DIR}/kernel/*.cpp)
list(FILTER W16_KERNEL_SOURCES EXCLUDE REGEX ".*/codepage\\.cpp$")
w16_library(w16_kernel ${W16_KERNEL_SOURCES})
# The unnamed files made ahead come from a thread of their own.
find_package(Threads REQUIRED)
target_link_libraries(w16_kernel PUBLIC w16_codepage Threads::Threads)

file(GLOB W16_PRESENT_SOURCES CONFIGURE_DEPENDS ${W16_DIR}/present/*.cpp)
w16_library(w16_present ${W16_PRESENT_SOURCES})
target_link_libraries(w16_present PUBLIC w16_codepage)

# gdi/ and user/ need each other (a window's device context, the window's drawing), and user/
# creates the controls' classes and tells the dialog manager where the focus went: one library
# in three folders.
file(GLOB W16_WINDOW_SOURCES CONFIGURE_DEPENDS
     ${W16_DIR}/gdi/*.cpp ${W16_DIR}/user/*.cpp ${W16_DIR}/controls/*.cpp)
w16_library(w16_window ${W16_WINDOW_SOURCES})
target_link_libraries(w16_window PUBLIC w16_kernel w16_present)

add_library(w16 INTERFACE)
target_link_libraries(w16 INTERFACE w16_window w16_present w16_kernel w16_codepage)

# Liberation Sans stands in for "Arial", "MS Sans Serif" and the system font. The stub carries
# the faces and sizes its interface uses as bitmaps rendered at build time by FreeType
# (bake_glyphs); the tests and the build's tools render every other size with the same code
# (w16_freetype), which the stub does not link.
find_package(Freetype REQUIRED)
set(W16_FONT_DIR "/usr/share/fonts/truetype/liberation" CACHE PATH "folder of the Liberation fonts")
add_executable(embed_file ${CMAKE_CURRENT_LIST_DIR}/tools/embed_file.cpp)
set(W16_FONT_SOURCES)
foreach(pair "LiberationSans-Regular.ttf:fontSansRegular" "LiberationSans-Bold.ttf:fontSansBold")
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 file)
  list(GET parts 1 symbol)
  set(out ${CMAKE_BINARY_DIR}/generated/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND embed_file ${W16_FONT_DIR}/${file} ${out} ${symbol}
    DEPENDS embed_file ${W16_FONT_DIR}/${file}
    COMMENT "Embedding ${file}")
  list(APPEND W16_FONT_SOURCES ${out})
endforeach()
add_library(w16_freetype OBJECT ${CMAKE_CURRENT_LIST_DIR}/tools/freetype_raster.cpp
            ${W16_FONT_SOURCES})
target_include_directories(w16_freetype PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(w16_freetype PUBLIC Freetype::Freetype)

# The faces the interface draws at 96 pixels per inch (bold:pixels): the system font, the
# dialogs' 8-point "MS Sans Serif", the wizard's 16-point bold heading.
set(W16_BAKED_FACES 1:13 0:11 1:21)
add_executable(bake_glyphs ${CMAKE_CURRENT_LIST_DIR}/tools/bake_glyphs.cpp)
target_link_libraries(bake_glyphs PRIVATE w16_freetype)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/baked_glyphs.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND bake_glyphs ${CMAKE_BINARY_DIR}/generated/baked_glyphs.cpp ${W16_BAKED_FACES}
  DEPENDS bake_glyphs
  COMMENT "Rendering the carried glyphs")
target_sources(w16_window PRIVATE ${CMAKE_BINARY_DIR}/generated/baked_glyphs.cpp)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)

# The native presenter shows the windows on the X server through XCB (with Xau and Xdmcp for
# the authority), whose static archives let the stub link without any shared library.
target_link_libraries(w16_present PUBLIC xcb Xau Xdmcp)
