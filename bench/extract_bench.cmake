# The builder and the stub it wraps archives with, found in the build folder.
target_compile_definitions(extract_bench PRIVATE SFX_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(extract_bench sfxstub mksfx)
