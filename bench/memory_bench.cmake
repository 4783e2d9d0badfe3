# The bench makes its archives with zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(memory_bench PRIVATE ZLIB::ZLIB)
