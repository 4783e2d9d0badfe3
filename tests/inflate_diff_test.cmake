# zlib and libdeflate make the streams and serve as the oracles.
find_package(ZLIB REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
