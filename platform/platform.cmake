# Host libraries of the window layer and the fonts it embeds in the stub.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)

# Liberation Sans stands in for "Arial", "MS Sans Serif" and the system font; the stub carries
# both faces so it needs no font on the user's machine.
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
target_sources(w16 PRIVATE ${W16_FONT_SOURCES})
target_link_libraries(w16 PUBLIC Freetype::Freetype PNG::PNG)

# The program's resources (dialog templates, icon) live in ui/ and are found by the layer
# like a module's resource section, so the two libraries refer to each other.
target_link_libraries(w16 PUBLIC sfx)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)

# The native presenter shows the windows on the host's desktop (X11 or Wayland).
find_package(SDL2 REQUIRED)
target_link_libraries(w16 PUBLIC SDL2::SDL2)
